// Live drags, the axis-held drag target and the offset for duplicates.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/assembly_doc_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

using cadkernel::math::Vec3;

// The nearest point to the ray on the line through g along d, for any ray length (closest points of two lines).
Vec3 drag_nearest_on_line(Vec3 g, Vec3 d, Vec3 r, Vec3 v) {
  const auto w = g - r;
  const double a = d.dot(d), b = d.dot(v), c = v.dot(v), e = d.dot(w), f = v.dot(w);
  const double t = (b * f - c * e) / (a * c - b * b);
  return g + d * t;
}

TEST(AxisTarget, SlidingFindsTheLinePointNearestTheRayWhateverItsLength) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  std::uniform_real_distribution<double> scale(0.2, 20.0);
  const auto point = [&] { return Vec3{coordinate(random), coordinate(random), coordinate(random)}; };
  for (int i = 0; i < 300; ++i) {
    const auto d = point();
    const DragAxis axis{point(), d, false};
    const auto grab = point();
    const auto origin = point();
    const auto ray = point() * scale(random);
    const auto got = AssemblyDocument::axis_target(axis, grab, origin, ray);
    ASSERT_TRUE(got);
    const auto want = drag_nearest_on_line(grab, d * (1.0 / d.length()), origin, ray);
    EXPECT_LT(got->distance(want), 1e-7 * (1.0 + want.length())) << i;
  }
}

TEST(AxisTarget, TurningLandsOnTheGrabCircleTowardsTheRay) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  const auto point = [&] { return Vec3{coordinate(random), coordinate(random), coordinate(random)}; };
  for (int i = 0; i < 300; ++i) {
    const DragAxis axis{point(), point(), true};
    const auto d = axis.direction * (1.0 / axis.direction.length());
    const auto grab = point();
    const auto origin = point();
    const auto ray = point() * 3.0;
    const auto got = AssemblyDocument::axis_target(axis, grab, origin, ray);
    ASSERT_TRUE(got);
    const auto centre = axis.origin + d * d.dot(grab - axis.origin);
    EXPECT_NEAR((*got - centre).length(), (grab - centre).length(), 1e-9);
    EXPECT_NEAR(d.dot(*got - grab), 0.0, 1e-9);
    // The ray crosses the grab point's plane on the half-line from the centre through the answer.
    const double s = d.dot(grab - origin) / d.dot(ray);
    const auto hit = origin + ray * s;
    const auto towards = *got - centre;
    const auto across = hit - centre;
    EXPECT_NEAR(towards.dot(across), towards.length() * across.length(), 1e-6 * (1.0 + across.length()));
  }
}

TEST(AxisTarget, RaysThatGiveNoTarget) {
  const Vec3 grab{3, 0, 1};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A zero axis slides nowhere: the grab point itself.
  const auto still = AssemblyDocument::axis_target({{0, 0, 0}, {0, 0, 0}, false}, grab, {0, 5, 0}, {0, -1, 0});
  ASSERT_TRUE(still);
  EXPECT_EQ(*still, grab);
  struct Ray {
    DragAxis axis;
    Vec3 origin, direction;
  };
  const Ray none[] = {
      {{{0, 0, 0}, {0, 0, 1}, true}, {0, 5, 1}, {1, 0, 0}},     // in the plane of the turn
      {{{0, 0, 0}, {0, 0, 1}, true}, {0, 0, 5}, {0, 0, -2}},    // meets the plane on the axis
      {{{0, 0, 0}, {0, 0, 1}, false}, {0, 5, 0}, {0, 0, 3}},    // parallel to the slide
      {{{0, 0, 0}, {0, 0, 1}, false}, {0, 5, 0}, {0, 0, 0}},    // no ray
      {{{0, 0, 0}, {0, 0, 1}, false}, {0, 5, 0}, {nan, 0, 1}},  // not a number
      {{{0, 0, 0}, {0, 0, 1}, true}, {0, 5, 0}, {0, 0, 0}},
  };
  for (const auto& ray : none) EXPECT_FALSE(AssemblyDocument::axis_target(ray.axis, grab, ray.origin, ray.direction));
  // A long ray slides to the same point as a unit one.
  const auto unit = AssemblyDocument::axis_target({{0, 0, 0}, {1, 0, 0}, false}, grab, {5, 5, 1}, {0, -1, 0});
  const auto longer = AssemblyDocument::axis_target({{0, 0, 0}, {1, 0, 0}, false}, grab, {5, 5, 1}, {0, -7, 0});
  ASSERT_TRUE(unit && longer);
  EXPECT_NEAR(unit->distance({5, 0, 1}), 0.0, 1e-12);
  EXPECT_NEAR(longer->distance({5, 0, 1}), 0.0, 1e-12);
}

using DragDocTest = doc_fixture::OnDocFiles;

TEST_F(DragDocTest, StartDragNeedsTheConfigurationAndTheFirstInstance) {
  const auto id = place("a.part", design, {10, 0, 0});
  doc.refresh();
  const std::uint64_t ids[] = {id};
  const auto drag = doc.start_drag(ids, {11, 2, 3});
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->grab, (Vec3{1, 2, 3}));
  EXPECT_TRUE(drag->moved(doc.assembly).empty());
  const std::uint64_t missing[] = {99, id};
  EXPECT_FALSE(doc.start_drag(missing, {}));
  EXPECT_FALSE(doc.start_drag({}, {}));
  doc.assembly.state.active_configuration = "Nowhere";
  EXPECT_FALSE(doc.assembly.configured(doc.assembly.state.active_configuration));
  EXPECT_FALSE(doc.start_drag(ids, {}));
}

TEST_F(DragDocTest, DraggingTwoPartsMovesTheFirst) {
  place("a.part", design);  // fixed
  const auto first = place("a.part", design, {20, 0, 0});
  const auto second = place("a.part", design, {40, 0, 0});
  doc.refresh();
  const std::uint64_t ids[] = {first, second};
  auto drag = doc.start_drag(ids, {20, 0, 0});
  ASSERT_TRUE(drag);
  const auto text = doc.assembly.to_text();
  std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> moved;
  for (int step = 0; step < 5; ++step) moved = doc.drag_step(*drag, {20, 10, 0});
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front().first, first);
  EXPECT_GT(moved.front().second.o.y, 1.0);
  EXPECT_EQ(doc.assembly.to_text(), text);  // the document is not changed by a drag
}

TEST_F(DragDocTest, BesideOffsetsByTheWidthAndAFifthOfTheDiagonal) {
  const auto box = doc_fixture::box_design({10, 6, 8});
  files->put("/p/asm/box.part", box.text(true));
  const auto other = doc_fixture::box_design({100, 100, 100});
  files->put("/p/asm/big.part", other.text(true));
  const auto id = place("box.part", box, {3, 4, 5});
  place("big.part", other, {50, 0, 0});
  const auto missing = place("missing.part", design);
  doc.refresh();
  const std::uint64_t ids[] = {id};
  const auto offset = doc.beside(ids);
  // The library's face boxes are widened by their sampling tolerance (a hundredth here).
  EXPECT_NEAR(offset.x, 10 + 0.2 * std::sqrt(200.0), 0.05);
  EXPECT_EQ(offset.y, 0.0);
  const std::uint64_t empty[] = {missing};
  EXPECT_EQ(doc.beside(empty), (Vec3{100, 0, 0}));
  EXPECT_EQ(doc.beside({}), (Vec3{100, 0, 0}));
}

}  // namespace
}  // namespace ombric_core::assembly_doc
