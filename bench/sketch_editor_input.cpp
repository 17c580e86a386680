// Pointer input of the sketch editor: one drag step of a rectangle corner in a sketch of 2,500
// constrained rectangles, and a crossing box over 10,000 lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::model::Vec2;

// The press that starts the drag is sent once, before timing; each iteration then sends one Move
// within that same drag, and no release is sent.
void drag_corner_of_2500_rectangles(benchmark::State& state) {
  Editor e = Editor::new_();
  for (int i = 0; i < 2500; ++i) {
    // At a pitch of 30, rectangles of 20 by 10 share no corners, so the grabbed corner (20, 10)
    // belongs to rectangle 0 alone.
    const double x = 30.0 * (i % 50);
    const double y = 30.0 * (i / 50);
    (void)e.sketch.add_rectangle({x, y}, {x + 20.0, y + 10.0});
  }
  e.report = ombric_sketch::solver::solve(e.sketch, 100, 1e-7);
  // Scale and origin must be set before to_screen, which places the press point.
  e.scale = 4.0;
  e.origin = {100.0, 400.0};
  const Vec2 corner = e.to_screen({20.0, 10.0});
  e.input({InputEvent::Press{{}, corner}});
  if (!e.drag) {
    state.SkipWithError("the press did not grab the corner");
    return;
  }
  bool out = false;
  for (auto _ : state) {
    out = !out;
    // Both offsets are measured from the original corner, so moves alternate between two places
    // and never add up.
    e.input({InputEvent::Move{corner + Vec2{out ? 8.0 : 4.0, out ? -6.0 : -2.0}}});
    benchmark::DoNotOptimize(e.sketch.points.size());
  }
}
BENCHMARK(drag_corner_of_2500_rectangles)->Unit(benchmark::kMillisecond);

void crossing_box_over_10000_lines(benchmark::State& state) {
  ombric_sketch::model::Sketch s;
  for (int i = 0; i < 10000; ++i) {
    const double x = static_cast<double>(i % 100);
    const double y = static_cast<double>(i / 100);
    s.add_line(x, y, x + 0.8, y + 0.5);
  }
  for (auto _ : state) {
    // Box edges cut through lines: the one from (20, 40) to (20.8, 40.5) crosses x = 20.1.
    const std::vector<ombric_sketch::editor::Selection> taken =
        ombric_sketch::editor::box_selection(s, {60.2, 70.3}, {20.1, 30.4}, false);
    benchmark::DoNotOptimize(taken.data());
  }
}
BENCHMARK(crossing_box_over_10000_lines)->Unit(benchmark::kMillisecond);

}  // namespace
