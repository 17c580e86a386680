// Proximity between solids: the outcomes on fixture boxes, and random boxes and spheres against their
// exact gaps and overlaps.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace cadkernel::query {
namespace {

using math::Vec3;
using topo::Solid;

// Strictly inside the box by more than eps on every axis.
bool inside_box(Vec3 p, Vec3 lo, Vec3 hi, double eps) {
  return p.x > lo.x + eps && p.x < hi.x - eps && p.y > lo.y + eps && p.y < hi.y - eps && p.z > lo.z + eps &&
         p.z < hi.z - eps;
}

Result<Proximity> run(const Solid& a, const Solid& b, bool check_crossing, double limit) {
  return proximity(a, b, check_crossing, control::Control{}, limit);
}

TEST(Proximity, CubesApartAreBeyondALimitAndApartWithout) {
  const Solid a = support::unit_cube();
  const Solid b = support::box({6, 0, 0}, {7, 1, 1});
  const auto beyond = run(a, b, true, 1.0);
  ASSERT_TRUE(beyond.has_value()) << beyond.error();
  EXPECT_TRUE(beyond->as<Proximity::Beyond>());

  const auto apart = run(a, b, true, INFINITY);
  ASSERT_TRUE(apart.has_value()) << apart.error();
  const auto* d = apart->as<Proximity::Apart>();
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->distance.distance, 5.0, 1e-9);
  EXPECT_NEAR(d->distance.on_a.x, 1.0, 1e-9);
  EXPECT_NEAR(d->distance.on_b.x, 6.0, 1e-9);
  EXPECT_NEAR((d->distance.on_b - d->distance.on_a).length(), 5.0, 1e-9);

  // A limit at the distance itself still answers Apart.
  const auto at = run(a, b, false, 5.0);
  ASSERT_TRUE(at.has_value());
  EXPECT_TRUE(at->as<Proximity::Apart>());
}

TEST(Proximity, CubesSharingAFaceTouch) {
  const Solid a = support::unit_cube();
  const Solid b = support::box({1, 0.25, -0.5}, {2, 0.75, 0.5});
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    const auto r = run(a, b, check, INFINITY);
    ASSERT_TRUE(r.has_value()) << r.error();
    const Distance* d = nullptr;
    if (check) {
      const auto* t = r->as<Proximity::Touching>();
      ASSERT_TRUE(t) << r->kind.index();
      d = &t->distance;
    } else {
      const auto* t = r->as<Proximity::TouchingUnproved>();
      ASSERT_TRUE(t) << r->kind.index();
      d = &t->distance;
    }
    EXPECT_LE(d->distance, 1e-5);
    EXPECT_NEAR(d->on_a.x, 1.0, 1e-6);
    EXPECT_NEAR(d->on_b.x, 1.0, 1e-6);
  }
}

TEST(Proximity, SmallCubeInsideALargeOneOverlapsAtItsFirstVertex) {
  const Solid large = support::box({-5, -5, -5}, {5, 5, 5});
  const Solid small = support::box({1, 2, -1}, {2, 3, 0.5});
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const auto r = swap ? run(large, small, true, 1.0) : run(small, large, true, 1.0);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto* o = r->as<Proximity::Overlapping>();
    ASSERT_TRUE(o) << r->kind.index();
    EXPECT_EQ(o->point, small.vertices.front());
  }
}

// The side faces cross, no vertex of either box lies inside the other, and the nearest pair found is on
// the boundary of both: only a probe along the negated sum of the normals there leads inside both.
TEST(Proximity, BoxesCrossingSidewaysOverlapAtAProbe) {
  const Vec3 alo{0, 0, 0}, ahi{4, 4, 4}, blo{3, -1, 1}, bhi{8, 5, 3};
  const Solid a = support::box(alo, ahi);
  const Solid b = support::box(blo, bhi);
  for (const Vec3& v : a.vertices) ASSERT_FALSE(inside_box(v, blo, bhi, -1e-9));
  for (const Vec3& v : b.vertices) ASSERT_FALSE(inside_box(v, alo, ahi, -1e-9));
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const auto r = swap ? run(b, a, false, INFINITY) : run(a, b, false, INFINITY);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto* o = r->as<Proximity::Overlapping>();
    ASSERT_TRUE(o) << r->kind.index();
    EXPECT_TRUE(inside_box(o->point, alo, ahi, 0.0) && inside_box(o->point, blo, bhi, 0.0)) << o->point.debug();
    // A probe lies beside the contact, within the coarse chords of the common box [3, 4] × [0, 4] × [1, 3].
    const Vec3 p = o->point;
    const double depth =
        std::fmin(std::fmin(std::fmin(p.x - 3, 4 - p.x), std::fmin(p.y, 4 - p.y)), std::fmin(p.z - 1, 3 - p.z));
    EXPECT_LT(depth, 0.2) << p.debug();
  }
}

// Nothing to measure against: no distance is found, and min_distance says so instead of failing.
TEST(Proximity, SolidWithoutFacesIsNeverNear) {
  const Solid cube = support::unit_cube();
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const Solid none;
    const auto r = swap ? run(cube, none, true, INFINITY) : run(none, cube, true, INFINITY);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto* apart = r->as<Proximity::Apart>();
    ASSERT_TRUE(apart) << r->kind.index();
    EXPECT_EQ(apart->distance.distance, INFINITY);
    const auto limited = swap ? run(cube, none, true, 1.0) : run(none, cube, true, 1.0);
    ASSERT_TRUE(limited.has_value());
    EXPECT_TRUE(limited->as<Proximity::Beyond>());
    const Distance d = swap ? min_distance(cube, none) : min_distance(none, cube);
    EXPECT_EQ(d.distance, INFINITY);
    EXPECT_EQ(d.on_a, Vec3{});
    EXPECT_EQ(d.on_b, Vec3{});
  }
}

TEST(Proximity, RaisedFlagCancels) {
  control::Control c;
  c.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto r = proximity(support::unit_cube(), support::box({3, 0, 0}, {4, 1, 1}), true, c, INFINITY);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_cancelled());
}

// A flag raised at the first report of the exact passes stops the query before its refinement, on curved
// and on planar solids.
TEST(Proximity, FlagRaisedDuringTheExactPassesCancels) {
  const std::vector<std::pair<Solid, Solid>> cases = {
      {support::sphere(50.0), support::moved(support::sphere(50.0), {101.0, 0.0, 0.0})},
      {support::unit_cube(), support::box({3, 0, 0}, {4, 1, 1})},
  };
  for (const auto& [a, b] : cases) {
    control::Control c;
    c.cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> exact_reports{0};
    c.progress = std::make_shared<const control::ProgressFn>([flag = c.cancel, &exact_reports](const control::Progress& p) {
      if (p.stage != 3) return;
      ++exact_reports;
      flag->store(true);
    });
    const auto r = proximity(a, b, true, c, INFINITY);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is_cancelled());
    EXPECT_GE(exact_reports.load(), 1);
  }
}

// The probe step of a very large solid exceeds the small one's chord: the contact goes straight to the
// crossing proof.
TEST(Proximity, TinyCubeOnAHugeBoxTouchesWithoutProbes) {
  const Solid huge = support::box({-1e4, -1e4, -1e4}, {1e4, 1e4, 0});
  const Solid tiny = support::box({0.2, 0.3, 0}, {0.3, 0.4, 0.1});
  const auto proved = run(huge, tiny, true, INFINITY);
  ASSERT_TRUE(proved.has_value()) << proved.error();
  EXPECT_TRUE(proved->as<Proximity::Touching>()) << proved->kind.index();
  const auto unproved = run(tiny, huge, false, INFINITY);
  ASSERT_TRUE(unproved.has_value()) << unproved.error();
  EXPECT_TRUE(unproved->as<Proximity::TouchingUnproved>()) << unproved->kind.index();
}

}  // namespace
}  // namespace cadkernel::query
