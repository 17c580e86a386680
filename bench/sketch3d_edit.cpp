// 3D sketch edit timings: bending every corner of a zig-zag of 1,000 lines, trimming a line crossed by
// 500 others, and fully defining a free polyline of 200 lines (one solve per tried candidate).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "ombric_sketch/sketch3d/model.hpp"

namespace {

using ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

// Lines between the given points, each end shared with the next line.
template <class At>
Sketch3 polyline3(int lines, At at) {
  Sketch3 s;
  std::uint64_t prev = s.add_point(at(0));
  for (int i = 1; i <= lines; ++i) {
    const std::uint64_t next = s.add_point(at(i));
    if (!s.add_entity(Entity3::Line{prev, next})) std::abort();
    prev = next;
  }
  return s;
}

void BM_BendAllCornersZigzag(benchmark::State& state) {
  const Sketch3 zigzag = polyline3(1000, [](int i) { return Vec3{10.0 * i, i % 2 == 0 ? 0.0 : 10.0, 0.0}; });
  for (auto _ : state) {
    Sketch3 s = zigzag;
    const auto bends = s.bend_all_corners_in(1.0, 1.0);
    if (bends.arcs.size() != 999) state.SkipWithError("a corner was not bent");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_BendAllCornersZigzag)->Unit(benchmark::kMillisecond);

void BM_TrimCrossedLine(benchmark::State& state) {
  Sketch3 crossed;
  const std::uint64_t a = crossed.add_point({0, 0, 0}), b = crossed.add_point({501, 0, 0});
  const auto line = crossed.add_entity(Entity3::Line{a, b});
  if (!line) std::abort();
  for (int i = 1; i <= 500; ++i) {
    const std::uint64_t p = crossed.add_point({1.0 * i, -1, 0}), q = crossed.add_point({1.0 * i, 1, 0});
    if (!crossed.add_entity(Entity3::Line{p, q})) std::abort();
  }
  for (auto _ : state) {
    Sketch3 s = crossed;
    if (!s.trim_curve(*line, {250.5, 0, 0})) state.SkipWithError("trim refused");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_TrimCrossedLine)->Unit(benchmark::kMillisecond);

void BM_FullyDefinePolyline(benchmark::State& state) {
  const Sketch3 free = polyline3(200, [](int i) { return Vec3{3.0 * i, (i * 7 % 5) * 1.5, (i * 3 % 4) * 0.5}; });
  for (auto _ : state) {
    Sketch3 s = free;
    const auto out = s.fully_define();
    if (out.degrees_of_freedom != 0) state.SkipWithError("freedom left");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FullyDefinePolyline)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
