// The 3D sketch view: projection and unprojection through a clip matrix, lines of sight, the cases with no
// answer, and random perspective cameras that must take an unprojected point back to its view position.
#include "ombric_sketch/sketch3d/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace ombric_sketch::sketch3d::view_test {
namespace {

using plane::Vec3;
using view::View3;

View3 identity_view() {
  View3 v;
  v.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  v.width = 200;
  v.height = 100;
  return v;
}

TEST(View3, IdentityMapsClipCubeOntoTheView) {
  const View3 v = identity_view();
  EXPECT_EQ(v.project({0, 0, 0.5}), (std::pair{100.0, 50.0}));
  EXPECT_EQ(v.project({1, 1, 0}), (std::pair{200.0, 0.0}));
  // Nothing clamps positions outside the view.
  EXPECT_EQ(v.project({-3, 2, 0}), (std::pair{-200.0, -50.0}));
  EXPECT_EQ(v.unproject(100, 50, 0.25), (Vec3{0, 0, 0.25}));
  EXPECT_EQ(v.unproject(400, -50, 1), (Vec3{3, 2, 1}));
  const auto ray = v.ray(0, 0);
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->first, (Vec3{-1, 1, 0}));
  EXPECT_EQ(ray->second, (Vec3{0, 0, 1}));
}

TEST(View3, NoAnswerBehindTheCameraOrThroughASingularMatrix) {
  View3 v = identity_view();
  v.matrix[14] = 1;  // w = z
  v.matrix[15] = 0;
  EXPECT_FALSE(v.project({0, 0, 0}));   // w exactly 0
  EXPECT_FALSE(v.project({0, 0, -1}));  // behind
  EXPECT_TRUE(v.project({0, 0, 1}));
  EXPECT_FALSE(v.project({0, 0, std::numeric_limits<double>::quiet_NaN()}));

  View3 zero;
  zero.width = 200;
  zero.height = 100;
  EXPECT_FALSE(zero.unproject(10, 10, 0.5));
  EXPECT_FALSE(zero.ray(10, 10));

  // Depth ignored by the matrix: both ends of the ray unproject to one point, so there is no direction.
  View3 flat = identity_view();
  flat.matrix[10] = 0;
  flat.matrix[11] = 0;
  EXPECT_FALSE(flat.ray(10, 10));
}

// Right-handed look-at times a perspective with depth 0 at near and 1 at far.
View3 random_camera(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double fov = 0.3 + 1.2 * (u(rng) + 1) / 2, aspect = 0.5 + (u(rng) + 1);
  const double near = 0.05 + (u(rng) + 1), far = near + 5 + 100 * (u(rng) + 1);
  const double f = 1 / std::tan(fov / 2);
  const double p[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, far / (near - far), near * far / (near - far),
                        0, 0, -1, 0};
  // An orthonormal frame from two random vectors, and a random eye.
  Vec3 z{u(rng), u(rng), u(rng)};
  z = z / z.length();
  Vec3 x = Vec3{u(rng), u(rng), u(rng)}.cross(z);
  x = x / x.length();
  const Vec3 y = z.cross(x), eye{50 * u(rng), 50 * u(rng), 50 * u(rng)};
  const double m[16] = {x.x, x.y, x.z, -x.dot(eye), y.x, y.y, y.z, -y.dot(eye),
                        z.x, z.y, z.z, -z.dot(eye), 0,   0,   0,   1};
  View3 v;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += p[4 * r + k] * m[4 * k + c];
      v.matrix[static_cast<std::size_t>(4 * r + c)] = sum;
    }
  v.width = 100 + 1900 * (u(rng) + 1) / 2;
  v.height = 100 + 1900 * (u(rng) + 1) / 2;
  return v;
}

TEST(View3, UnprojectedPointsProjectBackOnRandomPerspectiveCameras) {
  std::mt19937_64 rng(1104);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    const View3 v = random_camera(rng);
    const double x = v.width * (1.4 * u(rng) - 0.2), y = v.height * (1.4 * u(rng) - 0.2), d = u(rng);
    const auto p = v.unproject(x, y, d);
    ASSERT_TRUE(p) << i;
    const auto back = v.project(*p);
    ASSERT_TRUE(back) << i;
    EXPECT_NEAR(back->first, x, 1e-9) << i;
    EXPECT_NEAR(back->second, y, 1e-9) << i;
    // The ray runs through the point, away from the camera (depth grows along it).
    const auto ray = v.ray(x, y);
    ASSERT_TRUE(ray) << i;
    EXPECT_NEAR(ray->second.length(), 1.0, 1e-12);
    const Vec3 off = *p - ray->first;
    EXPECT_NEAR(off.cross(ray->second).length(), 0.0, 1e-7 * (1 + off.length())) << i;
    EXPECT_GE(off.dot(ray->second), -1e-9) << i;
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::view_test
