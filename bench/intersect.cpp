// Marching a plane through a bicubic NURBS surface, and the crossing curves of two cylinders.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"

namespace {

using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::surface::Surface;
using cadkernel::math::BBox;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
namespace ix = cadkernel::geom::intersect;

// A gently waved 12 × 12 bicubic patch over [0, 11]².
Surface bicubic() {
  // The fixed seed gives the same heights on every run of a build, which keeps timings comparable.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> z(-0.4, 0.4);
  constexpr std::size_t n = 12;
  cadkernel::geom::nurbs::surface::Net ctrl(n, std::vector<Vec3>(n));
  cadkernel::geom::nurbs::surface::WeightNet weights(n, std::vector<double>(n, 1.0));
  for (std::size_t i = 0; i < n; ++i) {
    // Control points sit on integer x and y with heights within ±0.4. Since all weights are equal
    // and positive, the surface stays within that height range too.
    for (std::size_t j = 0; j < n; ++j) ctrl[i][j] = {double(i), double(j), z(rng)};
  }
  namespace knot = cadkernel::geom::nurbs::knot;
  // Clamped knots make the patch reach its border control points, which is why it covers the full
  // 0 to 11 in both directions.
  auto s = NurbsSurface::new_(3, 3, knot::clamped_uniform(3, n), knot::clamped_uniform(3, n), std::move(ctrl),
                              std::move(weights));
  return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))}};
}

void BM_MarchPlaneThroughNurbs(benchmark::State& state) {
  const Surface s = bicubic();
  // A plane across the patch along x = 5.3, slightly tilted.
  const Surface pl{Surface::Plane{Frame::new_({5.3, 5.5, 0}, {1, 0.1, 0.05}, {0, 1, 0})}};
  // Half a unit wider than the patch on each side and taller than its ±0.4 heights, so the box
  // does not cut the curve short.
  const BBox box{{-0.5, -0.5, -1}, {11.5, 11.5, 1}};
  // The seed lies exactly on the plane but only near the patch, whose height there need not be
  // zero.
  const std::vector<Vec3> seeds{{5.3, 5.5, 0}};
  for (auto _ : state) {
    const auto curves = ix::march(pl, s, seeds, box);
    benchmark::DoNotOptimize(curves.data());
  }
}
BENCHMARK(BM_MarchPlaneThroughNurbs)->Unit(benchmark::kMillisecond);

void BM_CrossingCylinders(benchmark::State& state) {
  const Surface a{Surface::Cylinder{Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 1.0}};
  // The thinner cylinder's axis meets the other's axis, and its radius 0.8 is below 1.0, so it
  // passes right through and the surfaces meet in two separate loops, well inside the box.
  const Surface b{Surface::Cylinder{Frame::new_({0.2, 0, 0}, {1, 0, 0.3}, {0, 1, 0}), 0.8}};
  const BBox box{{-3, -3, -3}, {3, 3, 3}};
  for (auto _ : state) {
    const auto curves = ix::crossing_cylinders(a, b, box);
    benchmark::DoNotOptimize(curves->data());
  }
}
BENCHMARK(BM_CrossingCylinders)->Unit(benchmark::kMicrosecond);

}  // namespace
