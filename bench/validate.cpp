// Validation of a plate with a thousand holes, whole and the simple-loop test of its top face alone; items are
// bodies or faces.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bodies.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/loop_crossings.hpp"
#include "cadkernel/topo/validate.hpp"

namespace {

using cadkernel::topo::Solid;

// Checks one shared plate in two ways: the full validator over the solid, and the crossing search
// over one face's loops. The plate is built on the first call and stays unchanged, so both
// benchmarks see the same 40 × 25 holes.
const Solid& plate() {
  static const Solid s = cadkernel::support::plate_with_holes(200.0, 125.0, 5.0, 1.5, 40, 25);
  return s;
}

void BM_ValidatePlateThousandHoles(benchmark::State& state) {
  for (auto _ : state) {
    const auto problems = cadkernel::topo::validate::check(plate(), false);
    if (!problems.empty()) state.SkipWithError("the plate is not valid");
    benchmark::DoNotOptimize(problems);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValidatePlateThousandHoles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoopCrossingsThousandHoles(benchmark::State& state) {
  const Solid& s = plate();
  // Relies on the fixture putting the top face last in `faces`.
  const auto& top = s.faces.back();
  // The loops are turned into polygons once, ahead of the timed loop, so only the crossing search
  // is measured.
  const auto fp = cadkernel::topo::facepoly::FacePoly::of_loops(s, top, top.loops, 0.2);
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::topo::crossings::find(fp.loops, 1e-5, 64));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopCrossingsThousandHoles)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
