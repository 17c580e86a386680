// The bounded distance minimisation on features with closed-form answers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "../src/query/minimise.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::query::detail::FeaturePoint;
using cadkernel::query::detail::minimise_distance;
using cadkernel::query::detail::ParamSet;

auto ray_feature(Vec3 o, Vec3 d) {
  return [=](const double* x) { return FeaturePoint{o + d * x[0], {d, Vec3{}}}; };
}

TEST(MinimiseDistance, SkewLinesReachTheCommonPerpendicular) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int k = 0; k < 200; ++k) {
    const Vec3 oa{u(rng), u(rng), u(rng)}, da{u(rng), u(rng), u(rng)};
    const Vec3 ob{u(rng), u(rng), u(rng)}, db{u(rng), u(rng), u(rng)};
    const Vec3 n = da.cross(db);
    if (n.length() < 0.1) continue;
    const double want = std::fabs((ob - oa).dot(n)) / n.length();
    ParamSet ps;
    ps.na = ps.nb = 1;
    ps.bounds[0] = ps.bounds[1] = {-1e6, 1e6};
    const auto got = minimise_distance(ps, ray_feature(oa, da), ray_feature(ob, db));
    ASSERT_TRUE(got);
    ASSERT_NEAR((got->first - got->second).length(), want, 1e-9) << k;
  }
}

TEST(MinimiseDistance, BoundsHoldAndTwoPointsNeedNoSteps) {
  // The unbounded answer lies at t = 5; the bound stops it at 1.
  ParamSet ps;
  ps.na = 1;
  ps.x[0] = 0.5;
  ps.bounds[0] = {0.0, 1.0};
  const Vec3 target{5, 1, 0};
  const auto point = [&](const double*) { return FeaturePoint{target, {}}; };
  const auto got = minimise_distance(ps, ray_feature({0, 0, 0}, {1, 0, 0}), point);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first.x, 1.0);

  ParamSet none;
  const auto a = [](const double*) { return FeaturePoint{{0, 0, 0}, {}}; };
  const auto b = [](const double*) { return FeaturePoint{{3, 4, 0}, {}}; };
  const auto pts = minimise_distance(none, a, b);
  ASSERT_TRUE(pts);
  EXPECT_EQ((pts->first - pts->second).length(), 5.0);
}

TEST(MinimiseDistance, SingularSystemGivesNone) {
  // A feature that does not move with its parameter leaves a zero normal matrix.
  ParamSet ps;
  ps.na = 1;
  ps.bounds[0] = {0.0, 1.0};
  const auto still = [](const double*) { return FeaturePoint{{0, 0, 0}, {Vec3{}, Vec3{}}}; };
  const auto point = [](const double*) { return FeaturePoint{{1, 0, 0}, {}}; };
  EXPECT_FALSE(minimise_distance(ps, still, point));
}

}  // namespace
