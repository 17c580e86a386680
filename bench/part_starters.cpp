// The three starter designs: building each through the part interface (its own intermediate rebuilds
// included), and a full rebuild of the finished design with a fresh memo store.
#include <benchmark/benchmark.h>

#include "ombric_part/part.hpp"
#include "ombric_part/starters.hpp"

namespace {

using ombric_part::part::Part;

void build_starter(benchmark::State& bench, Part (*make)()) {
  for (auto _ : bench) {
    auto part = make();
    benchmark::DoNotOptimize(part.state.features.size());
  }
}

void rebuild_starter(benchmark::State& bench, Part (*make)()) {
  const Part made = make();
  for (auto _ : bench) {
    Part part = Part::from_state(made.state, made.next_id);
    const auto& results = part.rebuild();
    for (const auto& r : results) {
      if (r.error) bench.SkipWithError(r.error->message.c_str());
    }
    benchmark::DoNotOptimize(results.size());
  }
}

BENCHMARK_CAPTURE(build_starter, planter_shelf, ombric_part::starters::planter_shelf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_starter, chassis, ombric_part::starters::chassis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_starter, enclosure, ombric_part::starters::enclosure)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rebuild_starter, planter_shelf, ombric_part::starters::planter_shelf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rebuild_starter, chassis, ombric_part::starters::chassis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rebuild_starter, enclosure, ombric_part::starters::enclosure)->Unit(benchmark::kMillisecond);

}  // namespace
