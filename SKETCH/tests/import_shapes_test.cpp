// Imported shapes into a sketch: joined end points, dropped zero-length lines, scaling, id order, and the
// join table against a plain scan of every earlier point.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "dxf/join.hpp"
#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::dxf {
namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;

Shape line(Vec2 a, Vec2 b) { return Shape::Line{a, b}; }

Sketch added(std::vector<Shape> shapes, DxfImport& report, double scale = 1.0) {
  Sketch s;
  const auto r = s.add_shapes(std::move(shapes), report, scale);
  EXPECT_TRUE(r) << r.error();
  return s;
}

TEST(AddShapes, JoinsEndsWithinTheJoinDistanceOnly) {
  struct Case {
    double gap;
    std::size_t points;
  };
  for (const Case c : {Case{5e-7, 3}, Case{2e-6, 4}, Case{0.0, 3}}) {
    DxfImport report;
    const Sketch s = added({line({0, 0}, {10, 0}), line({10, c.gap}, {10, 10})}, report);
    EXPECT_EQ(s.points.size(), c.points) << c.gap;
    EXPECT_EQ(report.entities.size(), 2u);
  }
  // A square of four lines shares its four corners; scaled, the gap is measured in millimetres.
  DxfImport report;
  const Sketch square =
      added({line({0, 0}, {1, 0}), line({1, 0}, {1, 1}), line({1, 1}, {0, 1}), line({0, 1}, {0, 3e-7})}, report, 25.4);
  EXPECT_EQ(square.points.size(), 5u);  // 3e-7 × 25.4 is past the join distance
  EXPECT_EQ(*square.line(report.entities[0]), (std::pair{Vec2{0, 0}, Vec2{25.4, 0}}));
}

TEST(AddShapes, DropsZeroLengthLinesAndCountsThem) {
  DxfImport report;
  const Sketch s = added({line({0, 0}, {1e-6, 0}), line({0, 0}, {0, 0}), line({0, 0}, {1.1e-6, 0})}, report);
  EXPECT_EQ(report.skipped, (Tally{{"degenerate", 2}}));
  EXPECT_EQ(report.entities.size(), 1u);
  EXPECT_EQ(s.entities.size(), 1u);
  DxfImport empty;
  EXPECT_EQ(added({}, empty), Sketch{});
  EXPECT_TRUE(empty.entities.empty());
}

TEST(AddShapes, CentresAndInteriorControlPointsAreNeverShared) {
  DxfImport report;
  auto closed = *spline::BSplineN<Vec2>::new_(2, {0, 0, 0, 1, 2, 2, 2}, {{5, 0}, {5, 5}, {0, 5}, {5, 0}});
  auto open = *spline::BSplineN<Vec2>::new_(2, {0, 0, 0, 1, 1, 1}, {{20, 0}, {5, 0}, {30, 0}});
  const Sketch s = added({Shape::Circle{{0, 0}, 1}, Shape::Circle{{0, 0}, 2}, line({0, 0}, {5, 0}),
                          Shape::Spline{closed}, Shape::Spline{open}},
                         report);
  const auto& c1 = *s.entities[report.entities[0]].as<Entity::Circle>();
  const auto& c2 = *s.entities[report.entities[1]].as<Entity::Circle>();
  EXPECT_NE(c1.center, c2.center);
  const auto& l = *s.entities[report.entities[2]].as<Entity::Line>();
  EXPECT_NE(l.start, c1.center);  // the line's end lies on a centre but never joins it
  const auto& sp = *s.entities[report.entities[3]].as<Entity::Spline>();
  EXPECT_EQ(sp.points.front(), sp.points.back());
  EXPECT_EQ(sp.points.front(), l.end);
  const auto& op = *s.entities[report.entities[4]].as<Entity::Spline>();
  EXPECT_NE(op.points[1], l.end);  // interior control point on the line's end stays its own point
  EXPECT_TRUE(s.validate());
}

TEST(AddShapes, EllipticalArcsJoinTheirNeighbours) {
  DxfImport report;
  const double pi = std::numbers::pi;
  // The upper half of an ellipse with semi-axes 10 and 5 about the origin, closed by a line.
  const Sketch s = added({Shape::Ellipse{true, 0.0, pi, {0, 0}, {10, 0}, 5}, line({-10, 0}, {10, 0}),
                          Shape::Ellipse{false, 0, 0, {50, 0}, {60, 0}, 2}},
                         report);
  const auto& e = *s.entities[report.entities[0]].as<Entity::Ellipse>();
  const auto& l = *s.entities[report.entities[1]].as<Entity::Line>();
  ASSERT_TRUE(e.ends);
  EXPECT_EQ(e.ends->first, l.end);
  EXPECT_EQ(e.ends->second, l.start);
  // The full ellipse adds only its centre and axis point: 2 + 2 + 2 points in all.
  EXPECT_EQ(s.points.size(), 6u);
  EXPECT_TRUE(s.validate());
  // Angles are not scaled.
  DxfImport scaled;
  const Sketch big = added({Shape::Ellipse{true, 0.5, 2.0, {1, 1}, {3, 1}, 1}}, scaled, 25.4);
  const auto range = *big.ellipse_range(big.entities[scaled.entities[0]]);
  EXPECT_NEAR(range.first, 0.5, 1e-12);
  EXPECT_NEAR(range.second, 2.0, 1e-12);
  EXPECT_EQ(big.ellipse(scaled.entities[0])->center, (Vec2{25.4, 25.4}));
}

TEST(AddShapes, IdsComeInTheOrderOfEachKind) {
  DxfImport report;
  auto curve = *spline::BSplineN<Vec2>::new_(2, {0, 0, 0, 1, 1, 1}, {{100, 0}, {101, 1}, {102, 0}});
  const Sketch s = added({line({0, 0}, {1, 0}), Shape::Circle{{5, 5}, 1}, Shape::Arc{{0, 10}, {1, 10}, {0, 11}},
                          Shape::Spline{curve}, Shape::Ellipse{false, 0, 0, {50, 0}, {52, 0}, 1},
                          Shape::Ellipse{true, 0, 1, {70, 0}, {72, 0}, 1}},
                         report);
  // line: start 1, end 2, entity 3; circle: centre 4, entity 5; arc: start 6, end 7, centre 8, entity 9;
  // spline: first 10, last 11, interior 12, entity 13; ellipse: centre 14, axis 15, entity 16; partial:
  // centre 17, axis 18, entity 19, its own ends 20 and 21 removed, joined ends 22 and 23.
  EXPECT_EQ(report.entities, (std::vector<std::uint64_t>{3, 5, 9, 13, 16, 19}));
  EXPECT_EQ(*s.entities[3].as<Entity::Line>(), (Entity::Line{1, 2}));
  EXPECT_EQ(*s.entities[5].as<Entity::Circle>(), (Entity::Circle{4, 1}));
  EXPECT_EQ(*s.entities[9].as<Entity::Arc>(), (Entity::Arc{8, 6, 7}));
  EXPECT_EQ(s.entities[13].as<Entity::Spline>()->points, (std::vector<std::uint64_t>{10, 12, 11}));
  EXPECT_EQ(*s.entities[16].as<Entity::Ellipse>(), (Entity::Ellipse{14, 15, 1, std::nullopt}));
  EXPECT_EQ(s.entities[19].as<Entity::Ellipse>()->ends, (std::pair<std::uint64_t, std::uint64_t>{22, 23}));
  EXPECT_FALSE(s.points.contains(20));
  EXPECT_FALSE(s.points.contains(21));
  EXPECT_EQ(s.next_id, 24u);
}

TEST(AddShapes, SeparateCallsNeverJoin) {
  Sketch s;
  DxfImport a, b;
  ASSERT_TRUE(s.add_shapes({line({0, 0}, {1, 0})}, a, 1.0));
  ASSERT_TRUE(s.add_shapes({line({0, 0}, {1, 0})}, b, 1.0));
  EXPECT_EQ(s.points.size(), 4u);
}

TEST(AddShapes, EllipseErrorsEndTheCall) {
  Sketch s;
  DxfImport report;
  const auto r = s.add_shapes({Shape::Ellipse{false, 0, 0, {0, 0}, {0, 0}, 1}}, report, 1.0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ellipse semi-axes must be positive");
}

// The earliest point within reach, by scanning all of them.
std::optional<std::size_t> scan(const std::vector<Vec2>& points, Vec2 p, double reach) {
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].distance(p) <= reach) return i;
  return std::nullopt;
}

TEST(JoinTable, FindsWhatAPlainScanFinds) {
  // Clusters of points a fraction of the reach apart, near cell borders and far from the origin, so that
  // several earlier points lie within reach and the earliest must win.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const double far : {0.0, 1e3, 1e9, 1e15}) {
    JoinTable table(1e-6);
    std::vector<Vec2> added;
    for (int i = 0; i < 3000; ++i) {
      const Vec2 base{far + 1e-5 * std::floor(8 * u(rng)), -far + 1e-5 * std::floor(8 * u(rng))};
      const Vec2 p = base + Vec2{2e-6 * u(rng), 2e-6 * u(rng)};
      const auto want = scan(added, p, 1e-6);
      ASSERT_EQ(table.find(p), want) << i << " at " << far;
      if (!want || u(rng) > 0.5) {
        table.add(p);
        added.push_back(p);
      }
    }
  }
  JoinTable table(1e-6);
  table.add({INFINITY, 0});
  table.add({NAN, 0});
  EXPECT_FALSE(table.find({INFINITY, 0}));
  EXPECT_FALSE(table.find({NAN, 0}));
  table.add({1e300, -1e300});
  EXPECT_EQ(table.find({1e300, -1e300}), std::optional<std::size_t>{2});
}

}  // namespace
}  // namespace ombric_sketch::dxf
