// Region shapes against closed forms, and rebinding old regions to new ones: moves within and past the
// limits, ambiguity, competition, and entries without area or shape.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/profile.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::profile {
namespace {

using ::support::PI;

// A negative sweep gives the clockwise direction that holes have.
ClosedWire circle(Vec2 c, double r, bool clockwise = false) {
  return {{{Curve2::Arc{c, r, 0, clockwise ? -FULL_TURN : FULL_TURN}, 1, 0}}};
}

// Counterclockwise from the lower left corner, with entity ids 1 to 4.
ClosedWire square(double x, double y, double side) {
  const std::vector<Vec2> c{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  ClosedWire w;
  for (std::size_t i = 0; i < 4; ++i) w.edges.push_back({Curve2::Line{c[i], c[(i + 1) % 4]}, i + 1, 0});
  return w;
}

TEST(RegionShape, DiscWithAnOffCentreHole) {
  const std::vector<ClosedWire> holes{circle({2, 0}, 5, true)};
  const RegionShape shape = RegionShape::of(circle({0, 0}, 10), holes);
  // Net area 75π; centroid −(25π · 2) / 75π = −2/3.
  EXPECT_NEAR(shape.area, 235.619449, 1e-6);
  EXPECT_NEAR(shape.centroid.x, -2.0 / 3.0, 1e-12);
  EXPECT_NEAR(shape.centroid.y, 0, 1e-12);
  // The box is compared exactly and is that of the outer circle; the hole has no part in it.
  EXPECT_EQ(shape.min, (Vec2{-10, -10}));
  EXPECT_EQ(shape.max, (Vec2{10, 10}));
  EXPECT_EQ(shape.holes, 1u);
  // Holes that cover the outer loop leave its centroid and a non-positive area.
  const std::vector<ClosedWire> cover{circle({1, 1}, 1), circle({-1, 1}, 1.5)};
  const RegionShape covered = RegionShape::of(circle({3, 4}, 1), cover);
  // Both covering circles run counterclockwise, yet their areas are still subtracted, so the
  // direction of a hole does not matter here. The result is −2.25π, and dividing by such an area
  // would give a meaningless centroid.
  EXPECT_NEAR(covered.area, PI - PI - 2.25 * PI, 1e-12);
  EXPECT_NEAR(covered.centroid.distance({3, 4}), 0, 1e-12);
}

TEST(RegionShape, Rebinding) {
  const RegionShape old = RegionShape::of(square(0, 0, 10), {});
  const auto moved = [](double dx, double dy) { return RegionShape::of(square(dx, dy, 10), {}); };
  using Old = std::vector<std::optional<RegionShape>>;
  using New = std::vector<RegionShape>;
  using Result = std::vector<std::optional<std::size_t>>;
  // The wanted list has one entry per old region: the index of its new region, or nothing.
  struct Row {
    std::string name;
    Old old;
    New now;
    Result want;
  };
  // These shapes are copies with a single field spoiled. The rest would match perfectly, so only
  // that field can cause the refusal.
  RegionShape empty = old;
  empty.area = 0;
  RegionShape nan = old;
  nan.area = std::numeric_limits<double>::quiet_NaN();
  RegionShape lost_centroid = moved(0, 0);
  lost_centroid.centroid.x = std::numeric_limits<double>::quiet_NaN();
  const RegionShape grown = RegionShape::of(square(0, 0, 10.9), {});   // 18.8 % more area
  const RegionShape too_big = RegionShape::of(square(0, 0, 11), {});   // 21 % more
  // A shift of 2 is accepted and one of 3 refused; an area gain of 18.8 % passes and 21 % does
  // not. In the row with the outbid region, the second old region matches the first candidate
  // exactly and takes it. The first old region then falls back to the candidate 2.4 away, still
  // within the limit, which gives {1, 0}.
  const std::vector<Row> rows = {
      {"moved by 2 (score 0.2)", {old}, {moved(2, 0)}, {0}},
      {"moved by 3", {old}, {moved(3, 0)}, {std::nullopt}},
      {"grown within the limit", {old}, {too_big, grown}, {1}},
      {"two equal squares either side", {old}, {moved(-1, 0), moved(1, 0)}, {std::nullopt}},
      {"two candidates far enough apart in score", {old}, {moved(2, 0), moved(0, 0.5)}, {1}},
      {"two old regions compete: the better score wins", {moved(1, 0), moved(0.5, 0)}, {moved(0, 0)}, {std::nullopt, 0}},
      {"equal scores: the first listed wins", {moved(1, 0), moved(-1, 0)}, {moved(0, 0)}, {0, std::nullopt}},
      {"outbid old region takes its next candidate", {moved(0, 0), moved(0.5, 0)}, {moved(0.5, 0), moved(2.4, 0)}, {1, 0}},
      {"no shape, no area, not a number", {std::nullopt, empty, nan}, {moved(0, 0)}, {std::nullopt, std::nullopt, std::nullopt}},
      {"new centroid not a number", {old}, {lost_centroid}, {std::nullopt}},
      {"nothing new", {old}, {}, {std::nullopt}},
  };
  for (const Row& r : rows) EXPECT_EQ(rebind(r.old, r.now), r.want) << r.name;
}

}  // namespace
}  // namespace ombric_sketch::profile
