// Moving and copying selected geometry: a turn by a quarter with scaling and a copy of 10 000 lines
// (2 500 constrained rectangles). Each run works on a fresh copy of the sheet.
#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/transform.hpp"
#include "sketch_sheet.hpp"

namespace {

using ombric_sketch::model::Sketch;
using ombric_sketch::transform::Transform2;

template <class Op>
void run(benchmark::State& state, Op op) {
  const Sketch start = ombric_sketch::bench::rectangles(50, 50);
  const std::vector<std::uint64_t> all = start.entities.ids;
  const Transform2 t{std::numbers::pi / 2, 1.5, {3, 4}, {100, -20}};
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = start;
    state.ResumeTiming();
    const auto out = op(s, all, t);
    if (!out) state.SkipWithError("the transform was refused");
    benchmark::DoNotOptimize(s.points.size());
  }
  state.counters["entities"] = static_cast<double>(all.size());
}

void transform_10000(benchmark::State& state) {
  run(state, [](Sketch& s, const auto& ids, const Transform2& t) { return s.transform(ids, t); });
}
BENCHMARK(transform_10000)->Unit(benchmark::kMillisecond);

void copy_transformed_10000(benchmark::State& state) {
  run(state, [](Sketch& s, const auto& ids, const Transform2& t) { return s.copy_transformed(ids, t); });
}
BENCHMARK(copy_transformed_10000)->Unit(benchmark::kMillisecond);

}  // namespace
