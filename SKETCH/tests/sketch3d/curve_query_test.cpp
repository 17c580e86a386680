// Editing queries on 3D sketch curves: points at parameters, nearest parameters (splines against a dense
// search), the segment rule against sampled segments, crossings, and the box pruning of segment pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ombric_sketch/sketch3d/path.hpp"
#include "sketch3d/path/near.hpp"

namespace ombric_sketch::sketch3d::curve_query_test {
namespace {

using path::Curve3;
using plane::Vec3;
using Spline3 = spline::BSplineN<Vec3>;
constexpr double PI = std::numbers::pi;

// The turn runs counter-clockwise about the +z normal, so the middle of the arc is (0, r, 0), not
// (0, -r, 0).
Curve3 half_circle(double r) { return Curve3::Arc{{}, {r, 0, 0}, {-r, 0, 0}, {0, 0, 1}}; }

// A cubic with a repeated interior knot (a zero-length span at 1).
Spline3 kinked_cubic() {
  // Ten knots serve six control points of degree 3 (6 + 3 + 1), and the empty braces mean no
  // weights. The knots span 0 to 2, while a Curve3 parameter runs from 0 to 1.
  return {{0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, {{0, 0, 0}, {2, 3, 0}, {4, 3, 1}, {5, 0, 2}, {7, -2, 2}, {9, 1, 0}}, {}, 3};
}

TEST(Curve3At, EndsOfEveryKind) {
  const Curve3 line{Curve3::Line{{1, 2, 3}, {4, 6, 3}}};
  EXPECT_EQ(line.at(0), (Vec3{1, 2, 3}));
  EXPECT_EQ(line.at(1), (Vec3{4, 6, 3}));
  EXPECT_EQ(line.at(0.5), (Vec3{2.5, 4, 3}));
  const Curve3 arc = half_circle(2);
  EXPECT_EQ(arc.at(0), (Vec3{2, 0, 0}));
  EXPECT_NEAR((arc.at(1) - Vec3{-2, 0, 0}).length(), 0, 1e-15);
  EXPECT_NEAR((arc.at(0.5) - Vec3{0, 2, 0}).length(), 0, 1e-15);
  const Curve3 s{kinked_cubic()};
  EXPECT_EQ(s.at(0), (Vec3{0, 0, 0}));
  EXPECT_EQ(s.at(1), (Vec3{9, 1, 0}));
  // The curve parameter is scaled onto the knot range, so 0.5 lands on knot 1, the repeated one.
  EXPECT_EQ(s.at(0.5), kinked_cubic().point(1));
}

TEST(Curve3Closest, EndsClampAndArcsPickTheNearerEndByAngle) {
  const Curve3 line{Curve3::Line{{0, 0, 0}, {10, 0, 0}}};
  // The first two projections fall at -0.5 and 1.5 of the line and are clamped to its ends; the
  // third gives 2.5 / 10 whatever the distance off the line.
  EXPECT_EQ(line.closest_parameter({-5, 3, 0}), 0);
  EXPECT_EQ(line.closest_parameter({15, -3, 1}), 1);
  EXPECT_EQ(line.closest_parameter({2.5, 7, 7}), 0.25);
  // A zero-length line answers its start rather than dividing by zero.
  EXPECT_EQ((Curve3{Curve3::Line{{1, 1, 1}, {1, 1, 1}}}.closest_parameter({5, 5, 5})), 0);

  const Curve3 arc = half_circle(10);
  // On an arc the angle about the axis decides: this point lies 90 of 180 degrees round, and
  // neither its distance 30 from the axis nor its height 4 matters.
  EXPECT_NEAR(arc.closest_parameter({0, 30, 4}), 0.5, 1e-15);
  EXPECT_EQ(arc.closest_parameter({-10, -0.5, 0}), 1);  // just beyond the end
  EXPECT_EQ(arc.closest_parameter({10, -0.5, 0}), 0);   // just before the start
  // The open side is shared out by angle. This point is about 89.4 degrees short of the start and
  // 90.6 past the end, so the start wins; mirroring x swaps the two.
  EXPECT_EQ(arc.closest_parameter({0.1, -10, 0}), 0);
  EXPECT_EQ(arc.closest_parameter({-0.1, -10, 0}), 1);
}

TEST(Curve3Closest, RoundTripsOnArcsAndBeatsADenseSearchOnSplines) {
  std::mt19937_64 rng(1110);
  std::uniform_real_distribution<double> u(0, 1);
  const Curve3 arc{Curve3::Arc{{1, 2, 3}, {6, 2, 3}, {1, 2, 8}, Vec3{0, -1, 0}}};  // 3/4 turn about −y
  for (int i = 0; i < 100; ++i) {
    const double t = u(rng);
    EXPECT_NEAR(arc.closest_parameter(arc.at(t)), t, 1e-12);
  }
  const Spline3 sp = kinked_cubic();
  const Curve3 s{sp};
  for (int i = 0; i < 100; ++i) {
    const Vec3 p{12 * u(rng) - 2, 8 * u(rng) - 4, 6 * u(rng) - 2};
    const double t = s.closest_parameter(p);
    ASSERT_GE(t, 0);
    ASSERT_LE(t, 1);
    double best = INFINITY;
    for (int k = 0; k <= 20000; ++k) best = std::min(best, (sp.point(2.0 * k / 20000) - p).length());
    // The check is one-sided: the samples can step over the true nearest point, so the answer may
    // beat them, but it must not settle in a local minimum farther away.
    EXPECT_LE((s.at(t) - p).length(), best + 1e-9) << i;
  }
  // Points of the curve come back to their own parameter, the repeated knot included.
  for (const double t : {0.0, 0.2, 0.5, 0.73, 1.0}) EXPECT_NEAR(s.closest_parameter(s.at(t)), t, 1e-9) << t;
}

TEST(SegmentRule, MatchesADenseSampleOfBothSegments) {
  // A point against a segment is projected onto it, not measured from the segment's start.
  const auto onto = path::segment_closest({0, 0, 0}, {10, 0, 0}, {5, 3, 0}, {5, 3, 0});
  EXPECT_EQ(onto.on_p, (Vec3{5, 0, 0}));
  EXPECT_EQ(onto.distance, 3);
  std::mt19937_64 rng(2110);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 200; ++i) {
    const Vec3 p0{u(rng), u(rng), u(rng)}, q0{u(rng), u(rng), u(rng)};
    Vec3 p1{u(rng), u(rng), u(rng)}, q1{u(rng), u(rng), u(rng)};
    // A zero-length or parallel segment leaves the equations for two closest points without a
    // unique solution, so each such case is forced in 20 of the 200 rounds.
    if (i % 10 == 0) q1 = q0;  // a point against a segment
    if (i % 10 == 1) p1 = p0;
    if (i % 10 == 2) q1 = q0 + (p1 - p0) * 0.7;  // parallel
    const auto c = path::segment_closest(p0, p1, q0, q1);
    EXPECT_NEAR((c.on_p - c.on_q).length(), c.distance, 1e-15);
    double best = INFINITY;
    for (int a = 0; a <= 200; ++a)
      for (int b = 0; b <= 200; ++b)
        best = std::min(best, ((p0 + (p1 - p0) * (a / 200.0)) - (q0 + (q1 - q0) * (b / 200.0))).length());
    EXPECT_LE(c.distance, best + 1e-12) << i;
    // The grid overshoots the true distance by at most half a step on each segment. Segments in
    // this cube are no longer than 2√3 ≈ 3.46, which makes 2 · 3.46 / 400 ≈ 0.017, inside the
    // 0.02.
    EXPECT_GE(c.distance, best - 0.02) << i;
  }
}

TEST(Curve3Crossings, SeedsWithinFourHundredthsMustConvergeToOnePoint) {
  const Curve3 a{Curve3::Line{{0, 0, 0}, {10, 0, 0}}};
  const Curve3 b{Curve3::Line{{5, -5, 0}, {5, 5, 0}}};
  // The parameters returned belong to the curve the call is made on, so the two directions are
  // separate answers.
  const auto ab = a.intersections(b), ba = b.intersections(a);
  ASSERT_EQ(ab.size(), 1);
  ASSERT_EQ(ba.size(), 1);
  EXPECT_NEAR(ab[0], 0.5, 1e-6);
  EXPECT_NEAR(ba[0], 0.5, 1e-6);
  // Skew lines 0.05 apart never seed; 0.03 apart seed but do not meet.
  EXPECT_TRUE(a.intersections(Curve3{Curve3::Line{{5, -5, 0.05}, {5, 5, 0.05}}}).empty());
  EXPECT_TRUE(a.intersections(Curve3{Curve3::Line{{5, -5, 0.03}, {5, 5, 0.03}}}).empty());
  // Parallel lines keep the same gap all along, so projecting from one to the other cannot close
  // it, whether or not the pair seeds.
  EXPECT_TRUE(a.intersections(Curve3{Curve3::Line{{0, 0.05, 0}, {10, 0.05, 0}}}).empty());
  EXPECT_TRUE(a.intersections(Curve3{Curve3::Line{{0, 0.03, 0}, {10, 0.03, 0}}}).empty());

  // A line through a full circle's centre, in its plane: two parameters, ascending.
  const Curve3 circle{Curve3::Arc{{1, 1, 0}, {4, 1, 0}, {4, 1, 0}, {0, 0, 1}}};
  const Curve3 across{Curve3::Line{{-4, -4, 0}, {6, 6, 0}}};
  const auto t = across.intersections(circle);
  ASSERT_EQ(t.size(), 2);
  // The line is 10√2 long and passes the centre (1, 1, 0) at 0.5; the radius 3 is about 0.212 of
  // its length, giving crossings near 0.288 and 0.712.
  const double half = 3 / (10 * std::sqrt(2.0));
  EXPECT_NEAR(t[0], 0.5 - half, 1e-6);
  EXPECT_NEAR(t[1], 0.5 + half, 1e-6);
  const auto on_circle = circle.intersections(across);
  ASSERT_EQ(on_circle.size(), 2);
  // The circle starts at angle 0 on +x, and the diagonal meets it at 45 and 225 degrees of 360.
  EXPECT_NEAR(on_circle[0], 1.0 / 8, 1e-6);
  EXPECT_NEAR(on_circle[1], 5.0 / 8, 1e-6);
  // Meeting only at an end reports the end.
  const auto touch = a.intersections(Curve3{Curve3::Line{{10, 0, 0}, {10, 5, 0}}});
  ASSERT_EQ(touch.size(), 1);
  EXPECT_NEAR(touch[0], 1, 1e-6);
}

TEST(Curve3Crossings, SplineCrossingsLieOnBothCurves) {
  Spline3 flat = kinked_cubic();
  // The wave lies in z = 0, so the cubic is flattened into the same plane; otherwise the two could
  // pass over each other without meeting.
  for (Vec3& p : flat.control_points) p.z = 0;
  const Curve3 s{flat};
  const Curve3 wave{Spline3{{0, 0, 0, 0, 1, 1, 1, 1}, {{0, 1, 0}, {3, -3, 0}, {6, 5, 0}, {9, -1, 0}}, {}, 3}};
  const auto t = s.intersections(wave);
  ASSERT_FALSE(t.empty());
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
  for (std::size_t i = 0; i < t.size(); ++i) {
    const Vec3 p = s.at(t[i]);
    EXPECT_LE((wave.at(wave.closest_parameter(p)) - p).length(), 1e-6) << t[i];
    if (i > 0) {
      EXPECT_GT(t[i] - t[i - 1], 1e-6);
    }
  }
  EXPECT_EQ(t.size(), wave.intersections(s).size());
}

// The crossing search without its shortcuts: every segment pair, all 60 projection rounds.
std::vector<double> crossings_in_full(const Curve3& self, const Curve3& other) {
  const auto a = self.flatten(0.01), b = other.flatten(0.01);
  std::vector<double> found;
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    for (std::size_t j = 0; j + 1 < b.size(); ++j) {
      const auto c = path::segment_closest(a[i], a[i + 1], b[j], b[j + 1]);
      // Written as a negated test so that a NaN distance is skipped too.
      if (!(c.distance <= 0.04)) continue;
      Vec3 x = (c.on_p + c.on_q) * 0.5;
      // Each round projects onto the other curve and then back onto this one, so x ends on self.
      // At a real crossing the two projections close in on one point; at a near miss a gap remains
      // and the next test drops the seed.
      for (int round = 0; round < 60; ++round) x = self.at(self.closest_parameter(other.at(other.closest_parameter(x))));
      if (!((x - other.at(other.closest_parameter(x))).length() <= 1e-6)) continue;
      const double t = self.closest_parameter(x);
      // Neighbouring segment pairs often converge to the same crossing. The first value found is
      // kept, so the order in which pairs are visited can affect the last digits.
      if (std::none_of(found.begin(), found.end(), [&](double v) { return std::abs(v - t) <= 1e-6; }))
        found.push_back(t);
    }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Curve3Crossings, ShortcutsGiveTheFullSearchsAnswer) {
  const auto wave = [](double phase, int n) {
    std::vector<Vec3> points;
    for (int i = 0; i < n; ++i) points.push_back({i * 2.0, 5 * std::sin(0.7 * i + phase), 0.01 * i});
    std::vector<double> knots(4, 0.0);
    // Interior knots 1 to n - 4 between two fourfold ends make n + 4 knots, as a cubic with n
    // points needs: for n = 12 that is 4 + 8 + 4 = 16.
    for (int i = 1; i < n - 3; ++i) knots.push_back(i);
    knots.insert(knots.end(), 4, static_cast<double>(n - 3));
    return Curve3{*Spline3::new_(3, knots, points)};
  };
  // The waves and the line share the plane z = x / 200, so they can truly cross. The arcs stay at
  // z = 0, and over the full circle (x from 4 to 12) the height gap runs from 0.02 to 0.06, on
  // both sides of the 0.04 seed distance.
  const std::vector<Curve3> curves{wave(0, 12), wave(1.3, 10), half_circle(6),
                                   Curve3{Curve3::Line{{0, -3, 0}, {20, 4, 0.1}}},
                                   Curve3{Curve3::Arc{{8, 0, 0}, {12, 0, 0}, {12, 0, 0}, {0, 0, 1}}}};
  int crossings = 0;
  for (std::size_t i = 0; i < curves.size(); ++i)
    for (std::size_t j = 0; j < curves.size(); ++j) {
      if (i == j) continue;
      const auto fast = curves[i].intersections(curves[j]);
      // Doubles are compared exactly, so a shortcut may not change even the rounding of a result.
      EXPECT_EQ(fast, crossings_in_full(curves[i], curves[j])) << i << " " << j;
      crossings += static_cast<int>(fast.size());
    }
  // Without this, two searches that both found nothing would pass.
  EXPECT_GT(crossings, 10);
}

// Box pruning keeps every segment pair within the distance, in all-pairs order.
TEST(NearSegments, KeepExactlyThePairsAnAllPairsScanFinds) {
  std::mt19937_64 rng(3110);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int round = 0; round < 20; ++round) {
    std::vector<Vec3> a{{u(rng), u(rng), u(rng)}};
    for (int i = 0; i < 60 + round * 7; ++i) a.push_back(a.back() + Vec3{u(rng), u(rng), u(rng)} * 0.2);
    // The second walk starts beside the first so that some pairs are near.
    std::vector<Vec3> b{a[20] + Vec3{u(rng), u(rng), u(rng)} * 0.01};
    for (int i = 0; i < 45 + round * 3; ++i) b.push_back(b.back() + Vec3{u(rng), u(rng), u(rng)} * 0.2);
    const double within = 0.02 + 0.01 * round;
    std::vector<std::pair<std::size_t, std::size_t>> all, pruned;
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
      for (std::size_t j = 0; j + 1 < b.size(); ++j)
        if (path::segment_closest(a[i], a[i + 1], b[j], b[j + 1]).distance <= within) all.emplace_back(i, j);
    // The scan is given twice the distance and the callback applies the exact one, so extra pairs
    // it visits drop out, while a missed or reordered pair fails the comparison. Returning false
    // lets the scan go on.
    path::for_near_segments(path::PolylineBoxes(a), path::PolylineBoxes(b), 2 * within, [&](std::size_t i, std::size_t j) {
      if (path::segment_closest(a[i], a[i + 1], b[j], b[j + 1]).distance <= within) pruned.emplace_back(i, j);
      return false;
    });
    EXPECT_EQ(pruned, all) << round;
    EXPECT_FALSE(all.empty()) << round;
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::curve_query_test
