// Picture decoding against PIL (it writes the fixtures and decodes them too), the size limit, the refusals,
// CMYK written through libjpeg, and damaged files.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "ombric_core/picture.hpp"

namespace {

namespace pic = ombric_core::picture;
using ByteList = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty list, not an error, so a missing fixture shows up
// later as a refused picture or a size mismatch. The stream-buffer iterators copy bytes as they
// are, without skipping whitespace.
ByteList read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixture pictures written by PIL, each with PIL's own RGBA decoding beside it (".rgba").
class PilPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time from overwriting or deleting
    // each other's fixtures.
    dir_ = std::filesystem::temp_directory_path() / ("picture_pil_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const auto script = dir_ / "make.py";
    std::ofstream(script) << R"(
import sys, os, random
from PIL import Image
d = sys.argv[1]
random.seed(144)
def noise(mode, w, h, bands):
    return Image.frombytes(mode, (w, h), bytes(random.randrange(256) for _ in range(w * h * bands)))
def save(img, name, **kw):
    path = os.path.join(d, name)
    img.save(path, **kw)
    open(path + '.rgba', 'wb').write(Image.open(path).convert('RGBA').tobytes())
save(Image.new('L', (1, 1), 77), 'grey1.png')
p = noise('P', 9, 7, 1)
p.putpalette([random.randrange(256) for _ in range(768)])
p.info['transparency'] = bytes(random.randrange(256) for _ in range(256))
save(p, 'palette_trns.png', transparency=p.info['transparency'])
save(noise('RGB', 13, 5, 3), 'rgb.png')
save(noise('RGBA', 6, 11, 4), 'rgba.png')
save(noise('LA', 8, 8, 2), 'grey_alpha.png')
save(noise('1', 17, 3, 1).convert('1'), 'bilevel.png')
big = noise('RGB', 33, 21, 3)
save(big, 'plain.png')
save(big, 'interlaced.png', interlace=1)
# 16-bit RGB: PIL cannot write it, so write the file by hand with zlib.
import struct, zlib
w, h = 4, 3
rows = b''.join(b'\x00' + bytes(random.randrange(256) for _ in range(w * 6)) for _ in range(h))
def chunk(t, data):
    return struct.pack('>I', len(data)) + t + data + struct.pack('>I', zlib.crc32(t + data) & 0xffffffff)
png16 = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 16, 2, 0, 0, 0)) + \
    chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(os.path.join(d, 'rgb16.png'), 'wb').write(png16)
hi = bytearray()
for y in range(h):
    r = rows[y * (w * 6 + 1) + 1:(y + 1) * (w * 6 + 1)]
    for x in range(w):
        hi += bytes([r[x * 6], r[x * 6 + 2], r[x * 6 + 4], 255])
open(os.path.join(d, 'rgb16.png.rgba'), 'wb').write(bytes(hi))
smooth = Image.linear_gradient('L').resize((40, 24)).convert('RGB')
save(smooth, 'baseline.jpg', quality=95)
save(Image.linear_gradient('L').resize((24, 40)), 'grey.jpg', quality=95)
save(smooth, 'progressive.jpg', quality=95, progressive=True)
)";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + dir_.string();
    // A Python exception, such as a failed import of PIL, ends the script with a nonzero status,
    // so ready_ turns true only if every fixture was written.
    ready_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to read
    // fixtures that aren't there.
    if (!ready_) GTEST_FAIL() << "python3-pil could not write the fixtures";
  }
  static ByteList file(const std::string& name) { return read_file(dir_ / name); }

  static inline std::filesystem::path dir_;
  static inline bool ready_ = false;
};

TEST_F(PilPictures, DecodesLikePil) {
  struct PilCase {
    const char* name;
    std::uint32_t width, height;
    int tolerance;
  };
  // PNG is lossless and must match exactly, while JPEG decoders may round differently, hence the
  // tolerance of 2. For rgb16.png the expected bytes are the high byte of each 16-bit sample:
  // 0x12FF must give 0x12, cut off rather than rounded.
  const PilCase cases[] = {
      {"grey1.png", 1, 1, 0},          {"palette_trns.png", 9, 7, 0}, {"rgb.png", 13, 5, 0},
      {"rgba.png", 6, 11, 0},          {"grey_alpha.png", 8, 8, 0},   {"bilevel.png", 17, 3, 0},
      {"interlaced.png", 33, 21, 0},   {"rgb16.png", 4, 3, 0},        {"baseline.jpg", 40, 24, 2},
      {"grey.jpg", 24, 40, 2},         {"progressive.jpg", 40, 24, 2},
  };
  for (const auto& c : cases) {
    const ByteList bytes = file(c.name);
    const auto size = pic::header(bytes);
    // The streamed error() is evaluated only when the assertion fails, which is just when the
    // result holds an error. The assertion also guards the dereference below.
    ASSERT_TRUE(size.has_value()) << c.name << ": " << size.error();
    EXPECT_EQ(*size, (pic::Size{c.width, c.height})) << c.name;
    const auto decoded = pic::decode(bytes);
    ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error();
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
    const ByteList expected = file(std::string(c.name) + ".rgba");
    // This has to stop the test on a mismatch, because the loop below indexes both lists by the
    // expected length.
    ASSERT_EQ(decoded->rgba.size(), expected.size()) << c.name;
    int worst = 0;
    // Both bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and a difference of
    // 2, not a wrapped 254.
    for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(decoded->rgba[i] - expected[i]));
    EXPECT_LE(worst, c.tolerance) << c.name;
  }
  EXPECT_EQ(pic::decode(file("grey1.png"))->rgba, (ByteList{77, 77, 77, 255}));
  // Both files were saved from the same pixels, so this checks the placing of the interlaced
  // passes without relying on PIL's decoding.
  EXPECT_EQ(pic::decode(file("interlaced.png"))->rgba, pic::decode(file("plain.png"))->rgba);
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, but the
// checksum covers type and data.
void put_chunk(ByteList& out, const char* type, const ByteList& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, so that the checksum leaves those four bytes out.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum is computed before be32 appends to `out`, so the pointer it reads through is
  // still valid.
  be32(static_cast<std::uint32_t>(::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A PNG of the given size whose image data holds one row at most: its headers are whole, its image is not.
ByteList png_header_only(std::uint32_t width, std::uint32_t height) {
  ByteList out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  ByteList header;
  for (std::uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<std::uint8_t>(v >> s));
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods 0. With the
  // eight size bytes before them they make the 13 bytes IHDR must have.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});  // one zero byte
  put_chunk(out, "IEND", {});
  return out;
}

TEST(PictureDecode, SizeLimitAndRefusals) {
  // The limit belongs to `decode` alone: 8001 × 8000 is 64,008,000 pixels, just over it, yet
  // `header` still reports the size.
  EXPECT_EQ(pic::header(png_header_only(8001, 8000)), (pic::Size{8001, 8000}));
  EXPECT_EQ(pic::decode(png_header_only(8001, 8000)).error(),
            "it's 8001 \u00d7 8000 pixels \u00b7 pictures up to 64 megapixels can be traced; a smaller copy will do");
  // Exactly 64 million pixels pass the check and fail only on the missing image data.
  const auto at_limit = pic::decode(png_header_only(8000, 8000));
  ASSERT_FALSE(at_limit.has_value());
  // The prefix shows that the refusal came from reading the PNG and not from the size check, whose
  // sentence starts with "it's".
  EXPECT_TRUE(at_limit.error().starts_with("PNG: ")) << at_limit.error();
  // Past 32 bits of pixel count the product is still computed in 64 bits.
  EXPECT_TRUE(pic::decode(png_header_only(70'000, 70'000)).error().starts_with("it's 70000 \u00d7 70000"));

  struct RefusalCase {
    ByteList bytes;
    std::string starts;
  };
  // The leading bytes decide which format is named: four bytes of the PNG signature are already
  // enough for a PNG error, while an empty input counts as neither format.
  const RefusalCase refusals[] = {
      {{1, 2, 3}, "not a PNG or JPEG picture ("},
      {{}, "not a PNG or JPEG picture ("},
      {{0xFF, 0xD8, 0xFF, 0xD9}, "JPEG: no image"},
      {{0x89, 'P', 'N', 'G'}, "PNG: "},
  };
  for (const auto& r : refusals) {
    const auto header = pic::header(r.bytes);
    ASSERT_FALSE(header.has_value());
    EXPECT_TRUE(header.error().starts_with(r.starts)) << header.error();
    const auto decoded = pic::decode(r.bytes);
    ASSERT_FALSE(decoded.has_value());
    // Both entry points must refuse the same bytes with the same sentence.
    EXPECT_EQ(decoded.error(), header.error());
  }
  EXPECT_EQ(pic::header(ByteList{1, 2, 3}).error().back(), ')');
}

// A one-colour CMYK JPEG written through libjpeg with the samples stored as given.
ByteList cmyk_jpeg(std::array<std::uint8_t, 4> cmyk) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before jpeg_create_compress, which already reports its
  // own failures through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets `out` and `size` for good only in
  // jpeg_finish_compress. The caller owns that buffer, so it is copied after finishing and then
  // released with free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so that must be set first, and the calls for colour
  // space and quality must follow or they would be overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_CMYK);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  ByteList row(8 * 4);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = cmyk[i % 4];
  while (info.next_scanline < info.image_height) {
    // The call takes an array of row pointers, here just one, and advances next_scanline, which is
    // what ends the loop.
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  ByteList bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

TEST(PictureDecode, CmykScalesByBlack) {
  struct CmykCase {
    std::array<std::uint8_t, 4> cmyk;
    std::array<int, 3> rgb;
  };
  // Each channel is (255 - ink) * (255 - black) / 255, with 0 meaning no ink. In the last row
  // black 100 leaves 155, so the inks 0, 64 and 200 give 155, 191 * 155 / 255 = 116 and 55 * 155 /
  // 255 = 33.
  const CmykCase cases[] = {
      {{0, 0, 0, 0}, {255, 255, 255}},
      {{0, 0, 0, 255}, {0, 0, 0}},
      {{255, 0, 128, 0}, {0, 255, 127}},
      {{0, 64, 200, 100}, {155, 116, 33}},
  };
  for (const auto& c : cases) {
    const auto decoded = pic::decode(cmyk_jpeg(c.cmyk));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // The picture has one colour, so its first pixel stands for all. The margin covers rounding in
    // the JPEG transform.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(decoded->rgba[k], c.rgb[k], 2) << k;
    EXPECT_EQ(decoded->rgba[3], 255);
  }
}

TEST_F(PilPictures, DamagedFilesGiveSentences) {
  // The fixed seed makes the same bits flip on every run for the same fixtures, so a failure can
  // be repeated.
  std::mt19937 random(144);
  for (const char* name : {"rgb.png", "interlaced.png", "palette_trns.png", "baseline.jpg", "progressive.jpg"}) {
    const ByteList whole = file(name);
    // The step grows with the file and gives at most 60 cuts, the first one empty: 600 bytes give
    // a step of 11 and 55 cuts, at 0, 11 and so on up to 594.
    for (std::size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 60) {
      const ByteList part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto decoded = pic::decode(part);
      // A shortened file may still decode, so success is accepted and only a refusal is checked
      // for having a text.
      if (!decoded) {
        EXPECT_FALSE(decoded.error().empty());
      }
    }
    for (int flip = 0; flip < 60; ++flip) {
      ByteList damaged = whole;
      // XOR with a single set bit changes exactly one bit, so the damaged copy always differs from
      // the original.
      damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      const auto decoded = pic::decode(damaged);
      if (decoded) {
        // A flip may go unnoticed or change the stated size, so pixels aren't compared; the buffer
        // must only fit the reported size. Widening the width first keeps the product from
        // wrapping at 32 bits on a 64-bit platform.
        EXPECT_EQ(decoded->rgba.size(), std::size_t{decoded->width} * decoded->height * 4);
      }
    }
  }
}

}  // namespace
