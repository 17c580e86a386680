// PNG writer: signature, IHDR, the zlib stream of stored deflate blocks in IDAT, IEND.
#include "ombric_core/png.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/panic.hpp"
#include "cadkernel/io/zip.hpp"
#include "png_idat.hpp"

namespace ombric_core::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Deflate header 78 01: 32 KiB window, fastest level; 0x7801 is a multiple of 31.
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};
// Largest stored deflate block; each block adds a type byte and LEN, NLEN.
constexpr std::size_t STORED_MAX = 65535;
constexpr std::size_t STORED_HEADER = 5;
constexpr std::uint32_t ADLER_MOD = 65521;
// Bytes that may be summed before s2 can pass 2^32 (the zlib bound for 8-bit input).
constexpr std::size_t ADLER_RUN = 5552;

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

struct Adler {
  std::uint32_t s1 = 1;
  std::uint32_t s2 = 0;

  void add(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const std::size_t run = std::min(n, ADLER_RUN);
      for (std::size_t i = 0; i < run; ++i) {
        s1 += p[i];
        s2 += s1;
      }
      s1 %= ADLER_MOD;
      s2 %= ADLER_MOD;
      p += run;
      n -= run;
    }
  }
  std::uint32_t value() const { return (s2 << 16) | s1; }
};

// Writes the raw rows into consecutive stored blocks, the last one marked final.
struct StoredWriter {
  std::uint8_t* p;
  std::size_t left_total;  // raw bytes still to write
  std::size_t left_block = 0;
  Adler adler;

  void block_header() {
    const std::size_t n = std::min(left_total, STORED_MAX);
    p[0] = n == left_total ? 1 : 0;
    p[1] = static_cast<std::uint8_t>(n);
    p[2] = static_cast<std::uint8_t>(n >> 8);
    p[3] = static_cast<std::uint8_t>(~n);
    p[4] = static_cast<std::uint8_t>(~n >> 8);
    p += STORED_HEADER;
    left_block = n;
  }
  void put(const std::uint8_t* src, std::size_t n) {
    adler.add(src, n);
    while (n > 0) {
      if (left_block == 0) block_header();
      const std::size_t k = std::min(n, left_block);
      std::memcpy(p, src, k);
      p += k;
      src += k;
      n -= k;
      left_block -= k;
      left_total -= k;
    }
  }
};

std::size_t block_count(std::size_t raw) { return raw == 0 ? 1 : (raw + STORED_MAX - 1) / STORED_MAX; }

std::size_t stream_size(std::size_t raw) { return sizeof ZLIB_HEADER + raw + STORED_HEADER * block_count(raw) + 4; }

// The zlib stream of the filtered rows (filter byte 0, then the row unchanged) at dst.
void write_stream(std::uint8_t* dst, std::size_t row, std::size_t rows, const std::uint8_t* pixels) {
  std::memcpy(dst, ZLIB_HEADER, sizeof ZLIB_HEADER);
  StoredWriter w{dst + sizeof ZLIB_HEADER, (row + 1) * rows, 0, Adler{}};
  if (w.left_total == 0) w.block_header();
  constexpr std::uint8_t FILTER_NONE = 0;
  for (std::size_t y = 0; y < rows; ++y) {
    w.put(&FILTER_NONE, 1);
    w.put(pixels + y * row, row);
  }
  put32(w.p, w.adler.value());
}

}  // namespace

void chunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
  if (type.size() != 4) base::panic("chunk type of four bytes");
  if (data.size() > MAX_CHUNK_DATA) base::panic("chunk data over 2^31 - 1 bytes");
  const std::size_t at = out.size();
  out.resize(at + 12 + data.size());
  put32(&out[at], static_cast<std::uint32_t>(data.size()));
  std::memcpy(&out[at + 4], type.data(), 4);
  if (!data.empty()) std::memcpy(&out[at + 8], data.data(), data.size());
  const std::size_t end = at + 8 + data.size();
  put32(&out[end], cadkernel::io::zip::crc32(std::span(out).subspan(at + 4, 4 + data.size())));
}

void append_idat(Bytes& out, std::span<const std::uint8_t> zlib, std::size_t limit) {
  do {
    const std::size_t n = std::min(zlib.size(), limit);
    chunk(out, "IDAT", zlib.first(n));
    zlib = zlib.subspan(n);
  } while (!zlib.empty());
}

Bytes encode_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels) {
  if (width == 0 || height == 0) base::panic("picture of zero width or height");
  const std::size_t row = std::size_t{width} * 4;
  if (height > std::numeric_limits<std::size_t>::max() / (row + 1) || row * height != pixels.size()) {
    base::panic("pixel buffer size");
  }
  const std::size_t raw = (row + 1) * height;
  const std::size_t zlen = stream_size(raw);

  Bytes out;
  out.reserve(sizeof SIGNATURE + 25 + 12 + zlen + 12);
  out.resize(sizeof SIGNATURE);
  std::memcpy(out.data(), SIGNATURE, sizeof SIGNATURE);
  std::uint8_t ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};  // 8-bit RGBA, no interlace
  put32(ihdr, width);
  put32(ihdr + 4, height);
  chunk(out, "IHDR", ihdr);
  if (zlen <= MAX_CHUNK_DATA) {
    // One IDAT: the stream is written in place.
    const std::size_t at = out.size();
    out.resize(at + 12 + zlen);
    put32(&out[at], static_cast<std::uint32_t>(zlen));
    std::memcpy(&out[at + 4], "IDAT", 4);
    write_stream(&out[at + 8], row, height, pixels.data());
    put32(&out[at + 8 + zlen], cadkernel::io::zip::crc32(std::span(out).subspan(at + 4, 4 + zlen)));
  } else {
    Bytes zlib(zlen);
    write_stream(zlib.data(), row, height, pixels.data());
    append_idat(out, zlib, MAX_CHUNK_DATA);
  }
  chunk(out, "IEND", {});
  return out;
}

}  // namespace ombric_core::png
