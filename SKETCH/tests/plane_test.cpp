// Sketch plane: construction, frame checks, projection and ray hits.
#include "ombric_sketch/plane.hpp"
#include "support/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace ombric_sketch::plane {
namespace {

using ::support::INF;
using ::support::NOT_A_NUMBER;

// The tolerance is absolute and only a few rounding steps wide at size 1, so this helper suits
// unit vectors. Components in the thousands would differ by more than 1e-15 from rounding alone.
void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-15);
  EXPECT_NEAR(a.y, b.y, 1e-15);
  EXPECT_NEAR(a.z, b.z, 1e-15);
}

TEST(SketchPlane, NewProjectsTheXDirectionIntoThePlane) {
  // The normal of length 2 must come back with length 1. The wanted direction already lies in the
  // plane, so it is only scaled by h = 1/√2, and y is normal × x = (-h, h, 0).
  const auto p = SketchPlane::new_({0, 0, 0}, {0, 0, 2}, {1, 1, 0});
  ASSERT_TRUE(p);
  const double h = 1 / std::sqrt(2.0);
  expect_near(p->x_axis, {h, h, 0});
  expect_near(p->y_axis, {-h, h, 0});
  EXPECT_EQ(p->normal, (Vec3{0, 0, 1}));
  // A slanted wanted direction keeps only its in-plane part.
  const auto q = SketchPlane::new_({1, 2, 3}, {0, 0, 1}, {3, 0, 7});
  ASSERT_TRUE(q);
  // Removing the 7 along the normal from (3, 0, 7) leaves (3, 0, 0), which scales to whole
  // numbers, so exact comparison works here.
  EXPECT_EQ(q->x_axis, (Vec3{1, 0, 0}));
  EXPECT_EQ(q->y_axis, (Vec3{0, 1, 0}));
}

TEST(SketchPlane, NewRefusals) {
  struct Case {
    Vec3 origin, normal, x;
    const char* message;
  };
  // Each row spoils one argument and leaves the others valid, so the message shows which check
  // refused. A normal of 1e-13 counts as zero, and the squares of 1e200 exceed the range of a
  // double although the components are finite.
  const Case cases[] = {
      {{NOT_A_NUMBER, 0, 0}, {0, 0, 1}, {1, 0, 0}, "Plane origin must be finite"},
      {{0, INF, 0}, {0, 0, 1}, {1, 0, 0}, "Plane origin must be finite"},
      {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, "Plane normal must be nonzero and finite"},
      {{0, 0, 0}, {0, 0, 1e-13}, {1, 0, 0}, "Plane normal must be nonzero and finite"},
      {{0, 0, 0}, {0, NOT_A_NUMBER, 1}, {1, 0, 0}, "Plane normal must be nonzero and finite"},
      {{0, 0, 0}, {1e200, 1e200, 0}, {1, 0, 0}, "Plane normal must be nonzero and finite"},
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, "Plane X direction must be nonzero and finite"},
      {{0, 0, 0}, {0, 0, 1}, {INF, 0, 0}, "Plane X direction must be nonzero and finite"},
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 5}, "Plane X direction is parallel to its normal"},
      {{0, 0, 0}, {0, 0, 1}, {0, 0, -5}, "Plane X direction is parallel to its normal"},
  };
  for (const Case& c : cases) {
    const auto p = SketchPlane::new_(c.origin, c.normal, c.x);
    ASSERT_FALSE(p) << c.message;
    EXPECT_EQ(p.error(), c.message);
  }
}

TEST(SketchPlane, NewGivesAnOrthonormalRightHandedFrameThatFromBasisAccepts) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int i = 0; i < 500; ++i) {
    const Vec3 o{u(rng), u(rng), u(rng)}, n{u(rng), u(rng), u(rng)}, x{u(rng), u(rng), u(rng)};
    const auto p = SketchPlane::new_(o, n, x);
    // A random normal and direction may be too short or parallel. Such draws are skipped, because
    // refusals have their own test.
    if (!p) continue;
    const auto back = SketchPlane::from_basis(p->origin, p->x_axis, p->y_axis, p->normal);
    ASSERT_TRUE(back) << back.error();
    // Exact equality means from_basis must store the vectors as given; normalizing them again
    // could change the last bits.
    EXPECT_EQ(*back, *p);
    // The x axis lies in the plane of the wanted direction and the normal, on the wanted side.
    EXPECT_GT(p->x_axis.dot(x), 0.0);
  }
}

TEST(SketchPlane, FromBasisRefusals) {
  const Vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  EXPECT_TRUE(SketchPlane::from_basis(o, x, y, z));
  EXPECT_EQ(SketchPlane::from_basis({NOT_A_NUMBER, 0, 0}, x, y, z).error(), "Plane components must be finite");
  EXPECT_EQ(SketchPlane::from_basis(o, x, y, {0, 0, INF}).error(), "Plane components must be finite");
  const char* bad = "Plane basis must be orthonormal and right-handed";
  // y × x is (0, 0, -1), still of unit length and perpendicular to both axes, so handedness alone
  // causes this refusal.
  EXPECT_EQ(SketchPlane::from_basis(o, x, y, y.cross(x)).error(), bad);  // left-handed
  EXPECT_EQ(SketchPlane::from_basis(o, x * 2.0, y, z).error(), bad);
  EXPECT_EQ(SketchPlane::from_basis(o, x, {0.001, 1, 0}, z).error(), bad);
  // Drift within the tolerance is accepted and kept as given.
  const Vec3 xd{1 + 5e-13, 0, 0};
  const auto p = SketchPlane::from_basis(o, xd, y, z);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x_axis, xd);
}

TEST(SketchPlane, ProjectGivesSketchPositionAndHeight) {
  // With the sketch x axis along world y, the y axis is z × y = (-1, 0, 0). The point lies (0, 2,
  // 5) from the origin, which gives position (2, 0) and height 5.
  const auto p = SketchPlane::new_({1, 1, 1}, {0, 0, 1}, {0, 1, 0});
  ASSERT_TRUE(p);
  const Projection pr = p->project({1, 3, 6});
  EXPECT_EQ(pr.position, (model::Vec2{2, 0}));
  EXPECT_EQ(pr.height, 5);
}

TEST(SketchPlane, RayHits) {
  const auto xy = SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  ASSERT_TRUE(xy);
  // The direction has length 3, yet t is 10 and not 10/3: t measures distance along the ray,
  // whatever the length of the direction. The slanted ray below agrees, with (3, 0, -4) of length
  // 5 reaching the plane at t = 5.
  const auto hit = xy->intersect_ray({0, 0, 10}, {0, 0, -3});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->t, 10);
  EXPECT_EQ(hit->position, (model::Vec2{0, 0}));
  EXPECT_EQ(hit->point, (Vec3{0, 0, 0}));
  const auto slanted = xy->intersect_ray({0, 0, 4}, {3, 0, -4});
  ASSERT_TRUE(slanted);
  EXPECT_DOUBLE_EQ(slanted->t, 5);
  EXPECT_DOUBLE_EQ(slanted->position.x, 3);
  // A ray starting on the plane hits at t = 0.
  ASSERT_TRUE(xy->intersect_ray({2, 3, 0}, {0, 0, 1}));
  EXPECT_EQ(xy->intersect_ray({2, 3, 0}, {0, 0, 1})->t, 0);

  EXPECT_FALSE(xy->intersect_ray({0, 0, 10}, {0, 0, 3}));   // pointing away
  EXPECT_FALSE(xy->intersect_ray({0, 0, 10}, {1, 0, 0}));   // parallel
  EXPECT_FALSE(xy->intersect_ray({0, 0, 10}, {0, 0, 0}));   // no direction
  EXPECT_FALSE(xy->intersect_ray({NOT_A_NUMBER, 0, 10}, {0, 0, -1}));
  EXPECT_FALSE(xy->intersect_ray({0, 0, 10}, {0, INF, -1}));
  // The distance would be about 1e308 / 1e-11 = 1e319, which no double can hold.
  EXPECT_FALSE(xy->intersect_ray({0, 0, 1e308}, {1, 0, -1e-11}));  // hit far beyond the finite range
}

TEST(Vec3, NormalizedLengthDistance) {
  EXPECT_EQ((Vec3{3, 4, 12}).length(), 13);
  EXPECT_EQ((Vec3{1, 1, 1}).distance({4, 5, 1}), 5);
  EXPECT_EQ(*(Vec3{0, 0, -2}).normalized(), (Vec3{0, 0, -1}));
  // Lengths that are tiny, overflowing or NaN give an empty result and not a vector of unusable
  // numbers.
  EXPECT_FALSE((Vec3{1e-13, 0, 0}).normalized());
  EXPECT_FALSE((Vec3{1e300, 1e300, 0}).normalized());
  EXPECT_FALSE((Vec3{NOT_A_NUMBER, 1, 0}).normalized());
  EXPECT_EQ((Vec3{0, 0, 5}).debug(), "Vec3 { x: 0.0, y: 0.0, z: 5.0 }");
}

}  // namespace
}  // namespace ombric_sketch::plane
