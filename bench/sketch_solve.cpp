// Whole-sketch solves and drags: 10 000 separate rectangles solved with the freedom analysis, and drag
// steps on one chain of 1 000 lines (about 2 000 relations), validation and set-up included.
#include <benchmark/benchmark.h>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "sketch_sheet.hpp"

namespace {

using namespace ombric_sketch;
using model::Constraint;
using model::Entity;
using model::Sketch;

// Each rectangle has four points, so 8 coordinates against six relations, which leaves 2 degrees
// of freedom. All 10 000 together should report 20 000.
void solve_rectangles(benchmark::State& state) {
  const Sketch start = bench::corner_rectangles(10000);
  solver::SolveReport report;
  for (auto _ : state) {
    state.PauseTiming();
    // The solve writes into the sketch's points, so without a fresh copy every run after the first
    // would start from solved geometry. The copying stays outside the timing.
    Sketch s = start;
    state.ResumeTiming();
    report = solver::solve(s, 100, 1e-7);
    benchmark::DoNotOptimize(s.points.values.data());
  }
  // With no point fixed, under-constrained is the expected outcome here. Only the last run's
  // report is checked.
  if (report.status != solver::SolveStatus::UnderConstrained) state.SkipWithError(report.message.c_str());
  state.counters["dof"] = static_cast<double>(report.degrees_of_freedom);
  state.counters["iterations"] = static_cast<double>(report.iterations);
}
BENCHMARK(solve_rectangles)->Unit(benchmark::kMillisecond);

// A staircase of lines 10 long sharing end points, each with its length, neighbours perpendicular
// except at every tenth joint, the first point fixed.
Sketch chain(int lines) {
  Sketch s;
  std::uint64_t prev = s.add_point(0, 0);
  s.constraints.insert(s.id(), Constraint::Fixed{prev, 0, 0});
  double x = 0, y = 0;
  std::uint64_t last_line = 0;
  // Even lines run along x and odd ones along y, so the points go (0, 0), (10, 0), (10, 10), (20,
  // 10) and satisfy all relations as drawn.
  for (int i = 0; i < lines; ++i) {
    (i % 2 == 0 ? x : y) += 10;
    const auto next = s.add_point(x, y);
    const auto line = s.id();
    s.entities.insert(line, Entity::Line{prev, next});
    s.constraints.insert(s.id(), Constraint::Length{line, 10});
    // The first line has no neighbour before it. For 1 000 lines this adds 900 relations, as i =
    // 10, 20 to 990 are skipped, and those 99 free joints let the chain bend when its end is
    // dragged.
    if (i > 0 && i % 10 != 0) s.constraints.insert(s.id(), Constraint::Perpendicular{last_line, line});
    prev = next;
    last_line = line;
  }
  return s;
}

// Unlike the solve above, the steps share one sketch: each starts from the points the step before
// left behind. The report of the full solve is made once, before timing, and handed to every step.
void drag_chain_end(benchmark::State& state) {
  Sketch s = chain(1000);
  const solver::SolveReport full = solver::solve(s, 100, 1e-7);
  if (full.status != solver::SolveStatus::UnderConstrained) state.SkipWithError(full.message.c_str());
  const std::uint64_t end = s.points.ids.back();
  const std::uint64_t moved[] = {end};
  std::size_t iterations = 0, steps = 0, refused = 0;
  for (auto _ : state) {
    const model::Vec2 p = s.points[end];
    s.points.insert(end, {p.x + 0.01, p.y + 0.005});
    const auto r = solver::solve_moved(s, moved, 40, full, 1e-7);
    iterations += r.iterations;
    // Counts a step whose residual stays above the tolerance after at most 40 iterations; the loop
    // carries on from there.
    refused += r.max_residual > 1e-7 ? 1 : 0;
    ++steps;
  }
  state.counters["relations"] = static_cast<double>(s.constraints.size());
  state.counters["iterations per step"] = static_cast<double>(iterations) / static_cast<double>(steps);
  state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(drag_chain_end)->Unit(benchmark::kMillisecond);

}  // namespace
