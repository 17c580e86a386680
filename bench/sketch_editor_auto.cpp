// The sketch editor's relations from the selection and Fully Define: the constraints of every relation
// kind for two selected lines of a large sketch, and fully defining many free rectangles at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/fully_define.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::host::ConstraintKind;
using ombric_sketch::model::Sketch;

Editor auto_bench_editor(Sketch s, std::vector<Selection> selected) {
  Editor e = Editor::new_();
  e.sketch = std::move(s);
  e.report = ombric_sketch::solver::solve(e.sketch, 100, 1e-7);
  e.selection = std::move(selected);
  return e;
}

// 10,000 free lines, two of them selected; all 19 relation kinds asked in turn.
void relation_constraints_all_kinds(benchmark::State& state) {
  Sketch s;
  std::vector<std::uint64_t> lines;
  for (int i = 0; i < 10000; ++i) {
    const double x = 3.0 * static_cast<double>(i % 100);
    const double y = 3.0 * static_cast<double>(i / 100);
    lines.push_back(s.add_line(x, y, x + 2.0, y + 0.5 * static_cast<double>(i % 3)));
  }
  const Editor e = auto_bench_editor(std::move(s), {Selection::entity(lines[17]), Selection::entity(lines[4242])});
  std::size_t answered = 0;
  for (auto _ : state) {
    answered = 0;
    for (std::uint8_t k = 0; k < 19; ++k) {
      const auto got = e.relation_constraints(static_cast<ConstraintKind>(k));
      if (got) answered += got->size();
      benchmark::DoNotOptimize(got);
    }
  }
  state.counters["constraints"] = static_cast<double>(answered);
}
BENCHMARK(relation_constraints_all_kinds)->Unit(benchmark::kMicrosecond);

// 500 rectangles whose corners and sides are held but whose places and sizes are free.
void fully_define_rectangles(benchmark::State& state) {
  Sketch s;
  for (int i = 0; i < 500; ++i) {
    const double x = 30.0 * static_cast<double>(i % 25);
    const double y = 20.0 * static_cast<double>(i / 25);
    (void)s.add_rectangle({x, y}, {x + 20.0 + static_cast<double>(i % 7), y + 10.0});
  }
  const Editor start = auto_bench_editor(std::move(s), {});
  std::size_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Editor e = start;
    state.ResumeTiming();
    e.fully_define_with(ombric_sketch::fully_define::DefineOptions{});
    added = e.sketch.constraints.size() - start.sketch.constraints.size();
    benchmark::DoNotOptimize(e.status);
  }
  state.counters["added"] = static_cast<double>(added);
  state.counters["freedom_before"] = static_cast<double>(start.report.degrees_of_freedom);
}
BENCHMARK(fully_define_rectangles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
