// The sketch editor's own panels and value entry: a press that misses every button of the side panel
// (the controls of the editor) and of a 50-row dimension list, and one character appended to a
// 127-byte typed dimension.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/panels.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::model::Constraint;

void panel_hit_50_rows(benchmark::State& state) {
  Editor e = Editor::new_();
  for (int i = 0; i < 50; ++i) {
    const double y = 3.0 * i;
    const std::uint64_t line = e.sketch.add_line(0, y, 10, y);
    (void)e.sketch.add_constraint(Constraint::Length{line, 10.0});
  }
  e.canvas = {1200, 706 + 68 + 32 * 50};  // every row shown
  for (auto _ : state) {
    // Between the row and its remove button: every button is tried.
    benchmark::DoNotOptimize(e.panel_press({1152, 2200}));
  }
}
BENCHMARK(panel_hit_50_rows);

void append_to_127_bytes(benchmark::State& state) {
  Editor e = Editor::new_();
  const std::uint64_t a = e.sketch.add_point(0, 0);
  const std::uint64_t b = e.sketch.add_point(10, 0);
  e.start_dimension(Constraint::Distance{a, b, 10.0}, false, 0);
  e.insert_dimension_text(std::string(127, '1'));
  for (auto _ : state) {
    e.insert_dimension_text("2");
    e.value_edit->text.pop_back();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(append_to_127_bytes);

}  // namespace
