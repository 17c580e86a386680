// Relations that hold on a curve's extension, and the grid step displayed for a zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

#include "ombric_sketch/grid.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {
namespace {

using C = Constraint;

TEST(SketchExtent, PointsOnALineBeyondItsEnds) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const struct {
    Vec2 at;
    bool beyond;
  } cases[] = {
      {{15, 0}, true},     {{-5, 0}, true}, {{10 + 1e-7, 0}, false},
      {{-1e-7, 0}, false}, {{5, 0}, false}, {{10, 3}, false},  // off the line but within its span
  };
  for (const auto& c : cases) {
    const auto p = s.add_point(c.at.x, c.at.y);
    const auto items = s.beyond_extent(C::OnLine{p, line});
    EXPECT_EQ(items.size(), c.beyond ? 1u : 0u) << c.at.x;
    if (c.beyond && !items.empty()) {
      EXPECT_EQ(items.front(), (std::pair{line, c.at}));
    }
  }
  // The origin stands at (0, 0); a zero-length line has no extension.
  const auto far_line = s.add_line(5, 0, 10, 0);
  EXPECT_EQ(s.beyond_extent(C::OnLine{0, far_line}).size(), 1u);
  const auto dot = s.add_line(3, 3, 3, 3);
  EXPECT_TRUE(s.beyond_extent(C::OnLine{0, dot}).empty());
  EXPECT_TRUE(s.beyond_extent(C::OnLine{0, 4242}).empty()) << "missing curve";
  EXPECT_TRUE(s.beyond_extent(C::OnLine{4242, line}).empty()) << "missing point";
}

TEST(SketchExtent, PointsOnAnArcsCircleOutsideItsSweep) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);  // quarter from angle 0 to 90°
  const auto circle = s.add_circle(0, 0, 5);
  const struct {
    double degrees;
    bool beyond;
  } cases[] = {{45, false}, {90, false}, {0, false}, {180, true}, {-45, true}, {90.001, true}, {359.99999, false}};
  for (const auto& c : cases) {
    const double a = c.degrees * std::numbers::pi / 180.0;
    const auto p = s.add_point(5 * std::cos(a), 5 * std::sin(a));
    EXPECT_EQ(s.beyond_extent(C::OnCircle{p, arc}).size(), c.beyond ? 1u : 0u) << c.degrees;
    EXPECT_TRUE(s.beyond_extent(C::OnCircle{p, circle}).empty()) << "a full circle has no extension";
  }
}

TEST(SketchExtent, TangenciesTouchWhereTheCurvesMeet) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto near = s.add_circle(5, 3, 3);      // touches the line inside its span
  const auto outside = s.add_circle(20, 3, 3);  // touches the line's extension at (20, 0)
  const auto arc = s.add_arc(40, 0, 45, 0, 40, 5);
  const auto ring = s.add_circle(40, -10, 5);  // touches the arc's circle at (40, -5)
  const auto inner = s.add_circle(40, 0, 2);   // concentric with the arc
  const auto big = s.add_circle(40, 2, 7);     // larger: touches inside at (40, -5)
  EXPECT_TRUE(s.beyond_extent(C::Tangent{line, near}).empty());
  EXPECT_EQ(s.beyond_extent(C::Tangent{line, outside}), (std::vector<std::pair<std::uint64_t, Vec2>>{{line, {20, 0}}}));
  EXPECT_EQ(s.beyond_extent(C::Tangent{outside, line}), (std::vector<std::pair<std::uint64_t, Vec2>>{{line, {20, 0}}}));
  EXPECT_EQ(s.beyond_extent(C::Tangent{arc, ring}), (std::vector<std::pair<std::uint64_t, Vec2>>{{arc, {40, -5}}}));
  EXPECT_TRUE(s.beyond_extent(C::Tangent{arc, inner}).empty());
  EXPECT_TRUE(s.beyond_extent(C::InternalTangent{arc, inner}).empty());
  // The larger circle gives the point whichever comes first.
  const std::vector<std::pair<std::uint64_t, Vec2>> on_big{{arc, {40, -5}}};
  EXPECT_EQ(s.beyond_extent(C::InternalTangent{arc, big}), on_big);
  EXPECT_EQ(s.beyond_extent(C::InternalTangent{big, arc}), on_big);
  EXPECT_TRUE(s.beyond_extent(C::Tangent{line, line}).empty());
  EXPECT_TRUE(s.beyond_extent(C::Coincident{1, 2}).empty());
  // Every constraint's items in id order.
  s.constraints.insert(500, C::Tangent{line, outside});
  s.constraints.insert(400, C::InternalTangent{big, arc});
  s.constraints.insert(450, C::Tangent{line, near});
  EXPECT_EQ(s.extensions(), (std::vector<Sketch::Extension>{{{40, -5}, 400, arc}, {{20, 0}, 500, line}}));
}

// Against a brute-force answer: a point of the arc's circle is beyond the arc when it lies away from
// every sample of the drawn arc, and not when it lies on one.
TEST(SketchExtent, ArcExtentMatchesSampledArcs) {
  std::mt19937_64 rng(108);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), at(0.0, 2.0 * std::numbers::pi);
  constexpr int samples = 4000;  // at most 6.3e-3 mm apart on a circle of radius 4
  for (int round = 0; round < 300; ++round) {
    Sketch s;
    const double a0 = angle(rng), a1 = angle(rng);
    const auto arc = s.add_arc(0, 0, 4 * std::cos(a0), 4 * std::sin(a0), 4 * std::cos(a1), 4 * std::sin(a1));
    const double t = at(rng);
    const Vec2 p{4 * std::cos(t), 4 * std::sin(t)};
    const auto pid = s.add_point(p.x, p.y);
    // Counter-clockwise from the start point to the end point.
    double sweep = std::fmod(a1 - a0, 2 * std::numbers::pi);
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
    double nearest = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= samples; ++k) {
      const double b = a0 + sweep * k / samples;
      nearest = std::min(nearest, p.distance({4 * std::cos(b), 4 * std::sin(b)}));
    }
    const bool beyond = !s.beyond_extent(C::OnCircle{pid, arc}).empty();
    if (nearest > 0.01) {
      EXPECT_TRUE(beyond) << a0 << " " << a1 << " " << t;
    }
    const double from_ends =
        std::min(p.distance({4 * std::cos(a0), 4 * std::sin(a0)}), p.distance({4 * std::cos(a1), 4 * std::sin(a1)}));
    if (nearest < 0.004 && from_ends > 0.01) {
      EXPECT_FALSE(beyond) << a0 << " " << a1 << " " << t;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model

namespace ombric_sketch::grid {
namespace {

TEST(GridSpacing, DisplayedStepFollowsTheZoom) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double spacing;
    bool adaptive;
    double zoom;
    std::optional<double> step;
  } cases[] = {
      {10, true, 0.5, 50},   // 5 px -> 25 px after one step
      {10, false, 0.5, 10},  // 5 px is enough
      {10, false, 0.3, std::nullopt},
      {10, true, 0.3, 250},  // 3 px -> 15 -> 75 px
      {10, true, 4, 10},     // 40 px as it is
      {10, true, 50, 2},     // 500 px -> 100 px
      {10, true, 11, 2},     // 110 px -> 22 px
      {1e6, false, 1, 1e6},
      {1e6 + 1, false, 1, std::nullopt},
      {1e-6, true, 1, 1e-6 * std::pow(5.0, 11)},
      {1e-6 * 0.99, true, 1, std::nullopt},
      {10, true, 0, std::nullopt},
      {10, true, -1, std::nullopt},
      {10, true, std::nan(""), std::nullopt},
      {10, true, inf, std::nullopt},
      {10, true, 1e-310, std::nullopt},
      {inf, true, 1, std::nullopt},
      {std::nan(""), true, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    GridSettings g;
    g.spacing = c.spacing;
    g.adaptive = c.adaptive;
    const auto got = g.display_spacing(c.zoom);
    ASSERT_EQ(got.has_value(), c.step.has_value()) << c.spacing << " " << c.zoom;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.step) << c.spacing << " " << c.zoom;
    }
  }
  GridSettings hidden;
  hidden.show_grid = false;
  EXPECT_FALSE(hidden.display_spacing(4));
  GridSettings bad_snap;
  bad_snap.snap_spacing = 0;
  EXPECT_FALSE(bad_snap.display_spacing(4)) << "an invalid snap spacing hides the grid too";
  // A tiny zoom whose lines come out farther apart than any finite step: nothing.
  GridSettings wide;
  EXPECT_FALSE(wide.display_spacing(3e-308));
}

// Adaptive steps are the spacing times a power of 5 and put lines 20 to 100 px apart.
TEST(GridSpacing, AdaptiveStepsStayBetween20And100Pixels) {
  std::mt19937_64 rng(1108);
  std::uniform_real_distribution<double> exponent(-6, 6);
  for (int round = 0; round < 500; ++round) {
    GridSettings g;
    g.spacing = std::pow(10.0, exponent(rng));
    const double zoom = std::pow(10.0, exponent(rng));
    const auto step = g.display_spacing(zoom);
    ASSERT_TRUE(step) << g.spacing << " " << zoom;
    const double px = *step * zoom;
    EXPECT_GE(px, 20.0 * (1 - 1e-12));
    EXPECT_LE(px, 100.0 * (1 + 1e-12));
    const double power = std::log(*step / g.spacing) / std::log(5.0);
    EXPECT_NEAR(power, std::round(power), 1e-9);
  }
}

}  // namespace
}  // namespace ombric_sketch::grid
