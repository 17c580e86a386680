// The 3D sketch editor's paint list: the drawing plane and sketch plane outlines (50 mm whatever the unit), the
// styles of curves, planes and points, the gesture previews, dimension labels, degree texts and the pixel
// distance to a polyline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor3_support.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/spline.hpp"

namespace sketch3d_editor_paint_test {

using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::format_degrees;
using ombric_sketch::sketch3d::editor::Label3;
using ombric_sketch::sketch3d::editor::Paint3;
using ombric_sketch::sketch3d::editor::plane_outline;
using ombric_sketch::sketch3d::editor::Polyline3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::Style3;
using ombric_sketch::sketch3d::editor::Target3;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::linked::LinkTarget3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;
using K = Style3::Kind;

double width_x3(const std::vector<Vec3>& points) {
  const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                            [](const Vec3& a, const Vec3& b) { return a.x < b.x; });
  return hi->x - lo->x;
}

TEST(Editor3Paint, EmptySketchPaintsTheDrawingPlaneAtFullSizeInEveryUnit) {
  for (const double unit : {1.0, 10.0, 25.4, 1000.0}) {
    SCOPED_TRACE(unit);
    Editor3 e = Editor3::new_();
    e.unit = unit;
    const Paint3 paint = e.paint_layers();
    ASSERT_EQ(paint.polylines.size(), 1U);
    EXPECT_TRUE(paint.labels.empty());
    const Polyline3& outline = paint.polylines.front();
    EXPECT_EQ(outline.style, Style3::of(K::DrawingPlane));
    EXPECT_EQ(outline.points,
              (std::vector<Vec3>{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}, {-50, -50, 0}}));
    EXPECT_EQ(width_x3(outline.points), 100.0);
  }
}

TEST(Editor3Paint, OutlineCornersFollowTheFrame) {
  // v = normal × u: on YZ with u = Y, v = Z.
  EXPECT_EQ(plane_outline({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 2.0),
            (std::vector<Vec3>{{1, 0, 1}, {1, 4, 1}, {1, 4, 5}, {1, 0, 5}, {1, 0, 1}}));
}

TEST(Editor3Paint, StylesOfPlanesCurvesAndPoints) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({10, 0, 0}), c = s.add_point({10, 10, 0});
  const auto d = s.add_point({0, 10, 0}), f = s.add_point({-10, 10, 0});
  s.add_entity(Entity3::Line{a, b}).value();
  const auto construction = s.add_entity(Entity3::Line{b, c}).value();
  const auto picked = s.add_entity(Entity3::Line{c, d}).value();
  const auto linked = s.add_entity(Entity3::Line{d, f}).value();
  const auto plane = s.add_plane({0, 0, 20}, {0, 0, 1}, "Top").value();
  const auto lost_plane = s.add_plane({0, 0, 40}, {0, 0, 1}, "Gone").value();
  s.construction = {construction, picked};
  s.links.insert(100, LinkTarget3::Edge{linked});
  s.links.insert(101, LinkTarget3::Face{lost_plane});
  s.lost.insert(101);
  Editor3 e = Editor3::new_();
  e.sketch = s;
  e.selection = {Selection::entity(picked), Selection::point(a)};
  e.hover = Selection::entity(picked);  // selected wins over hovered
  const Paint3 first = e.paint_layers();
  e.hover = Selection::entity(plane);
  const Paint3 paint = e.paint_layers();

  // Drawing plane, two planes, four curves.
  ASSERT_EQ(paint.polylines.size(), 7U);
  EXPECT_EQ(paint.polylines[1].style, Style3::of(K::Hovered));
  EXPECT_EQ(paint.polylines[2].style, Style3::of(K::Lost));
  EXPECT_EQ(paint.polylines[3].style, Style3::of(K::Curve));
  EXPECT_EQ(paint.polylines[4].style, Style3::of(K::Construction));
  EXPECT_EQ(paint.polylines[5].style, Style3::of(K::Selected));
  EXPECT_EQ(paint.polylines[6].style, Style3::of(K::Linked));
  EXPECT_EQ(first.polylines[1].style, Style3::of(K::Plane));
  EXPECT_EQ(first.polylines[5].style, Style3::of(K::Selected));
  EXPECT_EQ(paint.polylines[3].points, (std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}}));

  // Plane names at the fourth corner, then one marker per point; the edge link's points are linked.
  ASSERT_EQ(paint.labels.size(), 7U);
  EXPECT_EQ(paint.labels[0], (Label3{"Top", {-50, 50, 20}, Style3::of(K::Hovered)}));
  EXPECT_EQ(paint.labels[1], (Label3{"Gone", {-50, 50, 40}, Style3::of(K::Lost)}));
  const K point_styles[] = {K::Selected, K::Curve, K::Curve, K::Linked, K::Linked};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FALSE(paint.labels[2 + i].text);
    EXPECT_EQ(paint.labels[2 + i].style, Style3::of(point_styles[i])) << i;
  }
}

TEST(Editor3Paint, DimensionLabels) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({20, 0, 0}), c = s.add_point({20, 20, 0});
  const auto ab = s.add_entity(Entity3::Line{a, b}).value();
  const auto bc = s.add_entity(Entity3::Line{b, c}).value();
  const auto centre = s.add_point({50, 0, 0}), start = s.add_point({60, 0, 0}), end = s.add_point({50, 10, 0});
  const auto arc = s.add_entity(Entity3::Arc{centre, start, end, {0, 0, 1}}).value();
  const auto top = s.add_plane({0, 0, 5}, {0, 0, 1}, "Top").value();
  // Stored directly: the labels show the values, not what the geometry measures.
  s.constraints.insert(s.id(), Constraint3::Length{ab, 20});
  s.constraints.insert(s.id(), Constraint3::Radius{arc, 10});
  s.constraints.insert(s.id(), Constraint3::Distance{a, c, 28.5});
  s.constraints.insert(s.id(), Constraint3::AxisDistance{0, c, Axis3::Y, 20});
  s.constraints.insert(s.id(), Constraint3::PlaneDistance{c, top, -5});
  s.constraints.insert(s.id(), Constraint3::Angle{ab, bc, 1.5707963267948966});
  s.constraints.insert(s.id(), Constraint3::Angle{bc, ab, 0.5});
  s.constraints.insert(s.id(), Constraint3::Along{ab, Axis3::X});
  s.constraints.insert(s.id(), Constraint3::Length{arc, 3});  // not a line: no label
  Editor3 e = Editor3::new_();
  e.sketch = s;
  e.unit = 10.0;
  std::vector<Label3> dims = e.paint_layers().labels;
  dims.erase(dims.begin(), dims.begin() + 7);  // the plane name and six point markers
  const auto curve = Style3::of(K::Curve);
  EXPECT_EQ(dims, (std::vector<Label3>{
                      {"2 cm", {10, 0, 0}, curve},
                      {"R1 cm", {60, 0, 0}, curve},
                      {"2.85 cm", {10, 10, 0}, curve},
                      {"ΔY 2 cm", {10, 10, 0}, curve},
                      {"-0.5 cm", {20, 20, 0}, curve},
                      {"90°", {10, 0, 0}, curve},
                      {"28.648°", {20, 10, 0}, curve},
                  }));
}

TEST(Editor3Paint, DegreeTexts) {
  const std::pair<double, const char*> rows[] = {{90, "90"},         {12.5, "12.5"},     {0.0004, "0"},
                                                 {28.64788975654116, "28.648"},          {179.9996, "180"},
                                                 {-0.0004, "0"},     {-45.25, "-45.25"}, {100.1, "100.1"}};
  for (const auto& [value, text] : rows) EXPECT_EQ(format_degrees(value), text) << value;
}

TEST(Editor3Paint, LinePreviewTakesTheAxisStyleOnlyWhileAligned) {
  Editor3 e = Editor3::new_();
  e.view = editor3_support::iso_view3();
  e.tool = Tool3::Line;
  e.start = Target3::Point{0};
  // +Y shows at (+√2, +√(2/3)) pixels per mm from the origin at (128, 128).
  const double px = std::sqrt(2.0), py = std::sqrt(2.0 / 3.0);
  e.pointer = std::pair{128 + px * 30, 128 + py * 30};
  Paint3 paint = e.paint_layers();
  ASSERT_EQ(paint.polylines.size(), 2U);
  EXPECT_EQ(paint.polylines[1].style, Style3::along(Axis3::Y));
  EXPECT_EQ(paint.polylines[1].points.front(), (Vec3{0, 0, 0}));
  EXPECT_EQ(paint.polylines[1].points.back().x, 0.0);
  EXPECT_NEAR(paint.polylines[1].points.back().y, 30.0, 1e-6);

  e.pointer = std::pair{128 + px * 30, 128 + py * 30 - 20};
  paint = e.paint_layers();
  ASSERT_EQ(paint.polylines.size(), 2U);
  EXPECT_EQ(paint.polylines[1].style, Style3::of(K::Preview));
  // Without a pointer there is no preview.
  e.pointer.reset();
  EXPECT_EQ(e.paint_layers().polylines.size(), 1U);
}

TEST(Editor3Paint, ArcAndSplinePreviews) {
  Sketch3 s;
  const auto last = s.add_point({20, 10, 0});
  Editor3 e = Editor3::new_();
  ASSERT_TRUE(e.set_sketch(s));
  e.view = editor3_support::top_view3();
  e.pointer = std::pair{128.0 + 20, 128.0 - 10};  // on the stored point

  // A spline preview with the pointer on its last pick does not repeat it.
  e.tool = Tool3::Spline;
  e.points = {Target3::Position{{0, 0, 0}}, Target3::Position{{10, 15, 0}}, Target3::Point{last}};
  const auto expected = ombric_sketch::spline::interpolate(std::vector<Vec3>{{0, 0, 0}, {10, 15, 0}, {20, 10, 0}});
  ASSERT_TRUE(expected);
  Paint3 paint = e.paint_layers();
  ASSERT_EQ(paint.polylines.size(), 2U);
  EXPECT_EQ(paint.polylines[1], (Polyline3{expected->flatten(0.01), Style3::of(K::Preview)}));

  // Three point arc: through the pointer from the first pick to the second.
  e.tool = Tool3::ThreePointArc;
  e.points = {Target3::Position{{30, 0, 0}}, Target3::Position{{10, 0, 0}}};
  paint = e.paint_layers();
  ASSERT_EQ(paint.polylines.size(), 2U);
  EXPECT_EQ(paint.polylines[1].points.front(), (Vec3{30, 0, 0}));
  EXPECT_EQ(paint.polylines[1].points.back(), (Vec3{10, 0, 0}));
  for (const Vec3& p : paint.polylines[1].points) EXPECT_NEAR(p.distance({20, 0, 0}), 10.0, 1e-9);
  // One pick: a straight rubber band to the pointer.
  e.points.pop_back();
  EXPECT_EQ(e.paint_layers().polylines[1].points, (std::vector<Vec3>{{30, 0, 0}, {20, 10, 0}}));

  // Centerpoint arc: the end lands on the circle through the start.
  e.tool = Tool3::CenterpointArc;
  e.points = {Target3::Position{{0, 10, 0}}, Target3::Position{{5, 10, 0}}};
  paint = e.paint_layers();
  ASSERT_EQ(paint.polylines.size(), 2U);
  EXPECT_NEAR(paint.polylines[1].points.back().distance({0, 10, 0}), 5.0, 1e-12);
  EXPECT_NEAR(paint.polylines[1].points.back().x, 5.0, 1e-12);
  // Collinear picks give no three point arc, and no preview.
  e.tool = Tool3::ThreePointArc;
  e.points = {Target3::Position{{0, 10, 0}}, Target3::Position{{40, 10, 0}}};
  EXPECT_EQ(e.paint_layers().polylines.size(), 1U);
}

TEST(Editor3Paint, TangentArcPreviewLeavesTheLastCurve) {
  Sketch3 s;
  const auto a = s.add_point({-10, 0, 0}), b = s.add_point({0, 0, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  Editor3 e = Editor3::new_();
  ASSERT_TRUE(e.set_sketch(s));
  e.view = editor3_support::top_view3();
  e.tool = Tool3::TangentArc;
  e.pointer = std::pair{138.0, 118.0};  // over (10, 10, 0)
  EXPECT_EQ(e.paint_layers().polylines.size(), 2U);  // no chain yet: no preview
  e.last_curve = std::pair{line, b};
  const Paint3 paint = e.paint_layers();
  ASSERT_EQ(paint.polylines.size(), 3U);
  const Polyline3& arc = paint.polylines[2];
  EXPECT_EQ(arc.style, Style3::of(K::Preview));
  EXPECT_EQ(arc.points.front(), (Vec3{0, 0, 0}));
  EXPECT_NEAR(arc.points.back().distance({10, 10, 0}), 0.0, 1e-9);
  for (const Vec3& p : arc.points) EXPECT_NEAR(p.distance({0, 10, 0}), 10.0, 1e-9);
  // Leaving along +X: the second vertex is ahead of the end and barely above the line.
  EXPECT_GT(arc.points[1].x, 0.0);
  EXPECT_LT(arc.points[1].y, arc.points[1].x);
}

TEST(Editor3Paint, PolylineDistanceInViewPixels) {
  const auto top = editor3_support::top_view3();
  const std::vector<Vec3> square = plane_outline({}, {0, 0, 1}, {1, 0, 0}, 10);
  EXPECT_EQ(Editor3::polyline_distance(top, square, 128, 128), 10.0);
  EXPECT_EQ(Editor3::polyline_distance(top, square, 148, 148), std::hypot(10.0, 10.0));
  EXPECT_FALSE(Editor3::polyline_distance(std::nullopt, square, 128, 128));
  EXPECT_FALSE(Editor3::polyline_distance(top, std::vector<Vec3>{{1, 1, 1}}, 128, 128));
  // A segment of zero length measures to its point.
  EXPECT_EQ(Editor3::polyline_distance(top, std::vector<Vec3>{{3, 4, 0}, {3, 4, 0}}, 128, 128), 5.0);

  // Behind the camera: left out; entirely behind gives nothing.
  const auto pinhole = editor3_support::pinhole_view3();
  EXPECT_FALSE(Editor3::polyline_distance(pinhole, std::vector<Vec3>{{0, 0, 5}, {1, 0, 5}}, 100, 100));
  const std::vector<Vec3> partly = {{1, 0, 5}, {0, 0, -1}, {1, 0, -1}};
  EXPECT_EQ(Editor3::polyline_distance(pinhole, partly, 150, 110), 10.0);
}

TEST(Editor3Paint, ArcPolylineEndsExactlyAtItsEnds) {
  const auto points = Editor3::arc_polyline({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 1});
  ASSERT_GT(points.size(), 10U);
  EXPECT_EQ(points.front(), (Vec3{10, 0, 0}));
  EXPECT_EQ(points.back(), (Vec3{0, 10, 0}));
  // Within the flattening tolerance of the circle at every chord's midpoint.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_GT(points[i + 1].y, points[i].y);
    EXPECT_LE(10.0 - ((points[i] + points[i + 1]) * 0.5).length(), 0.01 + 1e-12);
  }
}

}  // namespace sketch3d_editor_paint_test
