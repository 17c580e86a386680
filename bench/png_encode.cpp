// PNG writing of 1024 × 768 and 1920 × 1080 RGBA pictures, beside libpng at level 0 with no row filter on the
// same pixels.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "ombric_core/png.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A shaded gradient with some noise, like a rendered view.
Bytes picture(std::uint32_t w, std::uint32_t h) {
  Bytes out(std::size_t{w} * h * 4);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // Unsigned arithmetic wraps modulo 2^32, and the seed starts at 1 on each call, so one size
    // gives the same pixels every time. Both benchmarks rely on this to encode identical pictures.
    seed = seed * 1664525u + 1013904223u;
    const auto x = static_cast<std::uint32_t>(i / 4 % w), y = static_cast<std::uint32_t>(i / 4 / w);
    // The shift keeps the seed's top three bits, so the noise is 0 to 7 and touches the first
    // channel alone. The cast wraps modulo 256: at x = 1023 the sum is 255 plus noise, so noise of
    // 7 gives 262, stored as 6.
    out[i] = static_cast<std::uint8_t>(x / 4 + (seed >> 29));
    out[i + 1] = static_cast<std::uint8_t>(y / 3);
    out[i + 2] = static_cast<std::uint8_t>((x + y) / 8);
    out[i + 3] = 255;
  }
  return out;
}

void BM_EncodeRgba(benchmark::State& state) {
  const auto W = static_cast<std::uint32_t>(state.range(0)), H = static_cast<std::uint32_t>(state.range(1));
  const Bytes px = picture(W, H);
  for (auto _ : state) {
    Bytes file = ombric_core::png::encode_rgba(W, H, px);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * px.size()));
}
BENCHMARK(BM_EncodeRgba)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// libpng hands back the pointer given to png_set_write_fn, so the cast holds only while that
// pointer is a Bytes. Chunks arrive in file order and are appended.
void write_to(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), data, data + n);
}

void BM_LibpngLevel0(benchmark::State& state) {
  const auto W = static_cast<std::uint32_t>(state.range(0)), H = static_cast<std::uint32_t>(state.range(1));
  const Bytes px = picture(W, H);
  std::vector<png_bytep> rows(H);
  // Each entry points into px, which must stay alive and unmoved through the loop. The const_cast
  // is there because libpng's row array takes non-const pointers, though writing with the identity
  // transform only reads them.
  for (std::uint32_t y = 0; y < H; ++y) rows[y] = const_cast<png_bytep>(px.data() + std::size_t{y} * W * 4);
  for (auto _ : state) {
    Bytes file;
    // Level 0 stores the pixels uncompressed, so the file is slightly larger than px. The extra
    // hundredth (31,457 bytes on 3,145,728 at 1024 × 768) leaves room for row filter bytes and
    // chunk framing without regrowing.
    file.reserve(px.size() + px.size() / 100);
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &file, write_to, nullptr);
    png_set_compression_level(p, 0);
    png_set_filter(p, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(p, info, W, H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_rows(p, info, rows.data());
    png_write_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&p, &info);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * px.size()));
}
BENCHMARK(BM_LibpngLevel0)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
