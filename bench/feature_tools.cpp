// Feature tool benchmark: a plate with a 10 × 10 grid of through holes split by a plane across all of them,
// and a 200-sided polygon embossed onto a cylinder (and its tool alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/wrap.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace prim = cadkernel::ops::primitives;

void BM_SplitPlateThroughHoles(benchmark::State& state) {
  const Solid plate = *prim::make_box({0, 0, 0}, {100, 100, 4});
  Solid holes;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      holes = holes.merged(*prim::make_cylinder(Frame{{10.0 * i + 5, 10.0 * j + 5, -1}}, 2, 6));
  const Solid drilled = *cadkernel::ops::boolean::subtract(plate, holes);
  const Frame mid{{0, 0, 2}};
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::features::split(drilled, mid));
}
BENCHMARK(BM_SplitPlateThroughHoles)->Unit(benchmark::kMillisecond);

// An ellipse-like polygon of n slanted sides, 16 × 10 in the sketch, wrapped around the can from x = 7.
cadkernel::profile::Profile polygon(int n) {
  std::vector<cadkernel::profile::Seg2> sides;
  const auto corner = [&](int k) {
    const double a = cadkernel::math::TWO_PI * k / n;
    return Vec2{15.0 + 8.0 * std::cos(a), 10.0 + 5.0 * std::sin(a)};
  };
  for (int k = 0; k < n; ++k) sides.push_back(cadkernel::profile::Seg2::line(corner(k), corner(k + 1)));
  return *cadkernel::profile::Profile::new_(Frame{}, std::move(sides), {});
}

void BM_WrapEmbossPolygon(benchmark::State& state) {
  const auto sketch = polygon(static_cast<int>(state.range(0)));
  const Solid can = *prim::make_cylinder(Frame{}, 20, 20);
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::wrap::wrap(can, sketch, Frame{}, false, 20, 1));
}
BENCHMARK(BM_WrapEmbossPolygon)->Arg(200)->Unit(benchmark::kMillisecond);

// The tool alone, without the union.
void BM_WrapToolPolygon(benchmark::State& state) {
  const auto sketch = polygon(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::wrap::wrap_tool(sketch, Frame{}, 20, 19.9, 21));
}
BENCHMARK(BM_WrapToolPolygon)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
