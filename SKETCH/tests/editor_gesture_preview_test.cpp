// Gesture previews (what the next click would add, never touching the sketch) and the spline tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using profile::Curve2;

constexpr double PREVIEW_TWO_PI = 2.0 * std::numbers::pi;

// An editor drawing with the tool, the clicks placed unsnapped and the pointer over `at` (mm) with
// snapping held off.
Editor preview_editor(Tool tool, const std::vector<Vec2>& clicks, Vec2 at, Sketch s = {}) {
  Editor e = testing::editor_over(std::move(s));
  e.set_tool(tool);
  for (const Vec2 p : clicks) e.clicks.push_back(Anchor{Anchor::Free{}, p});
  e.cmd = true;
  // The pointer is held in screen pixels, so the position in mm goes through this editor's own
  // view.
  e.pointer = e.to_screen(at);
  return e;
}

void preview_near(Vec2 got, Vec2 want, double tol, const std::string& why) {
  EXPECT_NEAR(got.x, want.x, tol) << why;
  EXPECT_NEAR(got.y, want.y, tol) << why;
}

// The largest distance from the ellipse of the samples along the curve, by the implicit equation.
double preview_off_ellipse(const Curve2& c, Vec2 centre, Vec2 axis, double minor) {
  double worst = 0.0;
  // Takes 65 samples, both ends of the curve included.
  for (int k = 0; k <= 64; ++k) {
    const Vec2 d = c.evaluate(k / 64.0) - centre;
    const double a = axis.length();
    const Vec2 u = axis / a;
    // In the ellipse's own axes, scaled by the two half-lengths, a point on the curve has hypot(x,
    // y) = 1. Multiplying the excess by the minor half-length turns it into mm: with half-lengths
    // 10 and 4, the point (0, 5) gives (1.25 - 1)·4 = 1.
    const double x = d.dot(u) / a;
    const double y = u.cross(d) / minor;
    worst = std::max(worst, std::abs(std::hypot(x, y) - 1.0) * minor);
  }
  return worst;
}

TEST(EditorGesturePreview, NothingWithoutClicks) {
  for (const Tool tool : {Tool::Line, Tool::Rectangle, Tool::Spline, Tool::Ellipse}) {
    // The pointer has a position here, so the empty result comes from the lack of clicks and not
    // from the lack of a pointer.
    const Editor e = preview_editor(tool, {}, {10, 10});
    const auto [curves, guides] = e.gesture_curves();
    EXPECT_TRUE(curves.empty());
    EXPECT_TRUE(guides.empty());
  }
}

TEST(EditorGesturePreview, LinesCirclesAndArcs) {
  const Vec2 t{30, 20};
  {
    const auto [curves, guides] = preview_editor(Tool::Line, {{10, 10}}, t).gesture_curves();
    EXPECT_EQ(curves, (std::vector<Curve2>{Curve2::Line{{10, 10}, t}}));
    EXPECT_TRUE(guides.empty());
  }
  {
    const auto [curves, guides] = preview_editor(Tool::Circle, {{10, 20}}, t).gesture_curves();
    ASSERT_EQ(curves.size(), 1U);
    EXPECT_TRUE(curves[0].full_circle());
    const auto* a = curves[0].as<Curve2::Arc>();
    // The pointer is 20 to the right of the centre (10, 20), which sets the radius.
    EXPECT_NEAR(a->radius, 20.0, 1e-9);
    EXPECT_EQ(a->start_angle, 0.0);
  }
  EXPECT_EQ(preview_editor(Tool::CenterpointArc, {{0, 0}}, t).gesture_curves().first,
            (std::vector<Curve2>{Curve2::Line{{0, 0}, t}}));
  // Two clicks: counter-clockwise from the start to the pointer's direction, always.
  const std::vector<std::pair<Vec2, double>> sweeps = {{{0, 5}, std::numbers::pi / 2},
                                                       {{-3, 0}, std::numbers::pi},
                                                       {{10, -0.01}, PREVIEW_TWO_PI - 0.001}};
  // The radius stays 10, from the second click, although the pointers lie at other distances; they
  // give only the direction. The last one sits at about -0.001 rad, and the sweep goes the long
  // way round to 2π - 0.001 instead of turning clockwise.
  for (const auto& [pointer, sweep] : sweeps) {
    const auto [curves, guides] = preview_editor(Tool::CenterpointArc, {{0, 0}, {10, 0}}, pointer).gesture_curves();
    ASSERT_EQ(curves.size(), 1U);
    const auto* a = curves[0].as<Curve2::Arc>();
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->radius, 10.0, 1e-9);
    EXPECT_NEAR(a->start_angle, 0.0, 1e-12);
    EXPECT_NEAR(a->sweep, sweep, 1e-6);
  }
}

TEST(EditorGesturePreview, CompositeShapes) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  const std::uint64_t end = s.entities[line].as<Entity::Line>()->end;
  {
    // Two clicks make a rectangle: after one the rectangle itself, built on a copy.
    const Editor e = preview_editor(Tool::Rectangle, {{10, 10}}, {30, 20}, s);
    const Editor before = e;
    const auto [curves, guides] = e.gesture_curves();
    EXPECT_EQ(e, before);
    ASSERT_EQ(curves.size(), 4U);
    double perimeter = 0.0;
    for (const Curve2& c : curves) perimeter += c.length();
    // The corners (10, 10) and (30, 20) span 20 by 10, so the four sides add up to 60.
    EXPECT_NEAR(perimeter, 60.0, 1e-9);
  }
  {
    // A slot takes three clicks: after one, the line to the pointer; after two, the slot.
    const auto one = preview_editor(Tool::StraightSlot, {{10, 10}}, {30, 10}, s).gesture_curves().first;
    EXPECT_EQ(one, (std::vector<Curve2>{Curve2::Line{{10, 10}, {30, 10}}}));
    // The pointer (20, 13) is 3 off the centre line y = 10, which gives the slot its half-width.
    // The four curves are two sides and two end caps of radius 3.
    const auto two = preview_editor(Tool::StraightSlot, {{10, 10}, {30, 10}}, {20, 13}, s).gesture_curves().first;
    ASSERT_EQ(two.size(), 4U);
    std::size_t caps = 0;
    for (const Curve2& c : two)
      if (const auto* a = c.as<Curve2::Arc>()) caps += std::abs(a->radius - 3.0) < 1e-9 ? 1 : 0;
    EXPECT_EQ(caps, 2U);
    // An arc slot still needs more input after two clicks, so its preview is only the path through
    // the clicks and on to the pointer.
    const auto polyline = preview_editor(Tool::ArcSlot, {{0, 0}, {10, 0}}, {0, 10}, s).gesture_curves().first;
    EXPECT_EQ(polyline, (std::vector<Curve2>{Curve2::Line{{0, 0}, {10, 0}}, Curve2::Line{{10, 0}, {0, 10}}}));
  }
  {
    // A tangent arc needs its first click on a line or arc end.
    Editor off = preview_editor(Tool::TangentArc, {{5, 5}}, {30, 10}, s);
    EXPECT_TRUE(off.gesture_curves().first.empty());
    Editor on = preview_editor(Tool::TangentArc, {}, {30, 10}, s);
    // The helper places only free clicks, so the anchor to the line's end point is set by hand.
    // That anchor is what gives the arc a line to be tangent to; the free click at (5, 5) above
    // gave no preview.
    on.clicks = {Anchor{Anchor::Point{end}, {20, 0}}};
    const auto arc = on.gesture_curves().first;
    ASSERT_EQ(arc.size(), 1U);
    ASSERT_NE(arc[0].as<Curve2::Arc>(), nullptr);
    preview_near(arc[0].evaluate(0.0), {20, 0}, 1e-9, "from the line's end");
    preview_near(arc[0].evaluate(1.0), {30, 10}, 1e-9, "to the pointer");
    EXPECT_EQ(on.sketch, s);
  }
}

TEST(EditorGesturePreview, Ellipses) {
  const Vec2 c{0, 0}, major{10, 0};
  EXPECT_EQ(preview_editor(Tool::Ellipse, {c}, {4, 4}).gesture_curves().first, (std::vector<Curve2>{Curve2::Line{c, {4, 4}}}));
  {
    const auto curves = preview_editor(Tool::Ellipse, {c, major}, {3, 4}).gesture_curves().first;
    ASSERT_EQ(curves.size(), 1U);
    // The minor half-length is the pointer's distance from the major axis, 4 for (3, 4). The
    // ellipse does not pass through the pointer itself, since (0.3, 1) in scaled axes lies outside
    // it.
    EXPECT_LT(preview_off_ellipse(curves[0], c, major, 4.0), 1e-3);
  }
  // The pointer on the major axis: no minor axis, so the radial line.
  EXPECT_EQ(preview_editor(Tool::Ellipse, {c, major}, {3, 0}).gesture_curves().first,
            (std::vector<Curve2>{Curve2::Line{c, {3, 0}}}));
  {
    const auto curves = preview_editor(Tool::PartialEllipse, {c, major, {3, 4}}, {-5, 7}).gesture_curves().first;
    // With the ellipse fixed by three clicks, the preview shows the radial line to the pointer
    // first and the ellipse after it. The next click picks where the arc starts.
    ASSERT_EQ(curves.size(), 2U);
    EXPECT_EQ(curves[0], Curve2(Curve2::Line{c, {-5, 7}}));
    EXPECT_LT(preview_off_ellipse(curves[1], c, major, 4.0), 1e-3);
  }
  {
    // From the parametric angle of the fourth click to that of the pointer.
    const Vec2 from{0, 9}, to{-5, -2};
    const auto curves = preview_editor(Tool::PartialEllipse, {c, major, {3, 4}, from}, to).gesture_curves().first;
    ASSERT_EQ(curves.size(), 1U);
    EXPECT_LT(preview_off_ellipse(curves[0], c, major, 4.0), 1e-3);
    // The clicks need not lie on the ellipse. (0, 9) scales to (0, 2.25), which is π/2, and (-5,
    // -2) scales to (-0.5, -0.5), which is 5π/4 or 225°. The plain direction of (-5, -2) would be
    // about 202°, so using it would end the arc in the wrong place.
    const double a0 = std::numbers::pi / 2, a1 = 5.0 * std::numbers::pi / 4.0;
    preview_near(curves[0].evaluate(0.0), {10 * std::cos(a0), 4 * std::sin(a0)}, 1e-3, "start");
    preview_near(curves[0].evaluate(1.0), {10 * std::cos(a1), 4 * std::sin(a1)}, 1e-3, "end");
  }
}

TEST(EditorGesturePreview, ParametricAngle) {
  // x' = d·u / a, y' = (u × d) / b, atan2 into [0, 2π): checked on a turned, shifted ellipse.
  EXPECT_DOUBLE_EQ(ellipse::parameter({0, 0}, {10, 0}, 4, {-5, -2}), 3.9269908169872414);
  const Vec2 centre{3, -2};
  for (const double turn : {0.0, 0.7, 2.5, -1.2}) {
    const Vec2 axis{7 * std::cos(turn), 7 * std::sin(turn)};
    // Goes from parameter to point and back. Starting at 0.05 keeps clear of the seam, where
    // rounding could turn 0 into a value just under 2π.
    for (double t = 0.05; t < PREVIEW_TWO_PI; t += 0.5) {
      EXPECT_NEAR(ellipse::parameter(centre, axis, 2.5, ellipse::point_at(centre, axis, 2.5, t)), t, 1e-12);
    }
  }
}

TEST(EditorSplineThrough, ControlPointKnots) {
  Editor e = Editor::new_();
  e.set_tool(Tool::ControlPointSpline);
  const auto two = e.spline_through(std::vector<Vec2>{{0, 0}, {10, 0}}, false);
  ASSERT_TRUE(two);
  // The degree is one less than the number of points, up to 3, so two points give a straight
  // segment.
  EXPECT_EQ(two->degree, 1U);
  EXPECT_EQ(two->knots, (std::vector<double>{0, 0, 1, 1}));
  const std::vector<Vec2> five = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-5, 5}};
  EXPECT_EQ(e.spline_through(five, false)->knots, (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  // Closing repeats the first point at the end, so four points become five control points and the
  // knots match those of the open five-point spline above.
  const auto closed = e.spline_through(std::span(five).first(4), true);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->knots, (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(closed->control_points.back(), five.front());

  // Against the clamped uniform vector built from its definition: p + 1 zeros, k − p − 1 equal steps,
  // p + 1 ones.
  for (std::size_t k = 2; k <= 12; ++k) {
    std::vector<Vec2> points;
    // The x values all differ, so no two points coincide whatever the remainder gives for y.
    for (std::size_t i = 0; i < k; ++i) points.push_back({static_cast<double>(i), static_cast<double>(i * i % 7)});
    const std::size_t p = std::min<std::size_t>(k - 1, 3);
    std::vector<double> want(p + 1, 0.0);
    // For k = 6 the degree is 3 and the inner knots are 1/3 and 2/3. With four zeros and four ones
    // that makes 10 knots, which is k + p + 1.
    for (std::size_t i = 1; i + p < k; ++i) want.push_back(static_cast<double>(i) / static_cast<double>(k - p));
    want.insert(want.end(), p + 1, 1.0);
    const auto s = e.spline_through(points, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->knots, want) << k;
    EXPECT_EQ(s->control_points, points);
  }
  EXPECT_FALSE(e.spline_through(std::vector<Vec2>{{1, 1}}, false));
  // A single NaN coordinate is enough to refuse the whole set, and the error is the sentence
  // itself.
  EXPECT_EQ(e.spline_through(std::vector<Vec2>{{0, 0}, {NAN, 1}}, false).error(), "Spline control points must be finite");
}

TEST(EditorSplineThrough, InterpolatesForTheSplineTool) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Spline);
  const std::vector<Vec2> points = {{0, 0}, {10, 5}, {20, -3}, {30, 8}};
  const auto s = e.spline_through(points, false);
  ASSERT_TRUE(s);
  const Curve2 curve = Curve2::Spline{*s};
  // This tool's spline passes through the clicked points, while the control-point tool is only
  // pulled towards them. Each point is looked up by its closest parameter, because the parameters
  // given to the points are not part of the result.
  for (const Vec2 p : points) preview_near(s->point(s->closest_parameter(p)), p, 1e-9, "passes through each point");
  // The preview shows it, and the control polygon of the clicks and the pointer as guides.
  Editor preview = preview_editor(Tool::Spline, {points[0], points[1], points[2]}, points[3]);
  const auto [curves, guides] = preview.gesture_curves();
  ASSERT_EQ(curves.size(), 1U);
  // The comparison is exact: three clicks and the pointer must give the very spline that finishing
  // with those four points would build.
  EXPECT_EQ(curves[0], curve);
  EXPECT_EQ(guides, (std::vector<Curve2>{Curve2::Line{points[0], points[1]}, Curve2::Line{points[1], points[2]},
                                         Curve2::Line{points[2], points[3]}}));
}

TEST(EditorFinishSpline, AddsTheSplineAsOneStep) {
  Sketch s;
  const std::uint64_t anchor = s.add_point(0, 0);
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::ControlPointSpline);
  e.clicks = {Anchor{Anchor::Point{anchor}, {0, 0}}};
  // One click is too few, but it is a good start, so this refusal keeps it for more clicks to
  // follow. The refusals in the builder or the edit drop the clicks instead.
  e.finish_spline(false);
  EXPECT_EQ(e.status, "A spline needs at least two control points.");
  EXPECT_EQ(e.clicks.size(), 1U) << "the click is kept";
  EXPECT_EQ(e.sketch, s);

  e.clicks.push_back(Anchor{Anchor::Free{}, {10, 5}});
  e.clicks.push_back(Anchor{Anchor::Free{}, {20, 0}});
  e.finish_spline(false);
  EXPECT_EQ(e.status, "Spline created. Drag control points to reshape.");
  EXPECT_TRUE(e.clicks.empty());
  ASSERT_EQ(e.undo_stack.size(), 1U);
  const auto* spline = e.sketch.entities.values.back().as<Entity::Spline>();
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->degree, 2U);
  EXPECT_EQ(spline->points.size(), 3U);
  // The spline gets a control point of its own, tied to the snapped point by a Coincident
  // constraint; the snapped point's id is not reused. The two free clicks add no constraint, so
  // the list holds just this one.
  EXPECT_EQ(e.sketch.constraints.values, (std::vector<Constraint>{Constraint::Coincident{spline->points[0], anchor}}))
      << "the snapped first click holds its control point";
  // The spline, its points and the constraint leave together, which shows they were added as one
  // step.
  e.undo();
  EXPECT_EQ(e.sketch, s);
}

TEST(EditorFinishSpline, ClosedFromFourClicks) {
  Editor e = Editor::new_();
  e.set_tool(Tool::ControlPointSpline);
  // Construction mode has to be on before finishing, because the new spline takes its construction
  // mark from it.
  e.construction_mode = true;
  for (const Vec2 p : std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}) e.clicks.push_back(Anchor{Anchor::Free{}, p});
  e.finish_spline(true);
  EXPECT_EQ(e.status, "Spline created. Drag control points to reshape.");
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  const std::uint64_t id = e.sketch.entities.ids.front();
  const auto* spline = e.sketch.entities[id].as<Entity::Spline>();
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->knots, (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  // The spline lists five control points but only four exist. Since the first and last entries are
  // the same id, dragging that point cannot open the curve.
  EXPECT_EQ(e.sketch.points.size(), 4U) << "four control points, the first repeated by id";
  EXPECT_EQ(spline->points.front(), spline->points.back());
  EXPECT_TRUE(e.sketch.construction.contains(id));
}

TEST(EditorFinishSpline, RefusalsChangeNothing) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Spline);
  const Editor before = e;
  // A snap to a point that is not there fails the whole edit.
  e.clicks = {Anchor{Anchor::Point{4242}, {0, 0}}, Anchor{Anchor::Free{}, {10, 0}}};
  e.finish_spline(false);
  // Only the absence of the success message is checked, as the wording for the unknown point is
  // not fixed here.
  EXPECT_NE(e.status, "Spline created. Drag control points to reshape.");
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
  EXPECT_TRUE(e.clicks.empty());
  // Points the builder refuses: its sentence, the clicks dropped.
  e.clicks = {Anchor{Anchor::Free{}, {0, 0}}, Anchor{Anchor::Free{}, {0, 0}}};
  e.finish_spline(false);
  EXPECT_EQ(e.status, "Spline points must be distinct and finite");
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_EQ(e.sketch, before.sketch);
}

TEST(EditorSplineHandles, InteriorControlPoints) {
  Sketch s;
  // Degree 2 with four control points needs 4 + 2 + 1 = 7 knots. Its two middle points are the
  // candidates for handles.
  const std::uint64_t open = testing::must(s.add_spline(2, {0, 0, 0, 0.5, 1, 1, 1}, {{0, 0}, {5, 5}, {10, 0}, {15, 5}}));
  // A spline of two points has only ends, so it must add nothing to the handles.
  const std::uint64_t line_like = testing::must(s.add_spline(1, {0, 0, 1, 1}, {{0, 20}, {10, 20}}));
  const std::vector<std::uint64_t> first = s.entities[open].as<Entity::Spline>()->points;
  // A later spline sharing an interior point of the first: the point is the later one's handle.
  Entity::Spline shared = *s.entities[open].as<Entity::Spline>();
  // Only the middle point is shared with the first spline. The copied degree 2 stays, and three
  // points then need six knots, hence the new knot vector.
  shared.points = {s.add_point(-5, -5), first[1], s.add_point(5, -9)};
  shared.knots = {0, 0, 0, 1, 1, 1};
  const std::uint64_t later = testing::add(s, shared);
  const Editor e = testing::editor_over(s);
  const idmap::IdMap<std::uint64_t> handles = e.spline_handles();
  EXPECT_EQ(handles.ids, (std::vector<std::uint64_t>{first[1], first[2]}));
  // The map goes from control point to the spline it reshapes. The shared point keeps its place as
  // the first key but now names the later spline, while the other middle point still belongs to
  // the first. End points do not appear.
  EXPECT_EQ(handles.values, (std::vector<std::uint64_t>{later, open}));
  (void)line_like;
}

}  // namespace
}  // namespace ombric_sketch::editor
