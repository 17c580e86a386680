// A rib across a channel in a part of 20 bodies, and 50 letters of sketch text embossed onto a rod, each
// rebuilt alone by the part's own evaluation.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/font.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using namespace ombric_part;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;

// Measures how long one costly feature takes to rebuild when the features before it are already
// built. Each benchmark imports its solids, adds a sketch and then the feature under test, and
// hands the part to rebuild_last_feature. The feature under test has to be added last, because
// that helper marks the last one as changed.
Solid bench_box(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// Rebuilds the last feature only.
void rebuild_last_feature(benchmark::State& bench, part::Part& part) {
  // A full rebuild outside the timing, so the loop starts from finished results for the earlier
  // features.
  part.rebuild();
  if (!part.report.failing.empty()) {
    // The failing feature need not be the last one, in which case the last result may have no
    // error and the plain text is used.
    bench.SkipWithError(part.results.back().error ? part.results.back().error->message.c_str() : "failed");
    return;
  }
  for (auto _ : bench) {
    // Set before every rebuild, so each pass starts at the last feature.
    part.first_changed = part.state.features.size() - 1;
    part.rebuild();
  }
  // Looked at after the loop, to keep the check out of the measured time.
  if (!part.report.failing.empty()) bench.SkipWithError("the feature failed");
}

// A U channel and 19 blocks around it, below and beside, with a rib from wall to wall.
void rib_in_twenty_bodies(benchmark::State& bench) {
  std::vector<Solid> bodies;
  auto floor_and_wall =
      cadkernel::ops::boolean::union_(bench_box({0, 0, 0}, {30, 10, 2}), bench_box({0, 0, 0}, {5, 10, 20}));
  // The walls fill x 0 to 5 and 25 to 30, which leaves a channel 20 wide above the floor at z 2.
  bodies.push_back(*cadkernel::ops::boolean::union_(*floor_and_wall, bench_box({25, 0, 0}, {30, 10, 20})));
  for (int i = 0; i < 19; ++i) {
    // Columns are 40 apart and rows 15 apart, from y 20 on, clear of the channel that ends at y
    // 10. Block 7 starts at x 20, y 35.
    const double x = 40.0 * (i % 5) - 60.0, y = 15.0 * (i / 5) + 20.0;
    const double z = i % 2 == 0 ? -12.0 : 0.0;
    bodies.push_back(bench_box({x, y, z}, {x + 8, y + 8, z + 6}));
  }
  auto part = part::Part::new_();
  part.add("", FeatureKind::import("bodies.step", std::move(bodies)));
  ombric_sketch::model::Sketch s;
  // Runs from the inner face of one wall, x 5, to that of the other, x 25. The plane's origin at y
  // 5 puts it midway along the channel's depth of 10.
  s.add_line(5, 15, 25, 15);
  const auto sketch = part.add_sketch("", std::move(s),
                                      feature::Placement{feature::Placement::Plane{
                                          *ombric_sketch::plane::SketchPlane::new_({0, 5, 0}, {0, -1, 0}, {1, 0, 0})}});
  part.add("", FeatureKind::Rib{sketch, 2.0, false, 0.0});
  rebuild_last_feature(bench, part);
}
BENCHMARK(rib_in_twenty_bodies)->Unit(benchmark::kMillisecond);

// Five rows of ten letters on a plane touching a rod of radius 12, every region embossed by 0.5.
void wrap_fifty_letters(benchmark::State& bench) {
  auto part = part::Part::new_();
  part.add("", FeatureKind::import("rod.step",
                                   {*cadkernel::ops::primitives::make_cylinder(
                                       cadkernel::math::Frame::new_({0, 0, -20}, {0, 0, 1}, {1, 0, 0}), 12.0, 40.0)}));
  ombric_sketch::model::Sketch s;
  const auto& font = ombric_sketch::font::fallback();
  const std::vector<std::string> rows{"OMBRICWRAP", "LETTERSONA", "RODTWELVEM", "MILLIMETRE", "RADIUSXYZK"};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Rows start at 10, 5, 0, -5 and -10, within the rod's length from z -20 to 20.
    auto id = s.add_text(rows[r], "Inter", font, -12.0, 10.0 - 5.0 * static_cast<double>(r), 0.0, 3.0);
    if (!id) {
      bench.SkipWithError(id.error().c_str());
      return;
    }
  }
  const auto sketch = part.add_sketch("", std::move(s),
                                      feature::Placement{feature::Placement::Plane{
                                          *ombric_sketch::plane::SketchPlane::new_({12, 0, 0}, {1, 0, 0}, {0, 1, 0})}});
  // The sketch's regions exist only after a rebuild, and the wrap needs their keys. The sketch is
  // the last result at this point and the rod the first.
  part.rebuild();
  FeatureKind::Wrap wrap;
  wrap.sketch = sketch;
  for (const auto& r : part.results.back().regions) wrap.regions.push_back(r.key);
  const auto& rod = part.results.front().bodies->front();
  for (std::size_t f = 0; f < rod.faces.size(); ++f) {
    // The flat ends give null here, so the reference goes to the round side.
    if (rod.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr)
      wrap.face = *part.face_ref(0, f);
  }
  wrap.depth = 0.5;
  // Read before wrap is moved into the part on the next line.
  bench.counters["regions"] = static_cast<double>(wrap.regions.size());
  part.add("", std::move(wrap));
  rebuild_last_feature(bench, part);
}
BENCHMARK(wrap_fifty_letters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
