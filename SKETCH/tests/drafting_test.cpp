// Drafting graphics: linear, radial, arc-length, angle and ordinate layouts, the dimension arc's bounds,
// and each dimension kind of the editor's sketch resolved into its graphic.
#include "ombric_sketch/drafting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::drafting {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;

// Tight enough for coordinates worked out by hand. The tests on random geometry allow 1e-9
// instead, as more rounding gathers there.
constexpr double kDraftEps = 1e-12;

void expect_near_point(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kDraftEps) << what;
  EXPECT_NEAR(got.y, want.y, kDraftEps) << what;
}

// Fields not set here keep their defaults. The direction is one of the layout constants, such as
// HORIZONTAL or ALIGNED.
Measure linear_measure(Vec2 a, Vec2 b, Vec2 label, std::uint8_t direction) {
  Measure m;
  m.kind = MeasureKind::Linear;
  m.direction = direction;
  m.a = a;
  m.b = b;
  m.label_at = label;
  return m;
}

TEST(Drafting, HorizontalDistanceAtZoomFour) {
  // Sizes are fixed on screen and divided by the zoom. Text of 12 px is 3 units high at zoom 4,
  // and five characters at 0.625 of that height give a width of 9.375.
  const Graphic g = layout(linear_measure({0, 0}, {40, 0}, {20, 5}, HORIZONTAL), Style::at_zoom(4.0, false));
  ASSERT_TRUE(g.value);
  EXPECT_EQ(*g.value, 40.0);
  ASSERT_TRUE(g.label);
  EXPECT_EQ(g.label->text, "40.00");
  EXPECT_DOUBLE_EQ(g.label->width, 9.375);
  EXPECT_DOUBLE_EQ(g.label->height, 3.0);
  expect_near_point(g.label->at, {20, 5}, "label at the pointer");
  // Two extension lines come first, then the dimension line in two pieces around the text. The
  // break is half the text plus a gap of 2 on each side: 4.6875 + 2 = 6.6875, hence 13.3125 and
  // 26.6875. The extensions pass the dimension line at y 5 by 1.5.
  ASSERT_EQ(g.lines.size(), 4u);
  const std::vector<std::array<Vec2, 2>> want = {
      {{{0, 0}, {0, 6.5}}}, {{{40, 0}, {40, 6.5}}}, {{{0, 5}, {13.3125, 5}}}, {{{26.6875, 5}, {40, 5}}}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    expect_near_point(g.lines[k][0], want[k][0], "line start");
    expect_near_point(g.lines[k][1], want[k][1], "line end");
  }
  ASSERT_EQ(g.arrows.size(), 2u);
  // The tip comes first in an arrow, then its two back corners, here 1.75 along the line and 0.75
  // to either side.
  expect_near_point(g.arrows[0][0], {0, 5}, "tip");
  expect_near_point(g.arrows[0][1], {1.75, 5.75}, "corner");
  expect_near_point(g.arrows[0][2], {1.75, 4.25}, "corner");
  expect_near_point(g.arrows[1][0], {40, 5}, "tip");
  expect_near_point(g.arrows[1][1], {38.25, 4.25}, "corner");
  expect_near_point(g.arrows[1][2], {38.25, 5.75}, "corner");
}

TEST(Drafting, ShortSpansPutTheArrowsOutside) {
  Style st = Style::at_zoom(4.0, false);
  // The arrow length is 1.75 at this zoom, so a span of 5.25 is exactly three arrows and still
  // holds them. The span of 5.2 below falls just short.
  const Graphic inside = layout(linear_measure({0, 0}, {5.25, 0}, {2.6, 5}, HORIZONTAL), st);
  ASSERT_EQ(inside.arrows.size(), 2u);
  EXPECT_NEAR(inside.arrows[0][1].x, 1.75, kDraftEps) << "3 arrow lengths keep them inside";
  // No text width: the line is one piece reaching 2 arrow lengths past each foot.
  st.char_width = 0.0;
  st.text_gap = 0.0;
  const Graphic outside = layout(linear_measure({0, 0}, {5.2, 0}, {2.6, 5}, HORIZONTAL), st);
  ASSERT_EQ(outside.arrows.size(), 2u);
  EXPECT_NEAR(outside.arrows[0][1].x, -1.75, kDraftEps);
  EXPECT_NEAR(outside.arrows[1][1].x, 5.2 + 1.75, kDraftEps);
  ASSERT_EQ(outside.lines.size(), 3u);
  // The reach is 2 × 1.75 = 3.5 past each foot, from -3.5 to 5.2 + 3.5 = 8.7. Index 2 is the
  // dimension line, after the two extension lines.
  expect_near_point(outside.lines[2][0], {-3.5, 5}, "line start");
  expect_near_point(outside.lines[2][1], {8.7, 5}, "line end");
}

TEST(Drafting, CoincidentPointsMeasureZeroWithArrowsOutside) {
  // Equal points give no direction to align with, and normalising their difference would divide
  // zero by zero. The layout must still yield a usable line, here one along x with an arrow on
  // each side of 5.
  const Graphic g = layout(linear_measure({5, 5}, {5, 5}, {5, 10}, ALIGNED), Style::at_zoom(4.0, false));
  EXPECT_EQ(*g.value, 0.0);
  ASSERT_EQ(g.arrows.size(), 2u);
  EXPECT_LT(g.arrows[0][1].x, 5.0) << "the first arrow's body lies before the foot";
  EXPECT_GT(g.arrows[1][1].x, 5.0);
  // No segment may collapse to a point, even though the measured span has no length.
  for (const auto& l : g.lines) EXPECT_NE(l[0], l[1]);
}

// Aligned layouts of random points: the value is the distance, the arrow tips are the feet of the
// points on the dimension line through the label, and the extension lines run square to it.
TEST(Drafting, AlignedFeetLieOnTheLineThroughTheLabel) {
  std::mt19937_64 rng(96);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  const Style st = Style::at_zoom(2.5, true);
  for (int k = 0; k < 200; ++k) {
    const Vec2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)}, p{coord(rng), coord(rng)};
    const Graphic g = layout(linear_measure(a, b, p, ALIGNED), st);
    // The unit vector of the measured direction is worked out here independently of the layout. A
    // zero cross product puts the tip on the line through the label, and a zero dot product puts
    // it straight across from the measured point.
    const Vec2 d = (b - a) / (b - a).length();
    EXPECT_NEAR(*g.value, a.distance(b), 1e-9);
    ASSERT_EQ(g.arrows.size(), 2u);
    for (const auto& [tip, from] : {std::pair{g.arrows[0][0], a}, std::pair{g.arrows[1][0], b}}) {
      EXPECT_NEAR((tip - p).cross(d), 0.0, 1e-9) << "on the line through the label";
      EXPECT_NEAR((tip - from).dot(d), 0.0, 1e-9) << "square to the measured direction";
    }
  }
}

TEST(Drafting, RadiusInsideAndOutside) {
  const Style st = Style::at_zoom(4.0, false);
  Measure m;
  m.kind = MeasureKind::Radius;
  m.radius = 10.0;
  // The label is 5 from the centre, inside the circle of radius 10. Its direction (0.6, 0.8)
  // scaled by the radius gives the point (6, 8) on the circle.
  m.label_at = {3, 4};
  const Graphic in = layout(m, st);
  ASSERT_EQ(in.lines.size(), 1u);
  expect_near_point(in.lines[0][0], {0, 0}, "from the centre");
  expect_near_point(in.lines[0][1], {6, 8}, "to the circle");
  ASSERT_EQ(in.arrows.size(), 1u);
  expect_near_point(in.arrows[0][0], {6, 8}, "tip on the circle");
  EXPECT_LT(in.arrows[0][1].length(), 10.0) << "body inside";
  EXPECT_EQ(in.label->text, "R10.00");

  // Same direction but 25 from the centre, so the label is outside. The leader starts on the
  // circle and ends in a level shoulder 1.5 long, from x 13.5 to 15.
  m.label_at = {15, 20};
  const Graphic out = layout(m, st);
  ASSERT_EQ(out.lines.size(), 2u);
  expect_near_point(out.lines[0][0], {6, 8}, "leader");
  expect_near_point(out.lines[0][1], {13.5, 20}, "shoulder start");
  expect_near_point(out.lines[1][1], {15, 20}, "shoulder end");
  ASSERT_EQ(out.arrows.size(), 1u);
  EXPECT_GT(out.arrows[0][1].length(), 10.0) << "body outside";
  // The text is centred past the shoulder: a gap of 2, then half of the 11.25 that the six
  // characters of "R10.00" take.
  EXPECT_NEAR(out.label->at.x, 15.0 + 2.0 + 11.25 / 2.0, kDraftEps) << "text beyond the shoulder";

  // Mirrored to the left, the shoulder and the text must extend away from the circle and not back
  // over the leader.
  m.label_at = {-15, 20};
  const Graphic left = layout(m, st);
  EXPECT_NEAR(left.lines[0][1].x, -13.5, kDraftEps) << "the shoulder turns left";
  EXPECT_NEAR(left.label->at.x, -15.0 - 2.0 - 11.25 / 2.0, kDraftEps);
}

TEST(Drafting, DiameterTooSmallForItsTextGoesOutside) {
  const Style st = Style::at_zoom(4.0, false);
  Measure m;
  m.kind = MeasureKind::Diameter;
  m.radius = 1.0;
  // The pointer is inside the circle, but the text is 9.375 wide and the diameter is 2, so the
  // layout changes to the outside form.
  m.label_at = {0.2, 0};
  const Graphic g = layout(m, st);
  EXPECT_EQ(g.label->text, "\u00d82.00");
  ASSERT_EQ(g.lines.size(), 2u);
  expect_near_point(g.lines[0][0], {1, 0}, "leader from the circle");
  // The leader ends at 11.875: the radius 1, the text width 9.375 and the shoulder 1.5. The
  // pointer's own distance of 0.2 no longer counts.
  expect_near_point(g.lines[1][1], {9.375 + 1 + 1.5, 0}, "moved beyond the circle");
  ASSERT_EQ(g.arrows.size(), 1u);

  // With a diameter of 40 the text fits. The line runs through the centre in the direction of the
  // label, which here is straight up.
  m.radius = 20.0;
  m.label_at = {0, 5};
  const Graphic big = layout(m, st);
  ASSERT_EQ(big.lines.size(), 1u);
  expect_near_point(big.lines[0][0], {0, -20}, "across the circle");
  expect_near_point(big.lines[0][1], {0, 20}, "across the circle");
  ASSERT_EQ(big.arrows.size(), 2u);
  EXPECT_LT(big.arrows[0][1].y, 20.0) << "bodies inside";
  EXPECT_GT(big.arrows[1][1].y, -20.0);
}

TEST(Drafting, DimensionArcsAreBounded) {
  const Style st = Style::at_zoom(4.0, false);
  // A new Builder for each call keeps the counts separate. The centre is off the origin, so a
  // result that forgets to add it would fail the checks on the vertices.
  const auto arc = [&](double radius, double sweep) {
    Builder b(st);
    b.swept({1, 2}, radius, 0.3, sweep);
    return b.graphic;
  };
  // Steps of 5° give 90 / 5 = 18 segments for a quarter turn. From a full turn upwards the count
  // stays at MAX_ARC_SEGMENTS, so a huge sweep cannot produce an endless list, and a tiny one
  // still gets one segment.
  EXPECT_EQ(arc(5.0, std::numbers::pi / 2).lines.size(), 18u);
  EXPECT_EQ(arc(5.0, 2 * std::numbers::pi).lines.size(), MAX_ARC_SEGMENTS);
  EXPECT_EQ(arc(5.0, 1e12).lines.size(), MAX_ARC_SEGMENTS);
  EXPECT_EQ(arc(5.0, 1e-9).lines.size(), 1u);
  const Graphic none = arc(5.0, 0.0);
  EXPECT_TRUE(none.lines.empty()) << "zero-length segments are dropped";
  EXPECT_EQ(none.arrows.size(), 2u);
  // A radius or sweep that is not finite must add nothing, not even arrows. This differs from a
  // sweep of zero, which keeps its two arrowheads.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(arc(5.0, bad), Graphic{});
    EXPECT_EQ(arc(bad, 1.0), Graphic{});
  }
  // Every vertex on the circle; the arrowheads' bodies run along it from the ends.
  const Graphic g = arc(5.0, 1.0);
  for (const auto& l : g.lines) EXPECT_NEAR(l[0].distance({1, 2}), 5.0, 1e-12);
  const Vec2 start = Vec2{1, 2} + Vec2{std::cos(0.3), std::sin(0.3)} * 5.0;
  expect_near_point(g.arrows[0][0], start, "start tip");
  // The mean of the two back corners is the middle of the arrow's base, so subtracting the tip
  // gives the direction and length of the body.
  const Vec2 body = (g.arrows[0][1] + g.arrows[0][2]) * 0.5 - start;
  EXPECT_NEAR(body.length(), st.arrow_length, 1e-12);
  // The vector (-sin, cos) is the counter-clockwise tangent at the start angle. A positive product
  // means that the body lies on the side of the arc.
  EXPECT_GT(body.dot({-std::sin(0.3), std::cos(0.3)}), 0.0) << "pointing back along the arc";
}

TEST(Drafting, OrdinateLabelsTurnWithTheAxis) {
  const Style st = Style::at_zoom(4.0, false);
  Measure m;
  m.kind = MeasureKind::Ordinate;
  m.a = {0, 0};
  m.b = {10, 5};
  m.label_at = {3, 20};
  // Direction 0 measures along x from a to b, so the leader runs vertically at x 10. Only the y of
  // the label is used; its x of 3 is ignored.
  m.direction = 0;
  const Graphic x = layout(m, st);
  EXPECT_EQ(*x.value, 10.0);
  ASSERT_EQ(x.lines.size(), 1u);
  expect_near_point(x.lines[0][0], {10, 5}, "leader from the point");
  expect_near_point(x.lines[0][1], {10, 20}, "up to the label");
  EXPECT_NEAR(x.label->angle, std::numbers::pi / 2, 1e-15);
  expect_near_point(x.label->at, {10, 20 + 2 + 9.375 / 2}, "beyond the leader");

  // Direction 1 measures along y, and now only the label's x counts. The leader runs level at y 5
  // to x -30, and since it goes left, the text is placed on its left: a gap of 2 plus half of 7.5.
  m.direction = 1;
  m.label_at = {-30, 0};
  const Graphic y = layout(m, st);
  EXPECT_EQ(*y.value, 5.0);
  expect_near_point(y.lines[0][1], {-30, 5}, "level with the point");
  EXPECT_EQ(y.label->angle, 0.0);
  expect_near_point(y.label->at, {-30 - 2 - 7.5 / 2, 5}, "text to the left");
}

TEST(Drafting, ArcLengthExtensionsReachTheDimensionArc) {
  const Style st = Style::at_zoom(4.0, true);
  Measure m;
  m.kind = MeasureKind::ArcLength;
  m.radius = 10.0;
  m.start = 0.0;
  m.sweep = std::numbers::pi / 2;
  // The dimension arc passes through the label, so its radius is the label's distance from the
  // centre. The value still comes from the measured arc: 10 × π/2, shown as 15.71.
  m.label_at = {10, 10};  // ρ = 14.14…
  const Graphic g = layout(m, st);
  EXPECT_NEAR(*g.value, 5 * std::numbers::pi, 1e-12);
  EXPECT_EQ(g.label->text, "\u231215.71");
  ASSERT_EQ(g.lines.size(), 20u) << "18 arc segments and two extensions";
  const double rho = std::sqrt(200.0);
  expect_near_point(g.lines[18][0], {10, 0}, "from the arc");
  // Extensions follow the segments in the list and run outwards along the radius, from 10 to 1.5
  // past the dimension arc.
  expect_near_point(g.lines[18][1], {rho + 1.5, 0}, "past the dimension arc");
  EXPECT_NEAR(g.lines[19][1].distance({0, 0}), rho + 1.5, 1e-12);
}

TEST(Drafting, LabelTexts) {
  const Style st;
  EXPECT_EQ(label_text(12.5, "R", false, false, st), "R12.50");
  EXPECT_EQ(label_text(12.5, "R", false, true, st), "(R12.50)");
  EXPECT_EQ(label_text(90.0, "", true, false, st), "90.0\u00b0");
  EXPECT_EQ(label_text(42.0, "", false, true, st), "(42.00)");
  EXPECT_EQ(label_text(0.125, "", false, false, st), "0.12") << "exact ties to even";
  Builder b(st);
  // The sign takes three bytes in UTF-8, so the text has six characters but eight bytes. Counting
  // bytes would make the width 15 instead of 11.25.
  EXPECT_DOUBLE_EQ(b.label("\u230030.00", 0, 0, 0).width, 3.0 * 0.625 * 6) << "characters, not bytes";
}

}  // namespace
}  // namespace ombric_sketch::drafting

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

struct GraphicCase {
  const char* name;
  Constraint constraint;
  // When this is empty, dimension_graphic has to return nothing, and the text of the case is not
  // compared.
  std::optional<double> value;  // none: no graphic
  std::string text;
  bool driven = false;
  bool ordinate = false;
};

TEST(DimensionGraphic, EachKindResolvesItsGeometry) {
  Editor e = Editor::new_();
  e.panels = false;
  Sketch& s = e.sketch;
  const std::uint64_t bottom = s.add_line(0, 0, 40, 0);
  const std::uint64_t top = s.add_line(0, 30, 40, 30);
  const std::uint64_t slanted = s.add_line(0, 0, 10, 10);
  const std::uint64_t circle = s.add_circle(60, 0, 15);
  const std::uint64_t arc = s.add_arc(0, 0, 10, 0, 0, 10);
  const std::uint64_t ellipse = testing::must(s.add_ellipse({100, 0}, {120, 0}, 8));
  const std::uint64_t lone = s.add_point(5, 7);
  const auto ends = [&](std::uint64_t line) { return *s.entities[line].as<Entity::Line>(); };
  // These points are (0, 0) and (40, 30), so one pair gives three round values: 40 across, 30 up
  // and 50 straight.
  const std::uint64_t a = ends(bottom).start, c = ends(top).end;
  (void)testing::put(s, Constraint::Horizontal{bottom});

  // The value shown is measured from the geometry and not read from the constraint: the arc length
  // stores 1 and shows 15.71, and the angles store 0.7 and show 45°. Parallel lines, wrong entity
  // kinds, a missing point and a relation give no graphic.
  const std::vector<GraphicCase> cases = {
      {"distance", Constraint::Distance{a, c, 50}, 50.0, "50.00"},
      {"horizontal", Constraint::HorizontalDistance{a, c, 40}, 40.0, "40.00"},
      {"vertical ordinate", Constraint::VerticalDistance{a, c, 30}, 30.0, "30.00", false, true},
      {"line distance", Constraint::LineDistance{bottom, top, 30}, 30.0, "30.00"},
      {"point to line", Constraint::PointLineDistance{lone, bottom, 7}, 7.0, "7.00"},
      {"length, driven", Constraint::Length{bottom, 40}, 40.0, "(40.00)", true},
      {"radius", Constraint::Radius{circle, 15}, 15.0, "R15.00"},
      {"diameter", Constraint::Diameter{circle, 30}, 30.0, "\u00d830.00"},
      {"minor radius", Constraint::Radius{ellipse, 8}, 8.0, "8.00"},
      {"arc length", Constraint::ArcLength{arc, 1}, 5 * std::numbers::pi, "15.71"},
      {"angle", Constraint::Angle{bottom, slanted, 0.7}, 45.0, "45.0\u00b0"},
      {"angle, lines swapped", Constraint::Angle{slanted, bottom, 0.7}, 45.0, "45.0\u00b0"},
      {"parallel lines", Constraint::Angle{bottom, top, 0.0}, std::nullopt, ""},
      {"diameter of an ellipse", Constraint::Diameter{ellipse, 16}, std::nullopt, ""},
      {"length of a circle", Constraint::Length{circle, 1}, std::nullopt, ""},
      {"arc length of a line", Constraint::ArcLength{bottom, 1}, std::nullopt, ""},
      {"missing point", Constraint::Distance{a, 9999, 1}, std::nullopt, ""},
      {"a relation", Constraint::Horizontal{bottom}, std::nullopt, ""},
  };
  for (const GraphicCase& k : cases) {
    const auto g = e.dimension_graphic(k.constraint, k.driven, k.ordinate, 20, 40);
    // This must stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(g.has_value(), k.value.has_value()) << k.name;
    if (!g) continue;
    EXPECT_NEAR(*g->value, *k.value, 1e-9) << k.name;
    EXPECT_EQ(g->label->text, k.text) << k.name;
  }
  const auto ordinate = e.dimension_graphic(Constraint::HorizontalDistance{a, c, 40}, false, true, 20, 40);
  EXPECT_NEAR(ordinate->label->angle, std::numbers::pi / 2, 1e-15) << "an x ordinate stands upright";
}

TEST(DimensionGraphic, StyleFollowsZoomAndPanels) {
  Editor e = Editor::new_();
  const std::uint64_t circle = e.sketch.add_circle(0, 0, 15);
  const std::uint64_t arc = e.sketch.add_arc(0, 0, 10, 0, 0, 10);
  // The panels are left as new_ sets them, which gives the other diameter sign and puts a sign
  // before the arc length.
  EXPECT_EQ(e.dimension_graphic(Constraint::Diameter{circle, 30}, false, false, 0, 0)->label->text, "\u230030.00");
  EXPECT_EQ(e.dimension_graphic(Constraint::ArcLength{arc, 1}, false, false, 0, 0)->label->text, "\u231215.71");
  // At scale 2 the 12 px of text are 6 units high.
  e.scale = 2.0;
  EXPECT_DOUBLE_EQ(e.dimension_graphic(Constraint::Radius{circle, 15}, false, false, 0, 0)->label->height, 6.0)
      << "12 px of text";
  // The rays run right and down from the origin, and the label at (5, -5) lies between them. The
  // dimension arc has a radius of about 7.07 and the rays are 10 long, so no extensions are needed
  // and the 18 segments are the only lines.
  const auto quarter = e.dimension_graphic(Constraint::Angle{e.sketch.add_line(0, 0, 10, 0),
                                                             e.sketch.add_line(0, 0, 0, -10), 0},
                                           false, false, 5, -5);
  EXPECT_NEAR(*quarter->value, 90.0, 1e-12);
  EXPECT_EQ(quarter->label->text, "90.0\u00b0");
  EXPECT_EQ(quarter->lines.size(), 18u) << "a quarter turn in 5° steps; the rays reach past the arc";
}

// Angles between random line pairs: the counter-clockwise angle below 180° from an independent formula.
TEST(DimensionGraphic, AnglesMatchTheAngleBetweenTheLines) {
  std::mt19937_64 rng(97);
  std::uniform_real_distribution<double> coord(-20.0, 20.0);
  Editor e = Editor::new_();
  for (int k = 0; k < 100; ++k) {
    // The lines pile up in one sketch, which does no harm because each round refers to its own new
    // ids.
    const std::uint64_t l1 = e.sketch.add_line(coord(rng), coord(rng), coord(rng), coord(rng));
    const std::uint64_t l2 = e.sketch.add_line(coord(rng), coord(rng), coord(rng), coord(rng));
    const auto p = e.sketch.line(l1), q = e.sketch.line(l2);
    const Vec2 d1 = p->second - p->first, d2 = q->second - q->first;
    // With the absolute cross product, atan2 gives an angle from 0 to 180° that does not depend on
    // the order of the lines. Their directions do count: (1, 0) and (-1, 1) give 135°, not 45°.
    const double want = std::atan2(std::abs(d1.cross(d2)), d1.dot(d2)) * 180.0 / std::numbers::pi;
    const auto g = e.dimension_graphic(Constraint::Angle{l1, l2, 0}, false, false, 30, 30);
    ASSERT_TRUE(g);
    EXPECT_NEAR(*g->value, want, 1e-9);
    EXPECT_LT(*g->value, 180.0);
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
