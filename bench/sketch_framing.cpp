// Framing the view (the whole canvas painted, converted and measured) on a sketch of 10 000 entities with
// 2 000 dimensions and 5 000 relations; plain, and with the Trim or the Offset preview active.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Vec2;

constexpr int FRAMING_ENTITIES = 10000;
// Taken from the front of the line list, so it must not exceed the 8,000 lines that the entity
// count yields.
constexpr int FRAMING_DIMENSIONS = 2000;
constexpr int FRAMING_RELATIONS = 5000;

// Rows of short lines with every fifth a circle; the first lines dimensioned, then related.
Editor framing_bench_editor() {
  Editor e = Editor::new_();
  std::vector<std::uint64_t> lines;
  for (int k = 0; k < FRAMING_ENTITIES; ++k) {
    const double x = 6.0 * (k % 100);
    const double y = 6.0 * (k / 100);
    // Entities 4, 9, 14 and so on become circles: 2,000 circles and 8,000 lines in all.
    if (k % 5 == 4) {
      (void)e.sketch.add_circle(x + 2.0, y + 2.0, 1.5);
    } else {
      // Even entities are level and 4 long. Odd ones rise by 3 over 4, so they are 5 long, and a
      // length of 4 on one of them gives the solver something to change.
      lines.push_back(e.sketch.add_line(x, y, x + 4.0, y + (k % 2 == 0 ? 0.0 : 3.0)));
    }
  }
  for (int k = 0; k < FRAMING_DIMENSIONS; ++k) (void)e.sketch.add_constraint(Constraint::Length{lines[k], 4.0});
  int related = 0;
  // Every second line is made horizontal, which uses up the lines after 4,000 relations, short of
  // the 5,000 wanted.
  for (std::size_t k = 0; k < lines.size() && related < FRAMING_RELATIONS; k += 2, ++related) {
    (void)e.sketch.add_constraint(Constraint::Horizontal{lines[k]});
  }
  // The remaining 1,000 relations tie odd-indexed lines to the next odd one: 1 to 3, 3 to 5, up to
  // 1999 to 2001. The k + 2 bound keeps the partner inside the list.
  for (std::size_t k = 1; k + 2 < lines.size() && related < FRAMING_RELATIONS; k += 2, ++related) {
    (void)e.sketch.add_constraint(Constraint::Parallel{lines[k], lines[k + 2]});
  }
  e.report = ombric_sketch::solver::solve(e.sketch, ombric_sketch::editor::EDIT_ITERATIONS,
                                          ombric_sketch::editor::EDIT_TOLERANCE);
  // The plain case has no pointer on the canvas; both preview benchmarks turn this off again.
  e.pointer_away = true;
  return e;
}

void framing_10000_entities(benchmark::State& state) {
  const Editor e = framing_bench_editor();
  for (auto _ : state) {
    auto f = e.framing();
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(framing_10000_entities)->Unit(benchmark::kMillisecond);

void framing_with_trim_preview(benchmark::State& state) {
  Editor e = framing_bench_editor();
  e.set_tool(Tool::Trim);
  e.pointer_away = false;
  // Aims at the middle of the first line, drawn from (0, 0) to (4, 0), so there is something under
  // the pointer to trim.
  e.pointer = e.to_screen({2.0, 0.0});
  // A preview must add at least one paint layer over a plain editor; otherwise the run would time
  // the plain case under another name.
  if (e.paint_layers().size() <= framing_bench_editor().paint_layers().size()) state.SkipWithError("no trim preview");
  for (auto _ : state) {
    auto f = e.framing();
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(framing_with_trim_preview)->Unit(benchmark::kMillisecond);

void framing_with_offset_preview(benchmark::State& state) {
  Editor e = framing_bench_editor();
  e.tool = Tool::Offset;
  e.selection = {Selection::entity(e.sketch.entities.ids.front())};
  e.pointer_away = false;
  // Half a unit off the middle of the selected first line, so the offset has a distance to show.
  e.pointer = e.to_screen(Vec2{2.0, 0.5});
  if (e.paint_layers().size() <= framing_bench_editor().paint_layers().size()) state.SkipWithError("no offset preview");
  for (auto _ : state) {
    auto f = e.framing();
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(framing_with_offset_preview)->Unit(benchmark::kMillisecond);

}  // namespace
