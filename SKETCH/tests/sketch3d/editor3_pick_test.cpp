// Picking and snapping in the 3D sketch editor: radii at their thresholds, ranking of points over curves over
// planes, host snap points, targets on the active plane and axis inference for lines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor3_support.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_pick_test {

using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::Target3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;

Editor3 top_editor3(const Sketch3& s) {
  Editor3 e = Editor3::new_();
  e.sketch = s;
  e.view = editor3_support::top_view3();
  return e;
}

TEST(Editor3Pick, RadiiAreInclusiveAtTheirThresholds) {
  Sketch3 s;
  const auto p = s.add_point({20, 0, 0});  // shows at (148, 128)
  const auto a = s.add_point({-20, -50, 0}), b = s.add_point({-20, 50, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();  // x = 108 on screen
  const Editor3 e = top_editor3(s);
  struct PickRow3 {
    double x;
    bool point, curve;
  };
  const PickRow3 rows[] = {{139.0, true, false}, {138.99, false, false}, {148.0 + 9.0, true, false},
                           {115.0, false, true}, {115.01, false, false}, {101.0, false, true},
                           {100.99, false, false}};
  for (const PickRow3& row : rows) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(e.points_near(row.x, 128) == std::vector<std::uint64_t>{p}, row.point);
    EXPECT_EQ(e.curves_near(row.x, 128) == std::vector<std::uint64_t>{line}, row.curve);
  }
  // The origin is a point too, after the stored ones.
  EXPECT_EQ(e.points_near(128, 128), std::vector<std::uint64_t>{0});
}

TEST(Editor3Pick, PointsRankBeforeCurvesBeforePlanes) {
  Sketch3 s;
  const auto a = s.add_point({20, -50, 0}), b = s.add_point({20, 50, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();  // x = 148, from y 178 up to 78
  const auto stacked = s.add_point({20, 50, 0});               // on b, larger id
  const auto plane = s.add_plane({0, 0, 0}, {0, 0, 1}, "Base").value();  // outline x, y in [78, 178]
  Editor3 e = top_editor3(s);
  // The line passes 1 pixel away, the points 2.24: points first anyway, then the curve, then the plane.
  EXPECT_EQ(e.candidates_at(147, 80), (std::vector<Selection>{Selection::point(b), Selection::point(stacked),
                                                               Selection::entity(line), Selection::entity(plane)}));
  // The plane outline's edge at y = 178 is within 7 pixels even in metres: its size does not follow the unit.
  e.unit = 1000.0;
  EXPECT_EQ(e.candidates_at(128, 184), (std::vector<Selection>{Selection::entity(plane)}));
  EXPECT_TRUE(e.candidates_at(128, 185.01).empty());

  // With no view nothing is found and nothing is a target.
  e.view.reset();
  EXPECT_TRUE(e.candidates_at(147, 80).empty());
  EXPECT_TRUE(e.points_near(147, 80).empty());
  EXPECT_FALSE(e.snap(147, 80));
  EXPECT_FALSE(e.target(147, 80));
  EXPECT_FALSE(e.line_target(147, 80));
}

TEST(Editor3Pick, SnapsToPointsThenTheFirstHostPointListed) {
  Sketch3 s;
  const auto p = s.add_point({40, 40, 0});
  Editor3 e = top_editor3(s);
  e.snap_points = {{-30, 0, 0}, {-25, 0, 0}, {40, 41, 0}};
  EXPECT_EQ(e.snap(168, 88), (Target3{Target3::Point{p}}));
  // Both host points are within 9 pixels of x = 100; the first listed wins although the second is nearer.
  EXPECT_EQ(e.snap(101, 128), (Target3{Target3::Position{{-30, 0, 0}}}));
  EXPECT_EQ(e.target(101, 128), (Target3{Target3::Position{{-30, 0, 0}}}));
  EXPECT_FALSE(e.snap(60, 60));
}

TEST(Editor3Pick, TargetsLieOnTheActivePlane) {
  Editor3 e = top_editor3(Sketch3{});
  // Through the line start at z = 1000: above the camera's near plane, t is negative, still a position.
  e.start = Target3::Position{{0, 0, 1000}};
  const auto high = e.target(138, 118);
  ASSERT_TRUE(high);
  const Vec3 at = e.position(*high);
  EXPECT_NEAR(at.x, 10, 1e-9);
  EXPECT_NEAR(at.y, 10, 1e-9);
  EXPECT_EQ(at.z, 1000);
  // The YZ plane is parallel to the view ray: no target.
  e.base_plane = 1;
  EXPECT_FALSE(e.target(138, 118));
}

TEST(Editor3Pick, LinesInferTheAxisTheyRunAlong) {
  const double r6 = std::sqrt(6.0);
  Editor3 e = Editor3::new_();
  e.view = editor3_support::iso_view3();
  e.start = Target3::Point{0};
  // +Z runs straight up the view from (128, 128); 100 pixels up and 5 to the side is far from X and Y.
  const auto near = e.line_target(133, 28);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->second, Axis3::Z);
  const Vec3 up = e.position(near->first);
  EXPECT_EQ(up.x, 0.0);
  EXPECT_EQ(up.y, 0.0);
  EXPECT_NEAR(up.z, 100.0 * r6 / 4.0, 1e-6);
  // 7 pixels off the Z line: the XY plane through the start, no axis.
  const auto off = e.line_target(135, 28);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->second, std::nullopt);
  EXPECT_NEAR(e.position(off->first).z, 0.0, 1e-6);
  // Without a start there is never an axis.
  e.start.reset();
  EXPECT_EQ(e.line_target(133, 28)->second, std::nullopt);

  // Along +X (−√2, +√(2/3) pixels per mm), 3 pixels off it: X on a base plane…
  e.start = Target3::Point{0};
  const double ux = -std::sqrt(2.0), uy = std::sqrt(2.0 / 3.0), ul = std::hypot(ux, uy);
  const double x = 128 + 40 * ux + 3 * uy / ul, y = 128 + 40 * uy - 3 * ux / ul;
  EXPECT_EQ(e.line_target(x, y)->second, Axis3::X);
  // …but not on a Draw On Plane plane of normal (1, 1, 0)/√2, where only Z lies in the plane.
  Sketch3 s;
  const auto slant = s.add_plane({0, 0, 0}, {1, 1, 0}, "Slant").value();
  e.sketch = s;
  e.drawing_plane = slant;
  EXPECT_EQ(e.line_target(x, y)->second, std::nullopt);
  EXPECT_EQ(e.line_target(133, 28)->second, Axis3::Z);
}

TEST(Editor3Pick, AnAxisPointingAtTheCameraIsNeverInferred) {
  Editor3 e = top_editor3(Sketch3{});
  e.start = Target3::Position{{10, 10, 0}};  // at (138, 118)
  // Z shows as a single pixel: only X and Y can be inferred, here none is near.
  const auto pick = e.line_target(145, 125);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->second, std::nullopt);
  EXPECT_EQ(e.line_target(150, 119)->second, Axis3::X);
  EXPECT_EQ(e.line_target(139, 100)->second, Axis3::Y);
}

TEST(Editor3Pick, NearestCurvePointUnderThePointer) {
  const Editor3 e = top_editor3(Sketch3{});
  const std::vector<Vec3> polyline = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  EXPECT_EQ(e.nearest_curve_point(polyline, 133, 126), (Vec3{5, 0, 0}));
  EXPECT_EQ(e.nearest_curve_point(polyline, 150, 118), (Vec3{10, 10, 0}));
  // Equal distances: the earlier segment wins.
  EXPECT_EQ(e.nearest_curve_point(polyline, 140, 130), (Vec3{10, 0, 0}));
  EXPECT_FALSE(e.nearest_curve_point(std::vector<Vec3>{{1, 1, 1}}, 128, 128));
}

}  // namespace sketch3d_editor_pick_test
