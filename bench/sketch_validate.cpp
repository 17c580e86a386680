// Sketch validation after an edit: a sheet of constrained rectangles checked whole.
#include <benchmark/benchmark.h>

#include "ombric_sketch/model.hpp"
#include "sketch_sheet.hpp"

namespace {

using ombric_sketch::bench::rectangles;
using ombric_sketch::model::Sketch;

void validate_rectangles(benchmark::State& state) {
  const Sketch s = rectangles(50, 50);
  if (!s.validate()) state.SkipWithError("the sheet does not validate");
  for (auto _ : state) benchmark::DoNotOptimize(s.validate());
  state.counters["lines"] = static_cast<double>(s.entities.size());
  state.counters["relations"] = static_cast<double>(s.constraints.size());
}
BENCHMARK(validate_rectangles)->Unit(benchmark::kMillisecond);

}  // namespace
