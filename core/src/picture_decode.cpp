// PNG and JPEG pictures to 8-bit RGBA through libpng and libjpeg. Both report errors through longjmp:
// nothing with a destructor is created between the setjmp and the end of the decoder's use.
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/core.h>
#include <jpeglib.h>
#include <png.h>

#include "ombric_core/picture.hpp"

namespace ombric_core::picture {
namespace {

bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47;
}

std::string too_large(std::uint32_t width, std::uint32_t height) {
  return fmt::format("it's {} \u00d7 {} pixels \u00b7 pictures up to {} megapixels can be traced; a smaller copy will do",
                     width, height, kMaxPixels / 1'000'000);
}

// ---- PNG ----

struct PngSource {
  explicit PngSource(std::span<const std::uint8_t> source_bytes) : bytes(source_bytes) {}
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  std::jmp_buf jump;
  char message[200] = {};
};

void png_fail(png_structp png, png_const_charp text) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", text != nullptr ? text : "unknown error");
  std::longjmp(source->jump, 1);
}

void png_quiet(png_structp, png_const_charp) {}

void png_feed(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

// Owns the libpng structures for one read.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  explicit PngReader(PngSource& source) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_fail, png_quiet);
    if (png != nullptr) info = png_create_info_struct(png);
    if (info != nullptr) png_set_read_fn(png, &source, png_feed);
  }
  ~PngReader() { png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// Runs libpng calls; false when one of them failed (the message is in the source). The calls must create
// nothing with a destructor.
template <class F>
bool png_guarded(PngSource& source, F&& calls) {
  if (setjmp(source.jump) != 0) return false;
  calls();
  return true;
}

std::expected<Size, std::string> png_header(std::span<const std::uint8_t> bytes) {
  PngSource source(bytes);
  PngReader reader(source);
  if (reader.info == nullptr) return std::unexpected("PNG: out of memory");
  Size size;
  const bool read = png_guarded(source, [&] {
    png_read_info(reader.png, reader.info);
    size.width = png_get_image_width(reader.png, reader.info);
    size.height = png_get_image_height(reader.png, reader.info);
  });
  if (!read) return std::unexpected(std::string("PNG: ") + source.message);
  return size;
}

std::expected<Decoded, std::string> png_decode(std::span<const std::uint8_t> bytes, Size size) {
  PngSource source(bytes);
  PngReader reader(source);
  if (reader.info == nullptr) return std::unexpected("PNG: out of memory");
  int colour = 0;
  std::size_t row_bytes = 0;
  const bool prepared = png_guarded(source, [&] {
    png_read_info(reader.png, reader.info);
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    png_set_interlace_handling(reader.png);
    // Grey becomes g, g, g and a missing alpha 255, so every row comes out as RGBA straight into the result.
    png_set_gray_to_rgb(reader.png);
    png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(reader.png, reader.info);
    colour = png_get_color_type(reader.png, reader.info);
    row_bytes = png_get_rowbytes(reader.png, reader.info);
  });
  if (!prepared) return std::unexpected(std::string("PNG: ") + source.message);
  if (colour == PNG_COLOR_TYPE_PALETTE) return std::unexpected("PNG: unexpanded palette");
  if (size.height != 0 &&
      row_bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / size.height) {
    return std::unexpected("PNG: image too large");
  }
  if (colour != PNG_COLOR_TYPE_RGB_ALPHA || row_bytes != std::size_t{size.width} * 4) {
    return std::unexpected("PNG: unexpected sample layout");
  }
  Decoded out;
  out.width = size.width;
  out.height = size.height;
  out.rgba.resize(row_bytes * size.height);
  std::vector<png_bytep> rows(size.height);
  for (std::uint32_t y = 0; y < size.height; ++y) rows[y] = out.rgba.data() + y * row_bytes;
  if (!png_guarded(source, [&] { png_read_image(reader.png, rows.data()); })) {
    return std::unexpected(std::string("PNG: ") + source.message);
  }
  return out;
}

// ---- JPEG ----

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpeg_fail(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Owns one libjpeg decompressor reading from memory; errors jump back instead of ending the process.
struct JpegReader {
  jpeg_decompress_struct info{};
  JpegFailure failure;
  bool created = false;
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

std::string jpeg_error(const JpegReader& reader) {
  return std::string("not a PNG or JPEG picture (") + reader.failure.message + ")";
}

// Runs libjpeg calls; false when one of them failed (the message is in the reader). The calls must create
// nothing with a destructor.
template <class F>
bool jpeg_guarded(JpegReader& reader, F&& calls) {
  if (setjmp(reader.failure.jump) != 0) return false;
  calls();
  return true;
}

// Reads up to the frame header; false when there is none.
bool jpeg_start(JpegReader& reader, std::span<const std::uint8_t> bytes) {
  reader.info.err = jpeg_std_error(&reader.failure.manager);
  reader.failure.manager.error_exit = jpeg_fail;
  reader.failure.manager.emit_message = jpeg_quiet;
  jpeg_create_decompress(&reader.info);
  reader.created = true;
  jpeg_mem_src(&reader.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  return jpeg_read_header(&reader.info, FALSE) == JPEG_HEADER_OK;
}

std::expected<Size, std::string> jpeg_header(std::span<const std::uint8_t> bytes) {
  JpegReader reader;
  bool found = false;
  if (!jpeg_guarded(reader, [&] { found = jpeg_start(reader, bytes); })) return std::unexpected(jpeg_error(reader));
  if (!found) return std::unexpected("JPEG: no image");
  return Size{reader.info.image_width, reader.info.image_height};
}

// CMYK samples to RGBA: each channel scaled by the black, in single precision, halves away from zero.
void cmyk_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
    const float f = static_cast<float>(255 - in[3]) / 255.0f;
    for (int c = 0; c < 3; ++c) {
      const float v = std::round(f * static_cast<float>(255 - in[c]));
      out[c] = static_cast<std::uint8_t>(std::min(v, 255.0f));
    }
    out[3] = 255;
  }
}

std::expected<Decoded, std::string> jpeg_decode(std::span<const std::uint8_t> bytes) {
  JpegReader reader;
  bool found = false;
  bool cmyk = false;
  if (!jpeg_guarded(reader, [&] {
        found = jpeg_start(reader, bytes);
        if (!found) return;
        cmyk = reader.info.num_components == 4;
        // Grey and colour pictures come out as RGBA rows directly; CMYK is converted here.
        if (!cmyk) reader.info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&reader.info);
      })) {
    return std::unexpected(jpeg_error(reader));
  }
  if (!found) return std::unexpected("JPEG: no image");
  Decoded out;
  out.width = reader.info.output_width;
  out.height = reader.info.output_height;
  const std::size_t components = static_cast<std::size_t>(reader.info.output_components);
  if (components != 4) return std::unexpected("JPEG: unexpected sample layout");
  const std::size_t row = std::size_t{out.width} * 4;
  out.rgba.resize(row * out.height);
  // CMYK rows pass through a small buffer of a few rows.
  constexpr std::size_t kCmykRows = 16;
  std::vector<std::uint8_t> cmyk_rows(cmyk ? row * kCmykRows : 0);
  std::array<JSAMPROW, kCmykRows> rows{};
  const bool read = jpeg_guarded(reader, [&] {
    while (reader.info.output_scanline < reader.info.output_height) {
      const std::size_t at = reader.info.output_scanline;
      const std::size_t want = std::min<std::size_t>(kCmykRows, out.height - at);
      for (std::size_t k = 0; k < want; ++k) {
        rows[k] = cmyk ? cmyk_rows.data() + k * row : out.rgba.data() + (at + k) * row;
      }
      const JDIMENSION got = jpeg_read_scanlines(&reader.info, rows.data(), static_cast<JDIMENSION>(want));
      if (cmyk) cmyk_to_rgba(cmyk_rows.data(), out.rgba.data() + at * row, std::size_t{got} * out.width);
      if (got == 0) break;  // a memory source never suspends; stay finite all the same
    }
    jpeg_finish_decompress(&reader.info);
  });
  if (!read) return std::unexpected(jpeg_error(reader));
  return out;
}

}  // namespace

std::expected<Size, std::string> header(std::span<const std::uint8_t> bytes) {
  return is_png(bytes) ? png_header(bytes) : jpeg_header(bytes);
}

std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes) {
  auto size = header(bytes);
  if (!size) return std::unexpected(std::move(size.error()));
  if (std::uint64_t{size->width} * size->height > kMaxPixels) return std::unexpected(too_large(size->width, size->height));
  return is_png(bytes) ? png_decode(bytes, *size) : jpeg_decode(bytes);
}

}  // namespace ombric_core::picture
