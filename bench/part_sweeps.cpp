// A 20-edge profile swept along a 50-piece path through the part, room checks included, and an M10 thread
// cut 30 long into a rod with its start chamfer.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/thread.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using namespace ombric_part;
using ombric_sketch::plane::SketchPlane;
using cadkernel::math::PI;

// Times a sweep and a thread cut through direct calls that add no feature to a part.
// sweep_bench_part draws the profile and the path, rebuilds once and keeps the ids and the region
// key that Part::sweep asks for. The thread works on a bare solid and needs no part. Neither input
// is changed by the loops, so each pass repeats the same work.
struct SweepBench {
  part::Part p = part::Part::new_();
  std::uint64_t profile = 0;
  std::uint64_t path = 0;
  region::RegionKey key;
};

// A regular 20-gon of radius 1 across the start of a zigzag of 50 lines, 10 long, turning 15° either way.
SweepBench sweep_bench_part() {
  SweepBench b;
  ombric_sketch::model::Sketch polygon;
  for (int i = 0; i < 20; ++i) {
    const double a0 = 2 * PI * i / 20, a1 = 2 * PI * (i + 1) / 20;
    polygon.add_line(std::cos(a0), std::sin(a0), std::cos(a1), std::sin(a1));
  }
  // The normal is x, the direction of the first path line, so the profile stands square to the
  // path at its start.
  const auto across = *SketchPlane::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  b.profile = b.p.add_sketch("", std::move(polygon), feature::Placement{feature::Placement::Plane{across}});
  ombric_sketch::model::Sketch zigzag;
  double x = 0, y = 0, heading = 0;
  for (int i = 0; i < 50; ++i) {
    const double nx = x + 10 * std::cos(heading), ny = y + 10 * std::sin(heading);
    zigzag.add_line(x, y, nx, ny);
    x = nx;
    y = ny;
    heading = i % 2 == 0 ? PI / 12 : 0.0;
  }
  const auto floor = *SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  b.path = b.p.add_sketch("", std::move(zigzag), feature::Placement{feature::Placement::Plane{floor}});
  b.p.rebuild();
  // Valid only after the rebuild. The polygon was added first, so its result is at index 0.
  b.key = b.p.results[0].regions.front().key;
  return b;
}

void sweep_20_edges_along_50_pieces(benchmark::State& bench) {
  const auto b = sweep_bench_part();
  // One past the last feature, so both sketches come before the sweep.
  const std::size_t at = b.p.state.features.size();
  for (auto _ : bench) {
    auto solid = b.p.sweep(at, b.profile, b.key, b.path);
    if (!solid) bench.SkipWithError(solid.error().c_str());
    benchmark::DoNotOptimize(solid);
  }
}
BENCHMARK(sweep_20_edges_along_50_pieces)->Unit(benchmark::kMillisecond);

void cut_thread_m10_by_30(benchmark::State& bench) {
  const auto rod =
      *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 5, 40);
  std::size_t rim = 0;
  for (std::size_t i = 0; i < rod.edges.size(); ++i) {
    const auto* c = rod.edges[i].curve.as<cadkernel::geom::curve::Curve::Circle>();
    // Looks for the circular edge at the origin, where the rod starts. The rim at the other end is
    // 40 away, and edges that are not circles give null.
    if (c && c->f.o.length() < 1e-9) rim = i;
  }
  for (auto _ : bench) {
    auto cut = thread::cut_thread_in(rod, rim, false, true, false, true, {}, feature::LengthUnit::Millimeter, 0, 30);
    if (!cut) bench.SkipWithError(cut.error().c_str());
    benchmark::DoNotOptimize(cut);
  }
}
BENCHMARK(cut_thread_m10_by_30)->Unit(benchmark::kMillisecond);

}  // namespace
