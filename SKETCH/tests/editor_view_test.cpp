// The editor's view model: the shared cache and every input of its key, badges with their overflow,
// dimension rows, freedom rows and their wording, trim previews, and the dimension preview.
#include "ombric_sketch/editor/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// These tests edit the sketch directly instead of through the editor's verbs, so the report is
// filled by hand before the view reads freedom from it.
void view_solve(Editor& e) { e.report = solver::solve(e.sketch, EDIT_ITERATIONS, EDIT_TOLERANCE); }

TEST(EditorView, TheCacheFollowsItsInputs) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 20, 0);
  const std::uint64_t circle = e.sketch.add_circle(50, 0, 5);
  view_solve(e);
  const auto first = e.sketch_view();
  // The comparison is between shared pointers, so it passes when the very same view object is
  // handed out again, not merely an equal one.
  EXPECT_EQ(e.sketch_view(), first) << "the same shared view";
  e.pointer = {700, 100};
  EXPECT_EQ(e.sketch_view(), first) << "a Select move over empty canvas";

  // Every input of the key gives a new view.
  struct KeyInput {
    // The members are a name for the failure message and a plain function pointer, which the
    // lambdas convert to because they capture nothing.
    const char* what;
    void (*change)(Editor&, std::uint64_t, std::uint64_t);
  };
  // Each row touches one input. All but the first leave the revision alone, so a direct edit of a
  // point, a radius or the linked set has to be noticed by itself.
  const std::vector<KeyInput> inputs = {
      {"revision", [](Editor& x, std::uint64_t, std::uint64_t) { ++x.revision; }},
      {"a point", [](Editor& x, std::uint64_t, std::uint64_t) { x.sketch.points.values[0].x += 1; }},
      {"a radius", [](Editor& x, std::uint64_t, std::uint64_t c) { x.sketch.entities.get_mut(c)->as<Entity::Circle>()->radius = 6; }},
      {"selection", [](Editor& x, std::uint64_t l, std::uint64_t) { x.selection = {Selection::entity(l)}; }},
      {"focus", [](Editor& x, std::uint64_t, std::uint64_t) { x.focus = 1; }},
      {"tool", [](Editor& x, std::uint64_t, std::uint64_t) { x.tool = Tool::Line; }},
      {"zoom", [](Editor& x, std::uint64_t, std::uint64_t) { x.scale = 5; }},
      {"canvas", [](Editor& x, std::uint64_t, std::uint64_t) { x.canvas.x = 900; }},
      {"badge mode", [](Editor& x, std::uint64_t, std::uint64_t) { x.badges = BadgeMode::Off; }},
      {"pointer away", [](Editor& x, std::uint64_t, std::uint64_t) { x.pointer_away = true; }},
      {"open ends", [](Editor& x, std::uint64_t, std::uint64_t) { x.show_open_ends = true; }},
      {"unit", [](Editor& x, std::uint64_t, std::uint64_t) { x.dimension_unit = 25.4; }},
      {"panels", [](Editor& x, std::uint64_t, std::uint64_t) { x.panels = false; }},
      {"label", [](Editor& x, std::uint64_t, std::uint64_t) { x.sketch.dimension_positions.insert(99, {1, 1}); }},
      {"linked", [](Editor& x, std::uint64_t l, std::uint64_t) { x.sketch.linked.insert(l); }},
  };
  for (const KeyInput& in : inputs) {
    // A fresh copy for each row keeps the changes from piling up, so a failure points at one
    // input.
    Editor changed = e;
    // The view is requested before the change so that the copy has a cached one that could wrongly
    // be returned afterwards.
    const auto before = changed.sketch_view();
    in.change(changed, line, circle);
    EXPECT_NE(changed.sketch_view(), before) << in.what;
  }
}

// Goes beyond the cache test: it checks that the content of the new view follows the changed
// input, not just that a new view is made.
TEST(EditorView, StaleInputsShowInTheView) {
  Editor e = Editor::new_();
  e.show_open_ends = true;
  e.sketch.add_line(0, 0, 10, 0);
  e.sketch.add_line(10.3, 0, 20, 0);  // 0.3 mm apart: a gap in mm, none in cm
  view_solve(e);
  EXPECT_EQ(e.sketch_view()->gaps.size(), 1u);
  // The unit changes without a new revision or solve. The 0.3 mm gap counted while the unit was 1
  // and no longer does at 10.
  e.dimension_unit = 10;
  EXPECT_TRUE(e.sketch_view()->gaps.empty()) << "the gap search of the new unit";

  // A cubic with four control points needs 4 + 3 + 1 = 8 knots. Repeating the end knots makes the
  // curve start at the first control point and finish at the last.
  const std::uint64_t spline =
      testing::must(e.sketch.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 30}, {10, 50}, {30, 10}, {40, 30}}));
  (void)spline;
  // Counted after the spline is added, so the difference below is due to the panels flag alone.
  const std::size_t shown = e.sketch_view()->points.size();
  e.panels = false;
  // Of the spline's four control points two are dropped when the panels are hidden, while the
  // other points in the sketch stay.
  EXPECT_EQ(e.sketch_view()->points.size(), shown - 2) << "the hidden handles leave the view";
}

TEST(EditorView, TrimMovesOverACurveRebuild) {
  Editor e = Editor::new_();
  // The second line crosses this one at x = 20, so a trim at x = 5 takes the piece from 0 to 20
  // and leaves the rest.
  const std::uint64_t a = e.sketch.add_line(0, 0, 40, 0);
  e.sketch.add_line(20, -10, 20, 10);
  view_solve(e);
  e.tool = Tool::Trim;
  e.pointer = e.to_screen({5, 0});
  const auto first = e.sketch_view();
  ASSERT_TRUE(first->trim_preview);
  EXPECT_EQ(first->trim_preview->entity, a);
  EXPECT_FALSE(first->trim_caption) << "only part of the line goes";
  e.pointer = e.to_screen({6, 0});
  // With the Trim tool over a curve the pointer does count as an input: a move of 1 mm along the
  // same piece gives a new view.
  EXPECT_NE(e.sketch_view(), first);
  const std::uint64_t lone = e.sketch.add_line(0, 50, 10, 50);
  // The line was added directly, so the revision is raised by hand to mark the edit.
  ++e.revision;
  e.pointer = e.to_screen({5, 50});
  const auto whole = e.sketch_view();
  ASSERT_TRUE(whole->trim_preview);
  // Nothing crosses the lone line, so trimming would remove all of it, and the caption names what
  // is lost.
  EXPECT_TRUE(whole->trim_preview->whole);
  EXPECT_EQ(*whole->trim_caption, "Deletes " + e.ordinal_label(lone));
}

TEST(EditorView, BadgesStackOnCurvesAndOverflow) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  std::vector<std::uint64_t> others;
  // Four more lines at y = 10, 20, 30 and 40 give the first line enough partners to overflow its
  // badge stack.
  for (int k = 0; k < 4; ++k) others.push_back(s.add_line(0, 10.0 * (k + 1), 20, 10.0 * (k + 1)));
  const std::uint64_t h = testing::must(s.add_constraint(Constraint::Horizontal{line}));
  // Together with the Horizontal relation these make five badges for the first line.
  for (const std::uint64_t o : others) s.constraints.insert(s.id(), Constraint::Parallel{line, o});
  const std::uint64_t start = s.entities[line].as<Entity::Line>()->start;
  const std::uint64_t fix = testing::must(s.add_constraint(Constraint::Fixed{start, 0, 0}));
  // Two points on the same spot, whose Coincident relation must show no badge.
  const std::uint64_t p = s.add_point(5, 5), q = s.add_point(5, 5);
  (void)testing::must(s.add_constraint(Constraint::Coincident{p, q}));
  view_solve(e);
  const auto v = e.build_view();
  std::vector<std::uint64_t> on_line;
  for (const auto& b : v.badges)
    if (b.entity == line) on_line.push_back(b.index);
  // Three badges are drawn for a curve, in stack positions 0, 1 and 2.
  EXPECT_EQ(on_line, (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(v.badge_overflow.size(), 1u);
  EXPECT_EQ(v.badge_overflow[0].entity, line);
  // Five relations less the three shown leave 2, and the overflow sits at the middle of the line,
  // (10, 0).
  EXPECT_EQ(v.badge_overflow[0].more, 2u);
  EXPECT_EQ(v.badge_overflow[0].at, (Vec2{10, 0}));
  const auto fixed = std::ranges::find_if(v.badges, [&](const auto& b) { return b.constraint == fix; });
  ASSERT_NE(fixed, v.badges.end());
  // A relation on a point has no entity, so code that reads this field has to allow for it being
  // empty.
  EXPECT_FALSE(fixed->entity) << "a point badge";
  EXPECT_EQ(static_cast<int>(fixed->symbol), 3);
  EXPECT_EQ(std::ranges::count_if(v.badges, [&](const auto& b) { return b.at == Vec2{5, 5}; }), 0)
      << "coincident points carry no badge";

  // With badges off the focused relation still shows its own, and nothing else does, so no
  // overflow appears either.
  e.badges = BadgeMode::Off;
  e.focus = h;
  const auto focused = e.build_view();
  ASSERT_EQ(focused.badges.size(), 1u);
  EXPECT_EQ(focused.badges[0].constraint, h);
  EXPECT_TRUE(focused.badge_overflow.empty());
}

TEST(EditorView, DimensionRowsAndFreedom) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  // The second line is 20 long and drops 10 over 17.32, which is 30 degrees below the first, so
  // the angle given next already holds.
  const std::uint64_t a = s.add_line(0, 0, 20, 0), b = s.add_line(0, 0, 17.3205080757, -10);
  const std::uint64_t angle = testing::must(s.add_constraint(Constraint::Angle{a, b, -std::numbers::pi / 6}));
  const std::uint64_t len = testing::must(s.add_constraint(Constraint::Length{a, 20}));
  // The length gets a formula and the angle is marked driven, so each row has one flag that the
  // other lacks.
  s.expressions.insert(len, "20 mm");
  s.driven.insert(angle);
  const std::uint64_t free_circle = s.add_circle(60, 0, 4);
  view_solve(e);
  const auto v = e.build_view();
  ASSERT_EQ(v.dimensions.size(), 2u);
  EXPECT_EQ(v.dimensions[0].constraint, angle);
  // The stored angle is -pi/6 radians; the row gives its size in degrees, 30.
  EXPECT_NEAR(v.dimensions[0].value, 30.0, 1e-9);
  EXPECT_TRUE(v.dimensions[0].angle);
  EXPECT_TRUE(v.dimensions[0].driven);
  // The parentheses mark a driven dimension; the length below is not driven and appears without
  // them.
  EXPECT_EQ(v.dimensions[0].graphic.label->text, "(30.0\u00b0)");
  EXPECT_EQ(v.dimensions[1].name, s.named_dimensions()[len]);
  EXPECT_TRUE(v.dimensions[1].formula && !v.dimensions[1].driven && !v.dimensions[1].placed);
  EXPECT_EQ(v.dimensions[1].graphic.label->text, "20.00");

  const auto row = std::ranges::find_if(v.freedom, [&](const auto& r) { return r.entity == free_circle; });
  ASSERT_NE(row, v.freedom.end());
  EXPECT_EQ(row->label, e.ordinal_label(free_circle));
  // A free circle can move its centre in x and y and change its radius, which makes three.
  EXPECT_EQ(row->free, 3u);
  EXPECT_FALSE(row->moves.empty());
  for (const auto& arrow : v.motions) {
    if (arrow.entity == free_circle) {
      EXPECT_EQ(arrow.at, (Vec2{60, 0}));
    }
  }
  const auto curve = std::ranges::find_if(v.curves, [&](const auto& c) { return c.entity == free_circle; });
  EXPECT_EQ(curve->state, 1);

  // Emptying the table stands for a solve that recorded nothing. Curves then get state 2, distinct
  // from the state 1 of the free circle above.
  e.report.analysis.entities = {};
  for (const auto& c : e.build_view().curves) EXPECT_EQ(c.state, 2) << "no freedom record";
}

TEST(EditorView, MotionWords) {
  using freedom::Translate;
  const auto slide = [](double dx, double dy) { return view::motion_text(freedom::Motion{Translate{{dx, dy}}}); };
  // The slope 0.0174 is about 0.997 degrees and still reads as horizontal, while 0.0176 below is
  // about 1.008 degrees and gets an angle. The pair brackets the limit near 1 degree.
  EXPECT_EQ(slide(1, 0.0174), "moves left and right");
  EXPECT_EQ(slide(-1, 0.0174), "moves left and right");
  EXPECT_EQ(slide(0, 1), "moves up and down");
  EXPECT_EQ(slide(0, -1), "moves up and down");
  EXPECT_EQ(slide(1, 1), "slides at 45\u00b0");
  // A motion goes both ways along its line, so -45 degrees is reported as 135.
  EXPECT_EQ(slide(1, -1), "slides at 135\u00b0");
  EXPECT_EQ(slide(1, 0.0176), "slides at 1\u00b0");
  // A direction that is not finite has no angle, so no text is returned.
  EXPECT_EQ(slide(std::numeric_limits<double>::quiet_NaN(), 1), std::nullopt);
  EXPECT_EQ(slide(std::numeric_limits<double>::infinity(), 1), std::nullopt);
  EXPECT_EQ(view::motion_text(freedom::Motion{freedom::Rotate{}}), "turns");
  EXPECT_EQ(view::motion_text(freedom::Motion{freedom::Resize{}}), "changes size");
}

TEST(EditorView, DimensionPreviewFollowsThePointerAndTheTypedValue) {
  Editor e = Editor::new_();
  const std::uint64_t a = e.sketch.add_point(10, 0), b = e.sketch.add_point(40, 0);
  view_solve(e);
  e.selection = {Selection::point(a), Selection::point(b)};
  // The pointer is above the middle of the two points, which asks for the distance between them:
  // 40 - 10 = 30.
  e.pointer = e.to_screen({25, 20});
  EXPECT_FALSE(e.dimension_preview()) << "only with the Smart Dimension tool";
  e.tool = Tool::SmartDimension;
  const auto ghost = e.dimension_preview();
  ASSERT_TRUE(ghost);
  EXPECT_EQ(ghost->value, 30.0);
  // The label follows the pointer, so it comes out at the sketch position that was turned into
  // screen coordinates above.
  EXPECT_EQ(ghost->graphic.label->at, (Vec2{25, 20}));
  e.pointer_away = true;
  EXPECT_FALSE(e.dimension_preview());
  e.pointer_away = false;

  const Vec2 place = e.to_screen({25, 20});
  // Clicking opens the value entry, and from here the preview takes its value from the typed text
  // where it can.
  e.dimension_click(place.x, place.y);
  ASSERT_TRUE(e.value_edit);
  EXPECT_EQ(e.dimension_preview()->value, 30.0) << "the first shown text keeps the value";
  e.value_edit->text = "12.5";
  EXPECT_EQ(e.dimension_preview()->value, 12.5);
  e.value_edit->text = "nonsense(";
  // The fallback is the measured 30, not the 12.5 typed before it.
  EXPECT_EQ(e.dimension_preview()->value, 30.0) << "a text that does not evaluate";
  // Setting this field is enough to drop the ghost; the text is still the one that left it visible
  // a moment ago.
  e.value_edit->existing = 7;
  EXPECT_FALSE(e.dimension_preview()) << "re-valuing a stored dimension shows no ghost";
}

TEST(EditorView, OrdinalLabels) {
  Editor e = Editor::new_();
  e.sketch.add_circle(0, 0, 1);
  const std::uint64_t line = e.sketch.add_line(0, 0, 1, 1);
  EXPECT_EQ(e.ordinal_label(line), "Line 1");
  // The fallback uses the raw id, so a label is still returned for an id that is not in the
  // sketch.
  EXPECT_EQ(e.ordinal_label(17), "Entity 17") << "an id the sketch does not number";
}

}  // namespace
}  // namespace ombric_sketch::editor
