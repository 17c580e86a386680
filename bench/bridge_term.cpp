// A 200 × 60 terminal screen of coloured words: its whole image written and read back.
#include <benchmark/benchmark.h>

#include "ombric_bridge/term.hpp"

namespace {

namespace bt = ombric_bridge::term;

// Builds a screen whose letters and colours vary by row and word, then times encoding it and
// applying the encoded bytes. Both benchmarks prepare their input before the loop.
bt::Screen coloured(std::uint16_t cols, std::uint16_t height) {
  bt::Screen s = bt::Screen::blank(cols, height);
  for (std::uint16_t r = 0; r < height; ++r) {
    for (std::uint16_t c = 0; c < cols; ++c) {
      bt::Cell& cell = s.rows[r][c];
      // A word takes nine columns, eight letters and a space, so 200 columns hold words 0 to 22.
      const int word = c / 9;
      cell.ch = c % 9 == 8 ? U' ' : static_cast<std::uint32_t>(U'a' + (r + c) % 26);
      // The remainder keeps the index within a byte: row 2 in word 3 gives 74 + 33 = 107.
      cell.fg = bt::pack(bt::ColourKind::Indexed, static_cast<std::uint8_t>((r * 37 + word * 11) % 256));
      if (word % 3 == 0) cell.bg = bt::pack(bt::ColourKind::Rgb, static_cast<std::uint8_t>(word), 40, 80);
    }
  }
  s.title = "zsh";
  return s;
}

void BM_TermEncode200x60(benchmark::State& state) {
  const bt::Screen s = coloured(200, 60);
  for (auto _ : state) benchmark::DoNotOptimize(bt::Screen::encode(s));
}
BENCHMARK(BM_TermEncode200x60);

void BM_TermApply200x60(benchmark::State& state) {
  const bt::Bytes bytes = bt::Screen::encode(coloured(200, 60));
  // Kept across iterations, so only the first apply meets a blank default; later ones start from
  // the previous result.
  bt::Screen kept;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bt::Screen::apply(kept, bytes));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TermApply200x60);

}  // namespace
