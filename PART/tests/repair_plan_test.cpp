// Repair plans: statuses of the faces a feature's picks name between a healthy and the current state,
// replacement faces ranked by name, surface, size and place, and the moved edge of an edge pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/receipts.hpp"

namespace ombric_part {
namespace {

using cadkernel::topo::Solid;
using feature::FaceRef;
using feature::FeatureKind;
using receipts::Evidence;
using receipts::RefStatus;
using testing::NY;
using testing::PZ;

TEST(RepairReasons, WordsAndPercent) {
  receipts::Suggestion s{{}, form::Ref::Feature{1}, {Evidence::SameName{}, Evidence::SameSurface{true}}, 0.875, 0.9};
  EXPECT_EQ(s.reason(), "Likely \u00b7 same name, same plane \u00b7 88 %");
  s.area_ratio = 1.6;
  s.evidence = {Evidence::SameSurface{false}, Evidence::NowMeets{{"Boss", "Cut 1"}}, Evidence::EdgeMoved{}};
  EXPECT_EQ(s.reason(), "Likely \u00b7 same surface, now meets Boss and Cut 1, its edge moved here \u00b7 100 %");
  s.area_ratio = 0.125;  // half away from zero
  s.evidence = {Evidence::SameName{}};
  EXPECT_EQ(s.reason(), "Likely \u00b7 same name \u00b7 13 %");
}

// Boss (a stamped box), Cut (edits nothing unless told) and Here (the feature under repair), in a healthy
// and a current document; Cut may give the current box's faces its own names.
struct RepairParts {
  part::Part healthy = part::Part::new_();
  std::uint64_t boss = 0, cut = 0, here = 0;
  testing::NamedBox box;
  std::vector<std::uint64_t> cut_tags;

  explicit RepairParts(FeatureKind kind) {
    boss = healthy.add("Boss", FeatureKind::Import{});
    cut = healthy.add("Cut", FeatureKind::Import{});
    here = healthy.add("Here", std::move(kind));
    box = testing::named_box(boss, {0, 0, 0}, {10, 20, 30});
    healthy.results = results({box.body});
  }
  std::vector<part::FeatureResult> results(std::vector<Solid> after_cut) const {
    const auto one = [](std::uint64_t id, std::vector<Solid> bodies, std::vector<std::uint64_t> stamped) {
      part::FeatureResult r;
      r.feature_id = id;
      r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
      r.stamped = std::move(stamped);
      return r;
    };
    return {one(boss, {box.body}, box.local), one(cut, after_cut, cut_tags), one(here, after_cut, {})};
  }
  // The current document with Cut leaving these bodies.
  part::Part current(std::vector<Solid> after_cut) const {
    part::Part p = healthy;
    p.results = results(std::move(after_cut));
    return p;
  }
  // The box with the face facing n renamed as Cut's local tag.
  Solid renamed(Solid body, cadkernel::math::Vec3 n, std::uint64_t local) {
    for (auto& f : body.faces) {
      if (testing::outward(f).dot(n) > 0.999) f.tag = cadkernel::topo::naming::salted_tag(local, cut);
    }
    if (std::ranges::find(cut_tags, local) == cut_tags.end()) cut_tags.push_back(local);
    return body;
  }
};

FeatureKind shell_of(FaceRef face) { return FeatureKind::Shell{{std::move(face)}, 1.0}; }

TEST(RepairPlan, StatusesOfFacesFoundInBothStates) {
  RepairParts r(FeatureKind::Shell{});
  const FaceRef front = r.box.face(NY);
  r.healthy.state.features.edit(2).kind = shell_of(front);
  // Grown by a relative 1e-10 along z: the front face's area too.
  auto grown = testing::named_box(r.boss, {0, 0, 0}, {10, 20, 30 * (1 + 1e-10)}).body;
  const auto kept = r.current({grown}).repair_plan(r.here, r.healthy);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].status, RefStatus::Kept);
  EXPECT_EQ((*kept)[0].slot, "open");
  EXPECT_NEAR(*(*kept)[0].area_ratio, 1.0, 1e-9);
  EXPECT_TRUE((*kept)[0].suggestions.empty());
  // The same faces in another order: shifted.
  std::ranges::reverse(grown.faces);
  const auto shifted = r.current({grown}).repair_plan(r.here, r.healthy);
  ASSERT_TRUE(shifted.has_value());
  EXPECT_EQ((*shifted)[0].status, RefStatus::Shifted);
  // Taller by 10: the same neighbours, resized.
  const auto taller = testing::named_box(r.boss, {0, 0, 0}, {10, 20, 40}).body;
  const auto resized = r.current({taller}).repair_plan(r.here, r.healthy);
  EXPECT_EQ((*resized)[0].status, RefStatus::Resized);
  EXPECT_NEAR(*(*resized)[0].area_ratio, 4.0 / 3.0, 1e-12);
  // Found now but not in the healthy state: kept, no ratio.
  const auto empty = r.current({});
  auto nothing_then = r.healthy;
  nothing_then.results = r.results({});
  const auto fresh = r.current({taller}).repair_plan(r.here, nothing_then);
  EXPECT_EQ((*fresh)[0].status, RefStatus::Kept);
  EXPECT_FALSE((*fresh)[0].area_ratio.has_value());
  // Gone now: lost, with no candidate in an empty model.
  const auto lost = empty.repair_plan(r.here, r.healthy);
  EXPECT_EQ((*lost)[0].status, RefStatus::Lost);
  EXPECT_TRUE((*lost)[0].suggestions.empty());
}

TEST(RepairPlan, ALostFaceIsOfferedTheFaceOnItsPlane) {
  RepairParts r(FeatureKind::Shell{});
  const FaceRef top = r.box.face(PZ);
  r.healthy.state.features.edit(2).kind = shell_of(top);
  const Solid now = r.renamed(r.box.body, PZ, 5);
  const part::Part current = r.current({now});
  const auto plan = current.repair_plan(r.here, r.healthy);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->size(), 1u);
  const auto& item = (*plan)[0];
  EXPECT_EQ(item.status, RefStatus::Lost);
  ASSERT_EQ(item.suggestions.size(), 1u);
  const auto& s = item.suggestions[0];
  EXPECT_EQ(s.face.feature, r.cut);
  EXPECT_EQ(s.face.tag, 5u);
  ASSERT_TRUE(s.face.hint.has_value());
  EXPECT_NEAR(s.face.hint->z, 30.0, 1e-9);
  EXPECT_EQ(s.pick, form::Ref(form::Ref::Face{s.face}));
  EXPECT_NEAR(s.score, 0.75, 1e-12);
  EXPECT_EQ(s.reason(), "Likely \u00b7 same plane \u00b7 100 %");

  // Two equally good candidates either side keep scan order.
  const auto moved = [&](double dx) {
    cadkernel::math::Transform t;
    t.t = {dx, 0, 0};
    return now.transformed(t);
  };
  const auto two = r.current({moved(2.0), moved(-2.0)}).repair_plan(r.here, r.healthy);
  ASSERT_EQ((*two)[0].suggestions.size(), 2u);
  EXPECT_EQ((*two)[0].suggestions[0].score, (*two)[0].suggestions[1].score);
  EXPECT_GT((*two)[0].suggestions[0].face.hint->x, (*two)[0].suggestions[1].face.hint->x);
  // Far off the plane and nameless: nothing.
  const auto far = r.current({moved(1000.0)}).repair_plan(r.here, r.healthy);
  EXPECT_TRUE((*far)[0].suggestions.empty());
}

TEST(RepairPlan, AnEdgePicksMovedEdgeComesFirst) {
  RepairParts r(FeatureKind::Blend{});
  const auto edge = r.box.edge(PZ, NY);
  r.healthy.state.features.edit(2).kind = FeatureKind::Blend{feature::BlendKind::Fillet, {edge}, 1.0};
  const part::Part current = r.current({r.renamed(r.box.body, PZ, 5)});
  const auto plan = current.repair_plan(r.here, r.healthy);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->size(), 2u);
  EXPECT_EQ((*plan)[0].status, RefStatus::Lost);
  EXPECT_EQ((*plan)[1].status, RefStatus::Kept);
  ASSERT_FALSE((*plan)[0].suggestions.empty());
  const auto& first = (*plan)[0].suggestions[0];
  EXPECT_EQ(first.face.feature, r.cut);
  EXPECT_EQ(first.evidence.back(), Evidence(Evidence::EdgeMoved{}));
  EXPECT_NEAR(first.score, 2.5 / 3.0, 1e-12);
  const auto* picked = std::get_if<form::Ref::Edge>(&first.pick.kind);
  ASSERT_NE(picked, nullptr);
  EXPECT_TRUE(current.resolve_edge(picked->edge).has_value());

  // Both faces of one name: one item.
  RepairParts same(FeatureKind::Blend{});
  same.healthy.state.features.edit(2).kind =
      FeatureKind::Blend{feature::BlendKind::Fillet, {{{same.box.face(PZ), same.box.face(PZ)}, {}}}, 1.0};
  EXPECT_EQ(same.healthy.repair_plan(same.here, same.healthy)->size(), 1u);
  // No face named: an empty plan.
  RepairParts none(FeatureKind::Blend{});
  EXPECT_TRUE(none.healthy.repair_plan(none.here, none.healthy)->empty());
  EXPECT_EQ(none.healthy.repair_plan(999, none.healthy).error(), "rebuild first, or roll forward to the feature");
}

}  // namespace
}  // namespace ombric_part
