// Meridian crossings in the (radius, height) plane and touching points of spheres, cylinders and cones.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cadkernel/geom/intersect.hpp"
#include "intersect_fixture.hpp"

namespace {

using cadkernel::geom::surface::Meridian;
using cadkernel::math::Vec2;
using namespace ixtest;
namespace ix = cadkernel::geom::intersect;

Meridian mline(Vec2 p, Vec2 d) { return Meridian{Meridian::Line{p, d}}; }
Meridian mcircle(Vec2 c, double r) { return Meridian{Meridian::Circle{c, r}}; }

struct MeridianCase {
  const char* name;
  Meridian a;
  Meridian b;
  std::vector<Vec2> expected;
};

TEST(MeridianPoints, Table) {
  const std::vector<MeridianCase> cases = {
      {"crossing lines", mline({1, 0}, {0, 1}), mline({0, 2}, {1, 0}), {{1, 2}}},
      {"parallel lines", mline({1, 0}, {0, 1}), mline({2, 0}, {0, 1}), {}},
      {"line through circle, along the line", mline({1, -5}, {0, 1}), mcircle({0, 0}, 2),
       {{1, -std::sqrt(3.0)}, {1, std::sqrt(3.0)}}},
      {"circle first", mcircle({0, 0}, 2), mline({1, -5}, {0, 1}), {{1, -std::sqrt(3.0)}, {1, std::sqrt(3.0)}}},
      {"tangent line gives the foot", mline({2 + 5e-7, 7}, {0, -3}), mcircle({0, 0}, 2), {{2 + 5e-7, 0}}},
      {"line misses", mline({3, 0}, {0, 1}), mcircle({0, 0}, 2), {}},
      {"two circles", mcircle({0, 0}, 1), mcircle({3, 0}, 2), {{1, 0}}},
  };
  for (const auto& c : cases) {
    const auto got = ix::meridian_points(c.a, c.b);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-12) << c.name;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-12) << c.name;
    }
  }
}

TEST(TouchPoints, SphereBesideCylinder) {
  const Surface cyl = cylinder(world(), 1.0);
  const Surface sph = sphere(world({2, 0, 5}), 1.0);
  for (const auto& [a, b] : {std::pair{cyl, sph}, std::pair{sph, cyl}}) {
    const auto pts = ix::touch_points(a, b);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].distance({1, 0, 5}), 0.0, 1e-12);
  }
  // Centred on the axis, and apart.
  EXPECT_TRUE(ix::touch_points(cyl, sphere(world({0, 0, 3}), 1.0)).empty());
  EXPECT_TRUE(ix::touch_points(cyl, sphere(world({3, 0, 3}), 1.0)).empty());
  // A sphere around the cylinder touching it from outside.
  const auto inner = ix::touch_points(sphere(world({0.5, 0, 0}), 1.5), cyl);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_NEAR(inner[0].distance({-1, 0, 0}), 0.0, 1e-12);
}

TEST(TouchPoints, CrossingCylinders) {
  const Surface a = cylinder(world(), 1.0);
  // Axis along x at height 2 above a's axis: the cylinders touch at (0, 1, 0)... along y.
  const Surface b = cylinder(frame({0, 2, 0}, {1, 0, 0}), 1.0);
  const auto pts = ix::touch_points(a, b);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_NEAR(pts[0].distance({0, 1, 0}), 0.0, 1e-12);
  EXPECT_TRUE(ix::touch_points(a, cylinder(frame({0, 3, 0}, {1, 0, 0}), 1.0)).empty());
  EXPECT_TRUE(ix::touch_points(a, cylinder(world({0.5, 0, 0}), 1.0)).empty());
  EXPECT_TRUE(ix::touch_points(a, plane(world())).empty());
}

TEST(TouchPoints, RandomTangentPosesGiveOnePointOnBoth) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> rad(0.2, 3.0);
  for (int i = 0; i < 500; ++i) {
    const Frame f = random_frame(rng, 5);
    const double r = rad(rng);
    const double rs = rad(rng);
    const Vec3 out = f.z.cross(random_unit(rng)).unit();
    // A sphere resting on the cylinder from outside, at a random height.
    const Surface cyl = cylinder(f, r);
    const Surface sph = sphere(Frame::new_(f.o + out * (r + rs) + f.z * rad(rng), f.z, out), rs);
    auto pts = ix::touch_points(sph, cyl);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_LT(std::abs(cyl.sdf(pts[0])), 1e-6);
    EXPECT_LT(std::abs(sph.sdf(pts[0])), 1e-9);
    // A crossing cylinder resting on it.
    const Vec3 z2 = random_unit(rng).cross(out).unit();
    const Surface other = cylinder(Frame::new_(f.o + out * (r + rs) + f.z * rad(rng), z2, out), rs);
    pts = ix::touch_points(cyl, other);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_LT(std::abs(cyl.sdf(pts[0])), 1e-6);
    EXPECT_LT(std::abs(other.sdf(pts[0])), 1e-6);
  }
}

// Two cones (or a cone and a cylinder) resting on one plane along rulings that cross at t touch there, from
// the same side or from both sides of the plane.
TEST(TouchPoints, ConesOnAPlaneTouchWhereTheirRulingsCross) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    const Frame f = random_frame(rng, 5);
    const Vec3 t = f.o;
    const auto resting = [&](Vec3 u, double side, bool round) {
      const Vec3 down = f.z * -side;
      if (round) {
        const double r = 0.2 + unit(rng);
        return cylinder(Frame::new_(t + down * r, u, down), r);
      }
      const double a = 0.05 + 0.6 * unit(rng), reach = 1 + 4 * unit(rng), along = 1 + 3 * unit(rng);
      const Vec3 axis = (u * std::cos(a) + down * std::sin(a)).unit();
      const Vec3 apex = t - u * reach;
      return cone(Frame::new_(apex + axis * along, axis, down), along * std::tan(a), a);
    };
    const double turn = 0.3 + 2.5 * unit(rng);
    const Vec3 u1 = f.x, u2 = f.x * std::cos(turn) + f.y * std::sin(turn);
    const double side = i % 2 ? 1.0 : -1.0;
    const Surface a = resting(u1, 1.0, false);
    const Surface b = resting(u2, side, i % 5 == 0);
    const auto pts = ix::touch_points(a, b);
    bool found = false;
    for (const Vec3 p : pts) {
      EXPECT_LT(std::abs(a.sdf(p)), 1e-6);
      EXPECT_LT(std::abs(b.sdf(p)), 1e-6);
      found = found || p.distance(t) < 1e-9;
    }
    EXPECT_TRUE(found) << i;
  }
  // Parallel axes touch along a line, not at points.
  EXPECT_TRUE(ix::touch_points(cone(world(), 1, 0.3), cone(world({3, 0, 0}), 1, 0.3)).empty());
}

}  // namespace
