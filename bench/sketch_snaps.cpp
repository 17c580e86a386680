// Snapping per pointer move on a sketch of 10 000 entities with grid snap on and 20 curves near the
// pointer, and the placed point of a line with a typed length.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Anchor;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Vec2;

constexpr int SNAP_FAR_ENTITIES = 9980;
constexpr int SNAP_NEAR_PER_AXIS = 10;

// Ten horizontal and ten vertical lines within 7 px of (50, 50) mm; the rest, lines and circles, far off.
Editor snap_bench_editor() {
  Editor e = Editor::new_();
  for (int k = 0; k < SNAP_NEAR_PER_AXIS; ++k) {
    const double at = 49.4 + 0.12 * k;
    (void)e.sketch.add_line(0, at, 100, at);
    (void)e.sketch.add_line(at, 0, at, 100);
  }
  for (int k = 0; k < SNAP_FAR_ENTITIES; ++k) {
    const double x = 200.0 + 3.0 * (k % 100);
    const double y = 200.0 + 3.0 * (k / 100);
    if (k % 4 == 0) {
      (void)e.sketch.add_circle(x, y, 1.0);
    } else {
      (void)e.sketch.add_line(x, y, x + 2.0, y + 1.0);
    }
  }
  e.grid_snap = true;
  e.panels = false;
  return e;
}

void anchor_10000_entities_20_near(benchmark::State& state) {
  const Editor e = snap_bench_editor();
  const Vec2 at = e.to_screen({50.05, 50.03});
  for (auto _ : state) {
    const Anchor a = e.anchor(at.x, at.y);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(anchor_10000_entities_20_near)->Unit(benchmark::kMicrosecond);

void draw_target_typed_line_length(benchmark::State& state) {
  Editor e = snap_bench_editor();
  e.set_tool(Tool::Line);
  e.clicks = {Anchor{Anchor::Free{}, {10, 10}}};
  e.draw_entry.text = "25";
  const Vec2 at = e.to_screen({50.05, 50.03});
  for (auto _ : state) {
    const Anchor a = e.draw_target(at.x, at.y);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(draw_target_typed_line_length)->Unit(benchmark::kMicrosecond);

}  // namespace
