// Adding a text entity of 1000 characters set in the built-in font to an empty sketch.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_sketch/font.hpp"
#include "ombric_sketch/model.hpp"
#include "sample_text.hpp"

namespace {

using ombric_sketch::model::Sketch;

// Times building a sketch and adding one long text to it, starting from a new sketch each
// iteration so nothing accumulates; the outline points are counted inside the timed loop too.
void add_text_1000(benchmark::State& state) {
  const auto& font = ombric_sketch::font::fallback();
  const std::string text = ombric_sketch::bench::sample_line();
  std::size_t points = 0;
  for (auto _ : state) {
    Sketch s;
    auto id = s.add_text(text, "Inter", font, 0, 0, 0.3, 5);
    if (!id) {
      state.SkipWithError(id.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(s);
    // Restarted each time, so the counter reports the points of one text.
    points = 0;
    for (const auto& contour : s.entities[*id].as<ombric_sketch::model::Entity::Text>()->contours)
      points += contour.size();
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(add_text_1000)->Unit(benchmark::kMicrosecond);

}  // namespace
