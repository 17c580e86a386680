// The sketch check for features on a grid of 70 + 70 crossing lines (4 900 crossings found, then all
// removed by the grid's 4 761 regions) and on a plate with 2 499 square holes and 1 000 short open lines
// beside it; and the gaps between 20 000 open ends, 0.3 mm apart in rows.
#include <benchmark/benchmark.h>

#include "ombric_sketch/check.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_boards.hpp"

namespace {

using ombric_sketch::model::Sketch;

void run_check(benchmark::State& state, const Sketch& sketch) {
  std::size_t problems = 0, regions = 0;
  for (auto _ : state) {
    const auto got = sketch.check_for_feature_in(false, 1e-6, 1.0);
    problems = got.problems.size();
    regions = got.regions;
    benchmark::DoNotOptimize(got.problems.data());
  }
  state.counters["problems"] = static_cast<double>(problems);
  state.counters["regions"] = static_cast<double>(regions);
}

void check_grid(benchmark::State& state) { run_check(state, ombric_sketch::bench::grid_board()); }
BENCHMARK(check_grid)->Unit(benchmark::kMillisecond);

// B2 with 1 000 open lines of 2 mm to its right.
void check_plate_with_open_lines(benchmark::State& state) {
  Sketch s = ombric_sketch::bench::plate_board();
  for (int k = 0; k < 1000; ++k) {
    const double x = 1100 + 5.0 * (k % 40), y = 5.0 * (k / 40);
    s.add_line(x, y, x + 2, y);
  }
  run_check(state, s);
}
BENCHMARK(check_plate_with_open_lines)->Unit(benchmark::kMillisecond);

// 10 000 lines of 1 mm in 100 rows, each 0.3 mm from the next: 20 000 open ends, 9 900 gaps.
void gaps_of_open_ends(benchmark::State& state) {
  Sketch s;
  for (int row = 0; row < 100; ++row)
    for (int k = 0; k < 100; ++k) s.add_line(1.3 * k, 2.0 * row, 1.3 * k + 1.0, 2.0 * row);
  std::size_t gaps = 0;
  for (auto _ : state) {
    const auto got = s.gaps_in(1.0);
    gaps = got.size();
    benchmark::DoNotOptimize(got.data());
  }
  state.counters["gaps"] = static_cast<double>(gaps);
}
BENCHMARK(gaps_of_open_ends)->Unit(benchmark::kMillisecond);

}  // namespace
