// Sheet-metal features on a 100 × 100 sheet that already carries 20 edge flanges: one more edge flange, a
// sketched bend and a jog across the sheet clear of the flanges, each rebuilt on its own.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/sheet_metal.hpp"
#include "ombric_sketch/model.hpp"
#include "sheet_edges.hpp"

namespace {

using namespace ombric_part;
using K = feature::FeatureKind;
using cadkernel::math::PI;
constexpr double T = 1.5;

// The sheet with a stair of five flanges on each side (20 in all), built: the first on the side's top edge
// inset by 20, each next one on the outer edge of the last one's free end, turning away from the sheet.
struct FlangedSheet {
  part::Part part;
  cadkernel::math::Vec3 next;  // on the edge where the last stair goes on
};

cadkernel::math::Vec3 outer_free_edge(const part::FeatureResult& r) {
  const auto& f = std::get<sheet_metal::Flange>(r.sheet->value);
  const auto inner = f.toward_normal ? f.sheet_normal : -f.sheet_normal;
  return (f.corner_start + f.corner_end) / 2.0 - T * inner;
}

FlangedSheet flanged_sheet() {
  auto part = part::Part::new_();
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, 100, 0);
  s.add_line(100, 0, 100, 100);
  s.add_line(100, 100, 0, 100);
  s.add_line(0, 100, 0, 0);
  const auto sketch = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{}});
  const auto key = part.rebuild().back().regions.front().key;
  part.add("", K::BaseFlange{sketch, key, T, 1.5, 0.44, false});
  part.rebuild();
  const cadkernel::math::Vec3 sides[] = {{50, 0, T}, {100, 50, T}, {50, 100, T}, {0, 50, T}};
  cadkernel::math::Vec3 next;
  for (const auto at : sides) {
    next = at;
    for (int k = 0; k < 5; ++k) {
      part.add("", K::EdgeFlange{sheet_edges::edge_near(part, next), PI / 2, 5, k == 0 ? 20.0 : 0.0,
                                 feature::FlangeMeasure::Tangent, false});
      const auto& r = part.rebuild().back();
      if (!r.sheet) return {std::move(part), next};
      next = outer_free_edge(r);
    }
  }
  return {std::move(part), next};
}

// A sketch of one line across the sheet at x.
std::uint64_t sheet_line(part::Part& part, double x) {
  ombric_sketch::model::Sketch s;
  s.add_line(x, -5, x, 105);
  const auto id = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{}});
  part.rebuild();
  return id;
}

void rebuild_last_sheet_feature(benchmark::State& bench, part::Part& part) {
  part.rebuild();
  if (!part.report.failing.empty()) bench.SkipWithError("a feature failed");
  for (auto _ : bench) {
    part.first_changed = part.state.features.size() - 1;
    part.rebuild();
  }
}

void edge_flange_after_twenty(benchmark::State& bench) {
  auto [part, next] = flanged_sheet();
  part.add("", K::EdgeFlange{sheet_edges::edge_near(part, next), PI / 2, 5, 0, feature::FlangeMeasure::Tangent, false});
  rebuild_last_sheet_feature(bench, part);
}
BENCHMARK(edge_flange_after_twenty)->UseRealTime()->Unit(benchmark::kMillisecond);

void sketched_bend_after_twenty(benchmark::State& bench) {
  auto part = flanged_sheet().part;
  const auto line = sheet_line(part, 10);
  part.add("", K::SketchedBend{line, PI / 2, true, false});
  rebuild_last_sheet_feature(bench, part);
}
BENCHMARK(sketched_bend_after_twenty)->UseRealTime()->Unit(benchmark::kMillisecond);

void jog_after_twenty(benchmark::State& bench) {
  auto part = flanged_sheet().part;
  const auto line = sheet_line(part, 10);
  part.add("", K::Jog{line, 10, PI / 2, true, false});
  rebuild_last_sheet_feature(bench, part);
}
BENCHMARK(jog_after_twenty)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
