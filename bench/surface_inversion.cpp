// Point inversion on every surface kind: points scattered near each surface, inverted one after another.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"

namespace {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using NurbsSurface = cadkernel::geom::nurbs::surface::NurbsSurface;

constexpr std::size_t POINTS = 1024;

// A wavy bicubic patch on an 8 × 8 net. The weights are all 1, so its shape is that of a plain
// polynomial spline, though it goes through the rational type.
Surface nurbs_patch() {
  const std::size_t n = 8;
  cadkernel::geom::nurbs::surface::Net ctrl(n, std::vector<Vec3>(n));
  cadkernel::geom::nurbs::surface::WeightNet w(n, std::vector<double>(n, 1.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) ctrl[i][j] = {double(i), double(j), 0.5 * std::sin(double(i + 2 * j))};
  }
  namespace knot = cadkernel::geom::nurbs::knot;
  auto s = NurbsSurface::new_(3, 3, knot::clamped_uniform(3, n), knot::clamped_uniform(3, n), ctrl, w);
  return Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))};
}

Surface make(int kind) {
  // A shifted and tilted frame, so the surfaces do not line up with the world axes.
  const Frame f = Frame::new_({1.0, -2.0, 0.5}, {0.3, 0.4, 1.0}, {1.0, 0.2, 0.0});
  switch (kind) {
    case 0: return Surface::Plane{f};
    case 1: return Surface::Cylinder{f, 2.0};
    case 2: return Surface::Cone{f, 2.0, 0.4};
    case 3: return Surface::Sphere{f, 2.5};
    case 4: return Surface::Torus{f, 3.0, 1.0};
    // Kind 5 arrives here, as would any number without a case.
    default: return nurbs_patch();
  }
}

void BM_SurfaceInversion(benchmark::State& state) {
  const Surface s = make(int(state.range(0)));
  // The fixed seed gives repeated runs of one build the same points.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> param(0.05, 0.95);
  std::uniform_real_distribution<double> off(-0.2, 0.2);
  // The patch has parameters from 0 to 1, so its samples stay within 0.05 to 0.95; the other kinds
  // are sampled from 0.1 to 1.9.
  const double span = state.range(0) == 5 ? 1.0 : 2.0;
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < POINTS; ++i) {
    const double u = param(rng) * span, v = param(rng) * span;
    // Moves the point along the normal by up to 0.2 to either side, so the inversion has to find a
    // nearest point and not merely undo eval.
    points.push_back(s.eval(u, v) + off(rng) * s.normal(u, v));
  }
  (void)s.uv(points[0]);  // builds the NURBS seed grid outside the timing
  for (auto _ : state) {
    for (const Vec3& p : points) benchmark::DoNotOptimize(s.uv(p));
  }
  // One item is one inversion: 10 passes count as 10,240.
  state.SetItemsProcessed(state.iterations() * std::int64_t(POINTS));
}
// kind: 0 plane, 1 cylinder, 2 cone, 3 sphere, 4 torus, 5 NURBS.
BENCHMARK(BM_SurfaceInversion)->DenseRange(0, 5)->ArgName("kind");

}  // namespace
