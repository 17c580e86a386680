// Solid integrals (volume, moments, area) of the kernel's test bodies: a torus, a sphere, a cylinder, the cube
// with a NURBS top, and a plate with 200 holes; of bicubic sheets on an 8 by 8 net, gently and strongly curved; and
// of a cylinder whose caps are flat freeform patches trimmed by its rims across their knot spans; and of sphere caps
// whose circle passes near the sphere's pole.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "support/bodies.hpp"

namespace {

namespace fixtures = cadkernel::support;

void run(benchmark::State& state, const cadkernel::topo::Solid& solid) {
  for (auto _ : state) {
    const auto in = cadkernel::integrate::solid_integrals_about(solid, {0.25, -0.5, 1.0});
    benchmark::DoNotOptimize(in.volume);
  }
}

void BM_IntegralsTorus(benchmark::State& state) { run(state, fixtures::torus(40, 10)); }
BENCHMARK(BM_IntegralsTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegralsSphere(benchmark::State& state) { run(state, fixtures::sphere(50)); }
BENCHMARK(BM_IntegralsSphere)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegralsCylinder(benchmark::State& state) { run(state, fixtures::cylinder(10, 30)); }
BENCHMARK(BM_IntegralsCylinder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegralsPillow(benchmark::State& state) { run(state, fixtures::pillow()); }
BENCHMARK(BM_IntegralsPillow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegralsPlate200Holes(benchmark::State& state) {
  run(state, fixtures::plate_with_holes(200, 100, 5, 2, 20, 10));
}
BENCHMARK(BM_IntegralsPlate200Holes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bicubic sheet over an 8 by 8 net of unit spacing whose height waves by `swing`.
cadkernel::topo::Solid waved_sheet(double swing) {
  using cadkernel::geom::nurbs::surface::NurbsSurface;
  constexpr std::size_t N = 8;
  std::vector<std::vector<cadkernel::math::Vec3>> net(N, std::vector<cadkernel::math::Vec3>(N));
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j)
      net[i][j] = {static_cast<double>(i), static_cast<double>(j), swing * std::sin(1.3 * i) * std::cos(0.9 * j)};
  const std::vector<double> knots{0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
  const std::vector<std::vector<double>> weights(N, std::vector<double>(N, 1.0));
  auto s = NurbsSurface::new_(3, 3, knots, knots, net, weights);
  return cadkernel::ops::bodies::sheet_from_surface(std::move(s).value()).value();
}

void BM_IntegralsMildSheet(benchmark::State& state) { run(state, waved_sheet(0.05)); }
BENCHMARK(BM_IntegralsMildSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegralsCurvedSheet(benchmark::State& state) { run(state, waved_sheet(2.0)); }
BENCHMARK(BM_IntegralsCurvedSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegralsFreeformCaps(benchmark::State& state) {
  std::mt19937_64 rng(17);
  run(state, fixtures::capped_cylinder(cadkernel::math::Frame{}, 3.0, 4.0, 8, 0.45, rng));
}
BENCHMARK(BM_IntegralsFreeformCaps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cap of a sphere of radius 10 cut by a plane tilted 0.7 from its axis whose circle misses the pole by the
// argument in thousandths.
void BM_IntegralsCapNearPole(benchmark::State& state) {
  const double miss = static_cast<double>(state.range(0)) / 1000.0;
  const auto ball = cadkernel::ops::primitives::make_sphere({0, 0, 0}, 10.0).value();
  const cadkernel::math::Vec3 n{std::sin(0.7), 0, std::cos(0.7)};
  const double d = 10.0 * std::cos(0.7) - miss;
  run(state, cadkernel::ops::features::split(ball, cadkernel::math::Frame::new_(n * d, n, {0, 1, 0})).value().second);
}
BENCHMARK(BM_IntegralsCapNearPole)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
