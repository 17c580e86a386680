// The sketch editor's relation commands: building the command catalogue (one trial solve per relation
// entry) and taking it from the cache, and refusing a relation that over-defines a large sketch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

struct BenchRectangles {
  Sketch sketch;
  std::vector<std::uint64_t> lines;  // four per rectangle: bottom, right, top, left
  std::size_t relations = 0;
};

// Rectangles in a row, each with its corners joined and its sides held level and upright; `defined`
// also fixes a corner and dimensions two sides.
BenchRectangles bench_rectangles(std::size_t count, bool defined) {
  BenchRectangles r;
  Sketch& s = r.sketch;
  const auto add = [&](const Constraint& c) {
    if (s.add_constraint(c)) ++r.relations;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double x = 30.0 * static_cast<double>(i);
    const std::uint64_t l[4] = {s.add_line(x, 0, x + 20, 0), s.add_line(x + 20, 0, x + 20, 10),
                                s.add_line(x + 20, 10, x, 10), s.add_line(x, 10, x, 0)};
    for (std::size_t k = 0; k < 4; ++k) {
      add(Constraint::Coincident{s.entities.get(l[k])->as<Entity::Line>()->end,
                                 s.entities.get(l[(k + 1) % 4])->as<Entity::Line>()->start});
      r.lines.push_back(l[k]);
    }
    add(Constraint::Horizontal{l[0]});
    add(Constraint::Horizontal{l[2]});
    add(Constraint::Vertical{l[1]});
    add(Constraint::Vertical{l[3]});
    if (defined) {
      add(Constraint::Fixed{s.entities.get(l[0])->as<Entity::Line>()->start, x, 0});
      add(Constraint::Length{l[0], 20});
      add(Constraint::Length{l[1], 10});
    }
  }
  return r;
}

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
