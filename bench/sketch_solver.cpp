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

// An unbraced (flexible) grid with its far corner held by two value rows, the handle a drag moves.
TestProblem held_grid(std::size_t columns, std::size_t rows) {
  TestProblem p = grid(columns, rows, 10.0, 0.4, false);
  const std::size_t corner = columns * rows - 1;
  p.list.push_back(value(2 * corner, p.x[2 * corner]));
  p.list.push_back(value(2 * corner + 1, p.x[2 * corner + 1]));
  return p;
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

// The editor's drag: move the held corner a little and re-solve with the drag's 40 iterations.
void drag_step(benchmark::State& state) {
  TestProblem p = held_grid(10, 20);
  solve_all(p, 100);
  const std::size_t hx = p.list.size() - 2, hy = p.list.size() - 1;
  const std::size_t ux = p.list[hx].vars[0], uy = p.list[hy].vars[0];
  double phase = 0.0;
  std::size_t iterations = 0, steps = 0;
  for (auto _ : state) {
    phase += 0.05;
    const double dx = 0.2 * std::cos(phase), dy = 0.2 * std::sin(phase);
    p.list[hx].target += dx;
    p.list[hy].target += dy;
    p.x[ux] += dx;
    p.x[uy] += dy;
    iterations += solve_all(p, 40);
    ++steps;
  }
  state.counters["iterations per step"] = static_cast<double>(iterations) / static_cast<double>(steps);
  state.counters["unknowns"] = static_cast<double>(p.x.size());
}
BENCHMARK(drag_step)->Unit(benchmark::kMicrosecond);

}  // namespace
