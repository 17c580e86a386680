// Corner geometry: corners of two curves, offsets and their crossings, fillet fits against the tangent
// half-angle formula, spline fillets, points at a distance and the largest fillet.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/model.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch {
namespace {

using corner::Shape;
using corner::Support;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::add;
using testing::must;

void expect_near(Vec2 got, Vec2 want, double tol = 1e-9) { testing::expect_near(got, want, tol, ""); }

// Two lines from a shared corner point: corner→a, corner→b.
struct Vee {
  Sketch s;
  // Ids within s. Both lines are built on the same corner point, so they meet without a Coincident
  // constraint.
  std::uint64_t corner = 0, first = 0, second = 0;

  Vee(Vec2 at, Vec2 a, Vec2 b) {
    corner = s.add_point(at.x, at.y);
    first = add(s, Entity::Line{corner, s.add_point(a.x, a.y)});
    second = add(s, Entity::Line{corner, s.add_point(b.x, b.y)});
  }
};

TEST(Corner, RightAngleFitSitsInsideTheCorner) {
  Vee v({0, 0}, {10, 0}, {0, 10});
  const auto c = v.s.corner(v.first, v.second);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->first_point, v.corner);
  EXPECT_EQ(c->second_point, v.corner);
  const auto fit = v.s.fillet_fit(*c, 5);
  ASSERT_TRUE(fit);
  expect_near(fit->center, {5, 5});
  expect_near(fit->on_first, {5, 0});
  expect_near(fit->on_second, {0, 5});
  // The exact double is pinned. A touching point on a line's far end does not count as on the
  // line, so the search closes in on 10 from below and never returns 10 itself.
  EXPECT_EQ(v.s.max_fillet_radius(v.first, v.second), 9.999999999999998);
}

// For two segments from one point at opening θ, a fillet of radius r touches both at r / tan(θ/2) from
// the corner, so the largest that fits is min(L1, L2)·tan(θ/2).
TEST(Corner, FitsAndLargestRadiusFollowTheHalfAngleFormula) {
  std::mt19937_64 rng(7);
  // The opening keeps clear of 0 and π, where the half-angle tangent goes to zero or grows without
  // limit and the bisector below could not be normalised.
  std::uniform_real_distribution<double> angle(0.2, 2.9), length(1.0, 40.0), turn(0.0, 2 * std::numbers::pi);
  for (int n = 0; n < 40; ++n) {
    const double theta = angle(rng), base = turn(rng), l1 = length(rng), l2 = length(rng);
    const Vec2 at{length(rng) - 20, length(rng) - 20};
    const Vec2 u{std::cos(base), std::sin(base)}, w{std::cos(base + theta), std::sin(base + theta)};
    Vee v(at, at + u * l1, at + w * l2);
    const auto c = v.s.corner(v.first, v.second);
    ASSERT_TRUE(c);
    const double half = std::tan(theta / 2);
    const double largest = std::min(l1, l2) * half;
    // At 0.6 of the largest radius the touching points lie at 0.6 of the shorter line's length,
    // clear of both its ends.
    const double r = largest * 0.6;
    const auto fit = v.s.fillet_fit(*c, r);
    ASSERT_TRUE(fit) << n;
    expect_near(fit->on_first, at + u * (r / half), 1e-9 * l1);
    expect_near(fit->on_second, at + w * (r / half), 1e-9 * l2);
    const Vec2 bisector = (u + w) / (u + w).length();
    // The centre, the corner and a touching point form a right triangle with r opposite the half
    // angle, hence r / sin(θ/2) along the bisector.
    expect_near(fit->center, at + bisector * (r / std::sin(theta / 2)), 1e-9 * (l1 + l2));
    // A radius 0.1 % too large puts the touching point just past the end of the shorter line,
    // which must be refused and not clamped.
    EXPECT_FALSE(v.s.fillet_fit(*c, largest * 1.001)) << n;
    const auto m = v.s.max_fillet_radius(v.first, v.second);
    ASSERT_TRUE(m);
    EXPECT_NEAR(*m, largest, 1e-9 * largest) << n;
  }
}

TEST(Corner, CoincidentEndsFormACornerAtTheFirstCurvesPoint) {
  Sketch s;
  const auto p = s.add_point(1, 1), q = s.add_point(1.5, 1);
  const auto a = add(s, Entity::Line{s.add_point(9, 1), p});
  const auto b = add(s, Entity::Line{q, s.add_point(1, 9)});
  // The constraint is added but nothing is solved, so q still lies 0.5 from p. The corner is
  // therefore found through the constraint and not by comparing coordinates, and p supplies its
  // position.
  ASSERT_TRUE(s.add_constraint({model::Constraint::Coincident{q, p}}));
  const auto c = s.corner(a, b);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->first_point, p);
  EXPECT_EQ(c->second_point, q);
  EXPECT_EQ(c->position, (Vec2{1, 1}));
  // The second line's support is seen from the first curve's point.
  EXPECT_EQ(std::get<Support::Line>(c->second.kind).corner, (Vec2{1, 1}));
}

TEST(Corner, Refusals) {
  Sketch s;
  const auto o = s.add_point(0, 0);
  const auto a = add(s, Entity::Line{o, s.add_point(10, 0)});
  const auto b = add(s, Entity::Line{o, s.add_point(0, 10)});
  const auto crossing = s.add_line(5, -5, 5, 5);  // meets a inside only
  const auto circle = s.add_circle(0, 0, 3);
  const auto ellipse = must(s.add_ellipse({0, 0}, {4, 0}, 2));
  const auto text = add(s, Entity::Text{"A", "", {}, o, 0.0, 3.0});
  const auto closed = must(s.add_closed_spline(1, {0, 0, 1, 2, 3, 3}, {{0, 0}, {4, 0}, {0, 3}}));
  const auto linked = s.add_line(0, 0, -5, 0);
  s.linked.insert(linked);
  const std::string meet = "The curves do not meet at an endpoint";
  const std::string kind = "Fillet and chamfer need lines, arcs or open splines";
  const std::string host = "Linked geometry is owned by the host";
  // The rows also fix the order of the checks. The first curve is judged before the second: linked
  // with circle reports the host, while circle with linked reports the kind. Both come before the
  // meeting test, and an id with no entity counts as the wrong kind.
  const struct {
    std::uint64_t first, second;
    std::string want;
  } cases[] = {
      {a, a, meet},           {a, crossing, meet}, {a, circle, kind},   {ellipse, a, kind}, {a, text, kind},
      {closed, b, kind},      {a, 999, kind},      {linked, circle, host}, {circle, linked, kind},
      {a, linked, host},
  };
  for (const auto& c : cases) {
    const auto got = s.corner(c.first, c.second);
    ASSERT_FALSE(got) << c.first << " " << c.second;
    EXPECT_EQ(got.error(), c.want) << c.first << " " << c.second;
    EXPECT_FALSE(s.max_fillet_radius(c.first, c.second));
  }
}

// The corner itself exists, since the lines share a point. The opening is π, though, so their
// offsets are parallel and no circle can touch both.
TEST(Corner, CollinearLinesTakeNoFillet) {
  Vee v({0, 0}, {10, 0}, {-10, 0});
  const auto c = v.s.corner(v.first, v.second);
  ASSERT_TRUE(c);
  EXPECT_FALSE(v.s.fillet_fit(*c, 1));
  EXPECT_FALSE(v.s.max_fillet_radius(v.first, v.second));
}

TEST(Corner, HugeCornerStopsDoublingPastAMillionKilometres) {
  Vee v({0, 0}, {1e12, 0}, {0, 1e12});
  // The half-angle formula would allow nearly 1e12 here. The search starts from 2e-6 and doubles,
  // and its ceiling ends it after 48 doublings, at about 5.63e8.
  EXPECT_EQ(v.s.max_fillet_radius(v.first, v.second), 2e-6 * std::ldexp(1.0, 48));
}

TEST(Corner, ArcOffsetsKeepOnlyPositiveRadii) {
  const Support arc{Support::Arc{{0, 0}, {3, 0}, {0, 3}, 3}};
  // An arc is offset outward and inward: 3 + 3 = 6 stays, while 3 - 3 = 0 is dropped. With an
  // offset of 1 both 4 and 2 remain.
  const auto shapes = arc.offsets(3);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(std::get<Shape::Circle>(shapes[0].kind).radius, 6);
  EXPECT_EQ(arc.offsets(1).size(), 2u);
  const Support line{Support::Line{{1, 1}, {1, 5}}};
  const auto sides = line.offsets(2);
  ASSERT_EQ(sides.size(), 2u);
  expect_near(std::get<Shape::Line>(sides[0].kind).point, {-1, 1});  // left of the direction first
  expect_near(std::get<Shape::Line>(sides[1].kind).point, {3, 1});
}

TEST(Corner, HoldsExcludesTheCornerAndEmptySweeps) {
  const Vec2 at{0, 0};
  const Support line{Support::Line{at, {10, 0}}};
  // What counts is the foot on the line, here (5, 0), so a point off the line passes. Feet at the
  // corner, at the far end or behind the corner do not.
  EXPECT_TRUE(line.holds({5, 3}, at));
  EXPECT_FALSE(line.holds({5e-10, 0}, at));
  EXPECT_FALSE(line.holds({10, 0}, at));
  EXPECT_FALSE(line.holds({-1, 0}, at));
  const Support quarter{Support::Arc{{0, 0}, {5, 0}, {0, 5}, 5}};
  EXPECT_TRUE(quarter.holds({3, 4}, {5, 0}));
  EXPECT_FALSE(quarter.holds({-3, 4}, {5, 0}));
  EXPECT_FALSE(quarter.holds({5, 0}, {5, 0}));
  // Equal start and end mean a sweep of zero here, not a full circle.
  const Support empty{Support::Arc{{0, 0}, {5, 0}, {5, 0}, 5}};
  EXPECT_FALSE(empty.holds({3, 4}, {0, 5}));
  // Past the end of the x axis: -0 from atan2 below the axis wraps to 2π, outside the sweep.
  const Support lower{Support::Arc{{0, 0}, {0, -5}, {5, 0}, 5}};
  EXPECT_TRUE(lower.holds({3, -4}, {0, -5}));
  EXPECT_FALSE(lower.holds({3, 4}, {0, -5}));
}

TEST(Corner, IntersectCases) {
  const Shape x_axis{Shape::Line{{0, 0}, {1, 0}}};
  const Shape slanted{Shape::Line{{2, -2}, {0.6, 0.8}}};
  const Shape parallel{Shape::Line{{0, 3}, {-1, 0}}};
  const Shape circle{Shape::Circle{{1, 0}, 2}};
  const Shape touching{Shape::Circle{{0, 2}, 2}};
  const Shape far{Shape::Circle{{10, 5}, 1}};
  const Shape inner{Shape::Circle{{1.5, 0}, 0.5}};
  const Shape spline{Shape::Spline{*spline::BSplineN<Vec2>::new_(1, {0, 0, 1, 1}, {{0, 0}, {1, 1}}), 1}};
  const auto pts = [](const Shape& a, const Shape& b) { return corner::intersect(a, b); };

  auto p = pts(x_axis, slanted);
  ASSERT_EQ(p.size(), 1u);
  // From (2, -2) along (0.6, 0.8) the height is zero after 2.5 units, at x = 2 + 1.5 = 3.5.
  expect_near(p[0], {3.5, 0});
  EXPECT_TRUE(pts(x_axis, parallel).empty());
  p = pts(x_axis, circle);
  ASSERT_EQ(p.size(), 2u);
  expect_near(p[0], {3, 0});
  expect_near(p[1], {-1, 0});
  EXPECT_EQ(pts(circle, x_axis), p) << "either order";
  p = pts(x_axis, touching);
  ASSERT_EQ(p.size(), 2u);
  // A tangent circle gives its single touching point twice, so users of the result must accept
  // duplicates.
  EXPECT_EQ(p[0], p[1]);
  EXPECT_TRUE(pts(x_axis, far).empty());
  p = pts(circle, Shape{Shape::Circle{{4, 0}, std::sqrt(7.0)}});
  // The centres are 3 apart, so the common chord lies (4 - 7 + 9) / 6 = 1 from the first centre,
  // with half height √(4 - 1) = √3.
  ASSERT_EQ(p.size(), 2u);
  // Circle (1,0) r 2 and (4,0) r √7 meet at x = 2.
  expect_near(p[0], {2, std::sqrt(3.0)});
  expect_near(p[1], {2, -std::sqrt(3.0)});
  EXPECT_TRUE(pts(circle, far).empty());
  EXPECT_TRUE(pts(circle, inner).empty());
  EXPECT_TRUE(pts(circle, circle).empty()) << "same centre";
  // This spline does start on the x axis, yet intersect gives no points for splines; their fillets
  // are found by spline_fillet instead.
  EXPECT_TRUE(pts(spline, x_axis).empty());
  EXPECT_TRUE(pts(circle, spline).empty());
}

TEST(Corner, AtDistanceAlongEachKind) {
  const Vec2 at{0, 0};
  const Support line{Support::Line{at, {0, 4}}};
  expect_near(*line.at_distance(at, 6), {0, 6});  // no range check
  const Support arc{Support::Arc{{5, 0}, {0, 0}, {10, 0}, 5}};  // lower half, from the corner round
  const auto p = arc.at_distance(at, 5);
  ASSERT_TRUE(p);
  // The distance is the straight chord, not the length along the arc: x = 25 / 10 = 2.5 and y =
  // -√(25 - 6.25). No chord exceeds the diameter of 10, so 11 finds nothing.
  expect_near(*p, {2.5, -std::sqrt(18.75)});
  EXPECT_FALSE(arc.at_distance(at, 11));
  // A curved spline: the point found lies d from the corner and on the curve.
  const auto curve = *spline::BSplineN<Vec2>::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {3, 4}, {7, 4}, {10, 0}});
  for (const bool at_start : {true, false}) {
    const Vec2 from = at_start ? Vec2{0, 0} : Vec2{10, 0};
    const Support s{Support::Spline{curve, at_start}};
    const auto q = s.at_distance(from, 4);
    ASSERT_TRUE(q);
    EXPECT_NEAR(q->distance(from), 4, 1e-9);
    EXPECT_NEAR(q->distance(curve.point(curve.closest_parameter(*q))), 0, 1e-9);
    // The curve is symmetric about x = 5, so this shows that the search began at the end named by
    // at_start.
    EXPECT_EQ(q->x < 5, at_start);
    EXPECT_FALSE(s.at_distance(from, 20));
  }
}

// A straight spline along a line gives the same fillet as the line; a curved one gives a centre r from
// both curves with the touching points its feet.
TEST(Corner, SplineFilletsTouchBothCurves) {
  {
    Sketch s;
    const auto o = s.add_point(0, 0);
    const auto line = add(s, Entity::Line{o, s.add_point(10, 0)});
    const auto sp = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 10}, {0, 6}, {0, 3}, {0, 0}}));
    // add_spline makes its own end point. Swapping in o gives both curves one shared point, which
    // is what lets corner find where they meet.
    s.entities.get_mut(sp)->as<Entity::Spline>()->points.back() = o;
    for (const bool spline_first : {true, false}) {
      const auto c = spline_first ? s.corner(sp, line) : s.corner(line, sp);
      ASSERT_TRUE(c) << c.error();
      const auto fit = s.fillet_fit(*c, 2);
      ASSERT_TRUE(fit);
      expect_near(fit->center, {2, 2}, 1e-7);
      expect_near(spline_first ? fit->on_first : fit->on_second, {0, 2}, 1e-7);
      expect_near(spline_first ? fit->on_second : fit->on_first, {2, 0}, 1e-7);
    }
  }
  Sketch s;
  const auto o = s.add_point(0, 0);
  const auto line = add(s, Entity::Line{o, s.add_point(12, 0)});
  const auto sp = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 4}, {5, 7}, {9, 8}}));
  s.entities.get_mut(sp)->as<Entity::Spline>()->points.front() = o;
  const auto c = s.corner(line, sp);
  ASSERT_TRUE(c);
  const auto curve = *s.spline_curve(s.entities[sp]);
  for (const double r : {0.5, 1.5, 3.0}) {
    const auto fit = s.fillet_fit(*c, r);
    ASSERT_TRUE(fit) << r;
    // The line is the x axis, so a centre that touches it sits at height r, and the touching point
    // is straight below.
    EXPECT_NEAR(fit->center.y, r, 1e-6);
    EXPECT_NEAR(fit->on_first.y, 0, 1e-12);
    EXPECT_NEAR(fit->on_first.x, fit->center.x, 1e-9);
    const double u = curve.closest_parameter(fit->center);
    EXPECT_NEAR(curve.point(u).distance(fit->center), r, 1e-6) << r;
    expect_near(fit->on_second, curve.point(u), 1e-6);
    // Inside the corner: left of the line, right of the spline.
    const auto [p, d1, d2] = curve.derivatives(u);
    EXPECT_LT(d1.cross(fit->center - p), 0) << r;
  }
  // spline_fillet takes the spline as its first support. The corner was asked for with the line
  // first, so the call finds nothing.
  EXPECT_FALSE(corner::spline_fillet(c->first, c->second, c->position, 1)) << "the first support is a line";
}

}  // namespace
}  // namespace ombric_sketch
