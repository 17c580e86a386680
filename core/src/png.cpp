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
// Bytes summed side by side, each lane keeping its own sum and the sum of its sums: wide enough for the
// compiler to sum them in vector registers.
constexpr std::size_t ADLER_LANES = 32;

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Grows by resize and copy: GCC 12 at -O3 misreads vector::insert of a range into reserved room as an overflow.
void append_bytes(Bytes& out, const std::uint8_t* p, std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}

void append32(Bytes& out, std::uint32_t v) {
  std::uint8_t b[4];
  put32(b, v);
  append_bytes(out, b, 4);
}

struct Adler {
  std::uint32_t s1 = 1;
  std::uint32_t s2 = 0;

  // Over a run of c groups of L = ADLER_LANES bytes, byte j of group g adds L (c − 1 − g) + L − j times to
  // s2: lane j keeps the sum `a` of its bytes and the sum `b` of its earlier partial sums.
  void add(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const std::size_t run = std::min(n, ADLER_RUN);
      const std::size_t groups = run / ADLER_LANES;
      std::uint32_t a[ADLER_LANES] = {}, b[ADLER_LANES] = {};
      for (std::size_t g = 0; g < groups; ++g, p += ADLER_LANES)
        for (std::size_t j = 0; j < ADLER_LANES; ++j) {
          b[j] += a[j];
          a[j] += p[j];
        }
      std::uint64_t sum = 0, weighted = std::uint64_t{s1} * (groups * ADLER_LANES);
      for (std::size_t j = 0; j < ADLER_LANES; ++j) {
        sum += a[j];
        weighted += std::uint64_t{b[j]} * ADLER_LANES + std::uint64_t{a[j]} * (ADLER_LANES - j);
      }
      s1 = static_cast<std::uint32_t>((s1 + sum) % ADLER_MOD);
      s2 = static_cast<std::uint32_t>((s2 + weighted) % ADLER_MOD);
      for (std::size_t i = groups * ADLER_LANES; i < run; ++i, ++p) {
        s1 += *p;
        s2 += s1;
      }
      s1 %= ADLER_MOD;
      s2 %= ADLER_MOD;
      n -= run;
    }
  }
  std::uint32_t value() const { return (s2 << 16) | s1; }
};

// Appends the raw rows as consecutive stored blocks, the last one marked final, keeping the Adler-32 of
// the rows and, when asked, the CRC-32 of every byte appended.
struct StoredWriter {
  Bytes& out;
  std::size_t left_total;  // raw bytes still to write
  bool with_crc;
  std::uint32_t crc;
  std::size_t left_block = 0;
  Adler adler;

  void emit(const std::uint8_t* src, std::size_t n) {
    out.insert(out.end(), src, src + n);
    if (with_crc) crc = cadkernel::io::zip::crc32({src, n}, crc);
  }
  void block_header() {
    const std::size_t n = std::min(left_total, STORED_MAX);
    const std::uint8_t head[STORED_HEADER] = {static_cast<std::uint8_t>(n == left_total ? 1 : 0),
                                              static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                              static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)};
    emit(head, STORED_HEADER);
    left_block = n;
  }
  void put(const std::uint8_t* src, std::size_t n) {
    adler.add(src, n);
    while (n > 0) {
      if (left_block == 0) block_header();
      const std::size_t k = std::min(n, left_block);
      emit(src, k);
      src += k;
      n -= k;
      left_block -= k;
      left_total -= k;
    }
  }
};

std::size_t block_count(std::size_t raw) { return raw == 0 ? 1 : (raw + STORED_MAX - 1) / STORED_MAX; }

std::size_t stream_size(std::size_t raw) { return sizeof ZLIB_HEADER + raw + STORED_HEADER * block_count(raw) + 4; }

// Appends the zlib stream of the filtered rows (filter byte 0, then the row unchanged); returns `crc` run
// on over the stream when asked.
std::uint32_t write_stream(Bytes& out, std::size_t row, std::size_t rows, const std::uint8_t* pixels, bool with_crc,
                           std::uint32_t crc) {
  StoredWriter w{out, (row + 1) * rows, with_crc, crc, 0, Adler{}};
  w.emit(ZLIB_HEADER, sizeof ZLIB_HEADER);
  if (w.left_total == 0) w.block_header();
  constexpr std::uint8_t FILTER_NONE = 0;
  for (std::size_t y = 0; y < rows; ++y) {
    w.put(&FILTER_NONE, 1);
    w.put(pixels + y * row, row);
  }
  std::uint8_t check[4];
  put32(check, w.adler.value());
  w.emit(check, 4);
  return w.crc;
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
  append_bytes(out, SIGNATURE, sizeof SIGNATURE);
  std::uint8_t ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};  // 8-bit RGBA, no interlace
  put32(ihdr, width);
  put32(ihdr + 4, height);
  chunk(out, "IHDR", ihdr);
  if (zlen <= MAX_CHUNK_DATA) {
    // One IDAT: the stream is appended in place, its CRC taken as it goes.
    constexpr std::uint8_t IDAT[4] = {'I', 'D', 'A', 'T'};
    append32(out, static_cast<std::uint32_t>(zlen));
    append_bytes(out, IDAT, 4);
    append32(out, write_stream(out, row, height, pixels.data(), true, cadkernel::io::zip::crc32(IDAT)));
  } else {
    Bytes zlib;
    zlib.reserve(zlen);
    write_stream(zlib, row, height, pixels.data(), false, 0);
    append_idat(out, zlib, MAX_CHUNK_DATA);
  }
  chunk(out, "IEND", {});
  return out;
}

}  // namespace ombric_core::png
