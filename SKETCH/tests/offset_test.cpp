// Offsets: chains re-joined at their corners, dropped pieces, refusals, circles, splines and ellipses,
// both sides with end caps, and polygon offsets against GEOS's mitred buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/profile.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"
#include "support/python.hpp"

namespace ombric_sketch::offset_test {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using offset::OffsetOptions;
using sketch_testing::number;
using sketch_testing::run_python;
using testing::add;
using testing::must;

using Ids = std::vector<std::uint64_t>;

void expect_near(Vec2 got, Vec2 want, double tol = 1e-9) { testing::expect_near(got, want, tol, ""); }

// A closed polyline through the positions, one line per side, each corner one shared point.
Ids polygon(Sketch& s, const std::vector<Vec2>& at) {
  // Line k runs from corner k to corner k + 1, and the modulo leads the last one back to the first
  // corner. The returned ids follow the sides, so tests can address a side by its index.
  Ids points, lines;
  for (const Vec2 p : at) points.push_back(s.add_point(p.x, p.y));
  for (std::size_t k = 0; k < at.size(); ++k)
    lines.push_back(add(s, Entity::Line{points[k], points[(k + 1) % at.size()]}));
  return lines;
}

// Like polygon but without the closing side: n positions give n - 1 lines, and the condition k + 1
// < at.size() also copes with an empty list, where size() - 1 would wrap round.
Ids open_polyline(Sketch& s, const std::vector<Vec2>& at) {
  Ids points, lines;
  for (const Vec2 p : at) points.push_back(s.add_point(p.x, p.y));
  for (std::size_t k = 0; k + 1 < at.size(); ++k) lines.push_back(add(s, Entity::Line{points[k], points[k + 1]}));
  return lines;
}

// Expects the outcome to hold exactly one relation and returns a reference into the sketch's own
// constraints, so read it before the sketch is changed again.
const Constraint::Offset& relation(const Sketch& s, const offset::OffsetOutcome& out) {
  EXPECT_EQ(out.relations.size(), 1u);
  return *s.constraints[out.relations.front()].as<Constraint::Offset>();
}

TEST(Offset, RectangleOutwardGetsSharpCorners) {
  Sketch s;
  const Ids base = polygon(s, {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  // The pick, left of the rectangle, chooses only the side. How far the lines move comes from the
  // distance argument: the pick is 1 away and the offset is 2.
  const auto out = s.offset_by(base, false, 2, {-1, 2.5});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 4u);
  EXPECT_TRUE(out->dropped.empty());
  const std::vector<Vec2> want{{-2, -2}, {12, -2}, {12, 7}, {-2, 7}};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto [a, b] = *s.line(out->entities[k]);
    expect_near(a, want[k]);
    expect_near(b, want[(k + 1) % 4]);
  }
  const auto& off = relation(s, *out);
  EXPECT_EQ(off.value, 2);
  ASSERT_EQ(off.pairs.size(), 4u);
  // Each pair names the base line first and the line made from it second, in chain order.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(off.pairs[k], (std::pair{base[k], out->entities[k]}));
  // The new corners are shared points.
  EXPECT_EQ(s.entities[out->entities[0]].as<Entity::Line>()->end, s.entities[out->entities[1]].as<Entity::Line>()->start);

  // The same pick with the flip flag goes inward by the same distance.
  Sketch t;
  const Ids again = polygon(t, {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  const auto in = t.offset_by(again, true, 2, {-1, 2.5});
  ASSERT_TRUE(in) << in.error();
  // Inward the 10 x 5 rectangle loses 2 on every side and leaves 6 x 1, from (2, 2) to (8, 3).
  expect_near(t.line(in->entities[0])->first, {2, 2});
  expect_near(t.line(in->entities[2])->first, {8, 3});
}

TEST(Offset, SlotOutwardKeepsArcCentresAndPairsOnlyItsLines) {
  Sketch s;
  const auto slot = s.add_slot({0, 0}, {10, 0}, 4);
  ASSERT_TRUE(slot) << slot.error();
  const Ids ids(slot->begin(), slot->end());
  const auto out = s.offset_by(ids, false, 1, {5, 10});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 4u);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> line_pairs;
  for (std::size_t k = 0; k < 4; ++k) {
    const Entity& made = s.entities[out->entities[k]];
    if (const auto* arc = made.as<Entity::Arc>()) {
      // Looks for the base arc by the id of its centre point: the new arc must refer to that same
      // point, not to a copy at its position.
      const auto chain_arc = std::ranges::find_if(ids, [&](std::uint64_t id) {
        const auto* a = s.entities[id].as<Entity::Arc>();
        return a != nullptr && a->center == arc->center;
      });
      EXPECT_NE(chain_arc, ids.end()) << "an arc keeps its base's centre point";
      // A slot of width 4 has end arcs of radius 2, so an offset of 1 outward gives 3. The
      // straight sides move from y = ±2 to ±3 in the same way.
      EXPECT_NEAR(s.point(arc->start)->distance(*s.point(arc->center)), 3, 1e-9);
      EXPECT_NEAR(s.point(arc->end)->distance(*s.point(arc->center)), 3, 1e-9);
    } else {
      const auto [a, b] = *s.line(out->entities[k]);
      EXPECT_NEAR(std::abs(a.y), 3, 1e-9);
      EXPECT_NEAR(std::abs(b.y), 3, 1e-9);
    }
  }
  const auto& off = relation(s, *out);
  // Two pairs for four new entities: the arcs do not appear in the relation.
  ASSERT_EQ(off.pairs.size(), 2u);
  for (const auto& [base, made] : off.pairs) {
    EXPECT_NE(s.entities[base].as<Entity::Line>(), nullptr);
    EXPECT_NE(s.entities[made].as<Entity::Line>(), nullptr);
  }
}

TEST(Offset, LOutsideMeetsAtTheExtensionsCrossing) {
  Sketch s;
  const Ids l = open_polyline(s, {{10, 0}, {0, 0}, {0, 10}});
  // The pick lies outside the corner. The base lines move to y = -1 and x = -1, where they no
  // longer touch and have to be extended to (-1, -1). The free ends just move square to their
  // lines.
  const auto out = s.offset_by(l, false, 1, {-3, -3});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 2u);
  const auto [a, b] = *s.line(out->entities[0]);
  const auto [c, d] = *s.line(out->entities[1]);
  expect_near(a, {10, -1});
  expect_near(b, {-1, -1});
  expect_near(c, {-1, -1});
  expect_near(d, {-1, 10});
}

TEST(Offset, SwallowedPieceIsDroppedAndItsNeighboursMeet) {
  Sketch s;
  const Ids base = polygon(s, {{0, 0}, {10, 0}, {10, 4}, {9, 5}, {0, 5}});
  // Moved inward by 2, the neighbours of the chamfer lie on x = 8 and y = 3, and the chamfer
  // itself on x + y = 14 - 2√2, about 11.17. It would run from (8, 3.17) to (8.17, 3), opposite to
  // its base, so it is dropped and its neighbours meet at (8, 3).
  const auto out = s.offset_by(base, false, 2, {5, 2.5});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->dropped, Ids{base[2]}) << "the chamfer side turns round inside";
  ASSERT_EQ(out->entities.size(), 4u);
  const std::vector<Vec2> want{{2, 2}, {8, 2}, {8, 3}, {2, 3}};
  for (std::size_t k = 0; k < 4; ++k) expect_near(s.line(out->entities[k])->first, want[k]);
  const auto& off = relation(s, *out);
  EXPECT_EQ(off.pairs.size(), 4u);
  // A dropped piece has no counterpart and must not appear in the relation.
  for (const auto& [from, to] : off.pairs) EXPECT_NE(from, base[2]);
}

TEST(Offset, ReversedStepsKeepTheirBaseOrientation) {
  Sketch s;
  const auto p = s.add_point(0, 0), q = s.add_point(10, 0), r = s.add_point(10, 10);
  const auto a = add(s, Entity::Line{q, p});  // runs against the chain built from b's free end
  const auto b = add(s, Entity::Line{q, r});
  // Both lines start at q, so a walk through the corner has to take one of them backwards.
  const auto out = s.offset_by(Ids{a, b}, false, 1, {5, 5});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 2u);
  const auto [a0, a1] = *s.line(out->entities[0]);
  const auto [b0, b1] = *s.line(out->entities[1]);
  // The new line starts at the corner and ends at (0, 1), just as its base runs from q to p. The
  // walking direction must not leak into the stored ends.
  expect_near(a0, {9, 1});
  expect_near(a1, {0, 1});
  expect_near(b0, {9, 1});
  expect_near(b1, {9, 10});
}

TEST(Offset, CrossingOffsetIsRefused) {
  Sketch s;
  // A nearly closed shape, open between (1, 0) and (0, 0.5). Offset inward by 2, its first line
  // lies on y = 2 from x = 1 to 8 and its last on x = 2 from y = 8 down to 0.5, so they cross at
  // (2, 2) although they are not neighbours.
  const Ids c = open_polyline(s, {{1, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.5}});
  const Sketch before = s;
  const auto out = s.offset_by(c, false, 2, {5, 5});
  ASSERT_FALSE(out);
  // The message names the base lines, because the offsets that cross never make it into the
  // sketch.
  EXPECT_EQ(out.error(), "The offset crosses itself (offsets of #" + std::to_string(c[0]) + " and #" +
                             std::to_string(c[3]) + "); use a smaller distance");
  // A refusal must leave the sketch exactly as it was, with no stray points or lines.
  EXPECT_EQ(s, before);
}

TEST(Offset, Refusals) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto arc = s.add_arc(0, 20, 5, 20, -5, 20);  // upper half, radius 5
  const auto circle = s.add_circle(30, 0, 3);
  const auto sp = must(s.add_spline(1, {0, 0, 1, 1}, {{0, 40}, {5, 41}}));
  const Ids tee = open_polyline(s, {{50, 0}, {60, 0}});
  const auto stem = s.add_line(60, 0, 60, 5);
  const auto branch = s.add_line(60, 0, 65, 0);
  (void)stem;
  const std::string positive = "Offset needs entities and a positive distance";
  // A distance of 1e-10 is refused along with zero, negative and non-finite ones. The arc and the
  // circle are picked at their centres, so they shrink, and a distance equal to the radius already
  // counts as a collapse.
  const struct {
    Ids ids;
    double distance;
    Vec2 pick;
    std::string want;
  } cases[] = {
      {{}, 1, {0, 1}, positive},
      {{line}, 0, {0, 1}, positive},
      {{line}, -1, {0, 1}, positive},
      {{line}, 1e-10, {0, 1}, positive},
      {{line}, std::nan(""), {0, 1}, positive},
      {{line}, INFINITY, {0, 1}, positive},
      {{arc}, 5, {0, 20}, "Offset collapses the whole chain; use a smaller distance"},
      {{circle}, 3, {30, 0}, "Offset collapses entity #" + std::to_string(circle)},
      {{line, sp}, 1, {0, 1}, "Offset a spline on its own (it stays a spline)"},
      {{tee[0], stem, branch}, 1, {0, 1}, "Offset needs unbranched chains"},
      {{line, 9999}, 1, {0, 1}, "Unknown entity 9999"},
  };
  for (const auto& c : cases) {
    // Every case works on its own copy, so s stays available as the state to compare with after
    // the refusal.
    Sketch t = s;
    const auto out = t.offset_by(c.ids, false, c.distance, c.pick);
    ASSERT_FALSE(out) << c.want;
    EXPECT_EQ(out.error(), c.want);
    EXPECT_EQ(t, s);
  }
  // The arc outward and the circle inward by less are fine.
  Sketch t = s;
  // The same arc and distance as in the refused case, but picked from outside, so its radius grows
  // from 5 to 10. The circle keeps a radius of 0.1.
  EXPECT_TRUE(t.offset_by(Ids{arc}, false, 5, {0, 30}));
  EXPECT_TRUE(t.offset_by(Ids{circle}, false, 2.9, {30, 0}));
}

TEST(Offset, CirclesAndSides) {
  Sketch s;
  const auto circle = s.add_circle(0, 0, 3);
  const auto line = s.add_line(20, 0, 30, 0);
  // Each chain takes its side from its own steps: outside the circle, and on the line counts as its left.
  const auto out = s.offset_by(Ids{circle, line}, false, 1, {20, 0});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 2u);
  const auto& c = *s.entities[out->entities[0]].as<Entity::Circle>();
  EXPECT_EQ(c.radius, 4);
  // The centre is compared by id: both circles hang on one point and stay concentric when it
  // moves.
  EXPECT_EQ(c.center, s.entities[circle].as<Entity::Circle>()->center);
  expect_near(s.line(out->entities[1])->first, {20, 1});
  const auto& off = relation(s, *out);
  ASSERT_EQ(off.pairs.size(), 2u);
  EXPECT_EQ(off.pairs[0], (std::pair{circle, out->entities[0]})) << "smaller circle first";
  EXPECT_EQ(off.pairs[1], (std::pair{line, out->entities[1]}));
}

TEST(Offset, SplineStopsAtItsTightestCurve) {
  // A parabola with a radius of curvature of 4 at its vertex, sample 100 of 201.
  const auto make = [](Sketch& s) { return must(s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{-8, 8}, {0, -8}, {8, 8}})); };
  Sketch s;
  const auto sp = make(s);
  // Marked as construction so that the check further down can show the new curve taking over the
  // mark.
  s.construction.insert(sp);
  const Sketch before = s;
  const auto fail = s.offset_by(Ids{sp}, false, 4, {0, 5});
  ASSERT_FALSE(fail);
  EXPECT_EQ(fail.error(), "Offset collapses the spline's tightest curve; use a smaller distance");
  EXPECT_EQ(s, before);
  const auto out = s.offset_by(Ids{sp}, false, 3.9, {0, 5});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 1u);
  // Unlike lines and circles, a spline offset leaves no relation behind, so nothing ties the new
  // curve to its base.
  EXPECT_TRUE(out->relations.empty());
  EXPECT_TRUE(s.construction.contains(out->entities[0]));
  // Every point of the new curve lies 3.9 from the parabola, above it.
  const auto base = *s.spline_curve(s.entities[sp]);
  const auto made = *s.spline_curve(s.entities[out->entities[0]]);
  for (int i = 0; i <= 20; ++i) {
    const Vec2 p = made.point(made.knots.front() + (made.knots.back() - made.knots.front()) * i / 20.0);
    // Measures from 21 places on the new curve to the closest point of the base. The tolerance is
    // wider than for lines because the offset of a spline is in general not a spline itself and
    // can only be approximated.
    EXPECT_NEAR(base.point(base.closest_parameter(p)).distance(p), 3.9, 1e-5) << i;
  }
  // Flipped, the pick above goes below: outside the bend, where any distance fits.
  Sketch t = before;
  const auto below = t.offset_by(Ids{sp}, true, 4, {0, 5});
  ASSERT_TRUE(below) << below.error();
  const auto under = *t.spline_curve(t.entities[below->entities[0]]);
  // The middle of the knot range is the vertex, by symmetry. It moves from (0, 0) to y = -4.
  EXPECT_NEAR(under.point((under.knots.front() + under.knots.back()) / 2).y, -4, 1e-5);
}

TEST(Offset, EllipseInwardStopsAtItsSmallestRadiusOfCurvature) {
  // With half axes 10 and 5 the tightest curve is at the ends of the long axis, with radius 5² /
  // 10 = 2.5. That is why 2.5 is refused and 2.4 accepted.
  const auto make = [](Sketch& s) { return must(s.add_ellipse({0, 0}, {10, 0}, 5)); };
  Sketch s;
  const auto e = make(s);
  const auto fail = s.offset_by(Ids{e}, false, 2.5, {1, 1});
  ASSERT_FALSE(fail);
  EXPECT_EQ(fail.error(), "Offset collapses the ellipse's tightest curve");
  const auto out = s.offset_by(Ids{e}, false, 2.4, {1, 1});
  ASSERT_TRUE(out) << out.error();
  const auto& made = *s.entities[out->entities[0]].as<Entity::Spline>();
  // Comparing the first and last point ids shows that the spline is closed by sharing one point,
  // not just by matching positions.
  EXPECT_EQ(made.points.front(), made.points.back()) << "a full ellipse gives a closed spline";
  const auto curve = *s.spline_curve(s.entities[out->entities[0]]);
  // The start of the ellipse at (10, 0) moves inward by 2.4.
  expect_near(curve.point(curve.knots.front()), {7.6, 0}, 1e-6);
  // Outward from a partial ellipse: an open spline 1 outside it.
  Sketch t;
  // A quarter from (10, 0) to (0, 5). Its ends lie on the axes, where the curve is square to them,
  // so an offset of 1 gives (11, 0) and (0, 6).
  const auto part = must(t.add_elliptical_arc({0, 0}, {10, 0}, 5, 0, std::numbers::pi / 2));
  const auto outward = t.offset_by(Ids{part}, false, 1, {20, 20});
  ASSERT_TRUE(outward) << outward.error();
  const auto open = *t.spline_curve(t.entities[outward->entities[0]]);
  expect_near(open.point(open.knots.front()), {11, 0}, 1e-6);
  expect_near(open.point(open.knots.back()), {0, 6}, 1e-6);
}

TEST(OffsetWith, BothSidesOfALineWithCaps) {
  for (const auto caps : {offset::Caps::Lines, offset::Caps::Arcs}) {
    Sketch s;
    const auto line = s.add_line(0, 0, 10, 0);
    const auto out = s.offset_with(Ids{line}, {offset::Sides::Both, caps, offset::Base::Keep}, 2, {5, 1});
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->entities.size(), 4u);
    // The results come in a fixed order: the side of the pick, the cap at the start, the cap at
    // the end, then the opposite side.
    expect_near(s.line(out->entities[0])->first, {0, 2});
    expect_near(s.line(out->entities[3])->first, {0, -2});
    const auto& off = relation(s, *out);
    // A single relation holds both sides, with the base line as the first member of each pair.
    EXPECT_EQ(off.pairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{line, out->entities[0]},
                                                                                {line, out->entities[3]}}));
    EXPECT_EQ(std::ranges::count_if(s.constraints.values,
                                    [](const Constraint& c) { return c.as<Constraint::Offset>() != nullptr; }),
              1);
    const auto ends = *s.entities[line].as<Entity::Line>();
    // Pairs each cap with the end point of the base line that it closes.
    for (const auto& [cap, end] : {std::pair{out->entities[1], ends.start}, std::pair{out->entities[2], ends.end}}) {
      const Vec2 at = *s.point(end);
      if (caps == offset::Caps::Lines) {
        const auto [a, b] = *s.line(cap);
        // Line caps run from the picked side at +2 across to the other side at -2.
        expect_near(a, at + Vec2{0, 2});
        expect_near(b, at + Vec2{0, -2});
      } else {
        const auto& arc = *s.entities[cap].as<Entity::Arc>();
        // An arc cap is centred on the base line's own end point, so its radius equals the offset
        // distance.
        EXPECT_EQ(arc.center, end);
        const auto curve = *s.curve(cap);
        EXPECT_NEAR(curve.evaluate(0.5).distance(at), 2, 1e-9);
        // The middle of the cap lies beyond the line's end, away from the line.
        expect_near(curve.evaluate(0.5), at + Vec2{at.x == 0 ? -2.0 : 2.0, 0});
      }
    }
  }
}

TEST(OffsetWith, ClosedShapesGetNoCapsAndOneRelation) {
  Sketch s;
  const Ids rect = polygon(s, {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  const auto circle = s.add_circle(30, 0, 3);
  Ids ids = rect;
  ids.push_back(circle);
  const auto out = s.offset_with(ids, {offset::Sides::Both, offset::Caps::Arcs, offset::Base::Keep}, 1, {-1, 1});
  ASSERT_TRUE(out) << out.error();
  // Five base entities on two sides make ten. Caps were asked for, but closed chains have no ends
  // to put them on.
  EXPECT_EQ(out->entities.size(), 10u);
  const auto& off = relation(s, *out);
  EXPECT_EQ(off.pairs.size(), 10u);
  std::size_t circles = 0;
  for (const auto id : out->entities)
    if (const auto* c = s.entities[id].as<Entity::Circle>()) {
      ++circles;
      // The circle of radius 3 gives one of 2 and one of 4.
      EXPECT_TRUE(c->radius == 2 || c->radius == 4);
    }
  EXPECT_EQ(circles, 2u);
}

TEST(OffsetWith, ConstructionBaseAndSecondSideFailure) {
  Sketch s;
  const Ids l = open_polyline(s, {{0, 0}, {10, 0}, {10, 10}});
  const auto one = s.offset_with(l, {offset::Sides::One, offset::Caps::Lines, offset::Base::Construction}, 1, {5, 5});
  ASSERT_TRUE(one) << one.error();
  // Line caps are requested here as well, yet with one side there is nothing to connect, so only
  // the two offset lines appear.
  EXPECT_EQ(one->entities.size(), 2u) << "caps only with both sides";
  for (const auto id : l) EXPECT_TRUE(s.construction.contains(id));
  // Only the base is turned into construction geometry; the new lines stay ordinary ones.
  for (const auto id : one->entities) EXPECT_FALSE(s.construction.contains(id));

  Sketch t;
  const auto arc = t.add_arc(0, 0, 5, 0, -5, 0);
  const Sketch before = t;
  // The pick lies outside the arc, so the first side grows to radius 10 and works, while the
  // second would have radius 0. The failure must also take back whatever the first side had added.
  const auto both = t.offset_with(Ids{arc}, {offset::Sides::Both, offset::Caps::Arcs, offset::Base::Keep}, 5, {0, 9});
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), "Offset collapses the whole chain; use a smaller distance");
  EXPECT_EQ(t, before);
}

TEST(OffsetWith, SplineCapsJoinItsTwoOffsets) {
  Sketch s;
  const auto sp = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {3, 1}, {7, 1}, {10, 0}}));
  const auto out = s.offset_with(Ids{sp}, {offset::Sides::Both, offset::Caps::Lines, offset::Base::Keep}, 0.5, {5, 5});
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 4u);
  EXPECT_TRUE(out->relations.empty());
  // Entities 1 and 2 are the caps at the start and the end. Each spans 0.5 to either side, so its
  // length is 1 and its midpoint is the end of the spline.
  for (const std::size_t k : {1, 2}) {
    const auto [a, b] = *s.line(out->entities[k]);
    EXPECT_NEAR(a.distance(b), 1, 1e-6);
    expect_near((a + b) / 2, k == 1 ? Vec2{0, 0} : Vec2{10, 0}, 1e-6);
  }
}

// Star-shaped polygons offset both ways against GEOS: with no piece dropped the corners are the mitred
// buffer's.
const char* buffer_oracle = R"(
import sys
from shapely.geometry import Polygon
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    d, pts = v[0], list(zip(v[1::2], v[2::2]))
    g = Polygon(pts).buffer(d, join_style=2, mitre_limit=1e6)
    if g.geom_type != 'Polygon' or g.is_empty:
        print(0)
        continue
    ring = list(g.exterior.coords)[:-1]
    print(len(ring), ' '.join(repr(c) for p in ring for c in p))
)";

TEST(Offset, PolygonsMatchTheMitredBuffer) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  std::string input;
  // One entry per input line sent to the script, in the same order; the two lists are matched by
  // index later.
  std::vector<std::vector<Vec2>> ours;  // empty when our offset dropped a piece or failed
  for (int n = 0; n < 30; ++n) {
    const std::size_t sides = 3 + n % 6;
    std::vector<double> angles;
    for (std::size_t k = 0; k < sides; ++k) angles.push_back(unit(rng) * 2 * std::numbers::pi);
    // Sorted angles let the corners go round the origin in order, each at its own random radius
    // between 5 and 15.
    std::ranges::sort(angles);
    std::vector<Vec2> at;
    for (const double a : angles) {
      const double r = 5 + 10 * unit(rng);
      at.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (const double sign : {1.0, -1.0}) {
      const double d = 0.2 + unit(rng);
      std::vector<Vec2> corners;
      // A pick just right of the first side (outside the counter-clockwise polygon) offsets outward; the
      // flip turns it inward.
      Sketch t;
      const Ids lines = polygon(t, at);
      const Vec2 along = at[1] - at[0];
      // Turning the side (dx, dy) into (dy, -dx) points to its right, and the scaling puts the
      // pick 0.01 from its middle. For a side along +x that is just below it. Staying this close
      // to the side keeps the choice of side clear.
      const Vec2 pick = (at[0] + at[1]) / 2 + Vec2{along.y, -along.x} * (0.01 / along.length());
      const auto made = t.offset_by(lines, sign < 0, d, pick);
      // Only offsets that kept all their pieces are comparable corner by corner. Others leave an
      // empty list, which is still pushed so that the indices stay in step.
      if (made && made->dropped.empty())
        for (const auto id : made->entities) corners.push_back(t.line(id)->first);
      ours.push_back(corners);
      // An input line holds the signed distance followed by the corner coordinates. A negative
      // distance makes the buffer shrink, which corresponds to the flipped offset.
      input += number(sign * d);
      for (const Vec2 p : at) input += " " + number(p.x) + " " + number(p.y);
      input += "\n";
    }
  }
  // For each input line the script answers with the number of corners and their coordinates, or
  // with 0 when the buffer is empty or falls into several parts. The huge mitre limit keeps sharp
  // corners from being cut off.
  std::istringstream oracle(run_python(buffer_oracle, input));
  std::size_t compared = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    std::size_t count = 0;
    ASSERT_TRUE(oracle >> count) << "python3-shapely gave no answer";
    std::vector<Vec2> want(count);
    // The coordinates are read before the decision to skip; otherwise the next count would be
    // taken from the middle of this answer.
    for (Vec2& p : want) oracle >> p.x >> p.y;
    if (ours[k].empty()) continue;
    ++compared;
    // As ours has corners at this point, equal sizes also guarantee that want is not empty, which
    // the search for the minimum below needs.
    ASSERT_EQ(ours[k].size(), want.size()) << k;
    // The same corners, each ours within 1e-9 of one of GEOS's.
    for (const Vec2 p : ours[k]) {
      // The buffer's ring may start at another corner or run the other way, so each corner is
      // matched to the nearest one and not by index.
      const auto hit = std::ranges::min(want, {}, [&](Vec2 q) { return q.distance(p); });
      EXPECT_LT(hit.distance(p), 1e-9) << k << " " << p.debug();
    }
  }
  // Without this the test could pass by skipping everything: of the 60 offsets, at least 31 must
  // really have been compared.
  EXPECT_GT(compared, ours.size() / 2);
}

}  // namespace
}  // namespace ombric_sketch::offset_test
