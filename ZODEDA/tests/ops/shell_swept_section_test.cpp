// Shells of convex sections (squares, rectangles off the path, triangles, rounded rectangles, circles) swept
// along planar cubics and open at both ends: against Pappus along the path, the inner walls against the
// distance from the path, and walls that would swallow the section refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/spline_path.hpp"

namespace {

namespace shell_swept_section {

using cadkernel::geom::surface::Surface;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Seg2;
using cadkernel::support::SplinePath;
using cadkernel::topo::Solid;

// The cubic through (10i, y_i, 0).
SplinePath through(const std::vector<double>& y) {
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < y.size(); ++i) points.push_back({10.0 * static_cast<double>(i), y[i], 0});
  return SplinePath(points);
}

using cadkernel::support::planar_faces;

// A section's area and its first moment ∫y dA about the path (y to the path's right in the section).
struct Moments {
  double area = 0, moment = 0;
};

Moments polygon(const std::vector<Vec2>& p) {
  Moments m;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % p.size()];
    const double c = a.x * b.y - b.x * a.y;
    m.area += c / 2;
    m.moment += (a.y + b.y) * c / 6;
  }
  return m;
}

std::vector<Seg2> closed(const std::vector<Vec2>& p) {
  std::vector<Seg2> out;
  for (std::size_t i = 0; i < p.size(); ++i) out.push_back(Seg2::line(p[i], p[(i + 1) % p.size()]));
  return out;
}

// The rectangle of half sides a (along the section's x, world z) and b (across the path) with corners rounded
// by r, centred on the path.
std::vector<Seg2> rounded_rectangle(double a, double b, double r) {
  return {Seg2::line({-a + r, -b}, {a - r, -b}), Seg2::arc({a - r, -b + r}, r, -PI / 2, PI / 2),
          Seg2::line({a, -b + r}, {a, b - r}),   Seg2::arc({a - r, b - r}, r, 0, PI / 2),
          Seg2::line({a - r, b}, {-a + r, b}),   Seg2::arc({-a + r, b - r}, r, PI / 2, PI / 2),
          Seg2::line({-a, b - r}, {-a, -b + r}), Seg2::arc({-a + r, -b + r}, r, PI, PI / 2)};
}

// A section with its moments and those of the section moved in by the wall, worked out on their own.
struct Section {
  std::string name;
  std::vector<Seg2> segments;
  Moments outer, inner;
  std::size_t swallowed = 0;  // corners rounded no more than the wall: sharp inside
};

Section rectangle(Vec2 lo, Vec2 hi, double t) {
  const auto corners = [](Vec2 l, Vec2 h) { return std::vector<Vec2>{l, {h.x, l.y}, h, {l.x, h.y}}; };
  return {fmt::format("rectangle ({}, {}) to ({}, {})", lo.x, lo.y, hi.x, hi.y), closed(corners(lo, hi)),
          polygon(corners(lo, hi)), polygon(corners({lo.x + t, lo.y + t}, {hi.x - t, hi.y - t}))};
}

// The triangle moved in by t: scaled about its incentre by (ρ − t)/ρ, ρ its inradius.
Section triangle(Vec2 a, Vec2 b, Vec2 c, double t) {
  const double la = (b - c).length(), lb = (c - a).length(), lc = (a - b).length();
  const Vec2 centre = (a * la + b * lb + c * lc) / (la + lb + lc);
  const Moments m = polygon({a, b, c});
  const double k = 1 - t / (2 * m.area / (la + lb + lc));
  const auto in = [&](Vec2 p) { return centre + (p - centre) * k; };
  return {fmt::format("triangle ({}, {}) ({}, {}) ({}, {})", a.x, a.y, b.x, b.y, c.x, c.y), closed({a, b, c}), m,
          polygon({in(a), in(b), in(c)})};
}

Section rounded(double a, double b, double r, double t) {
  const auto area = [](double x, double y, double q) { return 4 * x * y - (4 - PI) * q * q; };
  return {fmt::format("rectangle {} x {} rounded {}", 2 * a, 2 * b, r),
          rounded_rectangle(a, b, r),
          {area(a, b, r), 0},
          {area(a - t, b - t, std::max(r - t, 0.0)), 0},
          r <= t ? 4u : 0u};
}

Section circle(double r, double t) {
  return {
      fmt::format("circle r{}", r), cadkernel::support::full_circle(r), {PI * r * r, 0}, {PI * (r - t) * (r - t), 0}};
}

// Swept along a planar path, each point of the section at y to the path's right runs L + y·turn: the volume is
// A·L + (∫y dA)·turn.
struct ConvexCase {
  Section section;
  std::vector<double> y;
  double t;
};

// The cases [from, to) of the table.
void expect_convex_sections(std::size_t from, std::size_t to) {
  const ConvexCase cases[] = {
      {rectangle({-2, -2}, {2, 2}, 0.5), {0, -0.7, 1.2, -1.8, 0.1}, 0.5},
      {rectangle({-2, -2}, {2, 2}, 1.9), {0, 2.1, -1.3, 0.4, 2.6}, 1.9},
      {rectangle({-1, -0.5}, {2.5, 2}, 0.4), {0, -2.2, 0.8, 1.9, -0.6}, 0.4},
      {rectangle({-3, -1.5}, {1, 1.5}, 0.7), {0, 1.4, 2.9, 0.3, -2.4}, 0.7},
      {triangle({-1.5, -2}, {2, 0.3}, {-1.5, 2.5}, 0.6), {0, 1.1, -2.0, 2.4, 0.9}, 0.6},
      {triangle({-2, -1}, {1.5, -1.5}, {0.5, 2}, 0.35), {0, -1.6, -0.4, 1.7, -2.8}, 0.35},
      {rounded(2, 1.5, 0.8, 0.5), {0, 0.9, -2.3, 1.0, 2.2}, 0.5},
      {rounded(1.5, 2.5, 1.2, 1.0), {0, -1.2, 2.5, -0.7, 0.3}, 1.0},
      {rounded(1.5, 2.5, 1.0, 1.0), {0, 0.6, -1.9, 2.2, -1.1}, 1.0},
      {rounded(2, 1.5, 0.4, 0.8), {0, -0.9, 2.3, -2.1, 0.5}, 0.8},
      {circle(2.16, 1.63), {0, 1.18, -2.13, 2.13, 2.80}, 1.63},
      {circle(1.7, 0.3), {0, -2.6, 1.1, -0.2, 1.5}, 0.3},
  };
  for (std::size_t i = from; i < to && i < std::size(cases); ++i) {
    const ConvexCase& c = cases[i];
    const SplinePath p = through(c.y);
    ASSERT_TRUE(p.path.has_value());
    const std::string name = fmt::format("{} walls {}", c.section.name, c.t);
    const auto body = p.sweep(c.section.segments);
    ASSERT_TRUE(body.has_value()) << name << ": " << body.error().display();
    const auto pappus = [&](Moments m) { return m.area * p.length + m.moment * p.turn; };
    cadkernel::support::expect_volume(*body, pappus(c.section.outer), name + ": the sweep");
    const auto ends = planar_faces(*body);
    ASSERT_EQ(ends.size(), 2u) << name;
    const auto shelled = cadkernel::ops::offset::shell(*body, ends, c.t);
    ASSERT_TRUE(shelled.has_value()) << name << ": " << shelled.error().display();
    cadkernel::support::expect_volume(*shelled, pappus(c.section.outer) - pappus(c.section.inner), name);
    EXPECT_TRUE(cadkernel::topo::validate::check(*shelled, false).empty()) << name;
    EXPECT_EQ(shelled->shells().size(), 1u) << name;
    // Each side gets its inner wall but the corners the wall swallows; the caps become rings.
    EXPECT_EQ(shelled->faces.size(), 2 * body->faces.size() - 2 - c.section.swallowed) << name;
  }
}

// Split over the table, so that the shards share them: squares, rectangles and triangles, then rounded
// rectangles, then the last rounded one and circles.
TEST(ShellSweptSection, ConvexSectionsAlongCubicsAgainstPappus) { expect_convex_sections(0, 6); }
TEST(ShellSweptSection, RoundedRectanglesAlongCubicsAgainstPappus) { expect_convex_sections(6, 9); }
TEST(ShellSweptSection, CirclesAndARoundedRectangleAlongCubicsAgainstPappus) { expect_convex_sections(9, 12); }

// The point's offsets from the path in its section: (height along world z, distance to the path's right).
Vec2 in_section(const SplinePath& p, Vec3 q) {
  const double at = p.path->closest_param(q);
  const Vec3 foot = p.path->point(at), along = p.path->derivs(1, at)[1];
  const Vec3 right = Vec3{along.y, -along.x, 0} / std::hypot(along.x, along.y);
  return {q.z - foot.z, (q - foot).dot(right)};
}

// The inner walls of a square's shell and their corners stand the wall in from the outer ones all along the
// path: a point of a wall moved in lies on the square of half side s − t about the path, as a point of the
// sweep lies on the square of half side s, and no farther off it.
TEST(ShellSweptSection, InnerWallsAndCornersStandTheWallIn) {
  const SplinePath p = through({0, -0.7, 1.2, -1.8, 0.1});
  ASSERT_TRUE(p.path.has_value());
  const double s = 2, t = 0.5;
  const auto body = p.sweep(cadkernel::support::centred_square(s));
  ASSERT_TRUE(body.has_value()) << body.error().display();
  const auto shelled = cadkernel::ops::offset::shell(*body, planar_faces(*body), t);
  ASSERT_TRUE(shelled.has_value()) << shelled.error().display();
  // How far a point is off the square of half side h about the path, and off its corners.
  const auto off_square = [&](Vec3 q, double h) {
    const Vec2 d = in_section(p, q);
    return std::abs(std::max(std::abs(d.x), std::abs(d.y)) - h);
  };
  const auto off_corner = [&](Vec3 q, double h) {
    const Vec2 d = in_section(p, q);
    return std::max(std::abs(std::abs(d.x) - h), std::abs(std::abs(d.y) - h));
  };
  double sweep_off = 0, wall_off = 0, corner_off = 0, sweep_corner_off = 0;
  std::size_t walls = 0, corners = 0;
  for (const auto& face : shelled->faces) {
    if (!face.surface.as<Surface::Nurbs>()) continue;
    std::optional<double> h;  // the square this wall lies on
    cadkernel::support::on_nurbs_grid(face.surface, 60, [&](Vec3 q) {
      if (!h) h = off_square(q, s) < off_square(q, s - t) ? s : s - t;
      double& worst = *h == s ? sweep_off : wall_off;
      worst = std::max(worst, off_square(q, *h));
    });
    walls += h == s - t;
  }
  for (const auto& e : shelled->edges) {
    if (!e.curve.as<cadkernel::geom::curve::Curve::Nurbs>()) continue;
    const Vec3 a = e.curve.eval(e.t0);
    const double h = off_corner(a, s) < off_corner(a, s - t) ? s : s - t;
    for (int j = 0; j <= 200; ++j) {
      const Vec3 q = e.curve.eval(e.t0 + (e.t1 - e.t0) * j / 200.0);
      double& worst = h == s ? sweep_corner_off : corner_off;
      worst = std::max(worst, off_corner(q, h));
    }
    corners += h == s - t;
  }
  EXPECT_EQ(walls, 4u);
  EXPECT_EQ(corners, 4u);
  EXPECT_LT(sweep_off, 1e-6);
  EXPECT_LE(wall_off, sweep_off + 1e-9);
  EXPECT_LE(corner_off, sweep_corner_off + 1e-9);
}

// Walls as thick as half the section's narrowest width, or thicker, leave no inside: refused with that width,
// never a body.
TEST(ShellSweptSection, WallsThatSwallowTheSectionAreRefused) {
  const SplinePath p = through({0, 1.0, -1.2, 0.6, 1.4});
  ASSERT_TRUE(p.path.has_value());
  struct Case {
    std::vector<Seg2> section;
    double t, half;  // the walls, half the section's narrowest width
  };
  const Case cases[] = {
      {cadkernel::support::centred_square(1.5), 1.5, 1.5},    {cadkernel::support::centred_square(1.5), 2.0, 1.5},
      {closed({{-1, -2}, {1, -2}, {1, 2}, {-1, 2}}), 1.0, 1}, {cadkernel::support::full_circle(1.5), 1.5, 1.5},
      {cadkernel::support::full_circle(1.5), 1.8, 1.5},       {rounded_rectangle(2, 1, 0.5), 1.0, 1},
      {rounded_rectangle(2, 1.25, 0.5), 1.5, 1.25},
  };
  for (const Case& c : cases) {
    const auto body = p.sweep(c.section);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    const auto shelled = cadkernel::ops::offset::shell(*body, planar_faces(*body), c.t);
    ASSERT_FALSE(shelled.has_value()) << "walls " << c.t << " left a body of " << cadkernel::support::volume(*shelled);
    EXPECT_EQ(shelled.error().message(),
              fmt::format("offset: walls of {} leave nothing inside the swept section: make them thinner than half "
                          "its narrowest width, {}",
                          c.t, c.half));
  }
}

}  // namespace shell_swept_section

}  // namespace
