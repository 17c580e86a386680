// Point and normal evaluation of a bicubic 20 × 20 surface, and point inversion for points on and off it, with
// and without building the seed grid.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"

namespace {

using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Vec3;

NurbsSurface random_bicubic() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> z(-0.5, 0.5);
  std::uniform_real_distribution<double> w(0.8, 1.25);
  constexpr std::size_t n = 20;
  cadkernel::geom::nurbs::surface::Net ctrl(n, std::vector<Vec3>(n));
  cadkernel::geom::nurbs::surface::WeightNet weights(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      ctrl[i][j] = {double(i), double(j), z(rng)};
      weights[i][j] = w(rng);
    }
  }
  namespace knot = cadkernel::geom::nurbs::knot;
  return *NurbsSurface::new_(3, 3, knot::clamped_uniform(3, n), knot::clamped_uniform(3, n), std::move(ctrl),
                             std::move(weights));
}

std::vector<std::pair<double, double>> params() {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<double, double>> out(1024);
  for (auto& p : out) p = {unit(rng), unit(rng)};
  return out;
}

void BM_SurfaceEval(benchmark::State& state) {
  const auto s = random_bicubic();
  const auto uv = params();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [u, v] = uv[k++ % uv.size()];
    benchmark::DoNotOptimize(s.eval(u, v));
  }
}
BENCHMARK(BM_SurfaceEval);

void BM_SurfaceNormal(benchmark::State& state) {
  const auto s = random_bicubic();
  const auto uv = params();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [u, v] = uv[k++ % uv.size()];
    benchmark::DoNotOptimize(s.normal(u, v));
  }
}
BENCHMARK(BM_SurfaceNormal);

// offset 0: points on the surface; otherwise moved that far along the normal.
void BM_SurfaceClosestPoint(benchmark::State& state) {
  const auto s = random_bicubic();
  const double offset = static_cast<double>(state.range(0)) / 10.0;
  std::vector<Vec3> points;
  for (const auto& [u, v] : params()) points.push_back(s.eval(u, v) + *s.normal(u, v) * offset);
  s.closest_point(points[0]);  // the seed grid is built once, outside the timing
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.closest_point(points[k++ % points.size()]));
}
// 10: a unit off, past the centres of curvature of the sheet's bends, where the distance has several minima.
BENCHMARK(BM_SurfaceClosestPoint)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

// The first inversion on a fresh copy of the surface, which builds its seed grid: on the surface (0) the grid
// alone, 0.3 off it (3) the cells' bounds too.
void BM_SurfaceFirstClosestPoint(benchmark::State& state) {
  const auto s = random_bicubic();
  const double offset = static_cast<double>(state.range(0)) / 10.0;
  const Vec3 p = s.eval(0.4, 0.6) + *s.normal(0.4, 0.6) * offset;
  for (auto _ : state) {
    const NurbsSurface fresh = s;
    benchmark::DoNotOptimize(fresh.closest_point(p));
  }
}
BENCHMARK(BM_SurfaceFirstClosestPoint)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
