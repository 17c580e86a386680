// ZIP writer and reader after the PKWARE layout: no ZIP64, encryption, data descriptors or extra fields
// on writing.
#include "cadkernel/io/zip.hpp"

#include "base/utf8.hpp"
#include "cadkernel/io/inflate.hpp"
#include "cadkernel/render/png.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <map>

namespace cadkernel::io::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t LOCAL_SIG = 0x04034B50;
constexpr std::uint32_t CENTRAL_SIG = 0x02014B50;
constexpr std::uint32_t END_SIG = 0x06054B50;
constexpr std::size_t LOCAL_LEN = 30;
constexpr std::size_t CENTRAL_LEN = 46;
constexpr std::size_t END_LEN = 22;
constexpr std::size_t MAX_COMMENT = 65535;  // the end record may be followed by a comment this long
constexpr std::uint16_t VERSION = 20;       // 2.0: deflate
constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_DEFLATE = 8;
constexpr std::size_t MAX_FIELD16 = 0xFFFF;
// Largest size or offset a 32-bit field holds; 0xFFFFFFFF would tell readers to look for ZIP64 records.
constexpr std::uint64_t MAX_FIELD32 = 0xFFFFFFFE;

// Table k gives the CRC of a byte followed by k zero bytes, so eight bytes are folded in one step.
constexpr auto CRC_TABLES = [] {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}();

std::uint32_t load32le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void put16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint64_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

// Whether `len` bytes are available at `at` (without overflowing on hostile offsets).
bool has(std::span<const std::uint8_t> b, std::size_t at, std::size_t len) {
  return at <= b.size() && len <= b.size() - at;
}

Error fail(const std::string& what) { return Error::invalid_input("zip: " + what); }

// A name is unsafe when extracting it could write outside the target folder.
bool unsafe_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return true;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The fields local and central headers share, from "version needed to extract" to "extra field length".
void common_fields(Bytes& out, std::uint32_t crc, std::size_t csize, std::size_t usize, std::string_view name) {
  put16(out, VERSION);
  put16(out, 0);  // flags
  put16(out, METHOD_DEFLATE);
  put16(out, 0);  // time
  put16(out, 0);  // date
  put32(out, crc);
  put32(out, csize);
  put32(out, usize);
  put16(out, name.size());
  put16(out, 0);  // extra field length
}

void local_header(Bytes& out, std::uint32_t crc, std::size_t csize, std::size_t usize, std::string_view name) {
  put32(out, LOCAL_SIG);
  common_fields(out, crc, csize, usize, name);
  out.insert(out.end(), name.begin(), name.end());
}

void central_header(Bytes& out, std::uint32_t crc, std::size_t csize, std::size_t usize, std::string_view name,
                    std::size_t offset) {
  put32(out, CENTRAL_SIG);
  put16(out, VERSION);  // made by
  common_fields(out, crc, csize, usize, name);
  put16(out, 0);  // comment length
  put16(out, 0);  // disk number start
  put16(out, 0);  // internal attributes
  put32(out, 0);  // external attributes
  put32(out, offset);
  out.insert(out.end(), name.begin(), name.end());
}

// Records [from, to) unless it overlaps a range already taken.
bool take(std::map<std::size_t, std::size_t>& taken, std::size_t from, std::size_t to) {
  auto next = taken.lower_bound(from);
  if (next != taken.end() && next->first < to) return false;
  if (next != taken.begin() && std::prev(next)->second > from) return false;
  taken.emplace_hint(next, from, to);
  return true;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  const auto& t = CRC_TABLES;
  std::uint32_t c = 0xFFFFFFFFu;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint32_t lo = c ^ load32le(p);
    const std::uint32_t hi = load32le(p + 4);
    c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
  }
  for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

Result<Bytes> zip(std::span<const WriteEntry> entries) {
  if (entries.size() > MAX_FIELD16) {
    return std::unexpected(fail("more than 65535 entries; the archive cannot hold them"));
  }
  const auto too_large = [] { return std::unexpected(fail("archive of 4 GiB or more; sizes and offsets cannot hold it")); };
  Bytes out;
  Bytes central;
  for (const WriteEntry& e : entries) {
    if (e.name.size() > MAX_FIELD16) return std::unexpected(fail("entry name longer than 65535 bytes"));
    const auto entry_too_large = [&] {
      return std::unexpected(fail(std::string(e.name) + ": entry of 4 GiB or more; sizes cannot hold it"));
    };
    if (e.data.size() > MAX_FIELD32) return entry_too_large();
    const Bytes packed = render::png::deflate(e.data);
    if (packed.size() > MAX_FIELD32) return entry_too_large();
    const std::uint32_t crc = crc32(e.data);
    const std::size_t offset = out.size();
    if (offset > MAX_FIELD32) return too_large();
    local_header(out, crc, packed.size(), e.data.size(), e.name);
    out.insert(out.end(), packed.begin(), packed.end());
    central_header(central, crc, packed.size(), e.data.size(), e.name, offset);
  }
  const std::size_t central_offset = out.size();
  if (central_offset > MAX_FIELD32 || central.size() > MAX_FIELD32) return too_large();
  out.insert(out.end(), central.begin(), central.end());
  put32(out, END_SIG);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, entries.size());
  put16(out, entries.size());
  put32(out, central.size());
  put32(out, central_offset);
  put16(out, 0);  // comment length
  return out;
}

Result<std::vector<Entry>> unzip(std::span<const std::uint8_t> archive, std::size_t limit) {
  const std::size_t len = archive.size();
  const std::size_t first = len >= END_LEN ? len - END_LEN : 0;
  const std::size_t last = len >= END_LEN + MAX_COMMENT ? len - END_LEN - MAX_COMMENT : 0;
  std::size_t end = len;  // len: not found
  for (std::size_t p = first + 1; p-- > last;) {
    if (has(archive, p, 4) && get32(archive, p) == END_SIG) {
      end = p;
      break;
    }
  }
  if (end == len) return std::unexpected(fail("no end of central directory"));
  if (!has(archive, end, 20)) return std::unexpected(fail("truncated"));
  const std::size_t count = get16(archive, end + 10);
  std::size_t at = get32(archive, end + 16);

  // Byte ranges taken so far, by start: each entry's local header and data, and everything from the
  // central directory on. Records sharing data would multiply the output of a small archive.
  std::map<std::size_t, std::size_t> taken{{std::min(at, end), len}};
  std::size_t total = 0;

  std::vector<Entry> result;
  result.reserve(std::min(count, len / CENTRAL_LEN));
  for (std::size_t k = 0; k < count; ++k) {
    if (!has(archive, at, 4)) return std::unexpected(fail("truncated"));
    if (get32(archive, at) != CENTRAL_SIG) return std::unexpected(fail("bad central header"));
    if (!has(archive, at, CENTRAL_LEN)) return std::unexpected(fail("truncated"));
    const std::uint32_t method = get16(archive, at + 10);
    const std::uint32_t crc = get32(archive, at + 16);
    const std::size_t csize = get32(archive, at + 20);
    const std::size_t usize = get32(archive, at + 24);
    const std::size_t name_len = get16(archive, at + 28);
    const std::size_t extra_len = get16(archive, at + 30);
    const std::size_t comment_len = get16(archive, at + 32);
    const std::size_t local = get32(archive, at + 42);
    if (!has(archive, at + CENTRAL_LEN, name_len)) return std::unexpected(fail("truncated"));
    const auto name_bytes = archive.subspan(at + CENTRAL_LEN, name_len);
    std::string name = base::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size()));
    if (unsafe_name(name)) return std::unexpected(fail(name + ": unsafe entry name"));
    at += CENTRAL_LEN + name_len + extra_len + comment_len;

    if (!has(archive, local, 4)) return std::unexpected(fail("truncated"));
    if (get32(archive, local) != LOCAL_SIG) return std::unexpected(fail("bad local header"));
    if (!has(archive, local, LOCAL_LEN)) return std::unexpected(fail("truncated"));
    const std::size_t start = local + LOCAL_LEN + get16(archive, local + 26) + get16(archive, local + 28);
    if (!has(archive, start, csize)) return std::unexpected(fail("truncated entry"));
    const auto packed = archive.subspan(start, csize);
    if (!take(taken, local, start + csize)) return std::unexpected(fail(name + ": overlapping entries"));
    if (usize > limit - total) return std::unexpected(fail(name + ": output too large"));
    total += usize;

    Bytes data;
    if (method == METHOD_STORED) {
      data.assign(packed.begin(), packed.end());
    } else if (method == METHOD_DEFLATE) {
      // Decoding stops at the declared size, so a small hostile entry cannot exhaust memory.
      auto inflated = inflate::inflate(packed, usize);
      if (!inflated) {
        if (inflated.error() == inflate::TOO_LARGE) {
          return std::unexpected(fail(name + ": size or CRC mismatch"));
        }
        return std::unexpected(Error::invalid_input("deflate: " + inflated.error()));
      }
      data = std::move(*inflated);
    } else {
      return std::unexpected(fail(name + ": compression method " + std::to_string(method)));
    }
    if (data.size() != usize || crc32(data) != crc) return std::unexpected(fail(name + ": size or CRC mismatch"));
    result.push_back({std::move(name), std::move(data)});
  }
  return result;
}

}  // namespace cadkernel::io::zip
