// Edge blend benchmark: fillet r2 of one 30 mm edge of a 10 × 20 × 30 box, fillet r2 of all 12 edges
// (13 subtractions plus 8 corner cells) and chamfer 2 of all 12 (12 subtractions).
#include <benchmark/benchmark.h>

#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::topo::Solid;
namespace blend = cadkernel::ops::blend;

Solid box() { return *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}); }

std::vector<std::size_t> all_edges(const Solid& s) {
  std::vector<std::size_t> out(s.edges.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

void BM_FilletOneEdge(benchmark::State& state) {
  const Solid b = box();
  const std::vector<std::size_t> edge{*b.edge_at({10, 0, 15})};
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(b, edge, 2));
}
BENCHMARK(BM_FilletOneEdge)->Unit(benchmark::kMillisecond);

void BM_FilletAllEdges(benchmark::State& state) {
  const Solid b = box();
  const auto edges = all_edges(b);
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(b, edges, 2));
}
BENCHMARK(BM_FilletAllEdges)->Unit(benchmark::kMillisecond);

void BM_ChamferAllEdges(benchmark::State& state) {
  const Solid b = box();
  const auto edges = all_edges(b);
  for (auto _ : state) benchmark::DoNotOptimize(blend::chamfer(b, edges, 2));
}
BENCHMARK(BM_ChamferAllEdges)->Unit(benchmark::kMillisecond);

}  // namespace
