// A part's feature list copied and compared, as every commit does: 1,000 features, 200 of them sketches
// of 100 entities each, the rest extrudes, fillets and patterns with references.
#include <benchmark/benchmark.h>

#include <vector>

#include "part_feature_list.hpp"

namespace {

using part_bench::features;
using namespace ombric_part::feature;

void copy_features(benchmark::State& state) {
  const std::vector<Feature> list = features();
  for (auto _ : state) {
    std::vector<Feature> copy = list;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(copy_features)->Unit(benchmark::kMicrosecond);

// Equal lists compare every field of every feature.
void compare_features(benchmark::State& state) {
  const std::vector<Feature> list = features();
  const std::vector<Feature> copy = list;
  for (auto _ : state) {
    bool same = list == copy;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(compare_features)->Unit(benchmark::kMicrosecond);

}  // namespace
