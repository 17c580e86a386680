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

ombric_sketch::model::Sketch rectangle_sketch(double w, double h) {
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, w, 0);
  s.add_line(w, 0, w, h);
  s.add_line(w, h, 0, h);
  s.add_line(0, h, 0, 0);
  return s;
}

part::Part sketched_part() {
  auto part = part::Part::new_();
  part.add_sketch("", rectangle_sketch(40, 30), {});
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

// A sketch of one rectangle extruded 5, a second sketch with one circle cut through it, and that hole in a
// grid of 20 × 10 (200 holes in all), rebuilt from the first feature.
void rebuild_plate_with_patterned_holes(benchmark::State& bench) {
  auto part = part::Part::new_();
  const auto base = part.add_sketch("", rectangle_sketch(200, 100), {});
  const auto& first = part.rebuild();
  feature::FeatureKind::ExtrudeEnds pad;
  pad.sketch = base;
  for (const auto& r : first.back().regions) pad.regions.push_back(r.key);
  pad.forward = feature::Extent::Blind{5};
  pad.mode = feature::Mode::NewBody;
  part.add("", std::move(pad));
  ombric_sketch::model::Sketch circle;
  circle.add_circle(5, 5, 2);
  const auto holes = part.add_sketch(
      "", std::move(circle),
      feature::Placement{feature::Placement::Plane{ombric_sketch::plane::SketchPlane{{0, 0, 5}}}});
  const auto& second = part.rebuild();
  feature::FeatureKind::ExtrudeEnds cut;
  cut.sketch = holes;
  for (const auto& r : second.back().regions) cut.regions.push_back(r.key);
  cut.forward = feature::Extent::ThroughAll{};
  cut.reverse = true;
  cut.mode = feature::Mode::Cut;
  const auto seed = part.add("", std::move(cut));
  part.add("", feature::FeatureKind::GridPattern{{seed}, {{1, 0, 0}, 10, 20}, {{0, 1, 0}, 10, 10}, {}});
  rebuild_from_start(bench, part);
}
BENCHMARK(rebuild_plate_with_patterned_holes)->Unit(benchmark::kMillisecond);

}  // namespace
