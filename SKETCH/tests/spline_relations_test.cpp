// Spline end relations: curve ends, contact through shared points or coincident relations, end
// directions and curvatures, signed distance from a spline, and the tangency and curvature residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {
namespace {

using Ends = std::pair<std::uint64_t, std::uint64_t>;

std::uint64_t add_spline(Sketch& s, std::size_t degree, std::vector<double> knots, std::vector<std::uint64_t> points,
                         std::vector<double> weights = {}) {
  const auto id = s.id();
  s.entities.insert(id, Entity::Spline{std::move(knots), std::move(points), std::move(weights), degree});
  return id;
}

// The quadratic arch through (0, 0) and (2, 0) with its middle control point at (1, 1).
struct Arch {
  Sketch s;
  std::uint64_t p0 = 0, p1 = 0, p2 = 0, arch = 0;
};

Arch arch() {
  Arch a;
  a.p0 = a.s.add_point(0, 0);
  a.p1 = a.s.add_point(1, 1);
  a.p2 = a.s.add_point(2, 0);
  a.arch = add_spline(a.s, 2, {0, 0, 0, 1, 1, 1}, {a.p0, a.p1, a.p2});
  return a;
}

TEST(SplineRelations, ArchDirectionsCurvaturesAndDistances) {
  Arch a = arch();
  const auto& s = a.s;
  EXPECT_EQ(s.curve_ends(a.arch), (Ends{a.p0, a.p2}));
  EXPECT_EQ(s.end_direction(a.arch, a.p0), (Vec2{1, 1}));
  EXPECT_EQ(s.end_direction(a.arch, a.p2), (Vec2{1, -1}));
  // Curvature (x'y'' - y'x'') / |C'|^3 = -8 / 8^1.5 at both ends.
  const double k = -1.0 / (2.0 * std::sqrt(2.0));
  const auto start = s.end_curvature(a.arch, a.p0), end = s.end_curvature(a.arch, a.p2);
  ASSERT_TRUE(start && end);
  EXPECT_FALSE(start->first);
  EXPECT_TRUE(end->first);
  EXPECT_NEAR(start->second, k, 1e-15);
  EXPECT_NEAR(end->second, k, 1e-15);
  // Left of the running direction (towards +y at the top) is positive.
  EXPECT_NEAR(*s.spline_distance(a.arch, {1, 1}), 0.5, 1e-9);
  EXPECT_NEAR(*s.spline_distance(a.arch, {1, 0}), -0.5, 1e-9);
  EXPECT_NEAR(*s.spline_distance(a.arch, {1, 0.5}), 0.0, 1e-9);
  EXPECT_NEAR(*s.spline_distance(a.arch, {0.5, 0.375}), 0.0, 1e-9);

  // A line leaving the arch's end: tangent when it continues along (1, -1).
  Sketch t = s;
  const auto out = t.add_point(3, 0);
  const auto line = t.id();
  t.entities.insert(line, Entity::Line{a.p2, out});
  EXPECT_EQ(t.spline_contact(a.arch, line), (Ends{a.p2, a.p2}));
  EXPECT_NEAR(*t.spline_tangency(a.arch, line, 1.0), std::sin(std::acos(-1.0) / 4), 1e-15);
  EXPECT_NEAR(*t.spline_tangency(a.arch, line, 3.0), 3.0 * std::sin(std::acos(-1.0) / 4), 1e-15);
  t.points.insert(out, {3, -1});
  EXPECT_EQ(*t.spline_tangency(a.arch, line, 1.0), 0.0);
  // The line has no curvature; the arch reaches the joint at its end, the line at its start.
  EXPECT_NEAR(*t.spline_curvature(a.arch, line, 2.0), 4.0 * k, 1e-15);
}

TEST(SplineRelations, Contact) {
  Sketch s;
  const auto p0 = s.add_point(0, 0), p1 = s.add_point(1, 1), p2 = s.add_point(2, 0);
  const auto spline = add_spline(s, 2, {0, 0, 0, 1, 1, 1}, {p0, p1, p2});
  const auto line = s.add_line(2, 0, 3, 0);
  const auto line_start = s.entities[line].as<Entity::Line>()->start;
  EXPECT_FALSE(s.spline_contact(spline, line));

  // Joined only by a coincident relation, whichever order it names the points in.
  for (const Constraint& c : {Constraint(Constraint::Coincident{p2, line_start}),
                              Constraint(Constraint::Coincident{line_start, p2})}) {
    Sketch t = s;
    t.constraints.insert(t.id(), c);
    EXPECT_EQ(t.spline_contact(spline, line), (Ends{p2, line_start}));
    EXPECT_EQ(t.spline_contact(line, spline), (Ends{line_start, p2}));
  }
  // Other relations between the two points do not join them.
  Sketch t = s;
  t.constraints.insert(t.id(), Constraint::Distance{p2, line_start, 1});
  t.constraints.insert(t.id(), Constraint::HorizontalPoints{p2, line_start});
  EXPECT_FALSE(t.spline_contact(spline, line));

  // A closed loop of a spline and an arc meets at both joints: start of a with end of b comes first.
  Sketch loop;
  const auto c = loop.add_point(1, 0), a0 = loop.add_point(0, 0), a1 = loop.add_point(2, 0);
  const auto m = loop.add_point(1, 2);
  const auto curve = add_spline(loop, 2, {0, 0, 0, 1, 1, 1}, {a0, m, a1});
  const auto arc = loop.id();
  loop.entities.insert(arc, Entity::Arc{c, a1, a0});
  EXPECT_EQ(loop.spline_contact(curve, arc), (Ends{a0, a0}));
  EXPECT_EQ(loop.spline_contact(arc, curve), (Ends{a1, a1}));

  // No spline, or a kind without ends.
  Sketch plain;
  const auto l = plain.add_line(0, 0, 1, 0);
  const auto l_end = plain.entities[l].as<Entity::Line>()->end;
  const auto b = plain.id();
  plain.entities.insert(b, Entity::Arc{plain.add_point(1, 1), l_end, plain.add_point(2, 1)});
  EXPECT_FALSE(plain.spline_contact(l, b));
  const auto circle = plain.add_circle(0, 0, 1);
  const auto sp = add_spline(plain, 1, {0, 0, 1, 1}, {l_end, plain.add_point(5, 5)});
  EXPECT_FALSE(plain.spline_contact(sp, circle));
  EXPECT_FALSE(plain.curve_ends(circle));
  EXPECT_FALSE(plain.spline_contact(sp, 999));
  EXPECT_EQ(plain.spline_contact(sp, l), (Ends{l_end, l_end}));
}

TEST(SplineRelations, TwoSplinesFromOneStart) {
  // A's first leg runs along (1, 1). B leaves the same point along (-1, -1): mirrored across y = -x it
  // continues A's bend smoothly; turned half a turn it bends the other way.
  Arch a = arch();
  Sketch& s = a.s;
  const auto mirrored = add_spline(s, 2, {0, 0, 0, 1, 1, 1}, {a.p0, s.add_point(-1, -1), s.add_point(0, -2)});
  const auto turned = add_spline(s, 2, {0, 0, 0, 1, 1, 1}, {a.p0, s.add_point(-1, -1), s.add_point(-2, 0)});
  for (const auto b : {mirrored, turned}) {
    EXPECT_EQ(s.spline_contact(a.arch, b), (Ends{a.p0, a.p0}));
    EXPECT_NEAR(*s.spline_tangency(a.arch, b, 1.0), 0.0, 1e-15);
  }
  const double k = -1.0 / (2.0 * std::sqrt(2.0));
  EXPECT_NEAR(s.end_curvature(mirrored, a.p0)->second, -k, 1e-15);
  EXPECT_NEAR(*s.spline_curvature(a.arch, mirrored, 1.0), 0.0, 1e-15);
  EXPECT_NEAR(*s.spline_curvature(a.arch, turned, 1.0), 2.0 * k, 1e-15);
}

TEST(SplineRelations, LinesArcsAndStraightSplines) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 2, 0, 0, 2);
  const auto& e = *s.entities[arc].as<Entity::Arc>();
  EXPECT_EQ(s.curve_ends(arc), (Ends{e.start, e.end}));
  EXPECT_EQ(s.end_direction(arc, e.start), (Vec2{0, 2}));
  EXPECT_EQ(s.end_direction(arc, e.end), (Vec2{-2, 0}));
  EXPECT_EQ(s.end_curvature(arc, e.end), (std::pair{true, 0.5}));

  // A line from the origin id: its direction whichever end is named.
  const auto far = s.add_point(3, 4);
  const auto line = s.id();
  s.entities.insert(line, Entity::Line{0, far});
  EXPECT_EQ(s.curve_ends(line), (Ends{0, far}));
  EXPECT_EQ(s.end_direction(line, 0), (Vec2{3, 4}));
  EXPECT_EQ(s.end_direction(line, far), (Vec2{3, 4}));
  EXPECT_EQ(s.end_curvature(line, 0), (std::pair{false, 0.0}));

  // A degree-1 spline starting at the origin id: no curvature at either end.
  const auto mid = s.add_point(1, 1);
  const auto poly = add_spline(s, 1, {0, 0, 0.5, 1, 1}, {0, mid, far});
  EXPECT_EQ(s.end_direction(poly, 0), (Vec2{1, 1}));
  EXPECT_EQ(s.end_direction(poly, far), (Vec2{2, 3}));
  EXPECT_EQ(s.end_curvature(poly, 0), (std::pair{false, 0.0}));
  EXPECT_EQ(s.end_curvature(poly, far), (std::pair{true, 0.0}));
  EXPECT_NEAR(*s.spline_distance(poly, {0, 1}), std::sqrt(0.5), 1e-9);

  // Missing ids and kinds without ends give nothing.
  const auto circle = s.add_circle(0, 0, 1);
  EXPECT_FALSE(s.end_direction(circle, 0));
  EXPECT_FALSE(s.end_curvature(circle, 0));
  EXPECT_FALSE(s.end_direction(999, 0));
  EXPECT_FALSE(s.spline_distance(line, {0, 0}));
  const auto broken = add_spline(s, 2, {0, 0, 0, 1, 1, 1}, {0, mid, 999});
  EXPECT_FALSE(s.curve_ends(broken));
  EXPECT_FALSE(s.end_curvature(broken, 0));
  EXPECT_FALSE(s.spline_distance(broken, {0, 0}));
  // Knots that do not fit the control points are not evaluated.
  const auto short_knots = add_spline(s, 2, {0, 0, 1, 1}, {0, mid, far});
  EXPECT_FALSE(s.end_curvature(short_knots, 0));
  EXPECT_FALSE(s.spline_distance(short_knots, {0, 0}));
}

// A rational quadratic quarter circle of radius R, counter-clockwise: curvature 1 / R at both ends,
// and a point at distance d from the centre lies R - d to the left.
TEST(SplineRelations, QuarterCircles) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> radius(0.1, 50.0), angle(0.05, 1.52), scale(0.2, 2.0), shift(-30, 30);
  const double w = std::sqrt(0.5);
  for (int trial = 0; trial < 40; ++trial) {
    const double r = radius(rng);
    const Vec2 c{shift(rng), shift(rng)};
    Sketch s;
    const auto a = s.add_point(c.x + r, c.y), m = s.add_point(c.x + r, c.y + r), b = s.add_point(c.x, c.y + r);
    const auto quarter = add_spline(s, 2, {0, 0, 0, 1, 1, 1}, {a, m, b}, {1.0, w, 1.0});
    for (const auto end : {a, b}) EXPECT_NEAR(s.end_curvature(quarter, end)->second, 1.0 / r, 1e-9 / r);
    for (int i = 0; i < 5; ++i) {
      const double t = angle(rng), d = r * scale(rng);
      EXPECT_NEAR(*s.spline_distance(quarter, c + Vec2{std::cos(t), std::sin(t)} * d), r - d, 1e-7 * r);
    }
    // An arc of the same circle continuing from the quarter's end has equal curvature there.
    const auto far = s.add_point(c.x - r, c.y);
    const auto arc = s.id();
    s.entities.insert(arc, Entity::Arc{s.add_point(c.x, c.y), b, far});
    EXPECT_NEAR(*s.spline_curvature(quarter, arc, 1.0), 0.0, 1e-9 / r);
    EXPECT_NEAR(*s.spline_tangency(quarter, arc, 1.0), 0.0, 1e-12);
  }
}

}  // namespace
}  // namespace ombric_sketch::model
