// Sketch edits whose work per item must stay flat as the sketch grows: Fully Define of free rectangles, and
// linked lines all moved to new curves in one go. Each runs at three sizes; the items-per-second counter
// should hold within 1.5x from one size to the next.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ombric_sketch/fully_define.hpp"
#include "ombric_sketch/linked.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "sketch_sheet.hpp"

namespace {

using namespace ombric_sketch;
using model::Sketch;

// `count` free rectangles in rows of 25, fully defined.
void fully_define_free_rectangles(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const Sketch start = bench::rectangles(25, count / 25);
  for (auto _ : bench) {
    bench.PauseTiming();
    Sketch s = start;
    bench.ResumeTiming();
    const auto r = s.fully_define({std::nullopt, true, true});
    if (!r) {
      bench.SkipWithError(r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(r->degrees_of_freedom);
  }
  bench.SetItemsProcessed(bench.iterations() * count);
}
BENCHMARK(fully_define_free_rectangles)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// `count` separate linked lines, each moved 1 along x by one replace.
void replace_linked_lines(benchmark::State& bench) {
  const auto count = bench.range(0);
  Sketch start;
  std::vector<std::uint64_t> ids;
  std::vector<profile::Curve2> moved;
  for (std::int64_t i = 0; i < count; ++i) {
    const double y = 2.0 * static_cast<double>(i);
    ids.push_back(start.add_line(0, y, 10, y));
    moved.push_back(profile::Curve2::Line{{1, y}, {11, y}});
  }
  start.linked.insert(ids.begin(), ids.end());
  for (auto _ : bench) {
    bench.PauseTiming();
    Sketch s = start;
    bench.ResumeTiming();
    if (!s.replace_linked(ids, moved)) {
      bench.SkipWithError("the lines were not replaced");
      return;
    }
  }
  bench.SetItemsProcessed(bench.iterations() * count);
}
BENCHMARK(replace_linked_lines)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
