// Surfaces swept by revolved lines and circles, and the side values of spline hulls against an axis.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"

namespace {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
namespace sweep = cadkernel::ops::sweep;
using cadkernel::math::PI;

TEST(RevolutionSurfaces, LineKinds) {
  const Vec3 P{0, 0, 0};
  const Vec3 D{0, 0, 1};
  EXPECT_FALSE(sweep::line_revolution({0, 0, 1}, {0, 0, 5}, P, D).has_value());
  const auto cyl = sweep::line_revolution({2, 0, 1}, {2, 0, 5}, P, D);
  ASSERT_TRUE(cyl && cyl->as<Surface::Cylinder>());
  EXPECT_EQ(cyl->as<Surface::Cylinder>()->r, 2.0);
  const auto plane = sweep::line_revolution({0, 0, 1}, {0, 3, 1}, P, D);
  ASSERT_TRUE(plane && plane->as<Surface::Plane>());
  EXPECT_EQ(plane->as<Surface::Plane>()->f.o, (Vec3{0, 0, 1}));
  // The cone's axis points the way its radius grows.
  for (const auto& [p0, p1, up] : std::vector<std::tuple<Vec3, Vec3, bool>>{
           {{1, 0, 0}, {2, 0, 1}, true}, {{2, 0, 0}, {1, 0, 1}, false}, {{1, 0, 1}, {2, 0, 0}, false}}) {
    const auto cone = sweep::line_revolution(p0, p1, P, D);
    ASSERT_TRUE(cone && cone->as<Surface::Cone>());
    EXPECT_NEAR(cone->as<Surface::Cone>()->a, PI / 4, 1e-15);
    EXPECT_EQ(cone->as<Surface::Cone>()->f.z.z > 0, up);
    EXPECT_NEAR(cone->sdf(p0), 0, 1e-12);
    EXPECT_NEAR(cone->sdf(p1), 0, 1e-12);
    EXPECT_NEAR(cone->sdf(0.5 * (p0 + p1)), 0, 1e-12);
  }
}

TEST(RevolutionSurfaces, CircleKinds) {
  const Frame on_axis{{0, 0, 2}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  EXPECT_TRUE(sweep::circle_revolution({on_axis, 1.0}, {}, {0, 0, 1}, 1.0).as<Surface::Sphere>());
  const Frame off{{3, 0, 2}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const auto t = sweep::circle_revolution({off, 1.0}, {}, {0, 0, 1}, 1.0);
  ASSERT_TRUE(t.as<Surface::Torus>());
  EXPECT_EQ(t.as<Surface::Torus>()->major, 3.0);
  EXPECT_EQ(t.as<Surface::Torus>()->f.o, (Vec3{0, 0, 2}));
}

TEST(HullSides, StraddlingHullIsHalvedOrRefused) {
  auto c = cadkernel::geom::nurbs::curve::NurbsCurve::new_(2, {0, 0, 0, 1, 1, 1}, {{1, 0, 0}, {-1, 1, 0}, {1, 2, 0}},
                                                           {1, 1, 1});
  ASSERT_TRUE(c.has_value());
  // About the y axis the hull straddles but the curve (x = 1 − 4t(1 − t)... ≥ 0) does not: halving settles it.
  const auto sides = sweep::hull_sides(*c, {0, 0}, {0, 1}, 10);
  ASSERT_TRUE(sides.has_value());
  EXPECT_EQ(sides->size(), 6u);
  EXPECT_FALSE(sweep::hull_sides(*c, {0, 0}, {0, 1}, 0).has_value());
  // About the x = 0.5 line the curve itself crosses: no depth settles it.
  EXPECT_FALSE(sweep::hull_sides(*c, {0.5, 0}, {0, 1}, 10).has_value());
}

}  // namespace
