// PNG files read back by zlib and libpng, their stored-block layout walked byte by byte, and the refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "../src/png_idat.hpp"
#include "base/panic.hpp"
#include "ombric_core/png.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace png = ombric_core::png;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Splits a file into chunks, checking the signature, each length and each CRC with zlib's crc32.
std::vector<Chunk> chunks_of(const Bytes& file) {
  const Bytes sig{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(std::equal(sig.begin(), sig.end(), file.begin()));
  std::vector<Chunk> out;
  std::size_t at = 8;
  while (at < file.size()) {
    const std::uint32_t len = be32(file, at);
    EXPECT_LE(at + 12 + len, file.size());
    Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
            Bytes(file.begin() + at + 8, file.begin() + at + 8 + len)};
    const auto crc = ::crc32(0, file.data() + at + 4, 4 + len);
    EXPECT_EQ(be32(file, at + 8 + len), crc) << c.type;
    out.push_back(std::move(c));
    at += 12 + len;
  }
  EXPECT_EQ(at, file.size());
  return out;
}

// The zlib stream of all IDAT chunks joined.
Bytes stream_of(const std::vector<Chunk>& chunks) {
  Bytes z;
  for (const auto& c : chunks)
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  return z;
}

// Lengths of the stored blocks of a zlib stream of stored blocks; the last must be the only final one.
std::vector<std::size_t> stored_blocks(const Bytes& z) {
  std::vector<std::size_t> lens;
  std::size_t at = 2;
  for (;;) {
    const std::uint8_t head = z.at(at);
    EXPECT_EQ(head & 0xFE, 0) << "stored block type";
    const std::size_t len = z.at(at + 1) | z.at(at + 2) << 8;
    const std::size_t nlen = z.at(at + 3) | z.at(at + 4) << 8;
    EXPECT_EQ(len ^ 0xFFFF, nlen);
    lens.push_back(len);
    at += 5 + len;
    if (head & 1) break;
  }
  EXPECT_EQ(at + 4, z.size());
  return lens;
}

// The filtered rows the stream must hold, built independently of the encoder.
Bytes raw_rows(std::uint32_t w, std::uint32_t h, const Bytes& px) {
  Bytes r;
  for (std::uint32_t y = 0; y < h; ++y) {
    r.push_back(0);
    r.insert(r.end(), px.begin() + std::size_t{y} * w * 4, px.begin() + std::size_t{y + 1} * w * 4);
  }
  return r;
}

Bytes inflate_all(const Bytes& z, std::size_t expect) {
  Bytes out(expect + 1);
  uLongf n = out.size();
  EXPECT_EQ(::uncompress(out.data(), &n, z.data(), z.size()), Z_OK);
  out.resize(n);
  return out;
}

// libpng's reading of the file as 8-bit RGBA.
Bytes libpng_read(const Bytes& file, std::uint32_t& w, std::uint32_t& h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_memory(&img, file.data(), file.size()), 0) << img.message;
  img.format = PNG_FORMAT_RGBA;
  Bytes px(PNG_IMAGE_SIZE(img));
  EXPECT_NE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr), 0) << img.message;
  w = img.width;
  h = img.height;
  return px;
}

Bytes random_pixels(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Bytes px(n);
  for (auto& b : px) b = static_cast<std::uint8_t>(rng());
  return px;
}

TEST(Png, OneRedPixelByteForByte) {
  const Bytes file = png::encode_rgba(1, 1, Bytes{255, 0, 0, 255});
  ASSERT_EQ(file.size(), 73u);
  const auto chunks = chunks_of(file);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[1].data,
            (Bytes{0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x05, 0x00, 0x01, 0xFF}));
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());
  EXPECT_EQ((Bytes(file.end() - 12, file.end())), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(Png, BlockLayoutAndReadBack) {
  struct Case {
    std::uint32_t w, h;
    std::vector<std::size_t> blocks;  // lengths; empty: only the count below is checked
    std::size_t block_count;
    std::size_t file_size;  // 0: not checked
  };
  const std::vector<Case> cases{
      {1, 1, {5}, 1, 73},           {5461, 3, {65535}, 1, 65603},  // R exactly one full block
      {16384, 1, {65535, 2}, 2, 0},                                // one byte past a full block
      {3, 5, {65}, 1, 0},           {1024, 768, {}, 49, 3146804},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
    const Bytes px = random_pixels(std::size_t{c.w} * c.h * 4, c.w * 31 + c.h);
    const Bytes file = png::encode_rgba(c.w, c.h, px);
    if (c.file_size) {
      EXPECT_EQ(file.size(), c.file_size) << name;
    }
    const auto chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u) << name;
    const Bytes z = stream_of(chunks);
    const auto lens = stored_blocks(z);
    EXPECT_EQ(lens.size(), c.block_count) << name;
    if (!c.blocks.empty()) {
      EXPECT_EQ(lens, c.blocks) << name;
    }
    for (std::size_t i = 0; i + 1 < lens.size(); ++i) EXPECT_EQ(lens[i], 65535u) << name;
    const Bytes raw = raw_rows(c.w, c.h, px);
    EXPECT_EQ(inflate_all(z, raw.size()), raw) << name;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(libpng_read(file, w, h), px) << name;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(png::encode_rgba(c.w, c.h, px), file) << name;  // same pixels, same bytes
  }
}

// Bytes of 255 give the largest sums the Adler-32 runs must hold; rows of 8000 and 8001 bytes cross the runs
// at every offset. zlib checks the Adler-32 and the stream's own CRC against its bytes.
TEST(Png, ChecksumsOfSaturatedAndOddRows) {
  for (const auto& [w, h, fill] : {std::tuple{2000u, 3u, 255}, std::tuple{2000u, 2u, -1}, std::tuple{7u, 9u, 255}}) {
    const Bytes px = fill < 0 ? random_pixels(std::size_t{w} * h * 4, w + h) : Bytes(std::size_t{w} * h * 4, 255);
    const Bytes file = png::encode_rgba(w, h, px);
    const Bytes z = stream_of(chunks_of(file));
    const Bytes raw = raw_rows(w, h, px);
    EXPECT_EQ(inflate_all(z, raw.size()), raw) << w << "x" << h;
    const auto adler = ::adler32(1, raw.data(), static_cast<uInt>(raw.size()));
    EXPECT_EQ(std::uint32_t{z[z.size() - 4]} << 24 | std::uint32_t{z[z.size() - 3]} << 16 |
                  std::uint32_t{z[z.size() - 2]} << 8 | z[z.size() - 1],
              adler)
        << w << "x" << h;
  }
}

TEST(Png, StreamSplitOverSeveralChunks) {
  // The splitting a stream over 2^31 − 1 bytes needs, shown with a small limit.
  const Bytes px = random_pixels(7 * 3 * 4, 1);
  const Bytes one = png::encode_rgba(7, 3, px);
  const Bytes z = stream_of(chunks_of(one));
  for (const std::size_t limit : {std::size_t{1}, std::size_t{7}, z.size() - 1, z.size()}) {
    Bytes file(one.begin(), one.begin() + 8 + 25);
    png::append_idat(file, z, limit);
    png::chunk(file, "IEND", {});
    const auto chunks = chunks_of(file);
    EXPECT_EQ(chunks.size(), 2 + (z.size() + limit - 1) / limit) << limit;
    for (const auto& c : chunks) {
      if (c.type == "IDAT") {
        EXPECT_LE(c.data.size(), limit);
      }
    }
    EXPECT_EQ(stream_of(chunks), z);
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(libpng_read(file, w, h), px) << limit;
  }
}

TEST(Png, Refusals) {
  const auto message = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const base::InternalError& e) {
      return e.what();
    }
    return "no error";
  };
  const Bytes four(4), eight(8);
  EXPECT_EQ(message([&] { png::encode_rgba(1, 1, Bytes(3)); }), "pixel buffer size");
  EXPECT_EQ(message([&] { png::encode_rgba(1, 1, Bytes(5)); }), "pixel buffer size");
  EXPECT_EQ(message([&] { png::encode_rgba(2, 1, four); }), "pixel buffer size");
  // width × 4 × height overflows 64 bits; the wrapped product must not pass for the buffer's size.
  EXPECT_EQ(message([&] { png::encode_rgba(0xFFFFFFFF, 0xFFFFFFFF, four); }), "pixel buffer size");
  EXPECT_EQ(message([&] { png::encode_rgba(0x80000000u, 0x80000000u, Bytes{}); }), "pixel buffer size");
  EXPECT_EQ(message([&] { png::encode_rgba(0, 1, Bytes{}); }), "picture of zero width or height");
  EXPECT_EQ(message([&] { png::encode_rgba(1, 0, Bytes{}); }), "picture of zero width or height");
  Bytes out;
  EXPECT_EQ(message([&] { png::chunk(out, "IDA", eight); }), "chunk type of four bytes");
}

}  // namespace
