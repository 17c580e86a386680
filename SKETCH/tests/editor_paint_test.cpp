// The editor's paint lists: entity and curve strokes, dashed construction geometry, the canvas label and
// the spline handles left undrawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Entity;
using model::Vec2;

// The four components differ, so an equality check on a colour would also notice swapped channels.
constexpr Colour kPaintInk{0.1, 0.2, 0.3, 1.0};

// Keeps the stroke order and silently drops every item that is not a line, so tests that must rule
// out other items also look at the size of the full list. The strokes are copies and survive a
// later clear of the paint list.
std::vector<Paint::Line> paint_lines(const std::vector<Paint>& paints) {
  std::vector<Paint::Line> out;
  for (const Paint& p : paints)
    if (const auto* l = p.as<Paint::Line>()) out.push_back(*l);
  return out;
}

// Turns a canvas point back into a counter-clockwise model angle. The result lies within −π to π,
// so an arc that ends at 3π/2 reads as −π/2 here.
double paint_angle(Vec2 centre, Vec2 canvas_point) {
  return std::atan2(centre.y - canvas_point.y, canvas_point.x - centre.x);  // canvas y runs down
}

TEST(EditorPaint, ConstructionLinesAreDashed) {
  std::vector<Paint> paints;
  paint_construction(paints, Paint::Line{kPaintInk, {10, 10}, {35, 10}, 2.0});
  const auto dashes = paint_lines(paints);
  ASSERT_EQ(dashes.size(), 3u);
  // The 25 pixels are split into 3 equal periods of 25/3, and a dash fills the first 60 % of each:
  // 5 pixels. The last dash therefore ends at about 31.67 and the line finishes with a gap before
  // 35.
  const double starts[] = {10.0, 10.0 + 25.0 / 3.0, 10.0 + 50.0 / 3.0};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(dashes[k].from.x, starts[k], 1e-12);
    EXPECT_NEAR(dashes[k].to.x - dashes[k].from.x, 5.0, 1e-12);
    EXPECT_EQ(dashes[k].width, 2.0);
    EXPECT_EQ(dashes[k].colour, kPaintInk);
  }
  paints.clear();
  paint_construction(paints, Paint::Line{kPaintInk, {0, 0}, {0, 3000}, 1.0});
  // At the period of 25/3 seen above, 3000 pixels would take 360 dashes; the count stops at 256,
  // so a far zoomed-in line cannot flood the list.
  EXPECT_EQ(paints.size(), 256u);
  // Both ends give a length that cannot be divided into dashes: one practically zero, one NaN. NaN
  // compares false with everything, so a plain "too short" test would let it through.
  for (const Vec2 end : {Vec2{0, 1e-10}, Vec2{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    paints.clear();
    paint_construction(paints, Paint::Line{kPaintInk, {0, 0}, end, 1.0});
    EXPECT_TRUE(paints.empty());
  }
  paints.clear();
  paint_construction(paints, Paint::Line{kPaintInk, {0, 0}, {std::numeric_limits<double>::infinity(), 0}, 1.0});
  EXPECT_EQ(paints.size(), 256u) << "an endless line takes the cap";
}

TEST(EditorPaint, ConstructionCirclesAreDashedArcs) {
  std::vector<Paint> paints;
  paint_construction(paints, Paint::Circle{{50, 50}, 10, kPaintInk, 1.5, true});
  // The strokes come dash by dash, 8 to a dash: index 7 closes the first dash and index 8 opens
  // the second. Each period is 45°, of which 27° is drawn and 18° is left open.
  const auto lines = paint_lines(paints);
  ASSERT_EQ(lines.size(), 8u * 8u) << "8 dashes of 8 segments at the least";
  for (const auto& l : lines) EXPECT_NEAR(l.from.distance({50, 50}), 10.0, 1e-12);
  EXPECT_NEAR(paint_angle({50, 50}, lines[8].from), 2 * std::numbers::pi / 8, 1e-12) << "second dash";
  EXPECT_NEAR(paint_angle({50, 50}, lines[7].to), 0.6 * 2 * std::numbers::pi / 8, 1e-12) << "60 % drawn";
  paints.clear();
  paint_construction(paints, Paint::Circle{{0, 0}, 1e6, kPaintInk, 1.0, false});
  // A radius this large reaches both limits at once, 256 dashes of 256 segments each, which bounds
  // one circle at 65536 strokes.
  EXPECT_EQ(paints.size(), 256u * 256u);
  paints.clear();
  paint_construction(paints, Paint::Rect{kPaintInk, {0, 0}, {3, 4}});
  EXPECT_EQ(paints, (std::vector<Paint>{Paint::Rect{kPaintInk, {0, 0}, {3, 4}}})) << "other items unchanged";
}

TEST(EditorPaint, CanvasLabel) {
  std::vector<Paint> paints;
  text(paints, "Origin", 4, 5);
  ASSERT_EQ(paints.size(), 1u);
  // Size and colour are not arguments of the call, so this comparison is what pins them.
  EXPECT_EQ(paints[0], (Paint::Text{"Origin", {4, 5}, 11.0, {0.88, 0.91, 0.95, 1.0}}));
}

TEST(EditorPaint, EntitiesInCanvasPixels) {
  Editor e = Editor::new_();
  auto& s = e.sketch;
  // The adders return ids, which are the keys into the entity table used below. Both arcs share
  // centre and start and run counter-clockwise, the second one three quarters of the way round.
  const std::uint64_t line = s.add_line(0, 0, 10, 5);
  const std::uint64_t circle = s.add_circle(1, 1, 3);
  const std::uint64_t quarter = s.add_arc(0, 0, 10, 0, 0, 10);
  // The end lies off the circle through the start: drawn on that circle up to the end's angle.
  const std::uint64_t uneven = s.add_arc(0, 0, 10, 0, 0, -30);
  std::vector<Paint> paints;
  e.paint_entity(paints, s.entities[line], kPaintInk, 2.0);
  EXPECT_EQ(paints, (std::vector<Paint>{Paint::Line{kPaintInk, e.to_screen({0, 0}), e.to_screen({10, 5}), 2.0}}));
  paints.clear();
  e.paint_entity(paints, s.entities[circle], kPaintInk, 2.0);
  // A new editor shows 4 pixels per model unit, so the radius of 3 becomes 12. The circle stays
  // one item and is not cut into segments.
  EXPECT_EQ(paints, (std::vector<Paint>{Paint::Circle{e.to_screen({1, 1}), 12.0, kPaintInk, 2.0, false}}));
  paints.clear();
  e.paint_entity(paints, s.entities[quarter], kPaintInk, 1.0);
  auto lines = paint_lines(paints);
  ASSERT_EQ(lines.size(), 11u) << "⌈4·10·(π/2)/6⌉";
  const Vec2 c = e.to_screen({0, 0});
  EXPECT_NEAR(paint_angle(c, lines.front().from), 0.0, 1e-12);
  EXPECT_NEAR(paint_angle(c, lines.back().to), std::numbers::pi / 2, 1e-12);
  // Exact equality is intended: neighbouring segments must share the very same point, or rounding
  // could open hairline gaps in the stroke.
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(lines[k].from, lines[k - 1].to);
  paints.clear();
  e.paint_entity(paints, s.entities[uneven], kPaintInk, 1.0);
  lines = paint_lines(paints);
  EXPECT_EQ(lines.size(), 32u) << "⌈40·(3π/2)/6⌉";
  // The radius comes from the start point, 10 · 4 = 40 pixels; taking it from the end point would
  // give 120.
  EXPECT_NEAR(lines.back().to.distance(c), 40.0, 1e-9);
  EXPECT_NEAR(paint_angle(c, lines.back().to), -std::numbers::pi / 2, 1e-9);
}

TEST(EditorPaint, ProfileCurves) {
  Editor e = Editor::new_();
  std::vector<Paint> paints;
  // The last two numbers are a start angle and a signed sweep. A negative sweep is painted from
  // its far end, so the strokes still run counter-clockwise, here from −π/2 to 0.
  e.paint_curve(paints, profile::Curve2::Arc{{0, 0}, 10, 0.0, -std::numbers::pi / 2}, kPaintInk, 1.0);
  auto lines = paint_lines(paints);
  ASSERT_EQ(lines.size(), 11u);
  const Vec2 c = e.to_screen({0, 0});
  EXPECT_NEAR(paint_angle(c, lines.front().from), -std::numbers::pi / 2, 1e-12) << "counter-clockwise from −π/2";
  EXPECT_NEAR(paint_angle(c, lines.back().to), 0.0, 1e-12);
  paints.clear();
  // A sweep of a full turn becomes a single circle item, and the start angle of 1.0 leaves no
  // trace in it.
  e.paint_curve(paints, profile::Curve2::Arc{{0, 0}, 10, 1.0, 2 * std::numbers::pi}, kPaintInk, 1.0);
  EXPECT_EQ(paints, (std::vector<Paint>{Paint::Circle{c, 40.0, kPaintInk, 1.0, false}}));
  paints.clear();
  // One segment per 6 pixels would mean 4e9 · 3 / 6 = 2e9 strokes, so the cap of 256 applies.
  e.paint_curve(paints, profile::Curve2::Arc{{0, 0}, 1e9, 0.0, 3.0}, kPaintInk, 1.0);
  EXPECT_EQ(paints.size(), 256u);
  paints.clear();
  // Converting NaN to an integer is undefined in C++, so the segment count has to be settled
  // before any such conversion.
  e.paint_curve(paints, profile::Curve2::Arc{{0, 0}, std::numeric_limits<double>::quiet_NaN(), 0.0, 3.0}, kPaintInk,
                1.0);
  EXPECT_EQ(paints.size(), 8u) << "a count that is no number takes the floor";
  paints.clear();
  e.paint_curve(paints, profile::Curve2::Line{{1, 2}, {3, 4}}, kPaintInk, 1.0);
  EXPECT_EQ(paints, (std::vector<Paint>{Paint::Line{kPaintInk, e.to_screen({1, 2}), e.to_screen({3, 4}), 1.0}}));
}

// Flattened curves stay within a quarter pixel of the curve: every chord's midpoint is checked against
// the spline's closest point.
TEST(EditorPaint, SplinesEllipsesAndTextFlattenToAQuarterPixel) {
  Editor e = Editor::new_();
  auto& s = e.sketch;
  // With its knots only at 0 and 1 this is a single cubic piece, and the control points at +20 and
  // −20 bend it into an S, so the flattening meets curvature of both signs.
  const std::uint64_t spline =
      testing::must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {10, 20}, {30, -20}, {40, 0}}));
  const std::uint64_t ellipse = testing::must(s.add_ellipse({0, 0}, {20, 0}, 8));
  // The reference curve is in model units and does not depend on the zoom, so one copy serves
  // every scale in the loop.
  const auto curve = *s.spline_curve(s.entities[spline]);
  for (const double scale : {1.0, 4.0, 20.0}) {
    e.scale = scale;
    const auto lines = e.curve_polylines(s.entities[spline]);
    ASSERT_EQ(lines.size(), 1u);
    for (std::size_t k = 1; k < lines[0].size(); ++k) {
      const Vec2 mid = (lines[0][k - 1] + lines[0][k]) * 0.5;
      // The polyline is in model units, so a quarter pixel is 0.25 / scale: 0.25 at scale 1,
      // 0.0625 at 4 and 0.0125 at 20. The 1e-9 only absorbs rounding in the closest-point search.
      EXPECT_LE(mid.distance(curve.point(curve.closest_parameter(mid))), 0.25 / scale + 1e-9);
    }
    std::vector<Paint> paints;
    e.paint_entity(paints, s.entities[spline], kPaintInk, 1.0);
    // A polyline of n points paints as n − 1 strokes, so painting must use the same flattening at
    // the same scale.
    EXPECT_EQ(paints.size(), lines[0].size() - 1);
  }
  ASSERT_EQ(e.curve_polylines(s.entities[ellipse]).size(), 1u);
  // A straight line has nothing to flatten; it is painted directly and yields no polyline.
  EXPECT_TRUE(e.curve_polylines(s.entities[s.add_line(0, 0, 1, 1)]).empty());

  const std::uint64_t text = testing::must(s.add_text("oi", "Inter", font::fallback(), 0, 0, 0, 10));
  // The expected count is read from the sketch, so the test does not depend on how the font builds
  // its glyphs.
  const auto contours = s.text_contours_of(s.entities[text]);
  EXPECT_EQ(e.curve_polylines(s.entities[text]).size(), contours->size()) << "one polyline per glyph contour";
}

TEST(EditorPaint, HiddenHandlesFollowTheSelection) {
  Editor e = Editor::new_();
  auto& s = e.sketch;
  const std::uint64_t open =
      testing::must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {10, 20}, {30, -20}, {40, 0}}));
  // Eight knots at degree 2 call for 8 − 2 − 1 = 5 control points. Four are passed, and the fifth
  // repeats the first to close the curve.
  const std::uint64_t closed = testing::must(
      s.add_closed_spline(2, {0, 0, 0, 1, 2, 3, 3, 3}, {{100, 0}, {110, 10}, {120, 0}, {110, -10}}));
  // A spline of two points has only end points, so it must never add anything to the hidden set.
  const std::uint64_t short_one = testing::must(s.add_spline(1, {0, 0, 1, 1}, {{0, 50}, {10, 50}}));
  // These references are taken after the last spline has been added, so no insertion can disturb
  // them.
  const auto& op = s.entities[open].as<Entity::Spline>()->points;
  const auto& cp = s.entities[closed].as<Entity::Spline>()->points;
  (void)short_one;
  EXPECT_TRUE(e.hidden_handles().empty()) << "own panels show every handle";
  e.panels = false;
  // Only inner control points count as handles. The open spline has two, and the closed one has
  // three between its shared first and last point.
  const std::set<std::uint64_t> all = {op[1], op[2], cp[1], cp[2], cp[3]};
  EXPECT_EQ(e.hidden_handles(), all);
  EXPECT_EQ(cp.front(), cp.back()) << "the closing point is no handle";
  e.selection = {Selection::point(op.back())};
  EXPECT_EQ(e.hidden_handles(), (std::set<std::uint64_t>{cp[1], cp[2], cp[3]})) << "an end point shows its spline";
  e.selection = {Selection::point(cp[2])};
  EXPECT_EQ(e.hidden_handles(), (std::set<std::uint64_t>{op[1], op[2]})) << "a handle shows its own spline";
  e.selection = {Selection::entity(open), Selection::entity(closed)};
  EXPECT_TRUE(e.hidden_handles().empty());
}

TEST(EditorPaint, PaintGraphicPutsArrowsAndTheChipInScreenSpace) {
  Editor e = Editor::new_();
  drafting::Graphic g;
  // The value deliberately disagrees with the label's "20.00", so the text check at the end shows
  // that the painted text comes from the label.
  g.value = 1.0;
  g.lines = {{Vec2{0, 0}, Vec2{10, 0}}};
  g.arrows = {{Vec2{0, 0}, Vec2{1, 1}, Vec2{1, -1}}};
  g.label = drafting::Label{"20.00", {5, 5}, 0.0, 3.5, 20.0, 3.5};
  Layers layers;
  e.paint_graphic(layers, g, kPaintInk);
  // A mark holds the index of the first paint it governs, and it applies up to the next mark: the
  // line at 0, the arrow's two strokes from 1, the chip and its text from 3.
  ASSERT_EQ(layers.marks.size(), 3u);
  EXPECT_EQ(layers.marks[0], (std::pair<std::size_t, Space>{0, Space{Space::Model{}}}));
  EXPECT_EQ(layers.marks[1], (std::pair<std::size_t, Space>{1, Space{Space::Screen{{0, 0}}}}));
  EXPECT_EQ(layers.marks[2], (std::pair<std::size_t, Space>{3, Space{Space::Screen{{5, 5}}}}));
  ASSERT_EQ(layers.paints.size(), 5u);
  // The stroke runs from the arrow's first point to its second in full canvas coordinates, not as
  // an offset from the mark's anchor.
  EXPECT_EQ(*layers.paints[1].as<Paint::Line>(), (Paint::Line{kPaintInk, e.to_screen({0, 0}), e.to_screen({1, 1}), 1.0}));
  const auto* chip = layers.paints[3].as<Paint::Rect>();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->size, (Vec2{96, 20}));
  EXPECT_EQ(chip->min + chip->size * 0.5, e.to_screen({5, 5})) << "centred on the label";
  const auto* label = layers.paints[4].as<Paint::Text>();
  EXPECT_EQ(label->text, "20.00");
  // The chip's corner lies at (−48, −10) from the centre and the text at (−40, −7), an inset of 8
  // pixels across and 3 down.
  EXPECT_EQ(label->pos, e.to_screen(Vec2{5, 5}) - (Vec2{40, 7}));
  EXPECT_EQ(label->size, 12.0);
}

}  // namespace
}  // namespace ombric_sketch::editor
