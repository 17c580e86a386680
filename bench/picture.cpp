// Reference pictures: decoding a 4000 × 3000 PNG and JPEG to RGBA beside bare libpng and libjpeg on the
// same files, and taking picture lines out of a 10 MB design text that has none.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ombric_core/picture.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Measures picture decoding against the plain libraries, and the splitting of a text without
// pictures. rgb_pixels makes one repeatable image, which png_file and jpeg_file each encode once,
// on their first call, and keep for the rest of the run. The decoder and the bare library
// therefore read identical bytes, and the encoding falls outside the timed loops.
constexpr std::uint32_t kWide = 4000, kHigh = 3000;

// A shaded gradient with some noise, like a photograph of a drawing.
Bytes rgb_pixels() {
  Bytes out(std::size_t{kWide} * kHigh * 3);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < out.size(); i += 3) {
    // Unsigned arithmetic wraps by definition, and the fixed start value gives the same noise in
    // every run.
    seed = seed * 1664525u + 1013904223u;
    const auto x = static_cast<std::uint32_t>(i / 3 % kWide), y = static_cast<std::uint32_t>(i / 3 / kWide);
    // The top two bits add 0 to 3. The largest value is 3999 / 16 + 3 = 252, so the byte does not
    // wrap; the other two channels stop at 249.
    out[i] = static_cast<std::uint8_t>(x / 16 + (seed >> 30));
    out[i + 1] = static_cast<std::uint8_t>(y / 12);
    out[i + 2] = static_cast<std::uint8_t>((x + y) / 28);
  }
  return out;
}

const Bytes& png_file() {
  static const Bytes file = [] {
    const Bytes px = rgb_pixels();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWide;
    image.height = kHigh;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng just reports the size needed; the second call writes the file and
    // sets size to the bytes used.
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return file;
}

const Bytes& jpeg_file() {
  static const Bytes file = [] {
    const Bytes px = rgb_pixels();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the create call, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and leaves it to the caller to free.
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = kWide;
    info.image_height = kHigh;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first, and the quality comes after so
    // that it is not overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      // The library takes a non-const row pointer but only reads from it when compressing.
      JSAMPROW row = const_cast<std::uint8_t*>(px.data()) + std::size_t{info.next_scanline} * kWide * 3;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // data and size are final only after jpeg_finish_compress. The bytes are copied before the
    // buffer is freed.
    Bytes out(data, data + size);
    jpeg_destroy_compress(&info);
    std::free(data);
    return out;
  }();
  return file;
}

void BM_DecodePng(benchmark::State& state) {
  const Bytes& file = png_file();
  for (auto _ : state) {
    auto decoded = ombric_core::picture::decode(file);
    benchmark::DoNotOptimize(decoded->rgba.data());
  }
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_BareLibpngRgba(benchmark::State& state) {
  const Bytes& file = png_file();
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Set between the two read calls: the first fills in the file's own format, and both the
    // buffer size and the second call use this one. RGBA takes 48,000,000 bytes.
    image.format = PNG_FORMAT_RGBA;
    Bytes out(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareLibpngRgba)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
  const Bytes& file = jpeg_file();
  for (auto _ : state) {
    auto decoded = ombric_core::picture::decode(file);
    benchmark::DoNotOptimize(decoded->rgba.data());
  }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_BareLibjpegRgb(benchmark::State& state) {
  const Bytes& file = jpeg_file();
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size is known once decompression has started. This is RGB, 36,000,000 bytes,
    // without the alpha byte that the decoder's rgba has.
    Bytes out(std::size_t{info.output_width} * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = out.data() + std::size_t{info.output_scanline} * info.output_width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareLibjpegRgb)->Unit(benchmark::kMillisecond);

void BM_SplitWithoutPictures(benchmark::State& state) {
  std::string text;
  text.reserve(10'000'000);
  // Stops at the first whole line that reaches 10,000,000 bytes, so the text can be slightly
  // longer.
  for (int i = 0; text.size() < 10'000'000; ++i) text += "F " + std::to_string(i) + " extrude depth=10 sketch=3\n";
  for (auto _ : state) {
    auto split = ombric_core::picture::split_pictures(std::move(text));
    benchmark::DoNotOptimize(split.text.data());
    // Puts the text back for the next pass, which would otherwise split a moved-from string. The
    // byte count after the loop relies on it too.
    text = std::move(split.text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitWithoutPictures)->Unit(benchmark::kMicrosecond);

}  // namespace
