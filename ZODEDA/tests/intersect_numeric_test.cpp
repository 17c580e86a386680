// Intersection helpers that need no curve or surface: circle crossings, numeric roots, the adaptive
// sampler and the cutting of loops into runs inside a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "cadkernel/geom/intersect.hpp"

namespace {

using cadkernel::math::BBox;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
namespace ix = cadkernel::geom::intersect;

using cadkernel::math::PI;

// The expected points are compared by index, so their order is part of each case. The six numbers
// fill centre and radius of the first circle, then of the second.
struct CircleCase {
  const char* name;
  double x1, y1, r1, x2, y2, r2;
  std::vector<Vec2> expected;
};

TEST(CircleCircle, Table) {
  // Unit circles one apart meet at x = 0.5, where y = ±√(1 − 0.25) = ±√3/2.
  const double s = std::sqrt(3.0) / 2.0;
  const std::vector<CircleCase> cases = {
      {"same centre", 0, 0, 1, 0, 0, 2, {}},
      {"same centre same radius", 1, 1, 1, 1, 1, 1, {}},
      {"outer tangent", 0, 0, 1, 3, 0, 2, {{1, 0}}},
      {"inner tangent", 0, 0, 3, 1, 0, 2, {{3, 0}}},
      {"apart", 0, 0, 1, 5, 0, 1, {}},
      {"nested", 0, 0, 5, 1, 0, 1, {}},
      {"two points, left first", 0, 0, 1, 1, 0, 1, {{0.5, s}, {0.5, -s}}},
      {"near tangent within tolerance", 0, 0, 1, 2.0 + 5e-7, 0, 1, {{1, 0}}},
      {"zero radius on the other circle", 0, 0, 0, 1, 0, 1, {{0, 0}}},
  };
  for (const auto& c : cases) {
    const auto got = ix::circle_circle(c.x1, c.y1, c.r1, c.x2, c.y2, c.r2);
    // A wrong count ends the test here, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // In the near-tangent case the circles leave a gap of 5e-7. The midpoint of that gap, x =
      // 1.00000025, would miss this tolerance, so the answer has to lie on the first circle.
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-9) << c.name;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-9) << c.name;
    }
  }
}

TEST(CircleCircle, RandomPairsGivePointsOnBothCircles) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(-5, 5);
  std::uniform_real_distribution<double> rad(0.1, 4);
  int two = 0;
  for (int i = 0; i < 3000; ++i) {
    const double x1 = pos(rng), y1 = pos(rng), r1 = rad(rng), x2 = pos(rng), y2 = pos(rng), r2 = rad(rng);
    const auto pts = ix::circle_circle(x1, y1, r1, x2, y2, r2);
    const double d = std::hypot(x2 - x1, y2 - y1);
    // Two crossings need a centre distance strictly between |r1 − r2| and r1 + r2: radii 3 and 1
    // cross for distances between 2 and 4.
    const bool meet = d < r1 + r2 && d > std::abs(r1 - r2);
    // Close to tangency the tolerance may merge two points into one or accept a near miss, so the
    // count is not checked there. Points that do come back are still checked below.
    if (std::abs(d - (r1 + r2)) > 1e-5 && std::abs(d - std::abs(r1 - r2)) > 1e-5) {
      EXPECT_EQ(pts.size(), meet ? 2u : 0u);
    }
    two += pts.size() == 2;
    for (Vec2 p : pts) {
      EXPECT_NEAR(std::hypot(p.x - x1, p.y - y1), r1, 1e-6);
      EXPECT_NEAR(std::hypot(p.x - x2, p.y - y2), r2, 1e-6);
    }
  }
  // Keeps the point checks from passing merely because hardly any pair crossed.
  EXPECT_GT(two, 100);
}

TEST(NumericRoots, SignChangesAreRefinedToTheRoot) {
  const auto f = [](double t) { return std::cos(t); };
  // The step is π/12, so both roots fall on samples up to rounding. Exactly two results means that
  // neither is reported once from each side.
  const auto roots = ix::numeric_roots(f, 24, 0.0, 2 * PI);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_NEAR(roots[0], PI / 2, 1e-13);
  EXPECT_NEAR(roots[1], 3 * PI / 2, 1e-13);
}

TEST(NumericRoots, DoubleRootFoundAsSampleOrByGoldenSearch) {
  // The function never goes below zero, so no sign change can reveal this root.
  const auto f = [](double t) { return (t - 0.5) * (t - 0.5); };
  // 0.5 is a sample: found exactly.
  auto roots = ix::numeric_roots(f, 10, 0.0, 1.0);
  ASSERT_FALSE(roots.empty());
  for (double r : roots) EXPECT_EQ(r, 0.5);
  // 0.5 falls between samples: golden-section search finds it (twice from two equal neighbours).
  roots = ix::numeric_roots(f, 9, 0.0, 1.0);
  ASSERT_FALSE(roots.empty());
  EXPECT_LE(roots.size(), 2u);
  // Around the minimum the function is quadratic: 1e-3 away from the root it is only 1e-6, so the
  // position is known far less sharply than at a sign change.
  for (double r : roots) EXPECT_NEAR(r, 0.5, 1e-3);
}

TEST(NumericRoots, ShallowMinimumAboveToleranceIsNoRoot) {
  const auto f = [](double t) { return (t - 0.3) * (t - 0.3) + 1e-3; };
  EXPECT_TRUE(ix::numeric_roots(f, 16, 0.0, 1.0).empty());
}

TEST(NumericRoots, RandomCubicsAgainstTheirFactors) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> r(-1, 1);
  for (int i = 0; i < 300; ++i) {
    std::vector<double> z{r(rng), r(rng), r(rng)};
    std::sort(z.begin(), z.end());
    // The sampling step below is 3/64 ≈ 0.047. Roots at least 0.05 apart can't share an interval,
    // so each one shows up as its own sign change.
    if (z[1] - z[0] < 0.05 || z[2] - z[1] < 0.05) continue;
    const auto f = [&](double t) { return (t - z[0]) * (t - z[1]) * (t - z[2]); };
    const auto roots = ix::numeric_roots(f, 64, -1.5, 1.5);
    ASSERT_EQ(roots.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(roots[k], z[k], 1e-12);
  }
}

// Distance-like functions (kinks, near-tangent minima, distances to tori along lines) with their Lipschitz
// bounds: the bounded sampling gives the very bits of the full one while evaluating far fewer samples.
TEST(NumericRoots, BoundedSamplingGivesTheSameBitsWithFewerSamples) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::size_t full = 0, bounded = 0, cases_with_roots = 0;
  for (int i = 0; i < 3000; ++i) {
    std::function<double(double)> f;
    double lipschitz = 1.0;
    double t0 = -2.0, t1 = 3.0;
    if (i % 2 == 0) {
      // a · (min over kinks of |t − c| − w): widths down to slightly negative make touching minima.
      // Slopes past 10 per sample step let a sign change sit next to a sample that was not evaluated.
      const double a = 0.2 + 40.0 * u(rng) * u(rng);
      // Here i is even, so there are one or three kinks. A kink with positive w has zeros at c ± w
      // where no other kink covers them: c = 1, w = 0.2 gives 0.8 and 1.2.
      std::vector<std::pair<double, double>> kinks(1 + i % 4);
      for (auto& [c, w] : kinks) c = -2.0 + 5.0 * u(rng), w = -0.02 + 0.3 * u(rng) * u(rng);
      // Captured by value, because a and kinks end with this branch while f is called after it.
      f = [a, kinks](double t) {
        double m = INFINITY;
        for (const auto& [c, w] : kinks) m = std::min(m, std::abs(t - c) - w);
        return a * m;
      };
      lipschitz = a;
    } else {
      // A torus about z through the origin along o + t·d, the line aimed near the tube's surface.
      const double big = 1.0 + 3.0 * u(rng), small = (0.1 + 0.8 * u(rng)) * big;
      const double az = 2.0 * PI * u(rng), tube = 2.0 * PI * u(rng);
      const Vec3 e{std::cos(az), std::sin(az), 0.0};
      // The two offsets are at most 0.005, so the target lies within 0.005 of the tube's surface,
      // on either side.
      const Vec3 target = e * (big + (small + 0.01 * (u(rng) - 0.5)) * std::cos(tube)) +
                          Vec3{0, 0, (small + 0.01 * (u(rng) - 0.5)) * std::sin(tube)};
      const Vec3 d = Vec3{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5} * (0.5 + 30.0 * u(rng) * u(rng));
      // The line passes the target at t = 0.5, which is inside the range because t1 is at least 1.
      const Vec3 o = target - d * 0.5;
      f = [=](double t) {
        const Vec3 p = o + d * t;
        // Signed distance to the torus, negative inside the tube: with big = 3 and small = 1, the
        // point (5, 0, 0) gives 2 − 1 = 1.
        return std::hypot(std::hypot(p.x, p.y) - big, p.z) - small;
      };
      // A distance changes by at most the length moved, so by |d| per unit of t. The small factor
      // keeps rounding from putting the bound below the true slope.
      lipschitz = d.length() * (1.0 + 1e-9);
      t0 = 0.0;
      t1 = 1.0 + 4.0 * u(rng) * big / std::max(d.length(), 0.1);
    }
    const std::size_t n = 128 + static_cast<std::size_t>(u(rng) * 256);
    std::size_t calls = 0;
    const std::function<double(double)> counted = [&](double t) { return ++calls, f(t); };
    const auto want = ix::numeric_roots(counted, n, t0, t1);
    full += calls;
    // The counter is shared by both runs through the reference capture, so it must be cleared
    // between them.
    calls = 0;
    const auto got = ix::numeric_roots_bounded(counted, n, t0, t1, lipschitz, 1e-12 * (10.0 + t1));
    bounded += calls;
    cases_with_roots += want.empty() ? 0 : 1;
    ASSERT_EQ(want.size(), got.size()) << "case " << i;
    // Bit patterns are compared because == would accept 0.0 for −0.0.
    for (std::size_t k = 0; k < want.size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(want[k]), std::bit_cast<std::uint64_t>(got[k])) << "case " << i;
  }
  // Two empty results agree trivially, so most cases must really have roots.
  EXPECT_GT(cases_with_roots, 2000u);
  EXPECT_LT(bounded, full / 2) << bounded << " of " << full << " samples";
}

BBox big() { return {{-100, -100, -100}, {100, 100, 100}}; }

TEST(Sampled, CircleIsFineInsideAndCoarseOutside) {
  const auto circle = [](double x) { return Vec3{std::cos(2 * PI * x), std::sin(2 * PI * x), 0}; };
  // No chord of a unit circle is longer than 2, so a limit of 10 has no effect and only the
  // direction test refines.
  const auto inside = ix::sampled(circle, true, false, false, big(), 10.0);
  EXPECT_EQ(inside.front(), circle(0.0));
  EXPECT_EQ(inside.back(), circle(1.0));
  // The turn between neighbouring chords stays within the 4° of the direction test.
  for (std::size_t i = 1; i < inside.size(); ++i) {
    // A chord of length c on the unit circle spans 2·asin(c/2). The min keeps a rounded-up length
    // from turning asin into NaN.
    const double angle = 2.0 * std::asin(std::min(1.0, inside[i].distance(inside[i - 1]) / 2.0));
    EXPECT_LE(angle, 4.0 * PI / 180.0 + 1e-12);
  }
  // The chord limit applies inside the box only.
  const auto fine = ix::sampled(circle, true, false, false, big(), 0.01);
  for (std::size_t i = 1; i < fine.size(); ++i) EXPECT_LE(fine[i].distance(fine[i - 1]), 0.01);
  const auto outside = ix::sampled(circle, true, false, false, {{10, 10, 10}, {11, 11, 11}}, 0.01);
  EXPECT_EQ(outside.size(), inside.size());
  EXPECT_LT(outside.size() * 4, fine.size());
  // With the second argument false the end point, which would repeat the start of a loop, is left
  // out.
  const auto dropped = ix::sampled(circle, false, false, false, big(), 0.01);
  EXPECT_EQ(dropped.size() + 1, fine.size());
}

TEST(Sampled, StraightLineAndPointNeedOnlyTheGrid) {
  const auto line = [](double x) { return Vec3{x, 2 * x, 0}; };
  EXPECT_EQ(ix::sampled(line, true, false, false, big(), 10.0).size(), 17u);
  const auto point = [](double) { return Vec3{1, 1, 1}; };
  // All samples coincide, so the chords have no direction; that must not trigger refinement. The
  // count is 17 less the dropped end point.
  EXPECT_EQ(ix::sampled(point, false, true, true, big(), 10.0).size(), 16u);
}

TEST(RunsIn, WholeLoopAndCutLoop) {
  const std::vector<Vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto runs = ix::runs_in(square, big());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].closed);
  EXPECT_EQ(runs[0].points, square);

  // An empty loop still yields one closed run, not an empty list.
  runs = ix::runs_in(std::vector<Vec3>{}, big());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].closed);
  EXPECT_TRUE(runs[0].points.empty());

  // Only the segment (1,1)-(0,1) lies outside a box that ends below y = 1.
  const BBox lower{{-1, -1, -1}, {2, 0.5, 1}};
  const std::vector<Vec3> tall{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  runs = ix::runs_in(tall, lower);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].closed);
  // The run starts where the outside segment ends and wraps past the last index to the first.
  // Crossing segments are kept whole, so both end points lie outside the box.
  EXPECT_EQ(runs[0].points, (std::vector<Vec3>{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));

  // Two separate stretches inside.
  const BBox band{{-1, 0.4, -1}, {2, 0.6, 1}};
  const std::vector<Vec3> zig{{0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 1, 0}, {1, 0, 0}, {0.5, -1, 0}};
  // No vertex has y between 0.4 and 0.6; only the segments cross the band, so testing vertices
  // alone would find nothing. Points (1,2) and (0.5,−1) touch outside segments only and appear in
  // no run.
  runs = ix::runs_in(zig, band);
  ASSERT_EQ(runs.size(), 2u);
  // Visiting starts after the first outside segment, (0,1)-(1,2).
  EXPECT_EQ(runs[0].points, (std::vector<Vec3>{{1, 1, 0}, {1, 0, 0}}));
  EXPECT_EQ(runs[1].points, (std::vector<Vec3>{{0, 0, 0}, {0, 1, 0}}));
}

}  // namespace
