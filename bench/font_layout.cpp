// Font reading: parsing DejaVu Sans, and laying out a line of 1000 characters with DejaVu Sans (TrueType)
// and Inter (CFF). The fonts come from the Debian packages fonts-dejavu-core and fonts-inter.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ombric_sketch/font.hpp"
#include "sample_text.hpp"

namespace {

using ombric_sketch::font::Font;

// Reads the whole file in binary mode up to end of stream. A path that cannot be opened gives an
// empty vector with no error raised here, so a font package that is not installed only shows up in
// what Font::parse makes of zero bytes.
std::vector<std::uint8_t> file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const inter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";

void layout(benchmark::State& state, const char* path) {
  // Read and parsed once, ahead of the timed loop, so the layout figures hold no file access or
  // parsing.
  auto font = Font::parse(file(path), 0);
  if (!font) {
    state.SkipWithError(font.error().c_str());
    return;
  }
  const std::string text = ombric_sketch::bench::sample_line();
  std::size_t points = 0;
  for (auto _ : state) {
    auto o = font->layout(text);
    benchmark::DoNotOptimize(o);
    // Starts again from zero on each pass, so the counter reports the points of one laid-out line
    // and not a sum that grows with the iteration count.
    points = 0;
    for (const auto& c : *o) points += c.size();
  }
  state.counters["points"] = static_cast<double>(points);
}

void BM_LayoutDejaVuSans(benchmark::State& state) { layout(state, dejavu); }
void BM_LayoutInterCff(benchmark::State& state) { layout(state, inter); }

void BM_ParseDejaVuSans(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = file(dejavu);
  for (auto _ : state) {
    auto font = Font::parse(bytes, 0);
    benchmark::DoNotOptimize(font);
  }
  // Total input consumed over all passes, from which the library derives a bytes-per-second rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_LayoutDejaVuSans)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutInterCff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseDejaVuSans)->Unit(benchmark::kMicrosecond);

}  // namespace
