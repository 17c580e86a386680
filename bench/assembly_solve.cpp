// Solve driver: a full solve (verdicts, redundancy, remaining freedom) of 500 bodies and 1,000 mates in 50
// hinged chains of ten, each joint a revolute mate and a parallel mate it already implies; one live-drag step
// on a chain of 200 hinged bodies, the last one pulled.
#include <benchmark/benchmark.h>

#include <vector>

#include "ombric_assembly/solver.hpp"

namespace {

namespace oa = ombric_assembly;
using cadkernel::math::Frame;
using oa::model::MateKind;

oa::solver::Eq solve_bench_joint(MateKind kind, std::optional<std::size_t> a, std::optional<std::size_t> b, double x) {
  oa::solver::Eq eq;
  eq.kind = kind;
  const Frame right{{10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Frame left{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const Frame world{{x, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  eq.ends = {oa::solver::EqEnd{a, std::nullopt, a ? right : world}, oa::solver::EqEnd{b, std::nullopt, left}};
  eq.start = {Frame{}, Frame{}};
  return eq;
}

// `chains` chains of `length` bodies along x, each hinged to the world at its start.
oa::solver::System solve_bench_chains(std::size_t chains, std::size_t length, bool implied) {
  oa::solver::System sys;
  sys.scale = 10.0 * static_cast<double>(length);
  for (std::size_t c = 0; c < chains; ++c) {
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t v = c * length + i;
      const double x = 10.0 * static_cast<double>(i);
      const Frame home{{x, 100.0 * static_cast<double>(c), 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      sys.vars.push_back(oa::solver::Var{{v + 1}, home, {5, 0, 0}});
      const std::optional<std::size_t> prev = i == 0 ? std::nullopt : std::optional<std::size_t>(v - 1);
      auto joint = solve_bench_joint(MateKind::Revolute, prev, v, 0.0);
      if (i == 0) joint.ends[0].frame.o.y = 100.0 * static_cast<double>(c);
      sys.eqs.push_back(joint);
      if (implied) {
        joint.kind = MateKind::Parallel;
        sys.eqs.push_back(joint);
      }
    }
  }
  return sys;
}

void BM_SolveFull500Bodies1000Mates(benchmark::State& state) {
  const oa::solver::System sys = solve_bench_chains(50, 10, true);
  std::size_t dof = 0;
  for (auto _ : state) {
    const auto s = sys.solve(nullptr, true);
    dof = s.total_dof;
    benchmark::DoNotOptimize(s.statuses.data());
  }
  if (dof != 500) state.SkipWithError("unexpected freedom");
}
BENCHMARK(BM_SolveFull500Bodies1000Mates)->Unit(benchmark::kMillisecond);

void BM_DragStep200Linkage(benchmark::State& state) {
  const oa::solver::System sys = solve_bench_chains(1, 200, false);
  const oa::solver::Drag drag{199, {10, 0, 0}, {1990, 40, 0}, 8};
  for (auto _ : state) {
    const auto s = sys.solve(&drag, false);
    benchmark::DoNotOptimize(s.placements.data());
  }
}
BENCHMARK(BM_DragStep200Linkage)->Unit(benchmark::kMillisecond);

}  // namespace
