// Region uses per feature kind, and rebinding: keys that no current region carries are given the free
// region that clearly takes their place, its unchanged edges keeping the kept ids.
#include "ombric_part/rebind.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "region_shapes.hpp"

namespace ombric_part {
namespace {

using feature::FeatureKind;
using ombric_sketch::profile::ClosedWire;
using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::ProfileEdge;
using region::Region;
using region::RegionKey;
using Vec2 = ombric_sketch::profile::Vec2;

ClosedWire polygon(const std::vector<Vec2>& points, const std::vector<std::uint64_t>& ids) {
  return testing::polygon_with_ids(points, ids);
}

Region rectangle(double x0, double y0, double x1, double y1, std::uint64_t first) {
  return testing::region_of(testing::rectangle_wire(x0, y0, x1, y1, first));
}

FeatureKind extrude_of(std::uint64_t sketch, std::vector<RegionKey> keys) {
  FeatureKind::ExtrudeEnds e;
  e.sketch = sketch;
  e.regions = std::move(keys);
  e.forward = feature::Extent::Blind{5.0};
  return e;
}

std::vector<std::uint64_t> ids_of(const Region& r) {
  std::vector<std::uint64_t> out;
  for (const auto& e : r.outer.edges) out.push_back(e.entity);
  return out;
}

// A sketch whose stored result holds `current`, then the given features; every result built.
struct SketchPart {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  std::vector<std::uint64_t> features;

  SketchPart(std::vector<Region> current, const std::vector<FeatureKind>& kinds) {
    sketch = part.add("", FeatureKind());
    for (const auto& k : kinds) features.push_back(part.add("", k));
    part::FeatureResult r;
    r.feature_id = sketch;
    r.plane = cadkernel::math::Frame{};
    r.regions = std::move(current);
    part.results.push_back(std::move(r));
    for (const std::uint64_t id : features) {
      part::FeatureResult f;
      f.feature_id = id;
      part.results.push_back(std::move(f));
    }
  }
  void keep(std::uint64_t feature, const Region& region) {
    part.state.sketch_regions.edit()[{feature, region.key}] = region;
  }
  std::size_t index_of(std::uint64_t id) const { return *part.state.find(id); }
};

TEST(RegionUses, ByKindInFieldOrder) {
  const RegionKey a = region::key_of_entities(std::vector<std::uint64_t>{1, 2});
  const RegionKey b = region::key_of_entities(std::vector<std::uint64_t>{3});
  const auto uses = [](const FeatureKind& kind) {
    feature::Feature f;
    f.kind = kind;
    std::vector<std::pair<std::uint64_t, RegionKey>> out;
    for (const auto& u : rebind::region_uses(f)) out.emplace_back(u.sketch, *u.key);
    return out;
  };
  using Uses = std::vector<std::pair<std::uint64_t, RegionKey>>;
  EXPECT_EQ(uses(extrude_of(4, {a, b})), (Uses{{4, a}, {4, b}}));
  EXPECT_EQ(uses(FeatureKind::Extrude{4, {b}, 1.0, feature::Mode::Add}), (Uses{{4, b}}));
  EXPECT_EQ(uses(FeatureKind::ExtrudeUpTo{5, {a}, {}, feature::Mode::Cut}), (Uses{{5, a}}));
  EXPECT_EQ(uses(FeatureKind::TwistExtrude{6, a, 1.0, 0.5, feature::Mode::NewBody}), (Uses{{6, a}}));
  FeatureKind::RevolveEnds revolve;
  revolve.sketch = 7;
  revolve.region = b;
  EXPECT_EQ(uses(revolve), (Uses{{7, b}}));
  EXPECT_EQ(uses(FeatureKind::PlanarSurface{8, {a, b}}), (Uses{{8, a}, {8, b}}));
  FeatureKind::FillPattern fill;
  fill.sketch = 9;
  fill.region = a;
  EXPECT_EQ(uses(fill), (Uses{{9, a}}));
  FeatureKind::Loft loft;
  loft.sections = {{10, a}, {11, b}};
  EXPECT_EQ(uses(loft), (Uses{{10, a}, {11, b}}));
  FeatureKind::AxisSweep sweep;
  sweep.profile = {12, b};
  EXPECT_EQ(uses(sweep), (Uses{{12, b}}));
  EXPECT_TRUE(uses(FeatureKind()).empty());
  EXPECT_TRUE(uses(FeatureKind::Shell{}).empty());
  // The keys are the feature's own.
  feature::Feature f;
  f.kind = extrude_of(4, {a});
  EXPECT_EQ(rebind::region_uses(f).front().key, &f.kind.as<FeatureKind::ExtrudeEnds>()->regions.front());
}

TEST(ReboundRegions, ARectangleRedrawnInPlaceKeepsItsKeyAndItsSideNames) {
  const Region old_rect = rectangle(0, 0, 4, 3, 1);
  // Redrawn as new lines 11..13, the bottom side split in two at x = 2.
  Region redrawn;
  redrawn.outer = polygon({{0, 0}, {2, 0}, {4, 0}, {4, 3}, {0, 3}}, {14, 15, 11, 12, 13});
  redrawn.key = region::key_of(redrawn.outer.edges);
  const Region other = rectangle(10, 0, 12, 2, 30);
  SketchPart s({other, redrawn}, {extrude_of(0, {}), extrude_of(0, {})});
  // Point the features at the sketch now that its id is known.
  s.part.state.features.edit(1).kind = extrude_of(s.sketch, {old_rect.key});
  s.part.state.features.edit(2).kind = extrude_of(s.sketch, {other.key});
  const std::uint64_t user = s.features[0];
  s.keep(user, old_rect);

  const auto rebound = s.part.rebound_regions(1, s.sketch);
  ASSERT_EQ(rebound.size(), 1u);
  EXPECT_EQ(rebound[0].key, old_rect.key);
  EXPECT_EQ(ids_of(rebound[0]), (std::vector<std::uint64_t>{14, 15, 2, 3, 4}));
  for (std::size_t i = 0; i < rebound[0].outer.edges.size(); ++i)
    EXPECT_EQ(rebound[0].outer.edges[i].curve, redrawn.outer.edges[i].curve);

  // The sides that did not move keep their face names when extruded.
  const auto old_profile = region::profile(old_rect, ombric_sketch::plane::SketchPlane{}, true);
  const auto new_profile = region::profile(rebound[0], ombric_sketch::plane::SketchPlane{}, true);
  ASSERT_TRUE(old_profile && new_profile);
  const auto tags = [](const cadkernel::profile::Profile& p) {
    std::vector<std::uint64_t> out;
    const auto body = cadkernel::ops::sweep::extrude(p, 5.0);
    for (const auto& f : body->faces) out.push_back(f.tag);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(tags(*old_profile), (std::vector<std::uint64_t>{1, 2, 11, 12, 13, 14}));
  EXPECT_EQ(tags(*new_profile), (std::vector<std::uint64_t>{1, 2, 12, 13, 14, 24, 25}));

  // The feature's regions: the current ones, then the rebound one, which select finds under the old key.
  const auto regions = s.part.sketch_result(1, s.sketch);
  ASSERT_TRUE(regions.has_value()) << regions.error();
  EXPECT_FALSE(regions->borrowed());
  ASSERT_EQ(regions->regions().size(), 3u);
  EXPECT_EQ(*region::select(regions->regions(), old_rect.key), &regions->regions()[2]);
  // The other feature's key still matches: its regions are lent.
  const auto lent = s.part.sketch_result(2, s.sketch);
  ASSERT_TRUE(lent.has_value());
  EXPECT_TRUE(lent->borrowed());
  EXPECT_EQ(lent->regions().data(), s.part.results[0].regions.data());
}

TEST(ReboundRegions, NothingWhenKeysMatchOrNoneClearlyFits) {
  const Region a = rectangle(0, 0, 4, 3, 1);
  const Region moved_a = rectangle(0, 0, 4, 3, 21);
  // Two free candidates of the same shape near the old place: ambiguous.
  const Region twin1 = rectangle(0.1, 0, 4.1, 3, 31);
  const Region twin2 = rectangle(-0.1, 0, 3.9, 3, 41);
  {
    SketchPart s({a, twin1}, {extrude_of(0, {})});
    s.part.state.features.edit(1).kind = extrude_of(s.sketch, {a.key});
    s.keep(s.features[0], a);
    EXPECT_TRUE(s.part.rebound_regions(1, s.sketch).empty());
  }
  {
    SketchPart s({twin1, twin2}, {extrude_of(0, {})});
    s.part.state.features.edit(1).kind = extrude_of(s.sketch, {a.key});
    s.keep(s.features[0], a);
    EXPECT_TRUE(s.part.rebound_regions(1, s.sketch).empty());
    EXPECT_EQ(region::select(s.part.sketch_result(1, s.sketch)->regions(), a.key).error(),
              "reference lost: the sketch profile this feature used is gone, and no profile in the sketch clearly "
              "takes its place; pick the profile again");
  }
  {
    // The perfect match is used by a later feature: never offered.
    SketchPart s({moved_a, twin1}, {extrude_of(0, {}), extrude_of(0, {})});
    s.part.state.features.edit(1).kind = extrude_of(s.sketch, {a.key});
    s.part.state.features.edit(2).kind = extrude_of(s.sketch, {moved_a.key});
    s.keep(s.features[0], a);
    const auto rebound = s.part.rebound_regions(1, s.sketch);
    ASSERT_EQ(rebound.size(), 1u);
    EXPECT_EQ(ids_of(rebound[0]), (std::vector<std::uint64_t>{31, 32, 33, 34}));
  }
  {
    // Without a kept region nothing is rebound while another region exists.
    SketchPart s({moved_a, rectangle(10, 10, 11, 11, 50)}, {extrude_of(0, {})});
    s.part.state.features.edit(1).kind = extrude_of(s.sketch, {a.key});
    EXPECT_TRUE(s.part.rebound_regions(1, s.sketch).empty());
  }
}

TEST(ReboundRegions, TheSketchsOnlyRegionTakesAFeaturesOnlyKey) {
  const Region a = rectangle(0, 0, 4, 3, 1);
  const Region bigger = rectangle(0, 0, 8, 6, 21);  // four times the area
  for (const bool kept : {false, true}) {
    SketchPart s({bigger}, {extrude_of(0, {})});
    s.part.state.features.edit(1).kind = extrude_of(s.sketch, {a.key});
    if (kept) s.keep(s.features[0], a);
    const auto rebound = s.part.rebound_regions(1, s.sketch);
    ASSERT_EQ(rebound.size(), 1u) << kept;
    EXPECT_EQ(rebound[0].key, a.key);
    // The bottom and left sides lie on the kept ones' lines but not on their ends: new ids.
    EXPECT_EQ(ids_of(rebound[0]), (std::vector<std::uint64_t>{21, 22, 23, 24}));
  }
  // Not with two keys of the sketch, nor when the one region is used elsewhere.
  const Region b = rectangle(5, 0, 6, 1, 5);
  SketchPart two({bigger}, {extrude_of(0, {})});
  two.part.state.features.edit(1).kind = extrude_of(two.sketch, {a.key, b.key});
  EXPECT_TRUE(two.part.rebound_regions(1, two.sketch).empty());
  SketchPart used({bigger}, {extrude_of(0, {}), extrude_of(0, {})});
  used.part.state.features.edit(1).kind = extrude_of(used.sketch, {a.key});
  used.part.state.features.edit(2).kind = extrude_of(used.sketch, {bigger.key});
  EXPECT_TRUE(used.part.rebound_regions(1, used.sketch).empty());
}

TEST(ReboundRegions, NeverFails) {
  const Region a = rectangle(0, 0, 4, 3, 1);
  SketchPart s({a}, {extrude_of(0, {})});
  s.part.state.features.edit(1).kind = extrude_of(s.sketch, {a.key});
  EXPECT_TRUE(s.part.rebound_regions(7, s.sketch).empty());  // no feature there
  EXPECT_TRUE(s.part.rebound_regions(0, s.sketch).empty());  // the sketch itself
  EXPECT_TRUE(s.part.rebound_regions(1, 99).empty());        // no such sketch
  EXPECT_TRUE(s.part.rebound_regions(1, s.features[0]).empty());
  s.part.results.resize(1);
  s.part.results[0].status = part::Status::Error{"broken"};
  EXPECT_TRUE(s.part.rebound_regions(1, s.sketch).empty());
  s.part.results.clear();  // rolled back: nothing stored
  EXPECT_TRUE(s.part.rebound_regions(1, s.sketch).empty());
}

}  // namespace
}  // namespace ombric_part
