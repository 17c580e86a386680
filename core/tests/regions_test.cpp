// Shown sketches of a design: which are shown, their wires and region faces in model space, picking a
// region along a ray, and the pictures placed in them.
#include <gtest/gtest.h>

#include <cmath>

#include "ombric_core/form.hpp"
#include "ombric_core/regions.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace regions_test {

namespace rg = ombric_core::regions;
namespace fk = ombric_part::feature;
using ombric_core::testing::FormBox;
using ombric_core::testing::FormPart;
using ombric_sketch::model::Sketch;
using Item = ombric_core::selection::item::Item;

// Looks an id up by walking the list, so it needs no particular order and an empty list gives
// false.
bool shows(const std::vector<rg::Shown>& shown, std::uint64_t id) {
  for (const auto& s : shown)
    if (s.sketch == id) return true;
  return false;
}

// Dereferences the plane of the matching result, so the id must belong to a feature that has one,
// such as a sketch. An id without a result records a non-fatal failure and returns a default
// plane, so the calling test runs on.
ombric_sketch::plane::SketchPlane plane_of(const ombric_part::part::Part& part, std::uint64_t id) {
  for (const auto& r : part.results)
    if (r.feature_id == id) return ombric_part::bridge::plane_of(*r.plane);
  ADD_FAILURE() << "no result";
  return {};
}

// Turns sketch coordinates into a model point: u along the x axis, v along the y axis, and above
// along the normal, so a positive value lies on the side the normal points to.
rg::Point3 on(const ombric_sketch::plane::SketchPlane& p, double u, double v, double above = 0.0) {
  const auto q = p.origin + u * p.x_axis + v * p.y_axis + above * p.normal;
  return {q.x, q.y, q.z};
}

TEST(ShownRegions, WhichSketchesAreShown) {
  FormBox box;
  // Used by the extrude: hidden, unless forced.
  EXPECT_FALSE(shows(rg::shown_with(box.part, std::nullopt, 1.0), box.sketch));
  const auto forced = rg::shown_with(box.part, box.sketch, 1.0);
  ASSERT_TRUE(shows(forced, box.sketch));
  // Reading index 0 is valid because the assertion before it found the sketch in the list.
  EXPECT_EQ(forced[0].wires.size(), 4U);
  EXPECT_EQ(forced[0].shapes.size(), 1U);
  EXPECT_FALSE(forced[0].is_3d);
  // Explicit marks win over use.
  box.part.state.feature_visible.edit()[box.sketch] = true;
  EXPECT_TRUE(shows(rg::shown_with(box.part, std::nullopt, 1.0), box.sketch));

  FormPart lone;
  EXPECT_TRUE(shows(rg::shown_with(lone.part, std::nullopt, 1.0), lone.sketch));
  // An explicit false hides a sketch that no feature uses, while naming it as the forced sketch
  // still shows it.
  lone.part.state.feature_visible.edit()[lone.sketch] = false;
  EXPECT_FALSE(shows(rg::shown_with(lone.part, std::nullopt, 1.0), lone.sketch));
  EXPECT_TRUE(shows(rg::shown_with(lone.part, lone.sketch, 1.0), lone.sketch));
  EXPECT_TRUE(rg::wires(lone.part, box.box).empty());
  EXPECT_TRUE(rg::wires(lone.part, 999).empty());
}

TEST(ShownRegions, WiresAndShapesInModelSpace) {
  const FormPart made;
  const auto plane = plane_of(made.part, made.sketch);
  const auto drawn = rg::wires(made.part, made.sketch);
  ASSERT_EQ(drawn.size(), 4U);
  // A straight line gives just its two end points, compared exactly and in the order they were
  // drawn.
  EXPECT_EQ(drawn[0].points, (std::vector<rg::Point3>{on(plane, 0, 0), on(plane, 10, 0)}));
  EXPECT_FALSE(drawn[0].construction);
  const auto faces = rg::shapes(made.part, made.sketch, 10.0);
  ASSERT_EQ(faces.size(), 1U);
  EXPECT_EQ(faces[0].key, made.regions[0]);
  ASSERT_EQ(faces[0].outlines.size(), 1U);
  // The fill triangles cover the 10 × 20 rectangle.
  double area = 0.0;
  // Half the length of the cross product of two sides is a triangle's area. Overlapping triangles
  // would push the sum above 200 and a gap would pull it below.
  for (const auto& [a, b, c] : faces[0].triangles) {
    const auto n = (b - a).cross(c - a);
    area += std::sqrt(n.dot(n)) / 2.0;
  }
  EXPECT_NEAR(area, 200.0, 1e-9);
  // A third argument of zero or NaN gives an empty list instead of faces.
  EXPECT_TRUE(rg::shapes(made.part, made.sketch, 0.0).empty());
  EXPECT_TRUE(rg::shapes(made.part, made.sketch, NAN).empty());

  // Construction geometry only: construction wires and no regions.
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Sketch guide;
  // The three lines close a triangle, which would bound a region if they were ordinary lines.
  // Marking each id as construction is what keeps the shapes empty.
  for (const auto id : {guide.add_line(0, 0, 5, 0), guide.add_line(5, 0, 5, 5), guide.add_line(5, 5, 0, 0)})
    guide.construction.insert(id);
  const auto id = part.add_sketch("Guide", guide, ombric_core::form::StandardPlane::placement(1));
  part.rebuild();
  const auto shown = rg::shown_with(part, std::nullopt, 1.0);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].sketch, id);
  EXPECT_EQ(shown[0].wires.size(), 3U);
  for (const auto& w : shown[0].wires) EXPECT_TRUE(w.construction);
  EXPECT_TRUE(shown[0].shapes.empty());
}

// Rays square to the rectangle hit its region exactly where the point lies inside it.
TEST(ShownRegions, PicksMatchPointInRectangle) {
  const FormPart made;
  const auto plane = plane_of(made.part, made.sketch);
  const auto shown = rg::shown_with(made.part, std::nullopt, 1.0);
  // The reversed normal has unit length, so the distance of a hit equals the start height of 7
  // above the plane.
  const rg::Point3 down{-plane.normal.x, -plane.normal.y, -plane.normal.z};
  // The fixed seed and the wrapping 64-bit multiply and add give the same points on each run, so a
  // failure can be repeated.
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The upper 24 bits divided by 2^24 give a value in [0, 1). Scaled, u lies in [-3, 13) and v
    // in [-3, 23), so points fall on both sides of each edge of the rectangle.
    const double u = static_cast<double>(seed >> 40U) / static_cast<double>(1U << 24U) * 16.0 - 3.0;
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double v = static_cast<double>(seed >> 40U) / static_cast<double>(1U << 24U) * 26.0 - 3.0;
    // Points within 1e-9 of an edge are neither inside nor outside, and nothing is asserted for
    // them, because rounding could decide them either way.
    const bool inside = u > 1e-9 && u < 10.0 - 1e-9 && v > 1e-9 && v < 20.0 - 1e-9;
    const bool outside = u < -1e-9 || u > 10.0 + 1e-9 || v < -1e-9 || v > 20.0 + 1e-9;
    const auto hit = rg::pick_shown(shown, on(plane, u, v, 7.0), down);
    if (inside) {
      ASSERT_TRUE(hit.has_value()) << u << " " << v;
      EXPECT_NEAR(hit->first, 7.0, 1e-9);
      EXPECT_EQ(hit->second, (Item{Item::Region{made.sketch, made.regions[0]}}));
    } else if (outside) {
      EXPECT_FALSE(hit.has_value()) << u << " " << v;
    }
  }
  // Edge-on: the ray runs in the region's plane.
  const rg::Point3 along{plane.x_axis.x, plane.x_axis.y, plane.x_axis.z};
  // Starting at u = -5 and running along x, this ray passes straight over the region but has no
  // single crossing point with its plane.
  EXPECT_FALSE(rg::pick_shown(shown, on(plane, -5, 5), along).has_value());
  EXPECT_FALSE(rg::pick_shown({}, on(plane, 5, 5, 1), down).has_value());
}

TEST(ShownRegions, NearerRegionWinsAndTiesKeepTheEarlier) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Sketch square;
  square.add_line(0, 0, 10, 0);
  square.add_line(10, 0, 10, 10);
  square.add_line(10, 10, 0, 10);
  square.add_line(0, 10, 0, 0);
  const auto xy = *ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const auto raised = *ombric_sketch::plane::SketchPlane::new_({0, 0, 3}, {0, 0, 1}, {1, 0, 0});
  using P = fk::Placement;
  // Low and Twin lie on each other at z = 0 and High sits above them at z = 3. High is added last,
  // so winning from above cannot come from list order.
  const auto low = part.add_sketch("Low", square, P{P::Plane{xy}});
  const auto twin = part.add_sketch("Twin", square, P{P::Plane{xy}});
  const auto high = part.add_sketch("High", square, P{P::Plane{raised}});
  part.rebuild();
  const auto shown = rg::shown_with(part, std::nullopt, 1.0);
  ASSERT_EQ(shown.size(), 3U);
  // From z = 10 downwards High is 7 away and the other two are 10 away.
  const auto from_above = rg::pick_shown(shown, {5, 5, 10}, {0, 0, -1});
  ASSERT_TRUE(from_above.has_value());
  EXPECT_EQ(std::get<Item::Region>(from_above->second.value).sketch, high);
  EXPECT_NEAR(from_above->first, 7.0, 1e-12);
  // From z = -10 upwards Low and Twin are both 10 away and High is 13 away, so the tie goes to
  // Low, which was added first.
  const auto from_below = rg::pick_shown(shown, {5, 5, -10}, {0, 0, 1});
  ASSERT_TRUE(from_below.has_value());
  EXPECT_EQ(std::get<Item::Region>(from_below->second.value).sketch, low);
  // If the two ids were equal, the tie check above would prove nothing.
  EXPECT_NE(low, twin);
}

TEST(ShownRegions, PictureCorners) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Sketch s;
  s.add_line(0, 0, 5, 0);
  // The height follows from the pixel ratio: 50 wide × 100 / 200 = 25 high, so the top edge lies
  // at y = 20 + 25 = 45.
  ombric_sketch::picture::Picture flat{"plan.png", 200, 100, {10, 20}, 50.0, 0.0, 0.5, false};
  ombric_sketch::picture::Picture turned{"turned.png", 100, 100, {0, 0}, 10.0, 1.5707963267948966, 1.0, false};
  s.pictures.insert(s.id(), flat);
  s.pictures.insert(s.id(), turned);
  const auto xy = *ombric_sketch::plane::SketchPlane::new_({0, 0, 2}, {0, 0, 1}, {1, 0, 0});
  using P = fk::Placement;
  const auto id = part.add_sketch("Pictures", s, P{P::Plane{xy}});
  part.rebuild();
  const auto pictures = rg::shown_pictures(part, std::nullopt);
  ASSERT_EQ(pictures.size(), 2U);
  EXPECT_EQ(pictures[0].name, "plan.png");
  EXPECT_EQ(pictures[0].opacity, 0.5);
  // Corners start at the picture's position and run along the bottom edge, then up and back. The z
  // of 2 comes from the sketch plane.
  const std::array<rg::Point3, 4> expected{{{10, 20, 2}, {60, 20, 2}, {60, 45, 2}, {10, 45, 2}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(pictures[0].corners[i].x, expected[i].x, 1e-12);
    EXPECT_NEAR(pictures[0].corners[i].y, expected[i].y, 1e-12);
    EXPECT_NEAR(pictures[0].corners[i].z, expected[i].z, 1e-12);
  }
  // A quarter turn: the bottom edge runs up the sketch's y.
  EXPECT_NEAR(pictures[1].corners[1].x, 0.0, 1e-12);
  // Unturned, corners 1 and 2 would be (10, 0) and (10, 10). A quarter turn takes them to (0, 10)
  // and (-10, 10).
  EXPECT_NEAR(pictures[1].corners[1].y, 10.0, 1e-12);
  EXPECT_NEAR(pictures[1].corners[2].x, -10.0, 1e-12);
  // Here the id leaves that sketch's pictures out, whereas the same argument of shown_with forces
  // a sketch to be shown.
  EXPECT_TRUE(rg::shown_pictures(part, id).empty());
}

}  // namespace regions_test
