// Clicks of the drawing and editing tools: spline and calibration points, corners, trims, end drags,
// the dynamic mirror and tool families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// Checks each coordinate on its own, so a point may be off by up to tol in x and in y at once. The
// reason text is printed with whichever coordinate fails.
void clicks_near(Vec2 got, Vec2 want, double tol, const char* why) {
  EXPECT_NEAR(got.x, want.x, tol) << why;
  EXPECT_NEAR(got.y, want.y, tol) << why;
}

// The L of (0,0)→(40,0) and (0,0)→(0,40) on one shared corner point.
Sketch clicks_ell() {
  Sketch s;
  // Both lines take this one point id instead of two points at the same place, so the corner is
  // joined by identity and needs no coincident constraint.
  const std::uint64_t corner = s.add_point(0, 0);
  (void)testing::add(s, Entity::Line{corner, s.add_point(40, 0)});
  (void)testing::add(s, Entity::Line{corner, s.add_point(0, 40)});
  return s;
}

// The same click position means different things depending on how many points are placed: a repeat
// is refused after one, adds a point after two, and closes the spline after three.
TEST(EditorDrawClick, SplinePoints) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Spline);
  const Vec2 first = e.to_screen({10, 10});
  e.draw_click(first.x, first.y);
  EXPECT_EQ(e.status, "Spline: 1 control points. Enter finishes; click the first point to close.");
  const Editor once = e;
  e.draw_click(first.x + 0.0, first.y);
  EXPECT_EQ(e.status, "Choose a different point; control points must be distinct.");
  // The status is the one field the refused click may change. Putting the old text back lets the
  // whole editor be compared, which also covers the clicks, sketch and undo stack.
  e.status = once.status;
  EXPECT_EQ(e, once) << "the same spot adds nothing";

  const Vec2 second = e.to_screen({30, 10});
  e.draw_click(second.x, second.y);
  e.draw_click(first.x + 2, first.y);  // two placed: back at the first adds a third
  ASSERT_EQ(e.clicks.size(), 3U);
  EXPECT_EQ(e.status, "Spline: 3 control points. Enter finishes; click the first point to close.");
  // Copied before the closing click, so the near miss further down starts from the same three
  // points and differs only in distance.
  Editor three = e;
  e.draw_click(first.x + 8.9, first.y);  // within 9 px of the first: closes the spline on its three points
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_EQ(e.status, "Spline created. Drag control points to reshape.");
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  const auto* closed = e.sketch.entities.values.front().as<Entity::Spline>();
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->points.front(), closed->points.back());
  // The offset (9, 0.5) is √81.25 ≈ 9.01 px away, just outside the closing radius, while 8.9 px
  // above was inside it.
  three.draw_click(first.x + 9, first.y + 0.5);
  EXPECT_EQ(three.clicks.size(), 4U) << "9 px away: another point";
}

TEST(EditorDrawClick, CalibrationPoints) {
  Editor e = Editor::new_();
  e.set_tool(Tool::CalibratePicture);
  const std::vector<std::string> prompts = {"Calibrate: click the second point of a known distance.",
                                            "Type the real distance between the two points, then Enter.",
                                            "Type the real distance between the two points, then Enter."};
  for (std::size_t k = 0; k < prompts.size(); ++k) {
    e.draw_click(300.0 + 40.0 * static_cast<double>(k), 300);
    EXPECT_EQ(e.status, prompts[k]);
    // The click count runs 1, 2, 2: the third click leaves two points in place and repeats the
    // prompt for the distance, because a calibration is measured between exactly two.
    EXPECT_EQ(e.clicks.size(), std::min<std::size_t>(k + 1, 2));
  }
}

// With a length typed, the click gives only the direction. The line measures 50 from (10, 10)
// wherever along that direction the pointer was, and the value also becomes a Length constraint.
TEST(EditorDrawClick, OtherToolsLockTheTypedField) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.clicks = {Anchor{Anchor::Free{}, {10, 10}}};
  e.draw_entry.text = "50";
  e.draw_click(500, 300);
  // A successful placement empties the typed entry, so the value does not carry over to the next
  // segment. The refused value further down stays in the field instead.
  EXPECT_EQ(e.draw_entry, draw_input::DrawState{});
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  const std::uint64_t line = e.sketch.entities.ids.front();
  EXPECT_NEAR(*e.sketch.measure(line), 50.0, 1e-9) << "the locked length places and dimensions the line";
  bool dimensioned = false;
  for (const Constraint& c : e.sketch.constraints.values)
    if (const auto* l = c.as<Constraint::Length>()) dimensioned = l->line == line && l->value == 50.0;
  EXPECT_TRUE(dimensioned);
  // Ends the chain begun by the first line, then sets the start point again, so the second half
  // begins with exactly one click and a known sketch.
  e.end_chain();
  e.clicks = {Anchor{Anchor::Free{}, {10, 10}}};
  const Sketch placed = e.sketch;
  e.draw_entry.text = "0";
  e.draw_click(500, 300);
  EXPECT_EQ(e.status, "Length out of range.");
  EXPECT_EQ(e.draw_entry.text, "0");
  EXPECT_EQ(e.sketch, placed) << "a refused value places nothing";
  // The start click survives the refusal, so another length can be typed without placing the start
  // again.
  EXPECT_EQ(e.clicks.size(), 1U);
}

TEST(EditorCornerClick, FilletAndChamfer) {
  for (const Tool tool : {Tool::Fillet, Tool::Chamfer}) {
    Editor e = testing::editor_over(clicks_ell());
    e.set_tool(tool);
    const Sketch before = e.sketch;
    // The click lands about 3.6 px from the corner, so this also checks that the corner is picked
    // within a tolerance and not only at its exact position.
    const Vec2 at = e.to_screen({0, 0}) + Vec2{3, -2};
    e.corner_click(at.x, at.y);
    EXPECT_EQ(e.status, "Corner done. Edit its dimension to change the size.");
    ASSERT_EQ(e.selection.size(), 1U);
    const Entity* made = e.sketch.entities.get(e.selection.front().id);
    ASSERT_NE(made, nullptr);
    if (tool == Tool::Fillet) {
      const auto* arc = made->as<Entity::Arc>();
      ASSERT_NE(arc, nullptr);
      // A circle of radius 5 touching both axes inside the L has its centre 5 from each, at (5,
      // 5).
      clicks_near(*e.sketch.point(arc->center), {5, 5}, 1e-6, "radius 5 touching both lines");
    } else {
      const auto* line = made->as<Entity::Line>();
      ASSERT_NE(line, nullptr);
      // The chamfer cuts 5 off each leg, so it joins (5, 0) and (0, 5), and its length is 5·√2 ≈
      // 7.07.
      EXPECT_NEAR(e.sketch.point(line->start)->distance(*e.sketch.point(line->end)), 5 * std::sqrt(2.0), 1e-6);
    }
    // Trimming both legs, adding the corner entity and adding its dimension are one undo step. A
    // single undo must give back the sketch exactly, ids and constraints included.
    ASSERT_EQ(e.undo_stack.size(), 1U);
    e.undo();
    EXPECT_EQ(e.sketch, before);
  }
}

TEST(EditorCornerClick, RefusalsChangeNothing) {
  Editor e = testing::editor_over(clicks_ell());
  e.set_tool(Tool::Fillet);
  const Editor before = e;
  // (20, 20) is 20 mm from both legs, so no corner is within reach of the click.
  const Vec2 away = e.to_screen({20, 20});
  e.corner_click(away.x, away.y);
  EXPECT_EQ(e.status, "Corner rejected: Click the corner where two lines or arcs meet.");
  e.status = before.status;
  EXPECT_EQ(e, before);

  // A corner too small for the radius: the fillet's own sentence.
  e.corner_size = 500;
  // At a right angle a fillet of radius 500 would touch each leg 500 from the corner, but the legs
  // are only 40 long. Only the prefix is checked, since the rest of the sentence comes from the
  // fillet itself.
  const Vec2 corner = e.to_screen({0, 0}) + Vec2{2, -2};
  e.corner_click(corner.x, corner.y);
  EXPECT_TRUE(e.status.starts_with("Corner rejected: ")) << e.status;
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
}

TEST(EditorEditLineAt, TrimAndDeleteMessages) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 60, 0);
  (void)s.add_line(20, -10, 20, 10);
  (void)s.add_line(40, -10, 40, 10);
  (void)s.add_constraint(Constraint::Length{line, 60});
  (void)s.add_constraint(Constraint::Horizontal{line});
  const std::uint64_t lone = s.add_line(0, 50, 30, 50);
  Editor e = testing::editor_over(s, {Selection::entity(line)});
  e.set_tool(Tool::Trim);
  // The constraint ids are noted before the trim. Counting those that have gone gives the number
  // the message must report, and constraints the trim may add cannot disturb the count.
  const std::set<std::uint64_t> held(e.sketch.constraints.ids.begin(), e.sketch.constraints.ids.end());
  // The crossing lines cut the 60 mm line at x = 20 and x = 40, so a click at x = 30 picks the
  // middle portion.
  const Vec2 mid = e.to_screen({30, 0});
  e.edit_line_at(mid.x, mid.y);
  std::size_t removed = 0;
  for (const std::uint64_t id : held) removed += e.sketch.constraints.contains(id) ? 0 : 1;
  EXPECT_EQ(e.status, "Trimmed · " + std::to_string(removed) +
                          " affected constraints removed. Undo restores the complete edit.");
  EXPECT_TRUE(e.selection.empty());
  EXPECT_EQ(e.undo_stack.size(), 1U);

  // The label has to be read while the line still exists, because the click below deletes it.
  const std::string label = e.ordinal_label(lone);
  // The crossing lines reach only y = 10, so nothing meets the line at y = 50. With no crossing to
  // trim to, Trim removes the whole line and says so.
  const Vec2 on = e.to_screen({15, 50});
  e.edit_line_at(on.x, on.y);
  EXPECT_EQ(e.status, "Deleted " + label + ": nothing crosses it. Undo restores it.");
  EXPECT_FALSE(e.sketch.entities.contains(lone));
  e.undo();
  EXPECT_TRUE(e.sketch.entities.contains(lone));

  const Editor before = e;
  e.edit_line_at(1100, 700);
  EXPECT_EQ(e.status, "Choose a line, arc, circle or spline near the portion or end to edit.");
  e.set_tool(Tool::Extend);
  const Editor extend_before = e;
  // The undo above brought the line back, so the same click finds it again. Extending it along y =
  // 50 meets nothing, which makes the edit a refusal that leaves sketch and history alone.
  e.edit_line_at(on.x, on.y);
  EXPECT_TRUE(e.status.starts_with("Edit rejected: ")) << e.status;
  EXPECT_EQ(e.sketch, extend_before.sketch);
  EXPECT_EQ(e.undo_stack, extend_before.undo_stack);
  (void)before;
}

TEST(EditorExtendAlong, StartsAtSixPixelsAndFollowsFromTheStart) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 20, 0);
  const Vec2 end = e.to_screen({20, 0});
  ExtendDrag drag{e.sketch, end, line, false};
  const Sketch before = e.sketch;
  // Five pixels stay below the threshold, so neither the sketch nor the moved flag changes, and a
  // slightly shaky click does not edit the line.
  e.extend_along(drag, end.x + 5, end.y);
  EXPECT_EQ(e.sketch, before);
  EXPECT_FALSE(drag.moved);
  e.extend_along(drag, end.x + 6, end.y);
  EXPECT_TRUE(drag.moved);
  const auto ends = e.sketch.line(line);
  ASSERT_TRUE(ends);
  clicks_near(ends->second, {21.5, 0}, 1e-9, "6 px at 4 px/mm");
  // Two pixels would not start a drag, but this one has already started and keeps following. The
  // end is worked out from the saved sketch: 20 + 2/4 = 20.5, where adding to the last move would
  // give 22.
  e.extend_along(drag, end.x + 2, end.y);
  clicks_near(e.sketch.line(line)->second, {20.5, 0}, 1e-9, "from the drag's start, not the last move");
  // The moves themselves record no undo step.
  EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EditorExtendAlong, LinkedGeometryNeverFollows) {
  Sketch s;
  const std::uint64_t arc = s.add_arc(0, 0, 20, 0, 0, 20);
  const std::uint64_t line = s.add_line(0, -40, 20, -40);
  // A linked line ending on the free arc's end: moving that end would move the host's point.
  const std::uint64_t shared = s.entities[arc].as<Entity::Arc>()->end;
  const std::uint64_t host = testing::add(s, Entity::Line{shared, s.add_point(0, 40)});
  s.linked = {line, host};
  Editor e = testing::editor_over(s);
  // Captures the entities as well as their coordinates. A line could keep its point ids while the
  // points move, or be given new points at the same place, and either would count as a change to
  // linked geometry.
  const auto host_state = [&](const Sketch& k) {
    return std::tuple{*k.entities.get(host), *k.line(host), *k.entities.get(line), *k.line(line)};
  };
  const auto held = host_state(e.sketch);
  // The first drag pulls the free arc off the point it shares with the linked host; the second
  // pulls the end of a linked line itself. Both drags count as moved, yet neither may shift a
  // linked line.
  for (const auto& [id, from, to] : {std::tuple{arc, Vec2{0, 20}, Vec2{-20, 0}}, std::tuple{line, Vec2{20, -40}, Vec2{30, -40}}}) {
    const Vec2 end = e.to_screen(from);
    ExtendDrag drag{e.sketch, end, id, false};
    const Vec2 target = e.to_screen(to);
    e.extend_along(drag, target.x, target.y);
    EXPECT_TRUE(drag.moved);
    EXPECT_EQ(host_state(e.sketch), held) << "linked lines stay as the host put them: " << id;
    EXPECT_TRUE(e.sketch.validate_user_edit(drag.before)) << id;
  }
  EXPECT_NE(e.sketch.curve(arc), s.curve(arc)) << "the free arc did follow";
}

TEST(EditorMirrorDrawn, AboutTheAxisWithinThePlacementStep) {
  Editor e = Editor::new_();
  const std::uint64_t axis = e.sketch.add_line(0, -50, 0, 50);
  const std::uint64_t drawn = e.sketch.add_line(10, 0, 20, 10);
  e.dynamic_mirror = axis;
  // The axis is in the placed list too, yet only one entity is added below, so the axis is not
  // mirrored onto itself.
  const std::vector<std::uint64_t> placed = {drawn, axis};
  const std::size_t count = e.sketch.entities.size();
  e.mirror_drawn(placed);
  ASSERT_EQ(e.sketch.entities.size(), count + 1);
  const std::uint64_t image = e.sketch.entities.ids.back();
  const auto ends = e.sketch.line(image);
  ASSERT_TRUE(ends);
  // The axis is x = 0, so mirroring only flips the sign of x: (10, 0) becomes (-10, 0) and (20,
  // 10) becomes (-20, 10).
  clicks_near(ends->first, {-10, 0}, 1e-6, "mirrored start");
  clicks_near(ends->second, {-20, 10}, 1e-6, "mirrored end");
  EXPECT_TRUE(e.undo_stack.empty()) << "no step of its own";

  // An axis deleted since: cleared, nothing mirrored.
  e.sketch.remove_entities(std::vector<std::uint64_t>{axis});
  const Sketch gone = e.sketch;
  e.mirror_drawn(placed);
  EXPECT_FALSE(e.dynamic_mirror);
  EXPECT_EQ(e.sketch, gone);
}

TEST(ToolFamily, NextInFamily) {
  // The rows cover tools without a family, which return themselves, steps inside a family, and the
  // wrap from its last tool to its first, as in Line to Point and back to Line.
  struct FamilyRow {
    Tool tool;
    Tool next;
  };
  for (const FamilyRow& r : std::vector<FamilyRow>{{Tool::Pan, Tool::Pan},
                                                   {Tool::Select, Tool::Select},
                                                   {Tool::Centerline, Tool::Centerline},
                                                   {Tool::CalibratePicture, Tool::CalibratePicture},
                                                   {Tool::Line, Tool::Point},
                                                   {Tool::Point, Tool::Line},
                                                   {Tool::ControlPointSpline, Tool::Spline},
                                                   {Tool::VerticalOrdinate, Tool::SmartDimension},
                                                   {Tool::SmartDimension, Tool::HorizontalOrdinate},
                                                   {Tool::Parallelogram, Tool::Rectangle},
                                                   {Tool::ThreePointRectangle, Tool::ThreePointCenterRectangle},
                                                   {Tool::CenterpointArc, Tool::TangentArc},
                                                   {Tool::ThreePointArc, Tool::CenterpointArc},
                                                   {Tool::ArcSlot, Tool::StraightSlot},
                                                   {Tool::ThreePointCircle, Tool::Circle},
                                                   {Tool::Stretch, Tool::Move},
                                                   {Tool::Ellipse, Tool::PartialEllipse}}) {
    EXPECT_EQ(next_in_family(r.tool), r.next) << static_cast<int>(r.tool);
  }
  // Every tool comes back to itself within five steps, through tools of its own family only.
  std::size_t in_families = 0;
  for (std::size_t k = 0; k < TOOL_COUNT; ++k) {
    const Tool t = static_cast<Tool>(k);
    Tool at = next_in_family(t);
    std::size_t steps = 1;
    // The limit on steps ends the walk even if the chain falls into a loop that leaves out the
    // starting tool, so a broken family fails the check below instead of hanging the test.
    for (; at != t && steps < 6; ++steps) at = next_in_family(at);
    EXPECT_EQ(at, t) << k;
    // A tool that is its own successor has no family. The fixed total therefore changes when a
    // tool joins or leaves one, and has to be updated with it.
    if (next_in_family(t) != t) ++in_families;
  }
  EXPECT_EQ(in_families, 24U);
}

}  // namespace
}  // namespace ombric_sketch::editor
