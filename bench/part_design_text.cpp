// The design text of a 1,000-feature part (100 sketches of 100 entities, 20 imported boxes in four imports)
// and its content key, which writes the text once more without the local records and hashes it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ombric_part/part.hpp"
#include "part_design_part.hpp"

namespace {

using ombric_part::part::Part;

void design_text(benchmark::State& bench) {
  const Part part = part_bench::design_part();
  std::size_t bytes = 0;
  for (auto _ : bench) {
    const std::string text = part.text(true);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  bench.counters["bytes"] = static_cast<double>(bytes);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bytes) * static_cast<std::int64_t>(bench.iterations()));
}
BENCHMARK(design_text)->Unit(benchmark::kMillisecond);

void content_key(benchmark::State& bench) {
  const Part part = part_bench::design_part();
  for (auto _ : bench) benchmark::DoNotOptimize(part.content_key());
}
BENCHMARK(content_key)->Unit(benchmark::kMillisecond);

}  // namespace
