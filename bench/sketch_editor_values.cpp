// The sketch editor's typed dimension values on a large sketch: a value the sketch already sets, refused
// with the dimensions that set it named, and a value that goes in as one undo step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

struct ValueRectangles {
  Sketch sketch;
  std::vector<std::uint64_t> lines;  // four per rectangle: bottom, right, top, left
  std::vector<std::uint64_t> lengths;  // two per rectangle: bottom, right
};

// Rectangles in a row, corners joined, sides level and upright, a corner fixed and two sides dimensioned.
ValueRectangles value_rectangles(std::size_t count) {
  ValueRectangles r;
  Sketch& s = r.sketch;
  const auto end_of = [&](std::uint64_t line) { return s.entities.get(line)->as<Entity::Line>()->end; };
  const auto start_of = [&](std::uint64_t line) { return s.entities.get(line)->as<Entity::Line>()->start; };
  for (std::size_t i = 0; i < count; ++i) {
    const double x = 30.0 * static_cast<double>(i);
    const std::uint64_t l[4] = {s.add_line(x, 0, x + 20, 0), s.add_line(x + 20, 0, x + 20, 10),
                                s.add_line(x + 20, 10, x, 10), s.add_line(x, 10, x, 0)};
    for (std::size_t k = 0; k < 4; ++k) {
      (void)s.add_constraint(Constraint::Coincident{end_of(l[k]), start_of(l[(k + 1) % 4])});
      r.lines.push_back(l[k]);
    }
    (void)s.add_constraint(Constraint::Horizontal{l[0]});
    (void)s.add_constraint(Constraint::Horizontal{l[2]});
    (void)s.add_constraint(Constraint::Vertical{l[1]});
    (void)s.add_constraint(Constraint::Vertical{l[3]});
    (void)s.add_constraint(Constraint::Fixed{start_of(l[0]), x, 0});
    r.lengths.push_back(s.add_constraint(Constraint::Length{l[0], 20}).value());
    r.lengths.push_back(s.add_constraint(Constraint::Length{l[1], 10}).value());
  }
  return r;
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
  ValueRectangles r = value_rectangles(1000);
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
  ValueRectangles r = value_rectangles(1000);
  const std::uint64_t length = r.lengths[1000];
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
