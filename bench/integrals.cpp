// Solid integrals (volume, moments, area) of the kernel's test bodies: a torus, a sphere, a cylinder, the cube
// with a NURBS top, and a plate with 200 holes.
#include <benchmark/benchmark.h>

#include "cadkernel/integrate.hpp"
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

}  // namespace
