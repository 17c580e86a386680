// Moving, copying, pasting and blocking selected geometry on sheets of constrained rectangles: a turn by a
// quarter with scaling and a copy of 10 000 lines, a paste of a 5 000-line fragment and a block of 1 000
// lines. Each run works on a fresh copy of the sheet.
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

// The sheet's lines as a fragment, pasted back beside the sheet.
void paste_5000(benchmark::State& state) {
  const Sketch start = ombric_sketch::bench::rectangles(50, 25);
  const auto fragment = start.fragment(start.entities.ids);
  if (!fragment) {
    state.SkipWithError("the fragment was refused");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = start;
    state.ResumeTiming();
    if (!s.paste(*fragment, 0, 1000)) state.SkipWithError("the paste was refused");
    benchmark::DoNotOptimize(s.points.size());
  }
  state.counters["entities"] = static_cast<double>(fragment->entities.size());
}
BENCHMARK(paste_5000)->Unit(benchmark::kMillisecond);

// Every line of 250 rectangles (their groups swallowed whole) made one block.
void make_block_1000(benchmark::State& state) {
  const Sketch start = ombric_sketch::bench::rectangles(25, 10);
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = start;
    state.ResumeTiming();
    if (!s.make_block(start.entities.ids, "sheet")) state.SkipWithError("the block was refused");
    benchmark::DoNotOptimize(s.constraints.size());
  }
  state.counters["entities"] = static_cast<double>(start.entities.size());
}
BENCHMARK(make_block_1000)->Unit(benchmark::kMillisecond);

}  // namespace
