// Ribs across a U channel: the wall fills the gap down to the floor (closed forms, drafted too), whichever side
// is tried first, stops at the first part in a part of several bodies, and the refusals of its sketch and numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/path.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::rib_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using ombric_sketch::plane::SketchPlane;
using K = FeatureKind;
constexpr double PI = std::numbers::pi;

Solid rib_box(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// A channel along Y, `deep` long: a floor 2 thick from x = 0 to 30 and walls 5 thick up to z = 20.
Solid channel(double deep = 10.0) {
  auto u = cadkernel::ops::boolean::union_(rib_box({0, 0, 0}, {30, deep, 2}), rib_box({0, 0, 0}, {5, deep, 20}));
  return *cadkernel::ops::boolean::union_(*u, rib_box({25, 0, 0}, {30, deep, 20}));
}

// The sketch on the plane y = at across the channel: sketch x is world x, sketch y world z.
SketchPlane across_at(double at) { return *SketchPlane::new_({0, at, 0}, {0, -1, 0}, {1, 0, 0}); }

double rib_volume(std::span<const Solid> bodies) {
  double v = 0.0;
  for (const Solid& b : bodies) v += cadkernel::query::mass_props(b).volume;
  return v;
}

struct RibbedPart {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  double before = 0.0;

  RibbedPart(std::vector<Solid> bodies, SketchPlane plane,
             const std::function<void(ombric_sketch::model::Sketch&)>& draw) {
    if (!bodies.empty()) part.add("", FeatureKind::import("channel.step", std::move(bodies)));
    ombric_sketch::model::Sketch s;
    draw(s);
    sketch = part.add_sketch("Sketch 2", std::move(s), feature::Placement{feature::Placement::Plane{plane}});
    const auto& first = part.rebuild().front();
    if (first.bodies) before = rib_volume(*first.bodies);
  }
  const part::FeatureResult& with(double thickness, bool flip = false, double draft = 0.0) {
    if (part.state.features.size() > 2) {
      EXPECT_TRUE(part.remove(part.state.features.back().id));
    }
    part.add("", K::Rib{sketch, thickness, flip, draft});
    return part.rebuild().back();
  }
  // The volume of the one wall the rib added.
  double wall(double thickness, bool flip = false, double draft = 0.0) {
    const auto& r = with(thickness, flip, draft);
    if (r.error) {
      ADD_FAILURE() << r.error->message;
      return 0.0;
    }
    EXPECT_EQ(r.tools->size(), 1u);
    return r.tools->empty() ? 0.0 : cadkernel::query::mass_props(r.tools->front().first).volume;
  }
  std::string refusal(double thickness, bool flip = false, double draft = 0.0) {
    const auto& r = with(thickness, flip, draft);
    return r.error ? r.error->message : "(built)";
  }
};

void rib_line(ombric_sketch::model::Sketch& s) { s.add_line(5, 15, 25, 15); }

TEST(Rib, FillsTheGapDownToTheFloorFromEitherSide) {
  RibbedPart p({channel()}, across_at(5.0), rib_line);
  // Gap 20 wide, 13 from the line down to the floor.
  for (const bool flip : {false, true}) {
    for (const double t : {2.0, 0.5}) {
      EXPECT_NEAR(p.wall(t, flip), 20.0 * 13.0 * t, 1e-6) << t << (flip ? " flipped" : "");
    }
  }
  const auto& r = p.with(2.0);
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.bodies->size(), 1u);
  EXPECT_NEAR(rib_volume(*r.bodies), p.before + 520.0, 1e-6);
  EXPECT_EQ(r.tools->front().second, feature::Mode::Add);
}

TEST(Rib, DrawnTheOtherWayRoundAndAcrossTwoLines) {
  // The chain's direction decides which side is tried first, never the wall.
  RibbedPart backwards({channel()}, across_at(5.0), [](auto& s) { s.add_line(25, 15, 5, 15); });
  EXPECT_NEAR(backwards.wall(1.0), 260.0, 1e-6);
  // A bent chain from wall to wall: the wall under it, down to the floor.
  RibbedPart bent({channel()}, across_at(5.0), [](auto& s) {
    s.add_line(15, 17, 25, 15);
    s.add_line(5, 15, 15, 17);
  });
  EXPECT_NEAR(bent.wall(1.0), 20.0 * 13.0 + 20.0 * 2.0 / 2.0, 1e-6);
}

// A line drawn into the walls: upwards the walls cut the slab at its sides only, and a wall out to the slab's
// far end would be no rib; downwards it fills the gap between them.
TEST(Rib, ALineReachingIntoTheWallsFillsTheGapBelow) {
  RibbedPart p({channel()}, across_at(5.0), [](auto& s) { s.add_line(3, 15, 27, 15); });
  for (const bool flip : {false, true}) EXPECT_NEAR(p.wall(2.0, flip), 20.0 * 13.0 * 2.0, 1e-6) << flip;
}

// The wall is measured against every body before it: a block lying below the channel is not what the rib
// reaches, though it is the last body of the part.
TEST(Rib, StopsAtTheFirstPartItMeetsInAPartOfSeveralBodies) {
  RibbedPart p({channel(), rib_box({0, 0, -10}, {30, 10, -5})}, across_at(5.0), rib_line);
  EXPECT_NEAR(p.wall(2.0), 20.0 * 13.0 * 2.0, 1e-6);
  EXPECT_NEAR(p.wall(2.0, true), 20.0 * 13.0 * 2.0, 1e-6);
  const auto& r = p.with(2.0);
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.bodies->size(), 2u);
  EXPECT_NEAR(rib_volume(*r.bodies), p.before + 520.0, 1e-6);
}

// Sheets are no part to stop at: the wall goes past one spanning the gap, down to the floor.
TEST(Rib, GoesPastSheets) {
  const auto frame = cadkernel::math::Frame::new_({0, 0, 8}, {0, 0, 1}, {1, 0, 0});
  auto outline = cadkernel::profile::Profile::new_(
      frame,
      {cadkernel::profile::Seg2::line({0, 0}, {30, 0}), cadkernel::profile::Seg2::line({30, 0}, {30, 10}),
       cadkernel::profile::Seg2::line({30, 10}, {0, 10}), cadkernel::profile::Seg2::line({0, 10}, {0, 0})},
      {});
  ASSERT_TRUE(outline);
  auto sheet = cadkernel::ops::bodies::sheet_from_profile(*outline);
  ASSERT_TRUE(sheet);
  RibbedPart p({channel(), *sheet}, across_at(5.0), rib_line);
  feature::Feature rib;
  rib.id = 99;
  rib.kind = K::Rib{p.sketch, 2.0, false, 0.0};
  const auto got = p.part.compute(2, rib, *p.part.results[1].bodies, {}, {});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 1u);
  EXPECT_NEAR(cadkernel::query::mass_props(got->tools.front().first).volume, 520.0, 1e-6);

  RibbedPart only_sheet({*sheet}, across_at(5.0), rib_line);
  EXPECT_EQ(only_sheet.refusal(1.0),
            "the rib does not reach the part on either side; move its sketch so the line faces the part");
}

TEST(Rib, DraftedWallsWidenTowardsThePart) {
  // A long channel, so that the widening wall stays within it.
  RibbedPart p({channel(60.0)}, across_at(30.0), rib_line);
  for (const double degrees : {5.0, 20.0}) {
    // Thickness t + 2·u·tan(a) at u below the line, over 13 down and 20 across.
    const double a = degrees * PI / 180.0;
    EXPECT_NEAR(p.wall(2.0, false, a), 20.0 * (13.0 * 2.0 + 169.0 * std::tan(a)), 1e-6) << degrees;
  }
  EXPECT_EQ(p.refusal(2.0, false, 44.0 * PI / 180.0), "(built)");
  EXPECT_EQ(p.refusal(2.0, false, 45.0 * PI / 180.0), "the rib draft must be from 0° to 44°, not 45°");
  EXPECT_EQ(p.refusal(2.0, false, -1.0 * PI / 180.0), "the rib draft must be from 0° to 44°, not \u22121°");
}

TEST(Rib, RefusesBadNumbersAndSketches) {
  RibbedPart p({channel()}, across_at(5.0), rib_line);
  EXPECT_EQ(p.refusal(0.0), "the rib thickness must be positive, not 0");
  EXPECT_EQ(p.refusal(-1.5), "the rib thickness must be positive, not -1.5");
  EXPECT_EQ(p.refusal(std::nan("")), "the rib thickness must be positive, not NaN");

  RibbedPart loop({channel()}, across_at(5.0), [](auto& s) {
    s.add_line(10, 10, 20, 10);
    s.add_line(20, 10, 20, 15);
    s.add_line(20, 15, 10, 10);
  });
  EXPECT_EQ(loop.refusal(1.0), "a rib needs an open sketch chain, e.g. a line");

  const std::string rule = "a path is one chain of curves, each starting where the one before it ends";
  RibbedPart branch({channel()}, across_at(5.0), [](auto& s) {
    s.add_line(15, 15, 5, 15);
    s.add_line(15, 15, 25, 15);
    s.add_line(15, 15, 15, 18);
  });
  EXPECT_EQ(branch.refusal(1.0), "rib sketch Sketch 2: the curves branch where three meet; " + rule);

  RibbedPart beside({channel()}, across_at(5.0), [](auto& s) { s.add_line(40, 15, 50, 15); });
  EXPECT_EQ(beside.refusal(1.0),
            "the rib does not reach the part on either side; move its sketch so the line faces the part");

  RibbedPart alone({}, across_at(5.0), rib_line);
  EXPECT_EQ(alone.refusal(1.0), "a rib needs a body to meet");
}

// Path order of sketch curves, on which the rib's chain rests.
TEST(PathOrder, ChainsBranchesAndPiecesLeftOver) {
  using ombric_sketch::profile::Curve2;
  using ombric_sketch::profile::ProfileEdge;
  auto line = [](double x0, double y0, double x1, double y1, std::uint64_t id) {
    return ProfileEdge{Curve2::Line{{x0, y0}, {x1, y1}}, id, 0};
  };
  const std::string rule = "a path is one chain of curves, each starting where the one before it ends";
  // Middle, last drawn backwards, first: from the first free end in input order, the far end of the last.
  const std::vector<ProfileEdge> mixed{line(1, 0, 2, 0, 2), line(3, 0, 2, 0, 3), line(0, 0, 1, 0, 1)};
  const auto got = path::ordered(mixed);
  ASSERT_TRUE(got) << got.error();
  std::vector<std::uint64_t> ids;
  for (const auto& e : *got) ids.push_back(e.entity);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 2, 1}));
  for (std::size_t i = 1; i < got->size(); ++i) {
    const auto a = (*got)[i - 1].curve.evaluate(1.0), b = (*got)[i].curve.evaluate(0.0);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }
  EXPECT_EQ(path::ordered({}).error(), "the sketch has no curves");
  const std::vector<ProfileEdge> apart{line(0, 0, 1, 0, 1), line(0, 0.00001, 1, 1, 2)};
  EXPECT_EQ(path::ordered(apart).error(), "the curves don't join up: 1 of them is not connected to the rest; " + rule);
  const std::vector<ProfileEdge> close{line(0, 0, 1, 0, 1), line(1, 0.0000099, 1, 1, 2)};
  EXPECT_TRUE(path::ordered(close));
  const std::vector<ProfileEdge> tee{line(0, 0, 1, 0, 1), line(1, 0, 2, 0, 2), line(1, 0, 1, 1, 3)};
  EXPECT_EQ(path::ordered(tee).error(), "the curves branch where three meet; " + rule);
}

}  // namespace
}  // namespace ombric_part::rib_tests
