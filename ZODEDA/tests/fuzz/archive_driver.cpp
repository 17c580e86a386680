// Inflate and unzip fed arbitrary bytes: bounded output, agreement with zlib, and round trips.
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "cadkernel/io/inflate.hpp"
#include "cadkernel/io/zip.hpp"
#include "drivers.hpp"

namespace fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Output ceiling of the drivers: small, so a bomb in the corpus costs little time.
constexpr std::size_t LIMIT = std::size_t{1} << 22;

// zlib's raw decoding of a whole stream, or none when it refuses it or passes the limit.
std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out(LIMIT);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = ::inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (r != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::string inflate_bytes(std::span<const std::uint8_t> data) {
  const auto ours = cadkernel::io::inflate::inflate(data, LIMIT);
  if (ours && ours->size() > LIMIT) return "output past the limit";
  // zlib refuses distances past 32 KiB and incomplete codes that this decoder accepts; where both
  // decode, they must agree.
  const auto peer = zlib_inflate(data);
  if (ours && peer && *ours != *peer) return "output differs from zlib's";
  if (!ours && peer && ours.error() != cadkernel::io::inflate::TOO_LARGE) return "refused what zlib decodes: " + ours.error();
  return {};
}

std::string unzip_bytes(std::span<const std::uint8_t> data) {
  namespace zip = cadkernel::io::zip;
  const auto read = zip::unzip(data, LIMIT);
  if (!read) return {};
  std::size_t total = 0;
  std::vector<zip::WriteEntry> again;
  for (const auto& e : *read) {
    total += e.data.size();
    again.push_back({e.name, e.data});
  }
  if (total > LIMIT) return "output past the limit";
  const auto written = zip::zip(again);
  if (!written) return "read entries do not zip: " + written.error().message();
  const auto back = zip::unzip(*written, LIMIT);
  if (!back || *back != *read) return "entries change on a round trip";
  return {};
}

}  // namespace fuzz
