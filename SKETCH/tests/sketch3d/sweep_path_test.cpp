// Sweep chains of a 3D sketch: ends joined by shared ids or coincident relations, walking order, reversed
// curves, joint kinds, branches and construction curves; and random shuffled chains against their drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::sweep_path_test {
namespace {

using model::Constraint3;
using model::Entity3;
using model::Sketch3;
using path::Curve3;
using path::Joint;
using plane::Vec3;

std::uint64_t add_line(Sketch3& s, std::uint64_t a, std::uint64_t b) { return *s.add_entity(Entity3::Line{a, b}); }

// Corners 1..4 of the square (0,0)–(10,10) and lines 5 (1→2), 6 (2→3), 7 (3→4), 8 (4→1).
Sketch3 square() {
  Sketch3 s;
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}, Vec3{0, 10, 0}}) s.add_point(p);
  add_line(s, 1, 2);
  add_line(s, 2, 3);
  add_line(s, 3, 4);
  add_line(s, 4, 1);
  return s;
}

TEST(Sketch3Paths, SharedIdsAndCoincidentRelationsJoinEnds) {
  Sketch3 shared;
  shared.add_point({0, 0, 0});
  shared.add_point({10, 0, 0});
  shared.add_point({10, 10, 0});
  add_line(shared, 1, 2);
  add_line(shared, 2, 3);
  const auto one = shared.paths();
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].entities, (std::vector<std::uint64_t>{4, 5}));
  EXPECT_EQ(one[0].joints, (std::vector<Joint>{Joint::Corner}));
  EXPECT_FALSE(one[0].closed);

  // The same two lines drawn with their own end points, joined by a relation.
  Sketch3 related;
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}}) related.add_point(p);
  add_line(related, 1, 2);
  add_line(related, 3, 4);
  ASSERT_TRUE(related.add_constraint(Constraint3::Coincident{3, 2}));
  const auto two = related.paths();
  ASSERT_EQ(two.size(), 1);
  EXPECT_EQ(two[0].entities, (std::vector<std::uint64_t>{5, 6}));
  EXPECT_EQ(two[0].curves, one[0].curves);

  EXPECT_TRUE(Sketch3{}.paths().empty());
}

TEST(Sketch3Paths, WalksStartAtTheLowestCurveWithAFreeEndAndTurnCurvesToTravel) {
  Sketch3 s;
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{2, 0, 0}, Vec3{3, 0, 0}}) s.add_point(p);
  const auto middle = add_line(s, 2, 3);  // both ends shared: skipped by the first pass
  const auto right = add_line(s, 4, 3);   // drawn towards the middle
  const auto left = add_line(s, 2, 1);
  const auto paths = s.paths();
  ASSERT_EQ(paths.size(), 1);
  // Entered at the lowest free end (right's start), through the middle, then left entered at its start.
  EXPECT_EQ(paths[0].entities, (std::vector<std::uint64_t>{right, middle, left}));
  EXPECT_EQ(paths[0].curves[0], Curve3{(Curve3::Line{{3, 0, 0}, {2, 0, 0}})});
  EXPECT_EQ(paths[0].curves[1], Curve3{(Curve3::Line{{2, 0, 0}, {1, 0, 0}})});  // reversed
  EXPECT_EQ(paths[0].curves[2], Curve3{(Curve3::Line{{1, 0, 0}, {0, 0, 0}})});
  // Collinear lines join smoothly (no curvature on either side).
  EXPECT_EQ(paths[0].joints, (std::vector<Joint>{Joint::Smooth, Joint::Smooth}));
  for (std::size_t i = 0; i + 1 < paths[0].curves.size(); ++i)
    EXPECT_EQ(paths[0].curves[i].flatten(1).back(), paths[0].curves[i + 1].flatten(1).front());
}

TEST(Sketch3Paths, LoopsStartWithTheirLowestCurveInItsStoredDirection) {
  const auto sq = square().paths();
  ASSERT_EQ(sq.size(), 1);
  EXPECT_TRUE(sq[0].closed);
  EXPECT_EQ(sq[0].entities, (std::vector<std::uint64_t>{5, 6, 7, 8}));
  EXPECT_EQ(sq[0].joints, std::vector<Joint>(4, Joint::Corner));
  EXPECT_EQ(sq[0].curves[0], Curve3{(Curve3::Line{{0, 0, 0}, {10, 0, 0}})});

  // A full circle closed on itself through a relation, and a spline whose first and last control point
  // are one id.
  Sketch3 s;
  s.add_point({0, 0, 0});
  s.add_point({5, 0, 0});
  s.add_point({5, 0, 0});
  const auto circle = s.add_entity(Entity3::Arc{1, 2, 3, {0, 0, 1}});
  ASSERT_TRUE(circle) << circle.error();
  ASSERT_TRUE(s.add_constraint(Constraint3::Coincident{2, 3}));
  s.add_point({20, 0, 0});
  s.add_point({25, 5, 0});
  s.add_point({20, 10, 0});
  const auto loop = s.add_entity(Entity3::Spline{{0, 0, 0, 0, 1, 1, 1, 1}, {6, 7, 8, 6}, {}, 3});
  ASSERT_TRUE(loop) << loop.error();
  const auto paths = s.paths();
  ASSERT_EQ(paths.size(), 2);
  EXPECT_EQ(paths[0].entities, (std::vector<std::uint64_t>{*circle}));
  EXPECT_EQ(paths[0].joints, (std::vector<Joint>{Joint::Smooth}));
  EXPECT_TRUE(paths[0].closed);
  EXPECT_EQ(paths[1].entities, (std::vector<std::uint64_t>{*loop}));
  EXPECT_EQ(paths[1].joints.size(), 1);
  EXPECT_TRUE(paths[1].closed);
}

TEST(Sketch3Paths, JointsByTangentAndCurvature) {
  // A line along +x into a quarter arc of radius 5 that carries on along +x: tangent, curvature jumps.
  Sketch3 s;
  s.add_point({-10, 0, 0});
  s.add_point({0, 0, 0});
  s.add_point({0, 5, 0});
  s.add_point({5, 5, 0});
  const auto line = add_line(s, 1, 2);
  const auto arc = *s.add_entity(Entity3::Arc{3, 2, 4, {0, 0, 1}});
  const auto paths = s.paths();
  ASSERT_EQ(paths.size(), 1);
  EXPECT_EQ(paths[0].entities, (std::vector<std::uint64_t>{line, arc}));
  EXPECT_EQ(paths[0].joints, (std::vector<Joint>{Joint::Tangent}));

  // Two quarter arcs of one circle in a row: smooth. Two of different radii: tangent only.
  Sketch3 arcs;
  arcs.add_point({0, 0, 0});
  arcs.add_point({5, 0, 0});
  arcs.add_point({0, 5, 0});
  arcs.add_point({-5, 0, 0});
  const auto first = *arcs.add_entity(Entity3::Arc{1, 2, 3, {0, 0, 1}});
  ASSERT_TRUE(arcs.add_entity(Entity3::Arc{1, 3, 4, {0, 0, 1}}));
  EXPECT_EQ(arcs.paths()[0].joints, (std::vector<Joint>{Joint::Smooth}));
  Sketch3 sizes = arcs;
  sizes.add_point({0, 2, 0});
  sizes.add_point({-3, 2, 0});
  sizes.remove_entities(std::vector<std::uint64_t>{first + 1});
  ASSERT_TRUE(sizes.add_entity(Entity3::Arc{first + 2, 3, first + 3, {0, 0, 1}}));
  EXPECT_EQ(sizes.paths()[0].joints, (std::vector<Joint>{Joint::Tangent}));
}

TEST(Sketch3Paths, BranchesAndConstructionCurvesSplitChains) {
  // A Y: three lines from the origin.
  Sketch3 y;
  y.add_point({0, 10, 0});
  y.add_point({-8, -5, 0});
  y.add_point({8, -5, 0});
  add_line(y, 0, 1);
  add_line(y, 2, 0);
  add_line(y, 0, 3);
  const auto paths = y.paths();
  ASSERT_EQ(paths.size(), 3);
  for (const auto& p : paths) {
    EXPECT_EQ(p.curves.size(), 1);
    EXPECT_TRUE(p.joints.empty());
    EXPECT_FALSE(p.closed);
  }
  // Each runs from its start, which is either free or the branch point.
  EXPECT_EQ(paths[1].curves[0], Curve3{(Curve3::Line{{-8, -5, 0}, {0, 0, 0}})});

  // A square with one side made construction: one open chain of three, from the free end after the gap.
  Sketch3 sq = square();
  sq.construction.insert(6);
  const auto open = sq.paths();
  ASSERT_EQ(open.size(), 1);
  EXPECT_FALSE(open[0].closed);
  EXPECT_EQ(open[0].entities, (std::vector<std::uint64_t>{5, 8, 7}));
  sq.construction = {5, 6, 7, 8};
  EXPECT_TRUE(sq.paths().empty());
}

// A polyline of n lines drawn in shuffled order with random directions and ids, half its joins made by
// coincident relations between separate points, walks back to the drawn point sequence (or its reverse).
TEST(Sketch3Paths, ShuffledPolylinesChainBackToTheirPoints) {
  std::mt19937_64 rng(1111);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = 1 + static_cast<std::size_t>(round % 25);
    const bool loop = round % 3 == 0 && n >= 3;
    std::vector<Vec3> at;
    for (std::size_t i = 0; i <= n; ++i) at.push_back({u(rng), u(rng), u(rng)});
    if (loop) at.back() = at.front();
    Sketch3 s;
    // Each line gets its own end points; vertex joins alternate between shared ids and relations.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::uint64_t> vertex_id(n + 1, 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> relations;
    const auto point_for = [&](std::size_t v) {
      const std::size_t key = loop && v == n ? 0 : v;
      if (vertex_id[key] == 0 || (key % 2 == 1)) {
        const std::uint64_t id = s.add_point(at[key]);
        if (vertex_id[key] == 0)
          vertex_id[key] = id;
        else
          relations.emplace_back(vertex_id[key], id);
        return id;
      }
      return vertex_id[key];
    };
    for (const std::size_t i : order) {
      const std::uint64_t a = point_for(i), b = point_for(i + 1);
      if (rng() % 2 == 0)
        add_line(s, a, b);
      else
        add_line(s, b, a);
    }
    for (const auto& [a, b] : relations) ASSERT_TRUE(s.add_constraint(Constraint3::Coincident{a, b}));
    const auto paths = s.paths();
    ASSERT_EQ(paths.size(), 1) << round;
    EXPECT_EQ(paths[0].closed, loop) << round;
    ASSERT_EQ(paths[0].curves.size(), n);
    EXPECT_EQ(paths[0].joints.size(), loop ? n : n - 1);
    std::vector<Vec3> walked{std::get<Curve3::Line>(paths[0].curves[0].kind).start};
    for (const Curve3& c : paths[0].curves) walked.push_back(std::get<Curve3::Line>(c.kind).end);
    if (loop) {
      // A loop may start at any vertex and run either way: compare as cyclic sequences.
      const auto start = std::find(at.begin(), at.end() - 1, walked[0]);
      ASSERT_NE(start, at.end() - 1) << round;
      std::vector<Vec3> forward(start, at.end() - 1);
      forward.insert(forward.end(), at.begin(), start + 1);
      EXPECT_TRUE(walked == forward || walked == std::vector<Vec3>(forward.rbegin(), forward.rend())) << round;
    } else {
      EXPECT_TRUE(walked == at || walked == std::vector<Vec3>(at.rbegin(), at.rend())) << round;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::sweep_path_test
