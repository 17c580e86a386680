// Region extraction timings on three sketches of 10 000 lines or so: one closed polygon, a plate with
// 2 499 square holes, and a grid of crossing lines cut into 9 940 pieces and 4 761 faces; the export
// with its solved test included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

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

// B1: a closed 10 000-gon of radius 100.
void regions_polygon(benchmark::State& state) {
  constexpr int n = 10000;
  Sketch s;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n, b = 2.0 * std::numbers::pi * ((i + 1) % n) / n;
    s.add_line(100 * std::cos(a), 100 * std::sin(a), 100 * std::cos(b), 100 * std::sin(b));
  }
  run(state, s);
}
BENCHMARK(regions_polygon)->Unit(benchmark::kMillisecond);

void square(Sketch& s, double x0, double y0, double x1, double y1) {
  s.add_line(x0, y0, x1, y0);
  s.add_line(x1, y0, x1, y1);
  s.add_line(x1, y1, x0, y1);
  s.add_line(x0, y1, x0, y0);
}

// B2: a 1000 × 1000 plate with square holes of side 10 on a 20 mm grid, one place left empty.
void regions_plate(benchmark::State& state) {
  Sketch s;
  square(s, 0, 0, 1000, 1000);
  for (int i = 0; i < 50; ++i) {
    for (int j = 0; j < 50; ++j) {
      if (i == 0 && j == 0) continue;
      square(s, 20.0 * i + 5, 20.0 * j + 5, 20.0 * i + 15, 20.0 * j + 15);
    }
  }
  run(state, s);
}
BENCHMARK(regions_plate)->Unit(benchmark::kMillisecond);

// B3: 70 horizontal and 70 vertical lines 10 apart across a 700 × 700 square, each cut into 71 pieces.
void regions_grid(benchmark::State& state) {
  Sketch s;
  for (int k = 0; k < 70; ++k) {
    const double at = 5.0 + 10.0 * k;
    s.add_line(0, at, 700, at);
    s.add_line(at, 0, at, 700);
  }
  run(state, s);
}
BENCHMARK(regions_grid)->Unit(benchmark::kMillisecond);

}  // namespace
