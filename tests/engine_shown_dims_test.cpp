// The sketch dimensions a design shows over the view: those its key parameters drive, from the last rebuild.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_part/starters.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params {
namespace {

using V = std::array<double, 3>;

double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V minus(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double length(const V& v) { return std::sqrt(dot(v, v)); }

ombric_part::part::Part built_shelf() {
  ombric_part::part::Part part = ombric_part::starters::planter_shelf();
  part.rebuild();
  return part;
}

// The board outline is the rectangle (−w/2, −d) to (w/2, 0) on the ground plane: the width runs along its
// front edge (y = −d), the depth along its right edge (x = w/2); each stands off away from the board.
void expect_board(const std::vector<ShownDim>& dims, double w, double d) {
  ASSERT_EQ(dims.size(), 2u) << "ShelfWidth and ShelfDepth; the key WallThickness drives no sketch dimension";
  const ShownDim& width = dims[0];
  const ShownDim& depth = dims[1];
  EXPECT_EQ(width.param, "ShelfWidth");
  EXPECT_EQ(depth.param, "ShelfDepth");
  EXPECT_NEAR(length(minus(width.b, width.a)), w, 1e-6);
  EXPECT_NEAR(length(minus(depth.b, depth.a)), d, 1e-6);
  for (const ShownDim& s : dims) {
    EXPECT_EQ(s.distance, 16.0);
    EXPECT_NEAR(length(s.dir), 1.0, 1e-12) << s.param;
    EXPECT_NEAR(dot(s.dir, minus(s.b, s.a)), 0.0, 1e-9) << s.param << ": square to the measured line";
    EXPECT_NEAR(s.dir[2], 0.0, 1e-12) << s.param << ": in the ground plane";
    EXPECT_NEAR(s.a[2], 0.0, 1e-9) << s.param;
  }
  // Both ends on the board's edge, the offset pointing out of the board.
  EXPECT_NEAR(width.a[1], -d, 1e-6);
  EXPECT_NEAR(width.b[1], -d, 1e-6);
  EXPECT_NEAR(width.dir[1], -1.0, 1e-12);
  EXPECT_NEAR(depth.a[0], w / 2, 1e-6);
  EXPECT_NEAR(depth.b[0], w / 2, 1e-6);
  EXPECT_NEAR(depth.dir[0], 1.0, 1e-12);
}

TEST(ShownDims, ThePlanterShelfShowsItsWidthAndDepthOnTheBoardAndTheyFollowTheValues) {
  ombric_part::part::Part part = built_shelf();
  expect_board(shown_dims(part), 240, 150);

  ASSERT_TRUE(part.set_param("ShelfWidth", "300 mm"));
  ASSERT_TRUE(part.set_param("ShelfDepth", "120 mm"));
  part.rebuild();
  expect_board(shown_dims(part), 300, 120);
}

TEST(ShownDims, OnlyKeyParametersNamedWholeByABuiltSketchDimensionAreShown) {
  // Not built: nothing to place.
  EXPECT_TRUE(shown_dims(ombric_part::starters::planter_shelf()).empty());

  ombric_part::part::Part part = built_shelf();
  ASSERT_TRUE(part.set_param_key("ShelfDepth", false));
  std::vector<ShownDim> dims = shown_dims(part);
  ASSERT_EQ(dims.size(), 1u) << "ShelfDepth is no longer a key parameter (nor is the bracket's ShelfDepth - 10)";
  EXPECT_EQ(dims[0].param, "ShelfWidth");

  // A key parameter that a dimension is bound to whole shows; one read inside a formula (the box's corner at
  // BoxLength / 2) does not.
  ASSERT_TRUE(part.set_param_key("BoxLength", true));
  dims = shown_dims(part);
  ASSERT_EQ(dims.size(), 2u);
  EXPECT_EQ(dims[1].param, "BoxLength");
  EXPECT_NEAR(length(minus(dims[1].b, dims[1].a)), 200, 1e-6);
  EXPECT_NEAR(dims[1].a[2], 18, 1e-6) << "on the board's top face";
  EXPECT_NEAR(dims[1].b[2], 18, 1e-6);
  EXPECT_NEAR(dims[1].dir[2], 0.0, 1e-9);

  // Rolled back before the board's sketch: none is built.
  part.set_rollback(std::size_t{0});
  EXPECT_TRUE(shown_dims(part).empty());
}

}  // namespace
}  // namespace tarnel_fe::engine::params
