// Sketch curves placed on a tilted plane as NURBS curves: they run from the curve's start to its end, and
// arcs stay on their circle whichever way they turn.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ombric_part/path.hpp"

namespace ombric_part::testing {
namespace {

using ombric_sketch::profile::Curve2;
using PathVec2 = ombric_sketch::profile::Vec2;

cadkernel::math::Vec3 path_placed(const ombric_sketch::plane::SketchPlane& plane, PathVec2 p) {
  const auto at = [&](double o, double x, double y) { return o + p.x * x + p.y * y; };
  return {at(plane.origin.x, plane.x_axis.x, plane.y_axis.x), at(plane.origin.y, plane.x_axis.y, plane.y_axis.y),
          at(plane.origin.z, plane.x_axis.z, plane.y_axis.z)};
}

TEST(PathNurbs, CurvesRunFromTheirStartToTheirEndOnThePlane) {
  const auto plane = *ombric_sketch::plane::SketchPlane::new_({1, 2, 3}, {0, 1, 1}, {1, 0, 0});
  ombric_sketch::spline::BSplineN<PathVec2> s;
  s.degree = 2;
  s.knots = {0, 0, 0, 1, 1, 1};
  s.control_points = {{0, 0}, {2, 3}, {4, 0}};
  const Curve2 curves[] = {Curve2::Line{{0, 0}, {3, 4}}, Curve2::Arc{{1, 1}, 2.0, 0.5, 2.0},
                           Curve2::Arc{{1, 1}, 2.0, 0.5, -2.0}, Curve2::Spline{s}};
  for (const auto& c : curves) {
    const auto n = path::nurbs(c, plane);
    ASSERT_TRUE(n) << n.error();
    EXPECT_LT(n->point(n->t0()).distance(path_placed(plane, c.evaluate(0.0))), 1e-12);
    EXPECT_LT(n->point(n->t1()).distance(path_placed(plane, c.evaluate(1.0))), 1e-12);
    if (const auto* arc = c.as<Curve2::Arc>()) {
      const auto centre = path_placed(plane, arc->centre);
      for (int i = 1; i < 8; ++i) {
        const double t = n->t0() + (n->t1() - n->t0()) * i / 8.0;
        EXPECT_NEAR(n->point(t).distance(centre), 2.0, 1e-12);
      }
      // The middle of the NURBS curve is the middle of the arc.
      EXPECT_LT(n->point(0.5 * (n->t0() + n->t1())).distance(path_placed(plane, c.evaluate(0.5))), 1e-9);
    }
  }
}

}  // namespace
}  // namespace ombric_part::testing
