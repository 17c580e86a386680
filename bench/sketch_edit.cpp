// Sketch edits on a sheet of 2 500 constrained rectangles (10 000 lines, 20 000 relations): removing one
// line with its cascades, and moving 5 000 dimension labels after the geometry moved.
#include <benchmark/benchmark.h>

#include "ombric_sketch/model.hpp"
#include "sketch_sheet.hpp"

namespace {

using ombric_sketch::bench::rectangles;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

void remove_one_line(benchmark::State& state) {
  const Sketch sheet = rectangles(50, 50);
  const std::uint64_t line = sheet.entities.ids[sheet.entities.size() / 2];
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = sheet;
    state.ResumeTiming();
    s.remove_entities(std::span(&line, 1));
    benchmark::DoNotOptimize(s.entities.size());
  }
  state.counters["lines"] = static_cast<double>(sheet.entities.size());
  state.counters["relations"] = static_cast<double>(sheet.constraints.size());
}
BENCHMARK(remove_one_line)->Unit(benchmark::kMillisecond);

// Two length dimensions per rectangle with their labels; then every point moves by (1, 2).
void rebase_labels(benchmark::State& state) {
  Sketch before = rectangles(50, 50);
  for (std::size_t i = 0; i < before.entities.size(); i += 2) {
    const std::uint64_t line = before.entities.ids[i];
    const auto id = before.add_constraint(Constraint::Length{line, 10.0});
    if (!id) state.SkipWithError("a length dimension was refused");
    if (const auto at = before.dimension_anchor(*id)) before.dimension_positions.insert(*id, *at + Vec2{0, 3});
  }
  Sketch after = before;
  for (auto& p : after.points.values) p = p + Vec2{1, 2};
  const auto labels = after.dimension_positions.values;
  for (auto _ : state) {
    after.dimension_positions.values = labels;
    after.rebase_dimension_positions(before);
    benchmark::DoNotOptimize(after.dimension_positions.values.data());
  }
  if (after.dimension_positions.values[0].x != labels[0].x + 1) state.SkipWithError("the labels did not move");
  state.counters["labels"] = static_cast<double>(labels.size());
}
BENCHMARK(rebase_labels)->Unit(benchmark::kMillisecond);

}  // namespace
