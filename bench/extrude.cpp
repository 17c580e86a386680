// Extrusion benchmark: fine polygons of 1 250 to 40 000 segments, and a plate with 200 circular holes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;

// Builds two kinds of planar profile, a wavy polygon of n lines and a plate pierced by a grid of
// round holes, and times their construction and their extrusion by 5. Benchmarks that time the
// extrusion alone build the profile once before the loop and reuse it. The others build it inside
// the loop, so its cost is part of their figure.
Profile fine_polygon(int n) {
  std::vector<Seg2> segs;
  segs.reserve(n);
  // The i % n makes the last segment end on exactly the point where the first begins: for n =
  // 10000, at(10000) is computed as at(0). Without it sin(2π) rounds to a tiny non-zero value and
  // the loop would miss closing by that much.
  const auto at = [n](int i) {
    const double a = 2 * std::numbers::pi * (i % n) / n;
    // A wavy outline keeps the polygon far from a regular one.
    const double r = 100 + 3 * std::sin(7 * a);
    return Vec2{r * std::cos(a), r * std::sin(a)};
  };
  for (int i = 0; i < n; ++i) segs.push_back(Seg2::line(at(i), at(i + 1)));
  return *Profile::new_(Frame{}, std::move(segs), {});
}

Profile perforated_plate(int rows, int cols) {
  // The outline runs counter-clockwise, while the holes sweep by -2π and so run clockwise. With 10
  // rows and 20 columns it measures 200 by 100.
  std::vector<Seg2> outer{Seg2::line({0, 0}, {10.0 * cols, 0}), Seg2::line({10.0 * cols, 0}, {10.0 * cols, 10.0 * rows}),
                          Seg2::line({10.0 * cols, 10.0 * rows}, {0, 10.0 * rows}), Seg2::line({0, 10.0 * rows}, {0, 0})};
  std::vector<std::vector<Seg2>> holes;
  // Each hole sits in the middle of a 10 by 10 cell. Radius 3 leaves 4 between neighbouring holes
  // and 2 to the plate's edge, so no loops touch.
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) holes.push_back({Seg2::arc({10.0 * j + 5, 10.0 * i + 5}, 3, 0, -2 * std::numbers::pi)});
  return *Profile::new_(Frame{}, std::move(outer), std::move(holes));
}

void BM_ProfileFinePolygon(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fine_polygon(10000));
}
BENCHMARK(BM_ProfileFinePolygon)->Unit(benchmark::kMillisecond);

// Profile construction at doubling sizes: the loop checks must grow as n log n at most.
void BM_ProfileFinePolygonSize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(fine_polygon(n));
  state.SetComplexityN(n);
}
BENCHMARK(BM_ProfileFinePolygonSize)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// Building the profile of a 40 000-gon and extruding it, as a caller does.
void BM_ProfileAndExtrude40000(benchmark::State& state) {
  // The polygon is a temporary made anew on each pass, so the time covers both steps.
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::sweep::extrude(fine_polygon(40000), 5.0));
}
BENCHMARK(BM_ProfileAndExtrude40000)->Unit(benchmark::kMillisecond);

void BM_ExtrudeFinePolygon(benchmark::State& state) {
  const Profile p = fine_polygon(10000);
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::sweep::extrude(p, 5.0));
}
BENCHMARK(BM_ExtrudeFinePolygon)->Unit(benchmark::kMillisecond);

void BM_ProfilePlate200Holes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(perforated_plate(10, 20));
}
BENCHMARK(BM_ProfilePlate200Holes)->Unit(benchmark::kMillisecond);

void BM_ExtrudePlate200Holes(benchmark::State& state) {
  const Profile p = perforated_plate(10, 20);
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::sweep::extrude(p, 5.0));
}
BENCHMARK(BM_ExtrudePlate200Holes)->Unit(benchmark::kMillisecond);

}  // namespace
