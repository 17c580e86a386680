// The sketch editor's relation commands: building the command catalogue (one trial solve per relation
// entry) and taking it from the cache, and refusing a relation that over-defines a large sketch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "support/sketch_rectangles.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using sketch_bench::bench_rectangles;
using sketch_bench::BenchRectangles;

Editor bench_editor(BenchRectangles r, std::vector<Selection> selected) {
  Editor e = Editor::new_();
  e.sketch = std::move(r.sketch);
  e.report = ombric_sketch::solver::solve(e.sketch, 100, 1e-7);
  e.selection = std::move(selected);
  return e;
}

// 1,000 relations (125 rectangles), a bottom and a right side of two rectangles selected.
void catalog_build(benchmark::State& state) {
  BenchRectangles r = bench_rectangles(125, false);
  const std::size_t relations = r.relations;
  const std::vector<Selection> two = {Selection::entity(r.lines[0]), Selection::entity(r.lines[5])};
  const Editor e = bench_editor(std::move(r), two);
  for (auto _ : state) {
    e.catalog_cache.reset();
    benchmark::DoNotOptimize(e.catalog().get());
  }
  state.counters["relations"] = static_cast<double>(relations);
}
BENCHMARK(catalog_build)->Unit(benchmark::kMillisecond);

void catalog_cached(benchmark::State& state) {
  BenchRectangles r = bench_rectangles(125, false);
  const std::vector<Selection> two = {Selection::entity(r.lines[0]), Selection::entity(r.lines[5])};
  const Editor e = bench_editor(std::move(r), two);
  (void)e.catalog();
  for (auto _ : state) benchmark::DoNotOptimize(e.catalog().get());
}
BENCHMARK(catalog_cached)->Unit(benchmark::kMicrosecond);

// 2,500 fully defined rectangles; a perpendicular between two sides already level and upright.
void apply_refused(benchmark::State& state) {
  BenchRectangles r = bench_rectangles(2500, true);
  const Constraint repeat = Constraint::Perpendicular{r.lines[0], r.lines[1]};
  Editor e = bench_editor(std::move(r), {});
  for (auto _ : state) {
    auto refused = e.apply_constraint(repeat);
    if (refused) state.SkipWithError("the repeated relation was taken");
    benchmark::DoNotOptimize(refused);
  }
  state.counters["culprits"] = static_cast<double>(e.refusal ? e.refusal->ids.size() : 0);
}
BENCHMARK(apply_refused)->Unit(benchmark::kMillisecond);

}  // namespace
