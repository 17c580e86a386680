// Solver core timings: full solves of point grids with distance rows, and one drag step.
#include <benchmark/benchmark.h>

#include "../SKETCH/tests/test_problem.hpp"

namespace {

using namespace ombric_sketch::testing;
namespace numeric = ombric_sketch::solver::numeric;

// Splits and solves every cluster once, as the solve driver does.
std::size_t solve_all(TestProblem& p, std::size_t max_iterations) {
  const auto split = numeric::clusters(p);
  std::size_t iterations = 0;
  for (const auto& cluster : split.clusters) {
    if (!cluster.blocks.empty()) iterations += numeric::solve_cluster(p, cluster, max_iterations, 1e-7).iterations;
  }
  return iterations;
}

void solve_grid(benchmark::State& state) {
  const auto columns = static_cast<std::size_t>(state.range(0));
  const auto rows = static_cast<std::size_t>(state.range(1));
  const TestProblem start = grid(columns, rows, 10.0, 0.4);
  std::size_t iterations = 0;
  for (auto _ : state) {
    TestProblem p = start;
    iterations = solve_all(p, 100);
    benchmark::DoNotOptimize(p.x.data());
  }
  state.counters["unknowns"] = static_cast<double>(start.x.size());
  state.counters["iterations"] = static_cast<double>(iterations);
}
BENCHMARK(solve_grid)->Args({10, 20})->Args({50, 50})->Unit(benchmark::kMillisecond);

// The editor's drag: the far corner of the small grid is moved a little (the editor puts it at the
// pointer), the problem is split again and the corner's cluster solved from there with the drag's
// 40 iterations. With a kept scratch the sparse analysis of the first step serves every later one.
void drag_step(benchmark::State& state) {
  const bool keep_scratch = state.range(0) != 0;
  TestProblem p = grid(10, 20, 10.0, 0.4);
  solve_all(p, 100);
  const std::size_t ux = p.x.size() - 2, uy = p.x.size() - 1;
  double phase = 0.0;
  std::size_t iterations = 0, steps = 0;
  numeric::SolveScratch kept;
  for (auto _ : state) {
    phase += 0.05;
    p.x[ux] += 0.2 * std::cos(phase);
    p.x[uy] += 0.2 * std::sin(phase);
    const auto split = numeric::clusters(p);
    numeric::SolveScratch fresh;
    iterations += numeric::solve_cluster(p, split.clusters.back(), 40, 1e-7, keep_scratch ? kept : fresh).iterations;
    ++steps;
  }
  state.counters["iterations per step"] = static_cast<double>(iterations) / static_cast<double>(steps);
  state.counters["unknowns"] = static_cast<double>(p.x.size());
}
BENCHMARK(drag_step)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
