// The part built by its own evaluation: a sketch of one rectangle and imported boxes, either one import of
// 1,000 boxes or one import feature per box, rebuilt from the first feature.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using namespace ombric_part;

cadkernel::topo::Solid bench_box(std::int64_t i) {
  const double x = 20.0 * static_cast<double>(i % 40);
  const double y = 20.0 * static_cast<double>(i / 40);
  return *cadkernel::ops::primitives::make_box({x, y, 0}, {x + 10, y + 10, 10});
}

part::Part sketched_part() {
  auto part = part::Part::new_();
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, 40, 0);
  s.add_line(40, 0, 40, 30);
  s.add_line(40, 30, 0, 30);
  s.add_line(0, 30, 0, 0);
  part.add_sketch("", std::move(s), {});
  return part;
}

void rebuild_from_start(benchmark::State& bench, part::Part& part) {
  for (auto _ : bench) {
    part.first_changed = 0;
    part.rebuild();
    if (!part.report.failing.empty()) bench.SkipWithError("a feature failed");
  }
  bench.counters["bodies"] = static_cast<double>(part.results.back().bodies->size());
}

// One import feature holding all the boxes.
void rebuild_one_import(benchmark::State& bench) {
  auto part = sketched_part();
  std::vector<cadkernel::topo::Solid> boxes;
  for (std::int64_t i = 0; i < bench.range(0); ++i) boxes.push_back(bench_box(i));
  part.add("", feature::FeatureKind::import("boxes.step", std::move(boxes)));
  rebuild_from_start(bench, part);
}
BENCHMARK(rebuild_one_import)->Arg(1000)->Unit(benchmark::kMillisecond);

// One import feature per box: every feature follows the bodies before it.
void rebuild_import_per_box(benchmark::State& bench) {
  auto part = sketched_part();
  for (std::int64_t i = 0; i < bench.range(0); ++i) {
    part.add("", feature::FeatureKind::import("box.step", {bench_box(i)}));
  }
  rebuild_from_start(bench, part);
}
BENCHMARK(rebuild_import_per_box)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
