// Combining a feature's tools with the part: a plate cut by 100 box-disjoint round holes in one feature,
// and the name map over 1,000 feature results.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/combine.hpp"

namespace {

using cadkernel::topo::Solid;

// Plate, key and tools are built before the loop, so only combine is timed. The plate carries key
// {1, 0}, as if feature 1 had made it, and the cut runs as feature 2.
void BM_CombineHundredHolePlate(benchmark::State& state) {
  const std::vector<Solid> bodies{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1000, 10, 2})};
  const std::vector<ombric_part::feature::BodyKey> keys{{1, 0}};
  std::vector<std::pair<Solid, ombric_part::feature::Mode>> tools;
  for (int k = 0; k < 100; ++k) {
    // Hole centres run x = 5, 15, ... 995 at y = 5. With radius 2, the first two span 3 to 7 and
    // 13 to 17, so their boxes never meet. Each tool runs from z = -1 to 3 and so overshoots both
    // faces of the 2 thick plate.
    const cadkernel::math::Frame at{{5.0 + 10.0 * k, 5.0, -1.0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tools.emplace_back(*cadkernel::ops::primitives::make_cylinder(at, 2.0, 4.0), ombric_part::feature::Mode::Cut);
  }
  for (auto _ : state) {
    auto out = ombric_part::part::combine(2, bodies, keys, {}, tools, {});
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CombineHundredHolePlate)->Unit(benchmark::kMillisecond);

void BM_TagNamesThousandResults(benchmark::State& state) {
  std::vector<ombric_part::part::FeatureResult> results(1000);
  for (std::size_t i = 0; i < results.size(); ++i) {
    results[i].feature_id = i + 1;
    // The unsigned product wraps modulo 2^64, which is well defined. At t = 0 the tag is just i,
    // so result 0 starts with tag 0 and result 999 with tag 999.
    for (std::uint64_t t = 0; t < 12; ++t) results[i].stamped.push_back(t * 0x9E3779B97F4A7C15ULL + i);
  }
  for (auto _ : state) {
    auto names = ombric_part::part::Part::tag_names(results);
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_TagNamesThousandResults)->Unit(benchmark::kMicrosecond);

}  // namespace
