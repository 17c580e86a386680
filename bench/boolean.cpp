// Raw boolean benchmark: a cube minus a through cylinder, and plates minus rows of through cylinders merged
// into one tool body, with the time of each intersection phase as counters (seconds per run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::boolean::BoolOp;
using cadkernel::ops::boolean::Ctx;
using cadkernel::topo::Solid;
using Clock = std::chrono::steady_clock;

// Times one whole raw subtract per iteration, then pauses the timer and repeats the intersection
// phases on a new context to collect their seconds. Both benchmarks go through run() and differ
// only in the solids they pass, which are built before the timed loop. The phases share one
// context and run in a set order, because the splits need the hits found on both sides.
Solid box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }
Solid cylinder(Vec3 base, double r, double h) {
  return *cadkernel::ops::primitives::make_cylinder(Frame::new_(base, {0, 0, 1}, {1, 0, 0}), r, h);
}

// Cylinder i stands at x = 10 * i + 5 and spans z = -1 to 3, so its ends stay clear of a plate
// from z = 0 to 2. With radius 2 and a spacing of 10, neighbours stay 6 apart.
Solid holes(int n) {
  Solid tools;
  for (int i = 0; i < n; ++i) tools = tools.merged(cylinder({10.0 * i + 5, 5, -1}, 2, 4));
  return tools;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The whole raw boolean, then its phases run one by one on fresh contexts for the counters.
void run(benchmark::State& state, const Solid& a, const Solid& b) {
  double index = 0, contacts = 0, hits = 0, split = 0, sections = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadkernel::ops::boolean::boolean_raw_with(a, b, BoolOp::Subtract, {}));
    // From here to ResumeTiming nothing counts towards the benchmark's own time; the steady clock
    // measures it instead.
    state.PauseTiming();
    auto t = Clock::now();
    Ctx ctx = Ctx::new_(cadkernel::query::SolidIndex::new_(a), cadkernel::query::SolidIndex::new_(b));
    index += since(t);
    t = Clock::now();
    ctx.vertex_contacts(0);
    ctx.vertex_contacts(1);
    contacts += since(t);
    t = Clock::now();
    const auto ha = *ctx.edge_hits(0, nullptr);
    const auto hb = *ctx.edge_hits(1, nullptr);
    hits += since(t);
    // The points are gathered between two clock readings, so this copying counts neither as hits
    // nor as split.
    std::vector<Vec3> pa, pb;
    for (const auto& l : ha)
      for (const auto& h : l) pa.push_back(h.p);
    for (const auto& l : hb)
      for (const auto& h : l) pb.push_back(h.p);
    t = Clock::now();
    // Each side is split with its own hits and the points of the other side's hits, so both hit
    // lists must be complete first.
    ctx.split_edges(0, ha, pb);
    ctx.split_edges(1, hb, pa);
    split += since(t);
    t = Clock::now();
    (void)ctx.sections({});
    sections += since(t);
    state.ResumeTiming();
  }
  // The sums cover all iterations, so dividing by their number gives the mean seconds per run.
  const double n = static_cast<double>(state.iterations());
  state.counters["index_s"] = index / n;
  state.counters["contacts_s"] = contacts / n;
  state.counters["edge_hits_s"] = hits / n;
  state.counters["split_s"] = split / n;
  state.counters["sections_s"] = sections / n;
}

void BM_CubeMinusCylinder(benchmark::State& state) {
  // The cylinder runs from z = -1 to 11 and so leaves the cube through both its bottom and its
  // top.
  run(state, box({0, 0, 0}, {10, 10, 10}), cylinder({5, 5, -1}, 2, 12));
}
BENCHMARK(BM_CubeMinusCylinder)->Unit(benchmark::kMillisecond);

void BM_PlateMinusHoles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Each hole gets 10 units of plate: for n = 10 the plate is 100 long and the last hole is
  // centred at x = 95.
  run(state, box({0, 0, 0}, {10.0 * n, 10, 2}), holes(n));
}
BENCHMARK(BM_PlateMinusHoles)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
