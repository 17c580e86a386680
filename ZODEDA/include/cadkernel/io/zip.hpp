// ZIP archives built and read wholly in memory: every entry deflated on writing; stored and deflated
// entries accepted on reading, with ZIP64 sizes and offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/error.hpp"

namespace cadkernel::io::zip {

// An entry to write; name and data are borrowed from the caller.
struct WriteEntry {
  std::string_view name;  // written as its UTF-8 bytes
  std::span<const std::uint8_t> data;
};

// An entry read back, owning its name and data.
struct Entry {
  std::string name;
  std::vector<std::uint8_t> data;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The standard ZIP checksum; 0 for no bytes. Given the checksum of earlier bytes it runs on over `data`:
// crc32(b, crc32(a)) is the checksum of a followed by b.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// Archive bytes in the caller's order of entries. Refuses, with an InvalidInput sentence, what the
// format's 16- and 32-bit fields cannot hold (more than 65 535 entries, names over 65 535 bytes,
// sizes or offsets of 4 GiB and more) instead of writing truncated values.
Result<std::vector<std::uint8_t>> zip(std::span<const WriteEntry> entries);

// One central-directory record: where an entry's data lies and what it unpacks to.
struct Listed {
  std::string name;  // invalid UTF-8 replaced by U+FFFD
  std::uint32_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // declared size of the data
  std::uint64_t local_offset = 0;
};

// The central directory's records in order, without reading any entry's data; names are not judged.
Result<std::vector<Listed>> list(std::span<const std::uint8_t> archive);

// The data of one listed entry, inflated only up to its declared size and checked against it and its CRC.
Result<std::vector<std::uint8_t>> extract(std::span<const std::uint8_t> archive, const Listed& entry);

// Default ceiling on the bytes one `unzip` produces: 1 GiB.
inline constexpr std::size_t MAX_OUTPUT = std::size_t{1} << 30;

// Entries in central-directory order, or the first problem as an InvalidInput error. Names that would
// lead out of an extraction folder (absolute, with a drive, or with a ".." component) are refused, and so
// are entries whose data overlaps another entry's or the central directory, and entries whose declared
// sizes would take the total output past `limit` bytes, before any entry is inflated.
Result<std::vector<Entry>> unzip(std::span<const std::uint8_t> archive, std::size_t limit = MAX_OUTPUT);

}  // namespace cadkernel::io::zip
