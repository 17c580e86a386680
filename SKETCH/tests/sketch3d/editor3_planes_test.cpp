// Drawing planes and arc constructions of the 3D sketch editor: the active plane through the gesture, the
// in-plane direction of a normal, three-point, centred and tangent arcs (against their defining properties on
// random input) and the corners Bend Radius rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_planes_test {

using ombric_sketch::sketch3d::editor::Command3;
using ombric_sketch::sketch3d::editor::DrawingPlane3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::perpendicular_to;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::Target3;
using ombric_sketch::sketch3d::editor::three_point_arc;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;

constexpr double TAU3 = 6.283185307179586;

// The angle of x about n from the ray a, in [0, 2π): independent of the editor's own helper.
double turn3(Vec3 n, Vec3 a, Vec3 x) {
  const Vec3 b = n.cross(a);
  double t = std::atan2(x.dot(b) / b.length(), x.dot(a) / a.length());
  if (t < 0) t += TAU3;
  return t;
}

TEST(Editor3Planes, ActivePlaneFollowsTheGesture) {
  Editor3 e = Editor3::new_();
  EXPECT_EQ(e.active_plane(), (DrawingPlane3{std::nullopt, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0}));
  e.start = Target3::Position{{0, 0, 5}};
  EXPECT_EQ(e.active_plane(), (DrawingPlane3{std::nullopt, {0, 0, 5}, {0, 0, 1}, {1, 0, 0}, 0}));
  e.command(Command3::NextPlane{});
  EXPECT_EQ(e.active_plane(), (DrawingPlane3{std::nullopt, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 1}));
  e.command(Command3::NextPlane{});
  EXPECT_EQ(e.active_plane(), (DrawingPlane3{std::nullopt, {0, 0, 5}, {0, 1, 0}, {0, 0, 1}, 2}));
  // The picks of the multi-click tools come first.
  e.points = {Target3::Position{{1, 2, 3}}, Target3::Position{{4, 5, 6}}};
  EXPECT_EQ(e.active_plane().origin, (Vec3{4, 5, 6}));
  // A Tangent Arc chain continues from its end point.
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({7, 0, 2});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  ASSERT_TRUE(e.set_sketch(s));
  e.tool = Tool3::TangentArc;
  e.last_curve = std::pair{line, b};
  EXPECT_EQ(e.active_plane().origin, (Vec3{7, 0, 2}));
  e.tool = Tool3::Line;
  EXPECT_EQ(e.active_plane().origin, (Vec3{0, 0, 0}));
  // Any base plane value past 2 is ZX.
  e.base_plane = 7;
  EXPECT_EQ(e.active_plane().normal, (Vec3{0, 1, 0}));
}

TEST(Editor3Planes, DrawOnPlaneKeepsItsOwnOriginUntilDeleted) {
  Sketch3 s;
  const auto plane = s.add_plane({1, 2, 3}, {0, 0, 2}, "Raised").value();
  Editor3 e = Editor3::new_();
  ASSERT_TRUE(e.set_sketch(s));
  e.selection = {Selection::entity(plane)};
  e.command(Command3::DrawOnPlane{});
  e.start = Target3::Position{{9, 9, 9}};
  EXPECT_EQ(e.active_plane(), (DrawingPlane3{plane, {1, 2, 3}, {0, 0, 1}, {1, 0, 0}, 0}));
  e.sketch.remove_plane(plane);
  EXPECT_EQ(e.active_plane(), (DrawingPlane3{std::nullopt, {9, 9, 9}, {0, 0, 1}, {1, 0, 0}, 0}));
  // Draw On Plane needs exactly one plane.
  e.selection.clear();
  e.drawing_plane.reset();
  e.command(Command3::DrawOnPlane{});
  EXPECT_FALSE(e.drawing_plane);
}

TEST(Editor3Planes, PerpendicularDirections) {
  const std::pair<Vec3, Vec3> rows[] = {{{0, 0, 1}, {1, 0, 0}},  {{1, 0, 0}, {0, 1, 0}},  {{0, 1, 0}, {1, 0, 0}},
                                        {{0, 0, 0}, {1, 0, 0}},  {{0, 0, -1}, {1, 0, 0}}, {{NAN, 0, 0}, {1, 0, 0}}};
  for (const auto& [n, u] : rows) EXPECT_EQ(perpendicular_to(n), u) << n.debug();
  std::mt19937_64 rng(193);
  std::uniform_real_distribution<double> coord(-1, 1);
  for (int i = 0; i < 500; ++i) {
    const Vec3 n = Vec3{coord(rng), coord(rng), coord(rng)}.normalized().value_or(Vec3{0, 0, 1});
    const Vec3 u = perpendicular_to(n);
    EXPECT_NEAR(u.length(), 1.0, 1e-12);
    EXPECT_NEAR(u.dot(n), 0.0, 1e-12);
  }
}

TEST(Editor3Planes, ThreePointArcs) {
  EXPECT_FALSE(three_point_arc({0, 0, 0}, {2, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(three_point_arc({1, 1, 1}, {1, 1, 1}, {3, 0, 0}));
  const auto up = three_point_arc({1, 0, 0}, {-1, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->first, (Vec3{0, 0, 0}));
  EXPECT_EQ(up->second, (Vec3{0, 0, 1}));
  const auto down = three_point_arc({1, 0, 0}, {-1, 0, 0}, {0, -1, 0});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->first, (Vec3{0, 0, 0}));
  EXPECT_EQ(down->second, (Vec3{0, 0, -1}));

  // Random triples: the centre is equidistant, in their plane, and the arc from start passes `through` first.
  std::mt19937_64 rng(1930);
  std::uniform_real_distribution<double> coord(-50, 50);
  const auto random3 = [&] { return Vec3{coord(rng), coord(rng), coord(rng)}; };
  for (int i = 0; i < 500; ++i) {
    const Vec3 a = random3(), b = random3(), t = random3();
    const auto arc = three_point_arc(a, b, t);
    ASSERT_TRUE(arc);
    const auto [c, n] = *arc;
    const double r = a.distance(c);
    EXPECT_NEAR(b.distance(c), r, 1e-9 * (1 + r));
    EXPECT_NEAR(t.distance(c), r, 1e-9 * (1 + r));
    EXPECT_NEAR(n.length(), 1.0, 1e-12);
    EXPECT_NEAR(n.dot(b - a), 0.0, 1e-9 * (1 + r));
    EXPECT_LT(turn3(n, a - c, t - c), turn3(n, a - c, b - c));
  }
}

TEST(Editor3Planes, CentredArcs) {
  Editor3 e = Editor3::new_();
  const auto far = e.centered_arc({0, 0, 0}, {5, 0, 0}, {0, 10, 0});
  ASSERT_TRUE(far);
  EXPECT_EQ(far->first, (Vec3{0, 5, 0}));
  EXPECT_EQ(far->second, (Vec3{0, 0, 1}));
  // Mirrored across the start direction: the other way round.
  const auto mirrored = e.centered_arc({0, 0, 0}, {5, 0, 0}, {0, -10, 0});
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->first, (Vec3{0, -5, 0}));
  EXPECT_EQ(mirrored->second, (Vec3{0, 0, -1}));
  EXPECT_FALSE(e.centered_arc({1, 1, 0}, {5, 0, 0}, {1, 1, 0}));
  EXPECT_FALSE(e.centered_arc({0, 0, 0}, {5, 0, 0}, {INFINITY, 0, 0}));
  // On the YZ base plane the normal is ±X.
  e.base_plane = 1;
  EXPECT_EQ(e.centered_arc({0, 0, 0}, {0, 5, 0}, {0, 0, 3})->second, (Vec3{1, 0, 0}));
}

TEST(Editor3Planes, TangentArcs) {
  Sketch3 s;
  const auto from = s.add_point({-10, 0, 0}), end = s.add_point({0, 0, 0});
  const auto line = s.add_entity(Entity3::Line{from, end}).value();
  Editor3 e = Editor3::new_();
  ASSERT_TRUE(e.set_sketch(s));
  const auto arc = e.tangent_arc(line, end, {1, 1, 0});
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->first, (Vec3{0, 1, 0}));
  EXPECT_EQ(arc->second, (Vec3{0, 0, 1}));
  // Ahead on the line's extension: no arc.
  EXPECT_FALSE(e.tangent_arc(line, end, {5, 0, 0}));
  // From the start the arc leaves backwards, away from the line.
  const auto back = e.tangent_arc(line, from, {-11, -1, 0});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, (Vec3{-10, -1, 0}));
  EXPECT_FALSE(e.tangent_arc(line, 999, {1, 1, 0}));
  EXPECT_FALSE(e.tangent_arc(999, end, {1, 1, 0}));

  // Random targets: the centre is as far from both ends and the arc leaves along the line, counter-clockwise.
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> coord(-20, 20);
  for (int i = 0; i < 300; ++i) {
    const Vec3 to{coord(rng), coord(rng), coord(rng)};
    const auto got = e.tangent_arc(line, end, to);
    ASSERT_TRUE(got);
    const auto [c, n] = *got;
    EXPECT_NEAR(c.length(), to.distance(c), 1e-9 * (1 + c.length()));
    const Vec3 leaving = n.cross(Vec3{0, 0, 0} - c);
    EXPECT_NEAR(leaving.y, 0.0, 1e-9 * (1 + c.length()));
    EXPECT_NEAR(leaving.z, 0.0, 1e-9 * (1 + c.length()));
    EXPECT_GT(leaving.x, 0.0);
  }
}

TEST(Editor3Planes, BendTargetsAreTheSharpCornersPicked) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({10, 0, 0}), c = s.add_point({10, 10, 0});
  const auto d = s.add_point({0, 10, 5});
  s.add_entity(Entity3::Line{a, b}).value();
  s.add_entity(Entity3::Line{b, c}).value();
  s.add_entity(Entity3::Line{c, d}).value();
  Editor3 e = Editor3::new_();
  ASSERT_TRUE(e.set_sketch(s));
  EXPECT_EQ(e.bend_targets(), (std::vector<Vec3>{{10, 0, 0}, {10, 10, 0}}));
  e.selection = {Selection::point(c)};
  EXPECT_EQ(e.bend_targets(), (std::vector<Vec3>{{10, 10, 0}}));
  e.selection = {Selection::point(a), Selection::point(4242)};
  EXPECT_TRUE(e.bend_targets().empty());
  const auto controls = e.controls();
  EXPECT_EQ(controls[31].label, "Bend Radius");
  EXPECT_FALSE(controls[31].enabled);
}

}  // namespace sketch3d_editor_planes_test
