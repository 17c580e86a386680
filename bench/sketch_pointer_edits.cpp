// The sketch editor's edits at the pointer: a power-trim drag of 100 pointer moves across a grid of 200
// lines, and one trim of a line crossed by 1 000 lines.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::PowerTrim;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

constexpr int GRID_LINES = 100;  // per direction, 2 mm apart
constexpr int DRAG_MOVES = 100;

Editor pointer_grid_editor() {
  Editor e = Editor::new_();
  for (int k = 0; k < GRID_LINES; ++k) {
    const double at = 2.0 * k + 1.0;
    (void)e.sketch.add_line(0, at, 200, at);
    (void)e.sketch.add_line(at, 0, at, 200);
  }
  e.panels = false;
  e.scale = 3.5;
  e.origin = {50, 600};
  return e;
}

// The diagonal drag from (5, 5) to (195, 195) mm, about 8 px per move.
void power_trim_drag_across_200_lines(benchmark::State& state) {
  const Editor grid = pointer_grid_editor();
  Editor e = grid;
  std::uint64_t trims = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.sketch = grid.sketch;
    const Vec2 press = e.to_screen({5, 5});
    PowerTrim record{e.sketch, {e.to_model(press)}, press, 0, false};
    state.ResumeTiming();
    for (int m = 1; m <= DRAG_MOVES; ++m) {
      const double t = 5.0 + 190.0 * m / DRAG_MOVES;
      const Vec2 at = e.to_screen({t, t});
      e.power_trim_to(record, at.x, at.y);
    }
    trims = record.trimmed;
    benchmark::DoNotOptimize(e.sketch);
  }
  state.counters["trims"] = static_cast<double>(trims);
}
BENCHMARK(power_trim_drag_across_200_lines)->Unit(benchmark::kMillisecond);

void trim_a_line_crossed_by_1000_lines(benchmark::State& state) {
  Sketch crossed;
  const std::uint64_t line = crossed.add_line(0, 0, 1000, 0);
  for (int k = 0; k < 1000; ++k) (void)crossed.add_line(k + 0.5, -5, k + 0.5, 5);
  Sketch work = crossed;
  for (auto _ : state) {
    state.PauseTiming();
    work = crossed;
    state.ResumeTiming();
    auto out = Editor::trim_or_extend(Tool::Trim, work, line, {500.2, 0});
    if (!out) state.SkipWithError(out.error().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(trim_a_line_crossed_by_1000_lines)->Unit(benchmark::kMillisecond);

}  // namespace
