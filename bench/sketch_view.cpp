// The sketch editor's view model over 10 000 entities (lines, circles and splines with relations and
// dimensions): the shared view with an unchanged key, a full build, and the hit test of one pointer move
// with 1 000 splines among the curves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/solver.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Vec2;

constexpr int VIEW_ROWS = 100;  // 100 rows of 100 curves

Editor view_editor() {
  Editor e = Editor::new_();
  auto& s = e.sketch;
  for (int r = 0; r < VIEW_ROWS; ++r) {
    for (int c = 0; c < 100; ++c) {
      const double x = 30.0 * c, y = 30.0 * r;
      if (c % 10 == 0) {
        (void)s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{x, y}, {x + 5, y + 10}, {x + 15, y - 10}, {x + 20, y}});
      } else if (c % 3 == 0) {
        const std::uint64_t circle = s.add_circle(x + 10, y, 6);
        s.constraints.insert(s.id(), Constraint::Radius{circle, 6});
      } else {
        const std::uint64_t line = s.add_line(x, y, x + 20, y);
        s.constraints.insert(s.id(), Constraint::Horizontal{line});
        if (c % 3 == 1) s.constraints.insert(s.id(), Constraint::Length{line, 20});
      }
    }
  }
  e.report = ombric_sketch::solver::solve(s, ombric_sketch::editor::EDIT_ITERATIONS, ombric_sketch::editor::EDIT_TOLERANCE);
  e.scale = 0.4;
  return e;
}

void sketch_view_with_an_unchanged_key(benchmark::State& state) {
  const Editor e = view_editor();
  const auto first = e.sketch_view();
  for (auto _ : state) benchmark::DoNotOptimize(e.sketch_view());
  state.counters["entities"] = static_cast<double>(e.sketch.entities.size());
  state.counters["dimensions"] = static_cast<double>(first->dimensions.size());
}
BENCHMARK(sketch_view_with_an_unchanged_key)->Unit(benchmark::kMillisecond);

void build_view_of_10000_entities(benchmark::State& state) {
  const Editor e = view_editor();
  for (auto _ : state) benchmark::DoNotOptimize(e.build_view());
  state.counters["entities"] = static_cast<double>(e.sketch.entities.size());
}
BENCHMARK(build_view_of_10000_entities)->Unit(benchmark::kMillisecond);

void candidates_per_pointer_move(benchmark::State& state) {
  Editor e = view_editor();
  e.panels = false;
  const Vec2 over = e.to_screen({30.0 * 40 + 10, 30.0 * 50});  // on a line in the middle
  for (auto _ : state) benchmark::DoNotOptimize(e.candidates(over, true));
  state.counters["found"] = static_cast<double>(e.candidates(over, true).size());
}
BENCHMARK(candidates_per_pointer_move)->Unit(benchmark::kMicrosecond);

}  // namespace
