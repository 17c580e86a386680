// Sketch regions in features: triangulating a region of 1,000 outer edges with 50 round holes, and rebinding
// a feature's lost key in a sketch of 500 regions (the other features' keys all matching, or half the
// regions free for the taking).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/region.hpp"

namespace {

using ombric_part::region::Region;
using ombric_sketch::profile::ClosedWire;
using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::Vec2;

Region wavy_region_with_holes() {
  constexpr int OUTER = 1000;
  Region r;
  std::vector<Vec2> points;
  for (int i = 0; i < OUTER; ++i) {
    const double a = 2.0 * std::numbers::pi * i / OUTER;
    const double radius = 100.0 + 3.0 * std::sin(17.0 * a);
    points.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  for (int i = 0; i < OUTER; ++i)
    r.outer.edges.push_back({Curve2::Line{points[i], points[(i + 1) % OUTER]}, static_cast<std::uint64_t>(i + 1), 0});
  std::uint64_t id = OUTER + 1;
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 10; ++col) {
      const Vec2 c{-90.0 + 20.0 * col, -40.0 + 20.0 * row};
      r.holes.push_back(ClosedWire{{{Curve2::Arc{c, 4.0, 0.0, -2.0 * std::numbers::pi}, id++, 0}}});
    }
  }
  r.key = ombric_part::region::key_of(r.outer.edges);
  return r;
}

void BM_RegionMeshThousandEdgesFiftyHoles(benchmark::State& state) {
  const Region r = wavy_region_with_holes();
  for (auto _ : state) {
    auto m = ombric_part::region::mesh(r, 0.0);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_RegionMeshThousandEdgesFiftyHoles)->Unit(benchmark::kMillisecond);

Region square_region(double x, double y, std::uint64_t first) {
  const Vec2 p[4] = {{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
  Region r;
  for (int i = 0; i < 4; ++i)
    r.outer.edges.push_back({Curve2::Line{p[i], p[(i + 1) % 4]}, first + static_cast<std::uint64_t>(i), 0});
  r.key = ombric_part::region::key_of(r.outer.edges);
  return r;
}

// A sketch of 500 square regions; one extrude per used region, the last one using the key of a square
// that was deleted and drawn again with new lines. `used` regions are taken by features, the rest are free.
void BM_ReboundRegionsFiveHundred(benchmark::State& state) {
  const auto used = static_cast<std::size_t>(state.range(0));
  using ombric_part::feature::FeatureKind;
  auto part = ombric_part::part::Part::new_();
  const std::uint64_t sketch = part.add("", FeatureKind());
  std::vector<Region> current;
  for (std::size_t i = 0; i < 500; ++i)
    current.push_back(square_region(10.0 * static_cast<double>(i % 25), 10.0 * static_cast<double>(i / 25), 4 * i + 1));
  const Region lost = square_region(0, 0, 100001);  // the old lines of square 0
  const auto extrude = [&](const ombric_part::region::RegionKey& key) {
    FeatureKind::ExtrudeEnds e;
    e.sketch = sketch;
    e.regions = {key};
    return e;
  };
  for (std::size_t i = 1; i < used; ++i) part.add("", extrude(current[i].key));
  const std::uint64_t user = part.add("", extrude(lost.key));
  part.state.sketch_regions.edit()[{user, lost.key}] = lost;
  ombric_part::part::FeatureResult s;
  s.feature_id = sketch;
  s.plane = cadkernel::math::Frame{};
  s.regions = current;
  part.results.push_back(std::move(s));
  for (std::size_t i = 1; i < part.state.features.size(); ++i) {
    ombric_part::part::FeatureResult f;
    f.feature_id = part.state.features[i].id;
    part.results.push_back(std::move(f));
  }
  const std::size_t index = part.state.features.size() - 1;
  for (auto _ : state) {
    auto rebound = part.rebound_regions(index, sketch);
    if (rebound.size() != 1) state.SkipWithError("the redrawn square was not rebound");
    benchmark::DoNotOptimize(rebound);
  }
}
BENCHMARK(BM_ReboundRegionsFiveHundred)->Arg(500)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
