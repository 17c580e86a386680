// Splitting curves at picked positions: pieces, shared cut points, the relations that go, and refusals
// that leave the sketch as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/split.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using testing::add;
using testing::must;

// Eight knots with four equal ones at each end make a clamped cubic on [0, 1] with one span, so it
// takes exactly four control points (8 - 3 - 1) and begins and ends on the outer two.
const std::vector<double> cubic_knots{0, 0, 0, 0, 1, 1, 1, 1};

// Dereferences the lookup without a check, so the id has to name a point that is in the sketch at
// that moment.
Vec2 at(const Sketch& s, std::uint64_t point) { return *s.point(point); }

// The pick (4, 3) drops onto the line at (4, 0). The first piece keeps the line's id and its start
// point, the second takes over the old end. Relations that depended on the full extent go, while
// the direction relation stays.
TEST(Split, LineAtAPickOffTheLine) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto [a, b] = *s.entities[line].as<Entity::Line>();
  const auto other = s.add_line(0, 5, 10, 5);
  const auto horizontal = must(s.add_constraint(Constraint::Horizontal{line}));
  const auto length = must(s.add_constraint(Constraint::Length{line, 10}));
  // The line to be split is the second operand here, so the removal has to look at both sides of
  // an Equal.
  const auto equal = must(s.add_constraint(Constraint::Equal{other, line}));
  // The point is added while the argument is built, before the constraint gets its id. That leaves
  // mid as the last id in use, and the id checks below count on from it.
  const auto mid = must(s.add_constraint(Constraint::Midpoint{s.add_point(5, 0), line}));
  s.dimension_positions.insert(length, {5, -2});
  s.construction.insert(line);

  const auto out = s.split(line, {4, 3});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->first, line);
  // All three described the line from end to end: its length of 10, its match with another line
  // and its middle at (5, 0). The expected list has them in the order in which they were created.
  EXPECT_EQ(out->removed, (std::vector<std::uint64_t>{length, equal, mid}));
  EXPECT_TRUE(s.dimension_positions.empty()) << "a removed dimension takes its label along";
  // Ids in order: cut point, second piece, the relation holding the far end on the first piece.
  EXPECT_EQ(out->point, mid + 1);
  EXPECT_EQ(out->second, out->point + 1);
  EXPECT_EQ(at(s, out->point), (Vec2{4, 0}));
  EXPECT_EQ(*s.entities[line].as<Entity::Line>(), (Entity::Line{a, out->point}));
  EXPECT_EQ(*s.entities[out->second].as<Entity::Line>(), (Entity::Line{out->point, b}));
  // The pieces already share the cut point, so holding b on the first piece is enough to keep them
  // in one straight line. The horizontal relation is not copied; the second piece follows through
  // this one.
  EXPECT_EQ(s.constraints[out->second + 1], (Constraint{Constraint::OnLine{b, line}}));
  EXPECT_EQ(s.constraints[horizontal], (Constraint{Constraint::Horizontal{line}}));
  EXPECT_TRUE(s.construction.contains(out->second)) << "pieces of construction geometry are construction";
  EXPECT_TRUE(s.validate());
}

// The pick lies at radius 7 and 45 degrees on an arc of radius 5, so the cut keeps the angle and
// lands at 5 * cos(45°) = 3.535534 in both coordinates.
TEST(Split, ArcPushesThePickOntoItsCircle) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto [c, start, end] = *s.entities[arc].as<Entity::Arc>();
  const auto circle = s.add_circle(20, 0, 5);
  const auto equal = must(s.add_constraint(Constraint::Equal{arc, circle}));
  // 7.85 is the rounded length of the whole quarter turn, 5 * pi / 2.
  const auto length = must(s.add_constraint(Constraint::ArcLength{arc, 7.85}));

  const double q = std::numbers::pi / 4;
  const auto out = s.split(arc, {7 * std::cos(q), 7 * std::sin(q)});
  ASSERT_TRUE(out) << out.error();
  EXPECT_NEAR(at(s, out->point).x, 3.535534, 1e-6);
  EXPECT_NEAR(at(s, out->point).y, 3.535534, 1e-6);
  // Unlike a spline split, nothing is created between the cut point and the second piece, so the
  // two ids are neighbours.
  EXPECT_EQ(out->second, out->point + 1);
  EXPECT_EQ(*s.entities[arc].as<Entity::Arc>(), (Entity::Arc{c, start, out->point}));
  EXPECT_EQ(*s.entities[out->second].as<Entity::Arc>(), (Entity::Arc{c, out->point, end}));
  EXPECT_TRUE(out->removed.empty()) << "an equal with a circle and an arc length stay on the first arc";
  EXPECT_TRUE(s.constraints.contains(equal));
  EXPECT_TRUE(s.constraints.contains(length));
  EXPECT_EQ(s.constraints.size(), 2u) << "arcs share centre and cut point; no relation is added";
}

// An elliptical arc is cut by parameter, not at the nearest point. Scaling the offset from the
// centre by 1.7 scales both axis components alike, so the pick keeps parameter 1.1, which lies
// inside the range 0.3 to 2.5.
TEST(Split, EllipticalArcAtTheParameterOfThePick) {
  Sketch s;
  const auto el = must(s.add_elliptical_arc({1, 2}, {7, 2}, 3, 0.3, 2.5));
  // The entity and its geometry are copied before the split, because the split rewrites the entity
  // under the same id and the old end points are needed for the comparison.
  const auto shape = *s.entities[el].as<Entity::Ellipse>();
  const auto p = *s.ellipse(el);
  const double t = 1.1;
  // A pick outside the ellipse along the ray of parameter t still cuts at t.
  const Vec2 on = ellipse::point_at(p.center, p.axis, p.minor, t);
  const auto out = s.split(el, p.center + (on - p.center) * 1.7);
  ASSERT_TRUE(out) << out.error();
  EXPECT_NEAR(at(s, out->point).distance(on), 0.0, 1e-9);
  EXPECT_EQ(*s.entities[el].as<Entity::Ellipse>(),
            (Entity::Ellipse{shape.center, shape.major, 3, std::pair{shape.ends->first, out->point}}));
  EXPECT_EQ(*s.entities[out->second].as<Entity::Ellipse>(),
            (Entity::Ellipse{shape.center, shape.major, 3, std::pair{out->point, shape.ends->second}}));
  // Centre and major point are shared by id, but the minor radius is a plain number held in each
  // piece. The Equal relation ties the two, and it takes the id right after the second piece.
  EXPECT_EQ(s.constraints[out->second + 1], (Constraint{Constraint::Equal{el, out->second}}));
  const auto r1 = s.ellipse_range(s.entities[el]), r2 = s.ellipse_range(s.entities[out->second]);
  // The ends are stored as points, so the range is worked back from their positions and is
  // compared within a tolerance.
  EXPECT_NEAR(r1->first, 0.3, 1e-12);
  EXPECT_NEAR(r1->second, t, 1e-12);
  EXPECT_NEAR(r2->second, 2.5, 1e-12);
}

// Splitting a spline replaces its interior control points, and a relation on one of them goes too.
// The outer two points survive with their ids and relations. The control polygon is symmetric
// about x = 2, which makes the expected cut easy to work out.
TEST(Split, CubicSplineIntoTwoCubics) {
  Sketch s;
  const auto sp = must(s.add_spline(3, cubic_knots, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}));
  // A copy, since the split gives this entity a new list of points and the old ids are looked up
  // afterwards.
  const auto old = *s.entities[sp].as<Entity::Spline>();
  // One relation sits on an interior control point and the other on the end point, so the two
  // outcomes can be told apart in a single split.
  const auto pin = must(s.add_constraint(Constraint::Fixed{old.points[1], 1, 2}));
  const auto at_end = must(s.add_constraint(Constraint::Fixed{old.points[3], 4, 0}));
  const auto original = *s.spline(sp);

  const auto out = s.split(sp, {2, 3});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->removed, std::vector<std::uint64_t>{pin});
  EXPECT_TRUE(s.constraints.contains(at_end));
  EXPECT_FALSE(s.points.contains(old.points[1]));
  EXPECT_FALSE(s.points.contains(old.points[2]));
  const auto& first = *s.entities[sp].as<Entity::Spline>();
  const auto& second = *s.entities[out->second].as<Entity::Spline>();
  // Cut point, then two interior points per piece, then the second piece.
  EXPECT_EQ(first.points, (std::vector<std::uint64_t>{old.points[0], out->point + 1, out->point + 2, out->point}));
  EXPECT_EQ(second.points, (std::vector<std::uint64_t>{out->point, out->point + 3, out->point + 4, old.points[3]}));
  EXPECT_EQ(out->second, out->point + 5);
  EXPECT_EQ(first.degree, 3u);
  // By symmetry the nearest point to (2, 3) is the middle of the curve.
  EXPECT_NEAR(first.knots.back(), 0.5, 1e-6);
  // The first piece covers [0, cut] and the second [cut, 1], so a parameter of the old curve means
  // the same position on whichever piece holds it. The comparison is exact because both pieces
  // should carry the same knot value.
  EXPECT_EQ(second.knots.front(), first.knots.back()) << "parameters are not renormalised";
  EXPECT_NEAR(at(s, out->point).distance(original.point(first.knots.back())), 0.0, 1e-12);
  EXPECT_TRUE(s.validate());
}

// Forty random cubics with 5, 6 or 7 control points check two things: the cut lies as near to the
// pick as the curve gets, and both pieces together retrace the old curve. The fixed seed makes a
// failing round repeatable.
TEST(Split, SplinePiecesTraceTheCurveAndCutAtTheNearestPoint) {
  std::mt19937_64 rng(48);
  std::uniform_real_distribution<double> coord(-10, 10), unit(0.05, 0.95);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    const std::size_t n = 5 + round % 3;
    std::vector<Vec2> control;
    for (std::size_t i = 0; i < n; ++i) control.push_back({coord(rng), coord(rng)});
    std::vector<double> knots{0, 0, 0, 0};
    // Adds n - 4 evenly spaced interior knots, for instance 1/3 and 2/3 when n is 6. With four
    // knots at each end the total is n + 4, as a cubic needs.
    for (std::size_t i = 0; i + 4 < n; ++i) knots.push_back(static_cast<double>(i + 1) / static_cast<double>(n - 3));
    knots.insert(knots.end(), {1, 1, 1, 1});
    const auto sp = must(s.add_spline(3, knots, control));
    const auto original = *s.spline(sp);
    // The pick starts from a point away from both ends and moves by at most 0.5 along each axis. A
    // pick whose nearest point is an end of the curve would be refused instead of split.
    const Vec2 pick = original.point(unit(rng)) + Vec2{coord(rng), coord(rng)} * 0.05;
    const auto out = s.split(sp, pick);
    ASSERT_TRUE(out) << out.error();
    const auto left = *s.spline(sp), right = *s.spline(out->second);
    const double cut = left.knots.back();
    // The cut point is the curve's nearest point to the pick, by dense search.
    double nearest = INFINITY;
    // Samples can only overestimate the true minimum distance, so the test asks for a cut that is
    // no farther away than the best of the 20001 samples, plus a small margin.
    for (int i = 0; i <= 20000; ++i) nearest = std::min(nearest, original.point(i / 20000.0).distance(pick));
    EXPECT_LE(at(s, out->point).distance(pick), nearest + 1e-9) << "round " << round;
    for (int i = 0; i <= 50; ++i) {
      const double t = i / 50.0;
      // Both pieces keep the old parameters, so t is passed on unchanged. At t equal to the cut
      // either piece would give the shared point.
      const auto& piece = t <= cut ? left : right;
      EXPECT_NEAR(piece.point(t).distance(original.point(t)), 0.0, 1e-9) << "round " << round << " t " << t;
    }
    EXPECT_TRUE(s.validate());
  }
}

// Each pick is pushed along its ray from the centre (1, 1) onto radius 2: (5, 1) becomes (3, 1)
// and (-9, 1) becomes (-1, 1). The circle's id then holds an arc.
TEST(SplitClosed, CircleIntoTwoHalvesTiedByEqual) {
  Sketch s;
  const auto circle = s.add_circle(1, 1, 2);
  // The centre's id is read first, because after the split this id no longer holds a Circle.
  const auto centre = s.entities[circle].as<Entity::Circle>()->center;
  s.construction.insert(circle);
  const auto out = s.split_closed(circle, {5, 1}, {-9, 1});
  ASSERT_TRUE(out) << out.error();
  // The result names only the first cut point; the second one has the next id.
  const std::uint64_t p1 = out->point, p2 = p1 + 1;
  EXPECT_EQ(at(s, p1), (Vec2{3, 1}));
  EXPECT_EQ(at(s, p2), (Vec2{-1, 1}));
  EXPECT_EQ(out->second, p2 + 1);
  // Arcs run counterclockwise from start to end. The first goes from p1 to p2 and the other back
  // from p2 to p1, so together they close the full turn. The same order in both would describe one
  // half twice.
  EXPECT_EQ(*s.entities[circle].as<Entity::Arc>(), (Entity::Arc{centre, p1, p2}));
  EXPECT_EQ(*s.entities[out->second].as<Entity::Arc>(), (Entity::Arc{centre, p2, p1}));
  EXPECT_EQ(s.constraints[out->second + 1], (Constraint{Constraint::Equal{circle, out->second}}));
  EXPECT_TRUE(s.construction.contains(out->second));
  EXPECT_TRUE(out->removed.empty());
}

// The ellipse is turned by 0.4 rad, and the picks lie on the rays of parameters 0.7 and 4.0, one
// halfway to the curve and one at three times the distance. Both must still cut at exactly those
// parameters.
TEST(SplitClosed, WholeEllipseIntoTwoPartialOnes) {
  Sketch s;
  const auto el = must(s.add_ellipse({2, -1}, {2 + 3 * std::cos(0.4), -1 + 3 * std::sin(0.4)}, 1.5));
  const auto p = *s.ellipse(el);
  const auto shape = *s.entities[el].as<Entity::Ellipse>();
  const Vec2 q1 = p.center + (ellipse::point_at(p.center, p.axis, p.minor, 0.7) - p.center) * 0.5;
  const Vec2 q2 = p.center + (ellipse::point_at(p.center, p.axis, p.minor, 4.0) - p.center) * 3.0;
  const auto out = s.split_closed(el, q1, q2);
  ASSERT_TRUE(out) << out.error();
  const std::uint64_t p1 = out->point, p2 = p1 + 1;
  EXPECT_NEAR(at(s, p1).distance(ellipse::point_at(p.center, p.axis, p.minor, 0.7)), 0.0, 1e-12);
  EXPECT_NEAR(at(s, p2).distance(ellipse::point_at(p.center, p.axis, p.minor, 4.0)), 0.0, 1e-12);
  // The first piece runs from 0.7 to 4.0, the second from 4.0 through the start of the parameter
  // to 0.7 again.
  EXPECT_EQ(*s.entities[el].as<Entity::Ellipse>(),
            (Entity::Ellipse{shape.center, shape.major, 1.5, std::pair{p1, p2}}));
  EXPECT_EQ(*s.entities[out->second].as<Entity::Ellipse>(),
            (Entity::Ellipse{shape.center, shape.major, 1.5, std::pair{p2, p1}}));
  EXPECT_EQ(s.constraints[out->second + 1], (Constraint{Constraint::Equal{el, out->second}}));
}

// Every refusal is checked for its message and for an unchanged sketch, by comparing a full copy
// taken before the call.
TEST(Split, RefusalsLeaveTheSketchAsItWas) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto partial = must(s.add_elliptical_arc({0, 20}, {6, 20}, 2, 0, 1));
  const auto whole = must(s.add_ellipse({20, 20}, {26, 20}, 2));
  const auto circle = s.add_circle(30, 0, 4);
  const auto sp = must(s.add_spline(3, cubic_knots, {{40, 0}, {41, 2}, {43, 2}, {44, 0}}));
  const auto text = add(s, Entity::Text{"A", "Inter", {}, s.add_point(50, 50), 0.0, 5.0});
  const auto linked = s.add_line(0, -5, 10, -5);
  s.linked.insert(linked);
  // This id is marked as linked but has no entity, which shows that the linked check comes before
  // the lookup.
  s.linked.insert(999);
  // The flag on a missing id makes the finished split fail validation, so this case shows that
  // work already done is undone. It has a sketch of its own to keep the flag away from the other
  // cases.
  Sketch broken;
  const auto broken_line = broken.add_line(0, 0, 10, 0);
  broken.construction.insert(998);

  struct Case {
    const char* name;
    Sketch* sketch;
    std::uint64_t id;
    Vec2 pick;
    std::string message;
  };
  // Picks are judged after projection: (0, 4) falls on the line's start and (0, 7) on the arc's
  // end at (0, 5), and an end counts as outside. For the spline, (50, -3) is nearest to the end
  // point (44, 0), so the parameter reaches the edge of the domain.
  const Case cases[] = {
      {"linked line", &s, linked, {5, -5}, "Linked geometry is owned by the host"},
      {"linked id without entity", &s, 999, {0, 0}, "Linked geometry is owned by the host"},
      {"no entity", &s, 998, {0, 0}, "Unknown entity"},
      {"line at its start", &s, line, {0, 4}, "Split point must lie inside the line"},
      {"line beyond its end", &s, line, {12, 0}, "Split point must lie inside the line"},
      {"line within 1e-9 of its end", &s, line, {10 - 5e-10, 1}, "Split point must lie inside the line"},
      {"arc outside its sweep", &s, arc, {-5, 0}, "Split point must lie inside the arc"},
      {"arc at its end", &s, arc, {0, 7}, "Split point must lie inside the arc"},
      {"elliptical arc outside", &s, partial, {0, 18}, "Split point must lie inside the elliptical arc"},
      {"circle", &s, circle, {34, 0}, "Split a circle at two points (split_closed)"},
      {"whole ellipse", &s, whole, {26, 20}, "Split an ellipse at two points (trim it instead)"},
      {"text", &s, text, {50, 50}, "Text cannot be split"},
      {"spline beyond its end", &s, sp, {50, -3}, "Spline split parameter must lie inside the domain"},
      {"spline before its start", &s, sp, {38, -1}, "Spline split parameter must lie inside the domain"},
      {"validation of the result", &broken, broken_line, {5, 0}, "Construction flag references missing geometry"},
  };
  for (const Case& c : cases) {
    const Sketch before = *c.sketch;
    const auto out = c.sketch->split(c.id, c.pick);
    // Stops the whole test on an unexpected success, since error() may only be read from a failed
    // result.
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.message) << c.name;
    EXPECT_TRUE(*c.sketch == before) << c.name;
  }

  struct ClosedCase {
    const char* name;
    std::uint64_t id;
    Vec2 first, second;
    std::string message;
  };
  // Two picks on one ray give the same cut: (35, 0) and (40, 0) both land on (34, 0), and from the
  // ellipse's centre (20, 20) the offsets (3, 1) and (6, 2) share a direction. A pick at the
  // centre has no direction at all.
  const ClosedCase closed[] = {
      {"linked", linked, {0, 0}, {1, 1}, "Linked geometry is owned by the host"},
      {"no entity", 998, {0, 0}, {1, 1}, "Unknown entity"},
      {"arc", arc, {5, 0}, {0, 5}, "Split at two points needs a circle or a full ellipse"},
      {"line", line, {1, 0}, {9, 0}, "Split at two points needs a circle or a full ellipse"},
      {"partial ellipse", partial, {6, 20}, {0, 22}, "Split at two points needs a circle or a full ellipse"},
      {"circle, one ray", circle, {35, 0}, {40, 0}, "Split a circle at two distinct points"},
      {"circle, pick at the centre", circle, {30, 0}, {34, 0}, "Split a circle at two distinct points"},
      {"circle, pick not finite", circle, {NAN, 0}, {34, 0}, "Split a circle at two distinct points"},
      {"ellipse, one ray", whole, {23, 21}, {26, 22}, "Split an ellipse at two distinct points"},
      {"ellipse, pick not finite", whole, {INFINITY, 20}, {20, 22}, "Split an ellipse at two distinct points"},
  };
  for (const ClosedCase& c : closed) {
    const Sketch before = s;
    const auto out = s.split_closed(c.id, c.first, c.second);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.message) << c.name;
    EXPECT_TRUE(s == before) << c.name;
  }
}

}  // namespace
}  // namespace ombric_sketch::model
