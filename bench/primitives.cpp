// Building each primitive solid, a drilled hole's cutter, and a circular pattern of 100 copies.
#include <benchmark/benchmark.h>


#include "cadkernel/math.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Frame;
namespace prim = cadkernel::ops::primitives;
using cadkernel::math::PI;

// The result of make must test as a bool and point to something with faces. The solid is local to
// the pass, so the time covers destroying it as well as building it.
template <class Make>
void build(benchmark::State& state, Make make) {
  for (auto _ : state) {
    auto s = make();
    if (!s) state.SkipWithError("primitive refused");
    benchmark::DoNotOptimize(s->faces.data());
  }
}

void BM_Box(benchmark::State& state) { build(state, [] { return prim::make_box({0, 0, 0}, {10, 20, 30}); }); }
BENCHMARK(BM_Box)->Unit(benchmark::kMicrosecond);

void BM_Cylinder(benchmark::State& state) { build(state, [] { return prim::make_cylinder(Frame{}, 2, 5); }); }
BENCHMARK(BM_Cylinder)->Unit(benchmark::kMicrosecond);

void BM_Cone(benchmark::State& state) { build(state, [] { return prim::make_cone(Frame{}, 3, 1, 4); }); }
BENCHMARK(BM_Cone)->Unit(benchmark::kMicrosecond);

void BM_Sphere(benchmark::State& state) { build(state, [] { return prim::make_sphere({1, 2, 3}, 2.5); }); }
BENCHMARK(BM_Sphere)->Unit(benchmark::kMicrosecond);

void BM_Torus(benchmark::State& state) { build(state, [] { return prim::make_torus(Frame{}, 4, 1.5); }); }
BENCHMARK(BM_Torus)->Unit(benchmark::kMicrosecond);

void BM_DrilledHole(benchmark::State& state) {
  // The angle is turned from degrees to radians, 118° being about 2.06. The spec is made before
  // the loop, so setting it up is not timed.
  cadkernel::ops::features::HoleSpec spec{6, cadkernel::ops::features::HoleDepth::Blind{10}, 118 * PI / 180,
                                          {}, {}, {}};
  // The lambda holds spec by reference, which is sound because build calls it and returns before
  // spec goes out of scope.
  build(state, [&] { return cadkernel::ops::features::hole_tool_led(Frame{}, spec, 25, 1.5); });
}
BENCHMARK(BM_DrilledHole)->Unit(benchmark::kMicrosecond);

void BM_CircularPattern100(benchmark::State& state) {
  // Built once outside the loop, so only the copying is timed. Its frame sits at x = 10, off the z
  // axis the pattern turns about, and 2 * PI below is a full turn in radians.
  const auto torus = prim::make_torus(Frame{{10, 0, 0}}, 4, 1.5);
  for (auto _ : state) {
    auto copies = cadkernel::ops::transform::circular_pattern(*torus, {}, {0, 0, 1}, 100, 2 * PI);
    benchmark::DoNotOptimize(copies.data());
  }
}
BENCHMARK(BM_CircularPattern100)->Unit(benchmark::kMicrosecond);

}  // namespace
