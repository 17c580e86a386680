// Full solves (verdicts, redundancy, remaining freedom) of single chains of 10, 100 and 1,000 bodies, the
// first hung on the world, every joint a ball, revolute or fastened mate.
#include <benchmark/benchmark.h>

#include <vector>

#include "ombric_assembly/solver.hpp"

namespace {

namespace oa = ombric_assembly;
using cadkernel::math::Frame;
using oa::model::MateKind;

// Builds a straight chain of bodies as a solver System, with no assembly or parts behind it, and
// times full solves of it. One runner serves all three joint kinds and is told how much freedom
// each body should keep: 3 for a ball, 1 for a revolute and 0 for a fastened mate. The total is
// checked against that number times the length, so 100 balls must leave 300.
oa::solver::System chains_bench_chain(MateKind kind, std::size_t count) {
  oa::solver::System sys;
  sys.scale = 10.0 * static_cast<double>(count);
  // The joint origins already meet at the home positions: body 2 sits at x 20 and has its right
  // end at 30, where body 3 has its left. The left frame is turned half a turn about x, so the z
  // axes of the two ends point in opposite directions.
  const Frame right{{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Frame left{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const Frame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (std::size_t i = 0; i < count; ++i) {
    const Frame home{{10.0 * static_cast<double>(i), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The ids start at 1, while the ends below refer to bodies by their index from 0.
    sys.vars.push_back(oa::solver::Var{{i + 1}, home, {5, 0, 0}});
    oa::solver::Eq eq;
    eq.kind = kind;
    // The first body has no predecessor: an empty index stands for the world, and the world frame
    // is used in place of a right end.
    const std::optional<std::size_t> prev = i == 0 ? std::nullopt : std::optional<std::size_t>(i - 1);
    eq.ends = {oa::solver::EqEnd{prev, std::nullopt, prev ? right : world}, oa::solver::EqEnd{i, std::nullopt, left}};
    eq.start = {Frame{}, Frame{}};
    sys.eqs.push_back(eq);
  }
  return sys;
}

void chains_bench_run(benchmark::State& state, MateKind kind, std::size_t per_body) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const oa::solver::System sys = chains_bench_chain(kind, count);
  std::size_t dof = 0;
  for (auto _ : state) {
    const auto s = sys.solve(nullptr, true);
    dof = s.total_dof;
    benchmark::DoNotOptimize(s.dofs.data());
  }
  if (dof != per_body * count) state.SkipWithError("unexpected freedom");
  state.counters["dof"] = static_cast<double>(dof);
}

void BM_SolveFullBallChain(benchmark::State& state) { chains_bench_run(state, MateKind::Ball, 3); }
void BM_SolveFullRevoluteChain(benchmark::State& state) { chains_bench_run(state, MateKind::Revolute, 1); }
void BM_SolveFullFastenedChain(benchmark::State& state) { chains_bench_run(state, MateKind::Fastened, 0); }
BENCHMARK(BM_SolveFullBallChain)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveFullRevoluteChain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveFullFastenedChain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
