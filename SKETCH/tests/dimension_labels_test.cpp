// Where the editor puts dimension labels: anchors by kind, the side chosen outward or by a chain of
// distances, the push clear of the sketch, stacking, and labels the user placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "editor/label_stack.hpp"
#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

std::optional<Vec2> label_of(const Editor& e, std::uint64_t id) {
  for (const DimensionLabel& l : e.dimension_labels())
    if (l.constraint == id) return Vec2{l.x, l.y};
  return std::nullopt;
}

TEST(DimensionLabels, LengthOfALineAboveTheOrigin) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 10, 20, 10);
  const std::uint64_t len = testing::put(e.sketch, Constraint::Length{line, 20});
  const auto at = label_of(e, len);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (Vec2{200, 330}));
  // A second line lower down widens the sketch: the label sits 22 px beyond its top.
  e.sketch.add_line(0, -40, 20, -40);
  EXPECT_EQ(*label_of(e, len), (Vec2{200, 330}));
  e.sketch.add_line(0, 30, 1, 30);
  EXPECT_EQ(*label_of(e, len), (Vec2{200, 392 - 120 - 22})) << "pushed above the new top";
}

TEST(DimensionLabels, EqualDefaultsStackEightStepsAtMost) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 10, 20, 10);
  std::vector<std::uint64_t> ids;
  for (int k = 0; k < 10; ++k) ids.push_back(testing::put(e.sketch, Constraint::Length{line, 20}));
  const auto labels = e.dimension_labels();
  ASSERT_EQ(labels.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(labels[k].constraint, ids[k]);
    EXPECT_EQ(labels[k].x, 200.0);
    EXPECT_EQ(labels[k].y, 330.0 - 22.0 * static_cast<double>(std::min<std::size_t>(k, 8))) << k;
  }
}

TEST(DimensionLabels, LargerValuesStepAwayAndPlacedLabelsStay) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 10, 20, 10);
  const std::uint64_t big = testing::put(e.sketch, Constraint::Length{line, 30});
  const std::uint64_t small = testing::put(e.sketch, Constraint::Length{line, 20});
  EXPECT_EQ(*label_of(e, small), (Vec2{200, 330})) << "the smaller value keeps its place";
  EXPECT_EQ(*label_of(e, big), (Vec2{200, 308}));
  // The user puts the large one exactly on the small one's default: the small one steps away.
  e.sketch.dimension_positions.insert(big, e.to_model({200, 330}));
  EXPECT_EQ(*label_of(e, big), (Vec2{200, 330}));
  EXPECT_EQ(*label_of(e, small), (Vec2{200, 308}));
  // Far off the sketch a placed label is where it was put, not pushed.
  e.sketch.dimension_positions.insert(big, Vec2{500, -500});
  EXPECT_EQ(*label_of(e, big), e.to_screen({500, -500}));
}

TEST(DimensionLabels, AChainTakesTheSideOfItsFirstLink) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t a = s.add_point(0, 10), b = s.add_point(10, 10), c = s.add_point(20, -30);
  s.add_point(0, 30);  // the sketch's centre is at y = 0
  const std::uint64_t bc = testing::put(s, Constraint::HorizontalDistance{b, c, 10});
  const Vec2 alone = *label_of(e, bc);
  EXPECT_GT(alone.y, e.to_screen({15, -10}).y) << "below the centre on its own: down";
  const std::uint64_t ab = testing::put(s, Constraint::HorizontalDistance{a, b, 10});
  EXPECT_LT(label_of(e, bc)->y, e.to_screen({15, -10}).y) << "after A-B it goes up";
  EXPECT_LT(label_of(e, ab)->y, e.to_screen({5, 10}).y);
  // A vertical distance is no link of a horizontal chain; an ordinate one is no link at all.
  s.ordinate.insert(ab);
  EXPECT_GT(label_of(e, bc)->y, e.to_screen({15, -10}).y);
  EXPECT_EQ(*label_of(e, ab), e.to_screen(Vec2{5, 10}) + (Vec2{0, -22})) << "ordinate: up, not pushed";
}

TEST(DimensionLabels, CyclicChainsEnd) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t a = s.add_point(0, 10), b = s.add_point(10, 20);
  s.add_point(0, -50);
  const std::uint64_t ab = testing::put(s, Constraint::VerticalDistance{a, b, 10});
  const std::uint64_t ba = testing::put(s, Constraint::VerticalDistance{b, a, 10});
  const std::uint64_t aa = testing::put(s, Constraint::VerticalDistance{a, a, 0});
  const auto labels = e.dimension_labels();
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_TRUE(label_of(e, ab) && label_of(e, ba) && label_of(e, aa));
}

TEST(DimensionLabels, TheOriginCountsWhenADimensionUsesIt) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t line = s.add_line(10, 20, 20, 20);
  const std::uint64_t p = s.entities[line].as<Entity::Line>()->end;
  const std::uint64_t d = testing::put(s, Constraint::HorizontalDistance{0, p, 20});
  // The origin widens the sketch to y = 0: the label goes down past it.
  EXPECT_EQ(*label_of(e, d), (Vec2{160 + 40, 392 + 22}));
}

TEST(DimensionLabels, RoundsArcsAndEllipses) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t circle = s.add_circle(0, 0, 10);
  const std::uint64_t arc = s.add_arc(50, 0, 60, 0, 50, 10);
  const std::uint64_t ellipse = testing::must(s.add_ellipse({100, 0}, {120, 0}, 8));
  const std::uint64_t radius = testing::put(s, Constraint::Radius{circle, 10});
  const std::uint64_t length = testing::put(s, Constraint::ArcLength{arc, 15.7});
  const std::uint64_t minor = testing::put(s, Constraint::Radius{ellipse, 8});
  const std::uint64_t wide = testing::put(s, Constraint::Diameter{ellipse, 16});
  const std::uint64_t relation = testing::put(s, Constraint::Horizontal{circle});
  const double h = std::sqrt(0.5) * 10;
  const Vec2 up{0, -22};
  const auto near = [&](std::uint64_t id, Vec2 model_at) {
    const auto at = label_of(e, id);
    ASSERT_TRUE(at) << id;
    const Vec2 want = e.to_screen(model_at) + up;
    EXPECT_NEAR(at->x, want.x, 1e-9) << id;
    EXPECT_NEAR(at->y, want.y, 1e-9) << id;
  };
  near(radius, {h, h});
  near(length, {50 + h, h});
  near(minor, {100, 4});
  EXPECT_FALSE(label_of(e, wide)) << "an ellipse has no diameter";
  EXPECT_FALSE(label_of(e, relation));
  // A stored position applies to the arc length as to any other.
  s.dimension_positions.insert(length, Vec2{70, 30});
  EXPECT_EQ(*label_of(e, length), e.to_screen({70, 30}));
}

// Crowded random labels, some with lanes along and across the axes, some placed: the grid stacking
// ends where the plain all-pairs stacking does.
TEST(DimensionLabels, GridStackingMatchesAllPairs) {
  std::mt19937_64 rng(103);
  std::uniform_real_distribution<double> coord(0.0, 400.0), turn(0.0, 6.283185307179586), len(0.0, 600.0);
  std::uniform_int_distribution<int> pick(0, 3);
  for (int round = 0; round < 20; ++round) {
    std::vector<Vec2> fixed;
    for (int k = 0; k < 10; ++k) fixed.push_back({coord(rng), coord(rng)});
    std::vector<label_stack::Label> labels;
    std::vector<Vec2> normals;
    for (int k = 0; k < 300; ++k) {
      const int kind = pick(rng);
      Vec2 n = kind == 0 ? Vec2{0, -1} : kind == 1 ? Vec2{1, 0} : Vec2{std::cos(turn(rng)), std::sin(turn(rng))};
      label_stack::Label l{{coord(rng), coord(rng)}, std::nullopt};
      if (kind != 3) {
        const Vec2 t{-n.y, n.x};
        const double mid = t.dot(l.position), half = len(rng) / 2;
        l.lane = label_stack::Lane{t, mid - half, mid + half};
      }
      labels.push_back(l);
      normals.push_back(n);
    }
    std::vector<std::size_t> order(labels.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    auto grid = labels, plain = labels;
    label_stack::stack(fixed, grid, normals, order);
    label_stack::stack_all_pairs(fixed, plain, normals, order);
    std::size_t moved = 0;
    for (std::size_t k = 0; k < labels.size(); ++k) {
      ASSERT_EQ(grid[k].position, plain[k].position) << round << " " << k;
      moved += grid[k].position != labels[k].position;
    }
    EXPECT_GT(moved, 10u) << "crowded enough to stack";
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
