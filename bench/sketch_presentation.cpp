// Dimension label layout of 2 000 dimensions (lengths of a row of lines and the chain of horizontal
// distances between their starts); relation badges and the highlighted relation over 10 000 relations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;

// Of the 2,000 dimensions, 1,000 are the lengths of these lines, 999 are distances between
// neighbouring starts and one is a radius added at the end, so changing this number also means
// changing the label count checked before timing.
constexpr int PRESENTATION_LINES = 1000;
constexpr int BADGED_LINES = 5000;

void dimension_labels_of_2000_dimensions(benchmark::State& state) {
  Editor e = Editor::new_();
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < PRESENTATION_LINES; ++i) {
    // The starts are 15 apart in x and cycle through seven heights from 0 to 18. Each line rises 2
    // over a run of 10, so its drawn length is about 10.198, close to the 10.2 it is dimensioned
    // with.
    const std::uint64_t line = e.sketch.add_line(15.0 * i, (i % 7) * 3.0, 15.0 * i + 10.0, (i % 7) * 3.0 + 2.0);
    e.sketch.constraints.insert(e.sketch.id(), Constraint::Length{line, 10.2});
    starts.push_back(e.sketch.entities[line].as<Entity::Line>()->start);
  }
  // A chain of n starts has n - 1 gaps. Writing the bound as i + 1 keeps starts[i + 1] in range,
  // and the 15.0 equals the drawn spacing.
  for (std::size_t i = 0; i + 1 < starts.size(); ++i)
    e.sketch.constraints.insert(e.sketch.id(), Constraint::HorizontalDistance{starts[i], starts[i + 1], 15.0});
  e.sketch.constraints.insert(e.sketch.id(), Constraint::Radius{e.sketch.add_circle(0, -20, 5), 5.0});
  e.scale = 0.5;
  const std::size_t labels = e.dimension_labels().size();
  // Skipping with an error before the loop makes the loop run no passes, so a wrong workload
  // reports an error and no time.
  if (labels != 2000) state.SkipWithError("unexpected label count");
  for (auto _ : state) benchmark::DoNotOptimize(e.dimension_labels());
  state.counters["labels"] = static_cast<double>(labels);
}
BENCHMARK(dimension_labels_of_2000_dimensions)->Unit(benchmark::kMillisecond);

// The total of 10,000 relations comes from 5,000 Horizontal, 4,999 Equal and one Length.
Editor badged_editor() {
  Editor e = Editor::new_();
  std::uint64_t previous = 0;
  for (int i = 0; i < BADGED_LINES; ++i) {
    const std::uint64_t line = e.sketch.add_line(12.0 * i, 0, 12.0 * i + 10.0, 0);
    e.sketch.constraints.insert(e.sketch.id(), Constraint::Horizontal{line});
    // A value of 0 stands for no line yet, so the first line gets no Equal and each later one is
    // tied to the line before it.
    if (previous != 0) e.sketch.constraints.insert(e.sketch.id(), Constraint::Equal{previous, line});
    previous = line;
  }
  e.sketch.constraints.insert(e.sketch.id(), Constraint::Length{previous, 10.0});
  e.scale = 1.0;
  return e;
}

void relationship_markers_of_10000_relations(benchmark::State& state) {
  const Editor e = badged_editor();
  const std::size_t markers = e.relationship_markers().size();
  for (auto _ : state) benchmark::DoNotOptimize(e.relationship_markers());
  state.counters["relations"] = static_cast<double>(e.sketch.constraints.size());
  state.counters["markers"] = static_cast<double>(markers);
}
BENCHMARK(relationship_markers_of_10000_relations)->Unit(benchmark::kMillisecond);

void highlighted_constraint_of_10000_relations(benchmark::State& state) {
  Editor e = badged_editor();
  e.pointer = {5000, 5000};  // over no badge: the label search runs too
  for (auto _ : state) benchmark::DoNotOptimize(e.highlighted_constraint());
  state.counters["relations"] = static_cast<double>(e.sketch.constraints.size());
}
BENCHMARK(highlighted_constraint_of_10000_relations)->Unit(benchmark::kMillisecond);

}  // namespace
