// The bounded distance minimisation on features with closed-form answers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "../src/query/minimise.hpp"
#include "support/bodies.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::query::detail::FeaturePoint;
using cadkernel::query::detail::minimise_distance;
using cadkernel::query::detail::ParamSet;

// The line o + d·x[0] as a one-parameter feature: its first derivative is d, and the second slot
// is zero because x[1] has no effect. The closure captures by copy, since it outlives the
// arguments.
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
    // Nearly parallel directions are skipped: the expected value divides by this length, and the
    // two-parameter system nears singularity as it shrinks.
    if (n.length() < 0.1) continue;
    // The gap between the lines is the offset between their origins projected onto the common
    // normal.
    const double want = std::fabs((ob - oa).dot(n)) / n.length();
    ParamSet ps;
    ps.na = ps.nb = 1;
    // Wide enough never to bind: with components in [-1, 1] and a normal of at least 0.1, the
    // closest parameters stay within 6 / 0.1 = 60.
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
  // Squared distance (5 - t)² + 1 falls all the way across [0, 1], so the result must land exactly
  // on the bound, hence no tolerance.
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
  // Both derivatives are zero, so the 1×1 normal matrix d·d is 0 although the distance is 1. The
  // call must return empty, not the starting point.
  const auto still = [](const double*) { return FeaturePoint{{0, 0, 0}, {Vec3{}, Vec3{}}}; };
  const auto point = [](const double*) { return FeaturePoint{{1, 0, 0}, {}}; };
  EXPECT_FALSE(minimise_distance(ps, still, point));
}

// The geometry looked up once evaluates every face, edge and point of the test bodies as Feature::eval does,
// bit for bit, across and beyond their parameter ranges.
TEST(FeatureGeometry, EvaluatesAsTheFeatureDoes) {
  using cadkernel::query::Feature;
  // Comparing bits tells -0.0 from 0.0 and accepts identical NaNs, neither of which == does.
  const auto same = [](Vec3 a, Vec3 b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
  };
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-4, 4);
  int checked = 0;
  for (const auto& [label, solid] : cadkernel::support::named()) {
    std::vector<Feature> features{Feature::Point{{u(rng), u(rng), u(rng)}}};
    for (std::size_t f = 0; f < solid.faces.size(); ++f) features.push_back(Feature::Face{f});
    for (std::size_t e = 0; e < solid.edges.size(); ++e) features.push_back(Feature::Edge{e});
    for (const Feature& f : features) {
      const cadkernel::query::detail::FeatureGeometry g(f, solid);
      for (int k = 0; k < 8; ++k) {
        // Two values are drawn for each kind of feature, and both derivative slots are compared,
        // so slots a feature doesn't use must match too.
        const double x[2] = {u(rng), u(rng)};
        const Feature::Eval want = f.eval(solid, std::span(x, 2));
        const FeaturePoint got = g.eval(x);
        ASSERT_TRUE(same(got.p, want.point) && same(got.d[0], want.derivs[0]) && same(got.d[1], want.derivs[1]))
            << label << " " << x[0] << " " << x[1];
        ++checked;
      }
    }
  }
  // Keeps the test from passing on an empty or shrunken body list: at eight samples each, it takes
  // at least 63 features.
  EXPECT_GT(checked, 500);
}

}  // namespace
