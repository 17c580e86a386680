// The sketch editor's multi-step tools and clipboard: applying a linear pattern of 100 lines × 10,
// placing a paste of 1 000 lines, and deleting 5 000 selected points of 10 000 lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::slots::SlotItem;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

// n separate short lines on a grid 3 mm apart, 100 to a row.
Sketch slots_bench_lines(int n) {
  Sketch s;
  for (int k = 0; k < n; ++k) {
    const double x = 3.0 * (k % 100);
    const double y = 3.0 * (k / 100);
    (void)s.add_line(x, y, x + 2.0, y + 1.0);
  }
  return s;
}

// An editor over n such lines, all selected.
Editor slots_bench_selected(int n) {
  Editor e = Editor::new_();
  e.sketch = slots_bench_lines(n);
  for (const std::uint64_t id : e.sketch.entities.ids) e.selection.push_back(Selection::entity(id));
  return e;
}

// Runs `step` on a fresh copy of `ready` per iteration, timing the step alone.
template <class Prepare, class Step>
Editor slots_bench_run(benchmark::State& state, const Editor& ready, Prepare prepare, Step step) {
  Editor e = ready;
  for (auto _ : state) {
    state.PauseTiming();
    e = ready;
    prepare(e);
    state.ResumeTiming();
    step(e);
    benchmark::DoNotOptimize(e.sketch);
  }
  return e;
}

void apply_linear_pattern_of_100_lines_by_10(benchmark::State& state) {
  Editor ready = slots_bench_selected(100);
  ready.pattern_count = 10;
  ready.set_tool(Tool::LinearPattern);
  ready.slots.picks[1] = {SlotItem{Vec2{0, 0}}};
  ready.slots.picks[2] = {SlotItem{Vec2{0, 10}}};
  const Editor e = slots_bench_run(state, ready, [](Editor&) {}, [](Editor& x) { x.apply_slots(); });
  if (e.selection.size() != 900) state.SkipWithError(e.status.c_str());
}
BENCHMARK(apply_linear_pattern_of_100_lines_by_10)->Unit(benchmark::kMillisecond);

void place_paste_of_1000_lines(benchmark::State& state) {
  Editor ready = slots_bench_selected(1000);
  if (!ready.copy_selection()) state.SkipWithError(ready.status.c_str());
  ready.sketch = Sketch{};
  ready.selection.clear();
  const Editor e = slots_bench_run(
      state, ready, [](Editor& x) { x.start_paste(); }, [](Editor& x) { x.place_paste(600, 400); });
  if (e.selection.size() != 1000) state.SkipWithError(e.status.c_str());
}
BENCHMARK(place_paste_of_1000_lines)->Unit(benchmark::kMillisecond);

void delete_5000_points_of_10000_lines(benchmark::State& state) {
  Editor ready = Editor::new_();
  ready.sketch = slots_bench_lines(10000);
  // The start point of every other line.
  for (std::size_t k = 0; k < ready.sketch.points.ids.size(); k += 4)
    ready.selection.push_back(Selection::point(ready.sketch.points.ids[k]));
  const Editor e = slots_bench_run(state, ready, [](Editor&) {}, [](Editor& x) { x.delete_selection(); });
  if (e.sketch.entities.size() != 5000) state.SkipWithError("wrong lines left");
}
BENCHMARK(delete_5000_points_of_10000_lines)->Unit(benchmark::kMillisecond);

}  // namespace
