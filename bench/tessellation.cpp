// Meshing whole solids: a 10 x 20 x 30 box, a cylinder of radius 10 and height 30 at chord 0.01, a sphere of radius 50 at chord 0.01 and 0.001, a torus and the cube with a NURBS
// top; items are triangles.
#include <benchmark/benchmark.h>

#include "support/bodies.hpp"
#include "cadkernel/tess.hpp"

namespace {

namespace fixtures = cadkernel::support;

void run(benchmark::State& state, const cadkernel::topo::Solid& solid, double chord) {
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto m = cadkernel::tess::tessellate(solid, {chord, 0.35});
    triangles = m.triangles.size();
    benchmark::DoNotOptimize(m.triangles.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles));
}

// Twelve edges and six faces: the cost is mostly the parallel map's own.
void BM_TessBox(benchmark::State& state) { run(state, fixtures::box({0, 0, 0}, {10, 20, 30}), 0.01); }
BENCHMARK(BM_TessBox)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TessCylinder(benchmark::State& state) { run(state, fixtures::cylinder(10, 30), 0.01); }
BENCHMARK(BM_TessCylinder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TessSphereChord0_01(benchmark::State& state) { run(state, fixtures::sphere(50), 0.01); }
BENCHMARK(BM_TessSphereChord0_01)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TessSphereChord0_001(benchmark::State& state) { run(state, fixtures::sphere(50), 0.001); }
BENCHMARK(BM_TessSphereChord0_001)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TessTorus(benchmark::State& state) { run(state, fixtures::torus(40, 10), 0.01); }
BENCHMARK(BM_TessTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TessNurbsPillow(benchmark::State& state) { run(state, fixtures::pillow(), 0.001); }
BENCHMARK(BM_TessNurbsPillow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
