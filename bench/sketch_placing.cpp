// Placing a line with two alignment guides kept as relations (each tried with two solves), the preview
// of a rectangle (a scratch editor and a copy of the sketch per call), and one whole solve, on a sketch
// of 2 500 dimensioned rectangles.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Anchor;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;

constexpr int PLACING_RECTANGLES = 2500;

// Fifty rows of fifty 6 by 4 rectangles, each with its width and height dimensioned.
Editor placing_bench_editor() {
  Editor e = Editor::new_();
  for (int k = 0; k < PLACING_RECTANGLES; ++k) {
    const double x = 10.0 * (k % 50);
    const double y = 10.0 * (k / 50);
    const auto sides = e.sketch.add_rectangle({x, y}, {x + 6.0, y + 4.0});
    if (!sides) continue;
    (void)e.sketch.add_constraint(Constraint::Length{(*sides)[0], 6.0});
    (void)e.sketch.add_constraint(Constraint::Length{(*sides)[1], 4.0});
  }
  e.report = ombric_sketch::solver::solve(e.sketch, ombric_sketch::editor::EDIT_ITERATIONS,
                                          ombric_sketch::editor::EDIT_TOLERANCE);
  e.panels = false;
  return e;
}

// The bottom-left corner of the first rectangle and the top-right corner of the last one.
std::pair<std::uint64_t, std::uint64_t> placing_corners(const Editor& e) {
  const auto* first = e.sketch.entities.values.front().as<Entity::Line>();
  const auto* last = e.sketch.entities.values.back().as<Entity::Line>();
  return {first->start, last->start};
}

void place_line_two_alignments(benchmark::State& state) {
  Editor base = placing_bench_editor();
  base.set_tool(Tool::Line);
  const auto [q, r] = placing_corners(base);
  const Vec2 qa = *base.sketch.point(q);
  const Vec2 ra = *base.sketch.point(r);
  base.recent_points = {q, r};
  // The start level with q, the end straight above r.
  base.place(Anchor{Anchor::Aligned{qa, std::nullopt}, {-20.0, qa.y}});
  const Anchor end{Anchor::Aligned{std::nullopt, ra}, {ra.x, 600.0}};
  for (auto _ : state) {
    state.PauseTiming();
    Editor e = base;
    state.ResumeTiming();
    e.place(end);
    benchmark::DoNotOptimize(e.auto_relations);
    if (e.auto_relations.size() != 2 || e.auto_relations[0].refused || e.auto_relations[1].refused) {
      state.SkipWithError("both guides should be kept");
      break;
    }
    state.PauseTiming();
    e = Editor{};
    state.ResumeTiming();
  }
}
BENCHMARK(place_line_two_alignments)->Unit(benchmark::kMillisecond);

void gesture_curves_rectangle(benchmark::State& state) {
  Editor e = placing_bench_editor();
  e.set_tool(Tool::Rectangle);
  e.place(Anchor{Anchor::Free{}, {-40.0, -40.0}});
  e.cmd = true;  // no snapping: the pointer is the corner
  e.pointer = e.to_screen({-10.0, -20.0});
  for (auto _ : state) {
    auto curves = e.gesture_curves();
    benchmark::DoNotOptimize(curves);
  }
}
BENCHMARK(gesture_curves_rectangle)->Unit(benchmark::kMillisecond);

// One solve of the whole sketch, which every placement ends with.
void solve_2500_rectangles(benchmark::State& state) {
  const Editor e = placing_bench_editor();
  for (auto _ : state) {
    ombric_sketch::model::Sketch s = e.sketch;
    auto solved = ombric_sketch::solver::solve(s, ombric_sketch::editor::EDIT_ITERATIONS,
                                               ombric_sketch::editor::EDIT_TOLERANCE);
    benchmark::DoNotOptimize(solved);
  }
}
BENCHMARK(solve_2500_rectangles)->Unit(benchmark::kMillisecond);

}  // namespace
