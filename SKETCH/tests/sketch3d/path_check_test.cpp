// Checks before a sweep: branches, ends that nearly meet (in millimetres), sharp corners per path, and
// curves of a path that touch, with random segment soups against a brute-force nearest pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::path_check_test {
namespace {

using check::PathProblem;
using check::PathProblemKind;
using model::Constraint3;
using model::Entity3;
using model::Sketch3;
using plane::Vec3;

std::uint64_t line_between(Sketch3& s, Vec3 a, Vec3 b) {
  const auto p = s.add_point(a), q = s.add_point(b);
  return *s.add_entity(Entity3::Line{p, q});
}

std::vector<PathProblemKind> kinds_of(const std::vector<PathProblem>& problems) {
  std::vector<PathProblemKind> out;
  for (const auto& p : problems) out.push_back(p.kind);
  return out;
}

TEST(Sketch3PathCheck, BranchesCountCurveEndsAtTheirPoint) {
  Sketch3 y;
  const auto hub = y.add_point({1, 2, 3});
  for (const Vec3 p : {Vec3{1, 12, 3}, Vec3{-7, -3, 3}, Vec3{9, -3, 3}}) {
    const auto q = y.add_point(p);
    ASSERT_TRUE(y.add_entity(Entity3::Line{hub, q}));
  }
  const auto problems = y.check_path_in(1);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_EQ(problems[0], (PathProblem{{3, 5, 7}, "3 curves meet here; a sweep path cannot branch", {1, 2, 3},
                                      PathProblemKind::Branch}));
  // At the origin (point 0), and counting a curve closed on itself there twice.
  Sketch3 o;
  o.add_point({5, 0, 0});
  o.add_point({0, 5, 0});
  ASSERT_TRUE(o.add_entity(Entity3::Line{0, 1}));
  ASSERT_TRUE(o.add_entity(Entity3::Spline{{0, 0, 0, 1, 1, 1}, {0, 2, 0}, {}, 2}));
  const auto at_origin = o.check_path_in(1);
  ASSERT_FALSE(at_origin.empty());
  EXPECT_EQ(at_origin[0].message, "3 curves meet here; a sweep path cannot branch");
  EXPECT_EQ(at_origin[0].entities, (std::vector<std::uint64_t>{3, 4, 4}));
  EXPECT_EQ(at_origin[0].at, (Vec3{}));
}

TEST(Sketch3PathCheck, GapsAreMeasuredInMillimetres) {
  Sketch3 s;
  line_between(s, {0, 0, 0}, {10, 0, 0});
  line_between(s, {10.2, 0, 0}, {20, 0, 0});
  const auto mm = s.check_path_in(1);
  ASSERT_EQ(mm.size(), 1);
  EXPECT_EQ(mm[0].message, "Gap of 0.200 mm: join the ends");
  EXPECT_EQ(mm[0].entities, (std::vector<std::uint64_t>{3, 6}));
  EXPECT_EQ(mm[0].at, (Vec3{10.1, 0, 0}));
  EXPECT_EQ(mm[0].kind, PathProblemKind::Gap);
  // In inches the same 0.2 is 5.08 mm: no gap. In a unit of 2.45 mm it is 0.49 mm.
  EXPECT_TRUE(s.check_path_in(25.4).empty());
  const auto small = s.check_path_in(2.45);
  ASSERT_EQ(small.size(), 1);
  EXPECT_EQ(small[0].message, "Gap of 0.490 mm: join the ends");

  // Coincident positions without a join read 0.000; a relation between them closes the gap.
  Sketch3 touching;
  line_between(touching, {0, 0, 0}, {10, 0, 0});
  line_between(touching, {10, 0, 0}, {10, 10, 0});
  EXPECT_EQ(kinds_of(touching.check_path_in(1)), (std::vector{PathProblemKind::Gap}));
  EXPECT_EQ(touching.check_path_in(1)[0].message, "Gap of 0.000 mm: join the ends");
  ASSERT_TRUE(touching.add_constraint(Constraint3::Coincident{2, 4}));
  EXPECT_EQ(kinds_of(touching.check_path_in(1)), (std::vector{PathProblemKind::SharpCorner}));

  // 1 mm apart is far enough; a nearly closed curve gaps with itself.
  Sketch3 apart;
  line_between(apart, {0, 0, 0}, {10, 0, 0});
  line_between(apart, {11, 0, 0}, {20, 0, 0});
  EXPECT_TRUE(apart.check_path_in(1).empty());
  Sketch3 nearly;
  nearly.add_point({0, 0, 0});
  nearly.add_point({5, 0, 0});
  nearly.add_point({4.9999, -0.01, 0});
  ASSERT_TRUE(nearly.add_entity(Entity3::Arc{1, 2, 3, {0, 0, 1}}));
  const auto self = nearly.check_path_in(1);
  ASSERT_EQ(self.size(), 1);
  EXPECT_EQ(self[0].entities, (std::vector<std::uint64_t>{4, 4}));
  EXPECT_EQ(self[0].message, "Gap of 0.010 mm: join the ends");
}

// Free ends scattered in a small box: the gaps found are exactly the pairs closer than 0.5 mm, in pair order.
TEST(Sketch3PathCheck, GapsMatchEveryPairOfFreeEnds) {
  std::mt19937_64 rng(1112);
  std::uniform_real_distribution<double> u(0, 3);
  for (const double unit : {1.0, 0.4, 25.4, 0.0, -1.0}) {
    Sketch3 s;
    std::vector<std::pair<std::uint64_t, Vec3>> ends;  // (entity, free end) in point-id order
    for (int i = 0; i < 40; ++i) {
      const Vec3 a{u(rng), u(rng), u(rng)}, b{u(rng) + 100, u(rng), u(rng)};
      const auto e = line_between(s, a, b);
      ends.emplace_back(e, a);
      ends.emplace_back(e, b);
    }
    std::vector<std::string> want;
    for (std::size_t i = 0; i < ends.size(); ++i)
      for (std::size_t j = i + 1; j < ends.size(); ++j)
        if (unit * ends[i].second.distance(ends[j].second) < 0.5)
          want.push_back(std::to_string(ends[i].first) + "-" + std::to_string(ends[j].first));
    std::vector<std::string> got;
    for (const auto& p : s.check_path_in(unit)) {
      ASSERT_EQ(p.kind, PathProblemKind::Gap);
      got.push_back(std::to_string(p.entities[0]) + "-" + std::to_string(p.entities[1]));
    }
    EXPECT_EQ(got, want) << unit;
    if (unit <= 1) {
      EXPECT_FALSE(want.empty()) << unit;
    }
  }
}

TEST(Sketch3PathCheck, SharpCornersInPathOrderAndNoneOnTangentJoins) {
  Sketch3 sq;
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}, Vec3{0, 10, 0}}) sq.add_point(p);
  for (std::uint64_t i = 1; i <= 4; ++i) ASSERT_TRUE(sq.add_entity(Entity3::Line{i, i % 4 + 1}));
  const auto corners = sq.check_path_in(1);
  ASSERT_EQ(corners.size(), 4);
  const std::vector<Vec3> at{{10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(corners[i].kind, PathProblemKind::SharpCorner);
    EXPECT_EQ(corners[i].message, "Sharp corner: the sweep mitres here (Bend Radius rounds it)");
    EXPECT_EQ(corners[i].entities, (std::vector<std::uint64_t>{5 + i, 5 + (i + 1) % 4}));
    EXPECT_EQ(corners[i].at, at[i]);
  }
  Sketch3 tangent;
  tangent.add_point({-10, 0, 0});
  tangent.add_point({0, 0, 0});
  tangent.add_point({0, 5, 0});
  tangent.add_point({5, 5, 0});
  ASSERT_TRUE(tangent.add_entity(Entity3::Line{1, 2}));
  ASSERT_TRUE(tangent.add_entity(Entity3::Arc{3, 2, 4, {0, 0, 1}}));
  EXPECT_TRUE(tangent.check_path_in(1).empty());

  // A Y branches once and has no corner: each branch is a path of its own.
  Sketch3 y;
  for (const Vec3 p : {Vec3{0, 10, 0}, Vec3{-8, -5, 0}, Vec3{8, -5, 0}}) {
    const auto q = y.add_point(p);
    ASSERT_TRUE(y.add_entity(Entity3::Line{0, q}));
  }
  EXPECT_EQ(kinds_of(y.check_path_in(1)), (std::vector{PathProblemKind::Branch}));
  // Construction geometry is not checked at all.
  sq.construction = {5, 6, 7, 8};
  y.construction = {2, 4, 6};
  EXPECT_TRUE(sq.check_path_in(1).empty());
  EXPECT_TRUE(y.check_path_in(1).empty());
}

// A figure-eight: two half circles joined by two lines that cross at the middle.
Sketch3 figure_eight() {
  Sketch3 s;
  const auto a = s.add_point({0, 5, 0}), b = s.add_point({10, -5, 0}), c = s.add_point({10, 5, 0}),
             d = s.add_point({0, -5, 0});
  const auto left = s.add_point({0, 0, 0}), right = s.add_point({10, 0, 0});
  EXPECT_TRUE(s.add_entity(Entity3::Line{a, b}));
  EXPECT_TRUE(s.add_entity(Entity3::Arc{right, b, c, {0, 0, 1}}));  // round the right-hand side
  EXPECT_TRUE(s.add_entity(Entity3::Line{c, d}));
  EXPECT_TRUE(s.add_entity(Entity3::Arc{left, d, a, {0, 0, -1}}));  // round the left-hand side
  return s;
}

TEST(Sketch3PathCheck, PathsThatTouchThemselvesAreFoundAtTheTouch) {
  const auto problems = figure_eight().check_path_in(1);
  // Four sharp corners where the lines meet the half circles, then the crossing.
  ASSERT_EQ(problems.size(), 5);
  EXPECT_EQ(problems[4].kind, PathProblemKind::SelfTouch);
  EXPECT_EQ(problems[4].message, "The path touches itself; the swept solid would too");
  EXPECT_EQ(problems[4].entities, (std::vector<std::uint64_t>{7, 9}));
  EXPECT_NEAR((problems[4].at - Vec3{5, 0, 0}).length(), 0, 1e-12);
  // Lifting one line 0.002 clears the touch; 0.0005 does not.
  for (const auto& [lift, touches] : std::vector<std::pair<double, bool>>{{0.002, false}, {0.0005, true}}) {
    Sketch3 s = figure_eight();
    s.points.get_mut(3)->z = lift;
    s.points.get_mut(4)->z = lift;
    const auto lifted = s.check_path_in(1);
    EXPECT_EQ(!lifted.empty() && lifted.back().kind == PathProblemKind::SelfTouch, touches) << lift;
  }
}

// Distance of two segments in the plane z = 0: zero when they cross (orientation signs), else the nearest
// end point to the other segment.
double planar_segment_distance(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1) {
  const auto side = [](Vec3 a, Vec3 b, Vec3 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  const double d1 = side(q0, q1, p0), d2 = side(q0, q1, p1), d3 = side(p0, p1, q0), d4 = side(p0, p1, q1);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
  const auto to_segment = [](Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 d = b - a;
    const double t = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
    return (a + d * t - p).length();
  };
  return std::min({to_segment(p0, q0, q1), to_segment(p1, q0, q1), to_segment(q0, p0, p1), to_segment(q1, p0, p1)});
}

// Random zig-zag open paths of lines in a plane: a self-touch is reported for a line pair exactly when the
// pair comes within 0.001 by the planar formula (rounds with a pair near the threshold are skipped).
TEST(Sketch3PathCheck, SelfTouchAgreesWithPlanarDistancesOnRandomPolylines) {
  std::mt19937_64 rng(2112);
  std::uniform_real_distribution<double> u(-1, 1);
  int touched = 0;
  for (int round = 0; round < 200; ++round) {
    Sketch3 s;
    std::vector<Vec3> at{{0, 0, 0}};
    std::vector<std::uint64_t> lines;
    for (int i = 0; i < 12; ++i) {
      const auto from = s.points.empty() ? 0 : s.points.ids.back();
      at.push_back(at.back() + Vec3{u(rng), u(rng), 0} * 3);
      const auto to = s.add_point(at.back());
      lines.push_back(*s.add_entity(Entity3::Line{from, to}));
    }
    std::vector<std::vector<std::uint64_t>> want;
    bool unclear = false;
    for (std::size_t i = 0; i < lines.size(); ++i)
      for (std::size_t j = i + 2; j < lines.size(); ++j) {
        const double d = planar_segment_distance(at[i], at[i + 1], at[j], at[j + 1]);
        if (d > 0.0009 && d < 0.0011) unclear = true;
        if (d < 0.001) want.push_back({lines[i], lines[j]});
      }
    if (unclear) continue;
    std::vector<std::vector<std::uint64_t>> got;
    for (const auto& p : s.check_path_in(1))
      if (p.kind == PathProblemKind::SelfTouch) got.push_back(p.entities);
    EXPECT_EQ(got, want) << round;
    touched += want.empty() ? 0 : 1;
  }
  EXPECT_GT(touched, 20);
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::path_check_test
