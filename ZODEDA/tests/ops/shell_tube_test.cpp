// Shells and offsets of circles swept along planar cubics on rotation-minimising frames: against Pappus along
// the path, and against the distance from the swept surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/spline_path.hpp"

namespace {

namespace shell_tube {

using cadkernel::geom::surface::Surface;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::support::SplinePath;
using cadkernel::topo::Solid;

// A tube of radius r along the cubic through (10i, y_i), shelled by t open at both ends (drawn at random: r up
// to a third of the path's least radius of curvature, t from 0.3 to r − 0.5).
struct TubeCase {
  std::vector<double> y;
  double r, t;
};

// The ring between r and r − t carried along the path: its centroid runs on the path, so Pappus gives the
// volume as the ring's area times the path's length.
TEST(ShellTube, TubesAlongCubicsAgainstPappus) {
  const TubeCase cases[] = {
      {{0.00, -2.08, -0.39, -0.40, 1.38}, 1.54, 0.57}, {{0.00, -1.38, -2.02, 1.32, -1.40}, 2.32, 0.70},
      {{0.00, -1.35, -2.02, -1.23, 2.27}, 2.32, 0.52}, {{0.00, -2.05, 1.80, -2.47, 1.39}, 1.59, 0.66},
      {{0.00, 2.44, -2.82, -1.70, 0.55}, 1.83, 1.08},  {{0.00, 1.67, -1.87, 0.33, 1.49}, 2.64, 1.70},
      {{0.00, 2.33, -0.56, 1.12, 0.24}, 1.77, 0.76},   {{0.00, 1.86, -0.37, 0.77, 2.50}, 2.21, 1.69},
      {{0.00, 2.74, 1.25, -2.01, 2.16}, 2.38, 0.44},   {{0.00, 2.44, 0.50, -2.13, -2.89}, 2.88, 0.51},
      {{0.00, 0.45, 0.19, -0.32, -1.23}, 1.73, 1.16},
  };
  for (const TubeCase& c : cases) {
    std::vector<Vec3> points;
    for (std::size_t i = 0; i < c.y.size(); ++i) points.push_back({10.0 * static_cast<double>(i), c.y[i], 0});
    const SplinePath p(points);
    ASSERT_TRUE(p.path.has_value());
    const std::string name = fmt::format("tube r{} walls {} through y {}", c.r, c.t, fmt::join(c.y, " "));
    ASSERT_LT(3 * c.r, p.bend) << name;
    const auto body = p.sweep(cadkernel::support::full_circle(c.r));
    ASSERT_TRUE(body.has_value()) << name << ": " << body.error().display();
    const auto ends = cadkernel::support::planar_faces(*body);
    ASSERT_EQ(ends.size(), 2u) << name;
    const auto shelled = cadkernel::ops::offset::shell(*body, ends, c.t);
    ASSERT_TRUE(shelled.has_value()) << name << ": " << shelled.error().display();
    cadkernel::support::expect_volume(*shelled, PI * (c.r * c.r - (c.r - c.t) * (c.r - c.t)) * p.length, name);
    // Two halves of the tube outside, two inside and a ring at each open end.
    EXPECT_EQ(shelled->faces.size(), 6u) << name;
  }
}

// Each freeform side of the tube moved in or out lies that far from it everywhere, to well inside the linear
// tolerance: the skin of the concentric sections, not a fit.
TEST(ShellTube, OffsetTubeSidesLieTheirDistanceOff) {
  const SplinePath p({{0, 0, 0}, {10, -2, 0}, {20, 1.5, 0}, {30, -1.75, 0}, {40, 0.4, 0}});
  ASSERT_TRUE(p.path.has_value());
  const double r = 2;
  const auto body = p.sweep(cadkernel::support::full_circle(r));
  ASSERT_TRUE(body.has_value()) << body.error().display();
  std::size_t sides = 0;
  for (const auto& face : body->faces) {
    const auto* n = face.surface.as<Surface::Nurbs>();
    if (!n) continue;
    ++sides;
    for (const double a : {-1.5, -0.9, -0.2, 0.3, 0.6}) {
      const auto moved = cadkernel::ops::offset::offset_surface(face.surface, a, face.reversed ? -1.0 : 1.0);
      ASSERT_TRUE(moved.has_value()) << a << ": " << moved.error().display();
      const auto* m = moved->as<Surface::Nurbs>();
      ASSERT_NE(m, nullptr) << a;
      const auto dom = m->s->domain();
      double worst = 0, radial = 0;
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 200; ++j) {
          const double u = dom.u.first + (dom.u.second - dom.u.first) * i / 8.0;
          const double v = dom.v.first + (dom.v.second - dom.v.first) * j / 200.0;
          const Vec3 q = m->s->eval(u, v);
          const auto [cu, cv] = n->s->closest_point(q);
          const Vec3 on = n->s->eval(cu, cv);
          worst = std::max(worst, std::abs(on.distance(q) - std::abs(a)));
          // Outward moves grow the tube: the moved point stands off the path farther than its foot.
          const double from_path = q.distance(p.path->point(p.path->closest_param(q)));
          const double foot = on.distance(p.path->point(p.path->closest_param(on)));
          radial = std::max(radial, std::abs(from_path - foot - a));
        }
      EXPECT_LT(worst, 1e-9) << "moved by " << a;
      EXPECT_LT(radial, 1e-7) << "moved by " << a;
    }
  }
  EXPECT_EQ(sides, 2u);
}

// Moved in by its radius or more, the tube has nothing left.
TEST(ShellTube, TubeMovedInByItsRadiusCollapses) {
  const SplinePath p({{0, 0, 0}, {10, 1, 0}, {20, -1, 0}, {30, 0.5, 0}});
  ASSERT_TRUE(p.path.has_value());
  const auto body = p.sweep(cadkernel::support::full_circle(1.5));
  ASSERT_TRUE(body.has_value()) << body.error().display();
  for (const auto& face : body->faces) {
    if (!face.surface.as<Surface::Nurbs>()) continue;
    for (const double a : {-1.5, -2.0}) {
      EXPECT_FALSE(cadkernel::ops::offset::offset_surface(face.surface, a, face.reversed ? -1.0 : 1.0).has_value()) << a;
    }
  }
}

}  // namespace shell_tube

}  // namespace
