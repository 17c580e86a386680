// Round shape builders: slots, arc slots, tangent arcs, three-point arcs and circles, and the circle
// through three positions, checked against plain geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/shapes.hpp"
#include "relation_check.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using group::GroupKind;
using testing::expect_near;
using testing::expect_relations_hold;
using Sides = shapes::Sides;

using ::support::PI;

// The middle of an arc entity, along its counter-clockwise run.
Vec2 middle(const Sketch& s, std::uint64_t arc) { return s.curve(arc)->evaluate(0.5); }

// Whether the arc entity, run counter-clockwise, passes over the position's angle.
bool covers(const Sketch& s, std::uint64_t arc, Vec2 p) {
  // The id must name an arc whose three points exist, since neither the cast nor the point lookups
  // are checked before use.
  const auto* a = s.entities[arc].as<Entity::Arc>();
  const Vec2 c = *s.point(a->center), from = *s.point(a->start) - c, to = *s.point(a->end) - c, v = p - c;
  const auto angle = [](Vec2 x, Vec2 y) {
    // atan2 of cross and dot gives the signed angle from x to y, and negative results gain a full
    // turn to count counter-clockwise. From (1, 0) to (0, -1) it yields -90°, which becomes 270°.
    const double t = std::atan2(x.cross(y), x.dot(y));
    return t < 0 ? t + 2 * PI : t;
  };
  // Both angles are measured from the arc's start, so the test also works for arcs running across
  // angle 0. On a 270° arc a position at 180° is covered and one at 315° is not; the start itself
  // measures 0 and counts as covered.
  return angle(from, v) <= angle(from, to);
}

TEST(Slot, PointsCapsAndRelations) {
  Sketch s;
  const auto slot = s.add_slot({0, 0}, {10, 0}, 4);
  ASSERT_TRUE(slot) << slot.error();
  // The two centres come first as points 1 and 2, then the four corners as 3 to 6, each half the
  // width (2) away from the axis.
  EXPECT_EQ(s.points.values, (std::vector<Vec2>{{0, 0}, {10, 0}, {0, -2}, {10, -2}, {10, 2}, {0, 2}}));
  // Six points use ids 1 to 6, so the sides take 7 to 10, running round the outline: line, cap at
  // the second end, line back, cap at the first end.
  EXPECT_EQ(*slot, (Sides{7, 8, 9, 10}));
  EXPECT_EQ(s.entities[7], Entity(Entity::Line{3, 4}));
  EXPECT_EQ(s.entities[8], Entity(Entity::Arc{2, 4, 5}));
  EXPECT_EQ(s.entities[9], Entity(Entity::Line{5, 6}));
  EXPECT_EQ(s.entities[10], Entity(Entity::Arc{1, 6, 3}));
  // Arcs run counter-clockwise from start to end, so swapping a cap's two corners would keep its
  // centre and radius but bend it into the slot. From (10, -2) to (10, 2) the run passes (12, 0).
  expect_near(middle(s, 8), {12, 0}, 1e-12, "second-end cap bulges outwards");
  expect_near(middle(s, 10), {-2, 0}, 1e-12, "first-end cap bulges outwards");
  EXPECT_EQ(s.constraints.values,
            (std::vector<Constraint>{Constraint::Equal{10, 8}, Constraint::Tangent{7, 10}, Constraint::Tangent{7, 8},
                                     Constraint::Tangent{9, 10}, Constraint::Tangent{9, 8}}));
  // The five relations take ids 11 to 15, which leaves 16 for the group.
  EXPECT_EQ(s.groups[16], (group::Group{{7, 8, 9, 10}, GroupKind::Slot{}}));
  EXPECT_TRUE(s.validate());
  expect_relations_hold(s, 1e-12);

  // Width equal to the centre distance is still a slot.
  Sketch w;
  ASSERT_TRUE(w.add_slot({1, 1}, {1, 5}, 4));
  expect_relations_hold(w, 1e-12);
}

TEST(Slot, CenterSlotIsTheSlotBetweenTheMirroredEnds) {
  Sketch s;
  // The first end is the second mirrored through the centre: 2·(5, 5) - (8, 9) = (2, 1). The plain
  // slot below is built from those two ends.
  const auto out = s.add_center_slot({5, 5}, {8, 9}, 2);
  ASSERT_TRUE(out) << out.error();
  Sketch plain;
  ASSERT_TRUE(plain.add_slot({2, 1}, {8, 9}, 2));
  // Everything the plain slot has, under the same ids, then the axis, the centre and its midpoint.
  EXPECT_EQ(s.points.values[0], (Vec2{2, 1}));
  for (const auto& [id, e] : plain.entities) EXPECT_EQ(s.entities[id], e);
  for (const auto& [id, p] : plain.points) EXPECT_EQ(s.points[id], p);
  EXPECT_EQ(out->sides, (Sides{7, 8, 9, 10}));
  // The plain slot's next free id is where the centre slot's extra items begin: the axis, then the
  // centre point, then the midpoint relation at centre + 1.
  const std::uint64_t axis = plain.next_id, centre = axis + 1;
  EXPECT_EQ(s.entities[axis], Entity(Entity::Line{1, 2}));
  EXPECT_TRUE(s.construction.contains(axis));
  EXPECT_EQ(out->center, centre);
  EXPECT_EQ(s.points[centre], (Vec2{5, 5}));
  EXPECT_EQ(s.constraints[centre + 1], Constraint(Constraint::Midpoint{centre, axis}));
  // The group holds the four sides only; the construction axis and the centre point stay outside
  // it.
  EXPECT_EQ(s.groups.values.front().members, (std::vector<std::uint64_t>{7, 8, 9, 10}));
  EXPECT_TRUE(s.validate());
  expect_relations_hold(s, 1e-12);
}

TEST(ArcSlot, BentAlongItsCentreArc) {
  Sketch s;
  // The third position gives only a direction. (0, 3) is moved out to the start's radius of 10 and
  // becomes the end (0, 10). A width of 2 then puts the rims at radii 11 and 9.
  const auto slot = s.add_arc_slot({0, 0}, {10, 0}, {0, 3}, 2);
  ASSERT_TRUE(slot) << slot.error();
  const auto [outer, end_cap, inner, start_cap] = *slot;
  // Points O, S, Se, the construction centre arc, then outer start/end and inner start/end.
  EXPECT_EQ(s.points.values,
            (std::vector<Vec2>{{0, 0}, {10, 0}, {0, 10}, {11, 0}, {0, 11}, {9, 0}, {0, 9}}));
  EXPECT_EQ(s.entities[4], Entity(Entity::Arc{1, 2, 3}));
  EXPECT_TRUE(s.construction.contains(4));
  EXPECT_EQ(s.round(outer)->second, 11.0);
  EXPECT_EQ(s.round(inner)->second, 9.0);
  // The cap sits on (0, 10) with radius 1. Counter-clockwise travel there heads towards negative
  // x, so the cap's far point is (-1, 10). The start cap reaches the other way, to (10, -1).
  expect_near(middle(s, end_cap), {-1, 10}, 1e-12, "the end cap bulges past the end");
  expect_near(middle(s, start_cap), {10, -1}, 1e-12, "the start cap bulges before the start");
  // The caps touch the outer rim from inside, where the centre distance 10 equals 11 - 1, and the
  // inner rim from outside, where 10 equals 9 + 1. That is why the outer rim needs InternalTangent
  // and the inner one Tangent.
  EXPECT_EQ(s.constraints.values, (std::vector<Constraint>{
                                      Constraint::Equal{start_cap, end_cap},
                                      Constraint::InternalTangent{outer, start_cap},
                                      Constraint::Tangent{inner, start_cap},
                                      Constraint::InternalTangent{outer, end_cap},
                                      Constraint::Tangent{inner, end_cap},
                                  }));
  EXPECT_EQ(s.groups.values.front(), (group::Group{{outer, end_cap, inner, start_cap}, GroupKind::Slot{}}));
  EXPECT_TRUE(s.validate());
  expect_relations_hold(s, 1e-12);
}

TEST(TangentArc, ContinuesLinesAndArcs) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  // The centre must lie on the perpendicular to the line at (10, 0) and be as far from (10, 10) as
  // from there, which gives (10, 5) and radius 5. The turn is to the left, so the shared point 2
  // is the arc's start.
  const auto arc = s.add_tangent_arc(line, 2, {10, 10});
  ASSERT_TRUE(arc) << arc.error();
  // Centre point, end point, arc, then the tangent relation.
  EXPECT_EQ(*arc, 6u);
  EXPECT_EQ(s.points[4], (Vec2{10, 5}));
  EXPECT_EQ(s.points[5], (Vec2{10, 10}));
  EXPECT_EQ(s.entities[6], Entity(Entity::Arc{4, 2, 5}));
  EXPECT_EQ(s.constraints[7], Constraint(Constraint::Tangent{line, 6}));

  // Turning right: stored with the new end as its start.
  Sketch r;
  const auto from = r.add_line(0, 0, 10, 0);
  // A right turn leaves point 2 clockwise, but arcs are stored counter-clockwise. The stored arc
  // therefore starts at the new point 5 and ends at 2.
  const auto right = r.add_tangent_arc(from, 2, {10, -10});
  ASSERT_TRUE(right);
  EXPECT_EQ(r.entities[*right], Entity(Entity::Arc{4, 5, 2}));
  EXPECT_EQ(r.points[4], (Vec2{10, -5}));
  // From the start of a line, travel leaves backwards.
  Sketch b;
  const auto back = b.add_line(0, 0, 10, 0);
  const auto behind = b.add_tangent_arc(back, 1, {0, 10});
  ASSERT_TRUE(behind);
  EXPECT_EQ(b.points[4], (Vec2{0, 5}));
  EXPECT_EQ(b.entities[*behind], Entity(Entity::Arc{4, 5, 1})) << "leftward travel turns right here";
}

// Random arcs continued from either end: the new arc starts where the old one ends, runs on in the
// same direction there, reaches the picked point, and its tangent relation holds.
TEST(TangentArc, RandomContinuationsAreSmooth) {
  std::mt19937_64 rng(8116);
  // The sweep stays below a full turn (6.0 against about 6.28) and above zero, so each random arc
  // has two distinct ends.
  std::uniform_real_distribution<double> u(-30.0, 30.0), angle(0.0, 2 * PI), sweep(0.2, 6.0);
  int built = 0;
  for (int i = 0; i < 200; ++i) {
    Sketch s;
    const Vec2 c{u(rng), u(rng)};
    const double r = 1 + std::abs(u(rng)), a0 = angle(rng), a1 = a0 + sweep(rng);
    const auto arc = s.add_arc(c.x, c.y, c.x + r * std::cos(a0), c.y + r * std::sin(a0), c.x + r * std::cos(a1),
                               c.y + r * std::sin(a1));
    const auto* e = s.entities[arc].as<Entity::Arc>();
    const bool at_end = i % 2 == 0;
    // The shared end is copied out as an id and a position here, so nothing further down reads e
    // after the sketch has gained new entities.
    const std::uint64_t q = at_end ? e->end : e->start;
    const Vec2 qp = *s.point(q);
    // Travel direction leaving the old arc at q: onwards at its end, backwards at its start.
    const double aq = at_end ? a1 : a0;
    // A counter-clockwise run at angle aq heads along (-sin aq, cos aq). At angle 0 that is (0, 1)
    // when leaving the end and (0, -1) when leaving backwards from the start.
    const Vec2 travel = at_end ? Vec2{-std::sin(aq), std::cos(aq)} : Vec2{std::sin(aq), -std::cos(aq)};
    const Vec2 p{u(rng), u(rng)};
    const auto made = s.add_tangent_arc(arc, q, p);
    if (!made) {
      // travel has unit length, so the cross product is the distance of p from the tangent line. A
      // refusal is acceptable only when p lies within 1e-6 of that line.
      EXPECT_LE(std::abs(travel.cross(p - qp)), 1e-6) << made.error();
      continue;
    }
    ++built;
    const auto* n = s.entities[*made].as<Entity::Arc>();
    const Vec2 centre = *s.point(n->center);
    // The tolerance grows with the radius, because a point close to the tangent line puts the
    // centre very far away.
    EXPECT_NEAR(centre.distance(qp), centre.distance(p), 1e-9 * (1 + centre.distance(p)));
    EXPECT_TRUE(n->start == q || n->end == q);
    // Leaving q along the new arc (counter-clockwise from q when q is its start, clockwise otherwise).
    const Vec2 radial = qp - centre;
    const Vec2 along = n->start == q ? Vec2{-radial.y, radial.x} : Vec2{radial.y, -radial.x};
    // The dot product rules out an arc leaving q in the opposite direction, which the next check
    // alone would pass. The cross product divided by the radius is the sine of the angle between
    // the two directions.
    EXPECT_GT(along.dot(travel), 0.0);
    EXPECT_LT(std::abs(along.cross(travel)) / along.length(), 1e-9);
    expect_relations_hold(s, 1e-9);
  }
  // Refused draws are skipped above, so this bound keeps the test from passing with most
  // continuations refused.
  EXPECT_GT(built, 190);
}

TEST(ThreePointArc, RunsThroughTheThirdPointEitherSide) {
  Sketch s;
  // Counter-clockwise from (1, 0) to (-1, 0) would pass (0, 1). To pass (0, -1) the ends have to
  // be swapped, so the stored start is the second position given.
  const auto arc = s.add_three_point_arc({1, 0}, {-1, 0}, {0, -1});
  ASSERT_TRUE(arc) << arc.error();
  EXPECT_EQ(*arc, 4u) << "three points, then the arc";
  EXPECT_EQ(s.points.values, (std::vector<Vec2>{{0, 0}, {-1, 0}, {1, 0}})) << "from (-1,0) to (1,0)";

  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-20.0, 20.0);
  for (int i = 0; i < 300; ++i) {
    const Vec2 a{u(rng), u(rng)}, b{u(rng), u(rng)}, t{u(rng), u(rng)};
    Sketch r;
    const auto made = r.add_three_point_arc(a, b, t);
    ASSERT_TRUE(made) << made.error();
    const auto* e = r.entities[*made].as<Entity::Arc>();
    const Vec2 start = *r.point(e->start), end = *r.point(e->end), c = *r.point(e->center);
    // The picked ends must be stored bit for bit, in either order; only the centre is a computed
    // value.
    EXPECT_TRUE((start == a && end == b) || (start == b && end == a));
    EXPECT_NEAR(c.distance(t), c.distance(a), 1e-9 * (1 + c.distance(a)));
    EXPECT_NEAR(c.distance(b), c.distance(a), 1e-9 * (1 + c.distance(a)));
    // Equal distances hold for both arcs between a and b on this circle. This check tells the arc
    // through t from its complement.
    EXPECT_TRUE(covers(r, *made, t)) << i;
  }
}

// The circle through three points against the intersection of two perpendicular bisectors.
TEST(CircleThrough, MatchesTheBisectors) {
  std::mt19937_64 rng(116);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  for (int i = 0; i < 500; ++i) {
    const Vec2 a{u(rng), u(rng)}, b{u(rng), u(rng)}, c{u(rng), u(rng)};
    // |x − a|² = |x − b|² and |x − a|² = |x − c|²: 2(b − a)·x = |b|² − |a|², likewise for c.
    const double m11 = 2 * (b.x - a.x), m12 = 2 * (b.y - a.y), m21 = 2 * (c.x - a.x), m22 = 2 * (c.y - a.y);
    const double r1 = b.dot(b) - a.dot(a), r2 = c.dot(c) - a.dot(a);
    const double det = m11 * m22 - m12 * m21;
    const Vec2 want{(r1 * m22 - m12 * r2) / det, (m11 * r2 - m21 * r1) / det};
    const auto got = shapes::circle_through(a, b, c);
    ASSERT_TRUE(got);
    // Three nearly collinear positions put the centre far away and magnify rounding, so the
    // allowance is relative to the centre's distance from the origin.
    EXPECT_LT(got->first.distance(want), 1e-8 * (1 + want.length()));
    EXPECT_NEAR(got->second, want.distance(a), 1e-8 * (1 + want.length()));

    Sketch s;
    const auto circle = s.add_perimeter_circle(a, b, c);
    ASSERT_TRUE(circle);
    EXPECT_EQ(*s.round(*circle), *got);
    // Only the centre becomes a sketch point; the three picked positions are not kept.
    EXPECT_EQ(s.points.size(), 1u);
  }
  EXPECT_FALSE(shapes::circle_through({0, 0}, {1, 1}, {2, 2}));
  EXPECT_FALSE(shapes::circle_through({0, 0}, {0, 0}, {2, 3}));
  // Here u × v is 10 · 5e-7 = 5e-6, doubled 1e-5, which is below 1e-6 · 20 = 2e-5. The next case
  // doubles to 4e-5 and passes.
  EXPECT_FALSE(shapes::circle_through({0, 0}, {10, 0}, {20, 5e-7})) << "2|u × v| within 1e-6 of the longer side";
  EXPECT_TRUE(shapes::circle_through({0, 0}, {10, 0}, {20, 2e-6}));
  EXPECT_FALSE(shapes::circle_through({0, 0}, {1, 0}, {NAN, 1}));
}

TEST(RoundBuilders, RefusalsChangeNothing) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto circle = s.add_circle(20, 20, 3);
  // The line uses ids 1 to 3, the circle 4 and 5, and this point 6. The table relies on that: 2 is
  // the line's end, 4 is the circle's centre, and 99 does not exist.
  const auto free_point = s.add_point(4, 4);
  s.next_id = 30;
  const double inf = INFINITY;
  const std::string finite = "Shape coordinates must be finite";
  const std::string off = "A tangent arc needs an end point off the tangent line";
  const auto drop = [](const auto& r) { return testing::outcome(r); };
  const std::string slot = "Slot requires distinct finite centers and a positive width";
  const std::string narrow = "Arc slot needs a width smaller than its diameter";
  // Rows with huge numbers use finite input whose result passes the largest double, about
  // 1.797e308. The ends -1e308 and 1e308 lie 2e308 apart. The arc slot rim has radius 7e307 +
  // 1e307 around x = 1e308, reaching 1.8e308. The tangent arc to (1e308, 1e-5) is far enough off
  // the line, but its radius grows with the square of the distance.
  const testing::Refusal cases[] = {
      {"slot of no length", [&](Sketch& t) { return drop(t.add_slot({1, 1}, {1, 1}, 2)); }, slot},
      {"slot of no width", [&](Sketch& t) { return drop(t.add_slot({0, 0}, {5, 0}, 1e-6)); }, slot},
      {"slot of infinite width", [&](Sketch& t) { return drop(t.add_slot({0, 0}, {5, 0}, inf)); }, slot},
      {"slot with NaN", [&](Sketch& t) { return drop(t.add_slot({0, NAN}, {5, 0}, 1)); }, slot},
      {"slot too long to measure", [&](Sketch& t) { return drop(t.add_slot({-1e308, 0}, {1e308, 0}, 1)); }, slot},
      {"slot sides past the largest number", [&](Sketch& t) { return drop(t.add_slot({0, 1.7e308}, {5, 1.7e308}, 1e308)); },
       "Slot coordinates overflow"},
      {"centre slot on its end", [&](Sketch& t) { return drop(t.add_center_slot({2, 2}, {2, 2}, 1)); }, slot},
      {"centre slot mirrored past the largest number",
       [&](Sketch& t) { return drop(t.add_center_slot({1.5e308, 0}, {-1e308, 0}, 1)); }, slot},
      {"arc slot as wide as its diameter", [&](Sketch& t) { return drop(t.add_arc_slot({0, 0}, {5, 0}, {0, 5}, 10)); },
       narrow},
      {"arc slot of no width", [&](Sketch& t) { return drop(t.add_arc_slot({0, 0}, {5, 0}, {0, 5}, 0)); }, narrow},
      {"arc slot of NaN width", [&](Sketch& t) { return drop(t.add_arc_slot({0, 0}, {5, 0}, {0, 5}, NAN)); }, narrow},
      {"arc slot towards its centre", [&](Sketch& t) { return drop(t.add_arc_slot({0, 0}, {5, 0}, {0, 0}, 1)); },
       "Arc slot needs an end direction"},
      {"arc slot ending where it starts", [&](Sketch& t) { return drop(t.add_arc_slot({0, 0}, {5, 0}, {9, 0}, 1)); },
       "Arc slot needs distinct start and end angles"},
      {"arc slot with an infinite pick", [&](Sketch& t) { return drop(t.add_arc_slot({0, 0}, {5, 0}, {inf, 1}, 1)); },
       finite},
      {"arc slot too large to measure",
       [&](Sketch& t) { return drop(t.add_arc_slot({-1e308, 0}, {1e308, 0}, {0, 5}, 1)); }, finite},
      {"arc slot direction too far to measure",
       [&](Sketch& t) { return drop(t.add_arc_slot({1e308, 0}, {1.5e308, 0}, {-1e308, 0}, 1)); }, finite},
      {"arc slot rim past the largest number",
       [&](Sketch& t) { return drop(t.add_arc_slot({1e308, 0}, {1.7e308, 0}, {1e308, 1}, 2e307)); }, finite},
      {"tangent arc from a missing point", [&](Sketch& t) { return drop(t.add_tangent_arc(line, 99, {5, 5})); },
       "Unknown start point"},
      {"tangent arc on a missing curve", [&](Sketch& t) { return drop(t.add_tangent_arc(99, 1, {5, 5})); },
       "Unknown curve"},
      {"tangent arc from a circle", [&](Sketch& t) { return drop(t.add_tangent_arc(circle, 4, {5, 5})); },
       "Start a tangent arc on the end of a line or arc"},
      {"tangent arc from no end of the line", [&](Sketch& t) { return drop(t.add_tangent_arc(line, free_point, {5, 5})); },
       "Start a tangent arc on the end of a line or arc"},
      {"tangent arc ending on the tangent line", [&](Sketch& t) { return drop(t.add_tangent_arc(line, 2, {30, 1e-6})); },
       off},
      {"tangent arc ending behind on the tangent line",
       [&](Sketch& t) { return drop(t.add_tangent_arc(line, 2, {-3, 0})); }, off},
      {"tangent arc to infinity", [&](Sketch& t) { return drop(t.add_tangent_arc(line, 2, {inf, 5})); }, finite},
      {"tangent arc centre past the largest number",
       [&](Sketch& t) { return drop(t.add_tangent_arc(line, 2, {1e308, 1e-5})); }, finite},
      {"three-point arc in a line", [&](Sketch& t) { return drop(t.add_three_point_arc({0, 0}, {2, 0}, {1, 0})); },
       "Arc needs three points not in a line"},
      {"three-point arc with infinity", [&](Sketch& t) { return drop(t.add_three_point_arc({0, 0}, {2, 0}, {1, inf})); },
       "Arc needs three points not in a line"},
      {"perimeter circle in a line", [&](Sketch& t) { return drop(t.add_perimeter_circle({0, 0}, {1, 1}, {3, 3})); },
       "Circle needs three points not in a line"},
  };
  // The rows capture line, circle, inf and the other locals by reference, so they have to run
  // while this scope is alive.
  testing::expect_refusals(s, cases);
}

}  // namespace
}  // namespace ombric_sketch::model
