// The sketch editor's typed dimension values on a large sketch: a value the sketch already sets, refused
// with the dimensions that set it named, and a value that goes in as one undo step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "support/sketch_rectangles.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using sketch_bench::bench_rectangles;
using sketch_bench::BenchRectangles;

// The id of the length dimension on the line.
std::uint64_t value_length_of(const Sketch& s, std::uint64_t line) {
  for (const auto& [id, c] : s.constraints) {
    if (const auto* l = c.as<Constraint::Length>(); l != nullptr && l->line == line) return id;
  }
  return 0;
}

Editor value_editor(Sketch s) {
  Editor e = Editor::new_();
  e.sketch = std::move(s);
  e.report = ombric_sketch::solver::solve(e.sketch, 100, 1e-7);
  return e;
}

// 1,000 rectangles; a new horizontal distance typed between the ends of a top line, whose size the
// bottom length already sets: refused with the culprit search.
void value_refused(benchmark::State& state) {
  BenchRectangles r = bench_rectangles(1000, true);
  const std::uint64_t top = r.lines[500 * 4 + 2];
  const Entity::Line ends = *r.sketch.entities.get(top)->as<Entity::Line>();
  Editor e = value_editor(std::move(r.sketch));
  const Constraint typed = Constraint::HorizontalDistance{ends.start, ends.end, 20};
  for (auto _ : state) {
    e.start_dimension(typed, false, 0);
    e.value_edit->text = "20";
    e.commit_value(false);
    if (!e.value_edit) state.SkipWithError("the repeated size was taken");
    benchmark::DoNotOptimize(e.status);
  }
  state.counters["culprits"] = static_cast<double>(e.value_edit ? e.value_edit->failure_items.size() : 0);
}
BENCHMARK(value_refused)->Unit(benchmark::kMillisecond);

// The same sketch; an existing length re-valued back and forth, each commit one undo step.
void value_updated(benchmark::State& state) {
  BenchRectangles r = bench_rectangles(1000, true);
  const std::uint64_t length = value_length_of(r.sketch, r.lines[500 * 4]);
  Editor e = value_editor(std::move(r.sketch));
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    e.start_dimension(*e.sketch.constraints.get(length), true, length);
    e.value_edit->text = wide ? "25" : "20";
    e.commit_value(false);
    if (e.value_edit) state.SkipWithError(e.status.c_str());
  }
}
BENCHMARK(value_updated)->Unit(benchmark::kMillisecond);

}  // namespace
