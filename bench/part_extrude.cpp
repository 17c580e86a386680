// Extrusions and revolutions rebuilt by the part's own evaluation: a sketch of 500 circles cut through a plate,
// 100 square regions cut up to the next material, and a revolve of a profile of 200 lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using namespace ombric_part;
using feature::Extent;
using feature::FeatureKind;

constexpr double PLATE_TOP = 10.0;

// A plate 10 deep under the sketch drawn on its top, built once so the regions' keys are known.
part::Part plate_part(const ombric_sketch::model::Sketch& sketch, double width, double depth) {
  auto part = part::Part::new_();
  part.add("", FeatureKind::import("plate.step", {*cadkernel::ops::primitives::make_box({-5, -5, 0}, {width, depth, PLATE_TOP})}));
  ombric_sketch::plane::SketchPlane top;
  top.origin = {0, 0, PLATE_TOP};
  part.add_sketch("", sketch, feature::Placement{feature::Placement::Plane{top}});
  part.rebuild();
  return part;
}

std::vector<region::RegionKey> keys_of(const part::Part& part) {
  std::vector<region::RegionKey> keys;
  for (const auto& r : part.results.back().regions) keys.push_back(r.key);
  return keys;
}

// Rebuilds the last feature only.
void rebuild_last(benchmark::State& bench, part::Part& part) {
  part.rebuild();
  if (!part.report.failing.empty()) {
    bench.SkipWithError("the feature failed");
    return;
  }
  for (auto _ : bench) {
    part.first_changed = part.state.features.size() - 1;
    part.rebuild();
  }
  if (!part.report.failing.empty()) bench.SkipWithError("the feature failed");
}

// Every region of the plate's sketch cut down into it, rebuilt alone.
void cut_down(benchmark::State& bench, part::Part& part, Extent end) {
  FeatureKind::ExtrudeEnds e;
  e.sketch = 2;
  e.regions = keys_of(part);
  e.mode = feature::Mode::Cut;
  e.reverse = true;
  e.forward = std::move(end);
  part.add("", e);
  rebuild_last(bench, part);
  bench.counters["regions"] = static_cast<double>(e.regions.size());
}

void extrude_circles_through_plate(benchmark::State& bench) {
  ombric_sketch::model::Sketch s;
  for (int i = 0; i < 500; ++i) s.add_circle(10.0 * (i % 25), 10.0 * (i / 25), 3.0);
  auto part = plate_part(s, 250, 200);
  cut_down(bench, part, Extent::ThroughAll{});
}
BENCHMARK(extrude_circles_through_plate)->Unit(benchmark::kMillisecond);

void cut_up_to_next_regions(benchmark::State& bench) {
  ombric_sketch::model::Sketch s;
  for (int i = 0; i < 100; ++i) {
    const double x = 10.0 * (i % 10);
    const double y = 10.0 * (i / 10);
    s.add_line(x, y, x + 5, y);
    s.add_line(x + 5, y, x + 5, y + 5);
    s.add_line(x + 5, y + 5, x, y + 5);
    s.add_line(x, y + 5, x, y);
  }
  auto part = plate_part(s, 100, 100);
  cut_down(bench, part, Extent::UpToNext{});
}
BENCHMARK(cut_up_to_next_regions)->Unit(benchmark::kMillisecond);

void revolve_profile_of_200_lines(benchmark::State& bench) {
  // A toothed outer side of 197 lines from (10, 0) up to (10, 98.5), then across, down and back.
  ombric_sketch::model::Sketch s;
  double x = 10.0;
  double y = 0.0;
  for (int i = 0; i < 197; ++i) {
    const double nx = i % 2 == 0 ? 11.0 : 10.0;
    const double ny = y + 0.5;
    s.add_line(x, y, nx, ny);
    x = nx;
    y = ny;
  }
  s.add_line(x, y, 5, y);
  s.add_line(5, y, 5, 0);
  s.add_line(5, 0, 10, 0);
  auto part = part::Part::new_();
  part.add_sketch("", std::move(s), {});
  part.rebuild();
  FeatureKind::RevolveEnds r;
  r.sketch = 1;
  r.region = keys_of(part).at(0);
  r.axis = {{0, 0}, {0, 1}};
  r.angle = 2 * std::numbers::pi;
  part.add("", r);
  rebuild_last(bench, part);
  bench.counters["faces"] = static_cast<double>(part.results.back().bodies->back().faces.size());
}
BENCHMARK(revolve_profile_of_200_lines)->Unit(benchmark::kMillisecond);

}  // namespace
