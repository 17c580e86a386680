// Region extraction timings on three sketches of 10 000 lines or so: one closed polygon, a plate with
// 2 499 square holes, and a grid of crossing lines cut into 9 940 pieces and 4 761 faces; the export
// with its solved test included.
#include <benchmark/benchmark.h>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "sketch_boards.hpp"

namespace {

using ombric_sketch::model::Sketch;
void run(benchmark::State& state, const Sketch& sketch) {
  std::size_t regions = 0, holes = 0;
  for (auto _ : state) {
    const auto got = sketch.regions(false, 1e-6);
    if (!got) {
      state.SkipWithError(got.error().display().c_str());
      return;
    }
    regions = got->regions.size();
    holes = 0;
    for (const auto& r : got->regions) holes += r.holes.size();
    benchmark::DoNotOptimize(got->regions.data());
  }
  state.counters["regions"] = static_cast<double>(regions);
  state.counters["holes"] = static_cast<double>(holes);
}

void regions_polygon(benchmark::State& state) { run(state, ombric_sketch::bench::polygon_board()); }
BENCHMARK(regions_polygon)->Unit(benchmark::kMillisecond);

void regions_plate(benchmark::State& state) { run(state, ombric_sketch::bench::plate_board()); }
BENCHMARK(regions_plate)->Unit(benchmark::kMillisecond);

void regions_grid(benchmark::State& state) { run(state, ombric_sketch::bench::grid_board()); }
BENCHMARK(regions_grid)->Unit(benchmark::kMillisecond);

}  // namespace
