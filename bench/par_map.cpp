// Overhead of the parallel map on trivial items, from the calling-thread path to many items.
#include <benchmark/benchmark.h>

#include "cadkernel/par.hpp"

namespace {

void BM_ParMapTrivial(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto out = cadkernel::par::par_map(n, [](std::size_t i) { return i * 3 + 1; });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParMapTrivial)->Arg(8)->Arg(1000)->Arg(100000)->UseRealTime();

}  // namespace
