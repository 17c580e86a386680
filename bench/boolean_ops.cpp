// Boolean benchmark through the checked entry points: a plate minus rows of through holes in one subtract,
// and the union of a chain of unit boxes.
#include <benchmark/benchmark.h>

#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Times the subtract and the union on solids built before the loop, so that making the inputs
// isn't measured. The subtract gets its holes merged into one tool, while the union takes a list
// of separate boxes. Both scale with the benchmark's argument.
Solid box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

void BM_PlateMinusThroughHoles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Solid plate = box({0, 0, 0}, {10.0 * n, 10, 2});
  Solid holes;
  for (int i = 0; i < n; ++i) {
    holes = holes.merged(
        *cadkernel::ops::primitives::make_cylinder(Frame::new_({10.0 * i + 5, 5, -1}, {0, 0, 1}, {1, 0, 0}), 2, 4));
  }
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::boolean::subtract(plate, holes));
}
BENCHMARK(BM_PlateMinusThroughHoles)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_UnionAllBoxes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Solid> boxes;
  for (int i = 0; i < n; ++i) {
    // Neighbours overlap by 0.3 in x, while y cycles through seven offsets and z through three.
    // From box 6 to box 7, y falls from 1.8 to 0, which leaves them apart, so each run of seven
    // boxes is a separate piece: 10 boxes make two.
    const Vec3 lo{0.7 * i, 0.3 * (i % 7), 0.1 * (i % 3)};
    boxes.push_back(box(lo, lo + Vec3{1, 1, 1}));
  }
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::transform::union_all(boxes));
  // The flags turn n into boxes per second over all iterations and then invert it: 100 boxes in
  // 0.5 s give 0.005.
  state.counters["s_per_box"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnionAllBoxes)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
