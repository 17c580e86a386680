// What lies under the pointer, loading a sketch, checkpoints and leaving a tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

TEST(EditorHit, PointsThenCurvesWithinTheirRadii) {
  Editor e = Editor::new_();
  // Geometry goes straight into the sketch, with no edit, solve or undo step, because the
  // candidates are read from the sketch as it stands.
  Sketch& s = e.sketch;
  const std::uint64_t line = s.add_line(10, 10, 40, 10);
  const std::uint64_t lone = s.add_point(25, 10);  // on the line
  // Offsets are added after the conversion to the screen, since the hit radii are in pixels and do
  // not follow the scale.
  const Vec2 p = e.to_screen({10, 10});
  const std::uint64_t start = s.entities[line].as<Entity::Line>()->start;
  struct HitRow {
    Vec2 at;
    std::vector<Selection> want;
    const char* why;
  };
  const Vec2 q = e.to_screen({25, 10});
  // Both radii leave out their limit: 9 px for points and 7 px for curves. At 8.9 px beyond the
  // end the line is out of its own reach, so the point comes alone. At (3, 1) from the lone point,
  // the line is 1 px away and the point about 3.2 px, yet the point comes first.
  const std::vector<HitRow> rows = {
      {p + Vec2{-8.9, 0}, {Selection::point(start)}, "8.9 px from the end: hit; the line ends there"},
      {p + Vec2{-9, 0}, {}, "9 px: nothing"},
      {e.to_screen({20, 10}) + Vec2{0, 6.9}, {Selection::entity(line)}, "6.9 px from the line"},
      {e.to_screen({20, 10}) + Vec2{0, 7}, {}, "7 px from the line"},
      {q + Vec2{3, 1}, {Selection::point(lone), Selection::entity(line)}, "the point before the nearer line"},
  };
  for (const HitRow& r : rows) EXPECT_EQ(e.candidates(r.at, false), r.want) << r.why;
  // hit answers the first of the candidates.
  EXPECT_EQ(e.hit(q.x + 3, q.y + 1), Selection::point(lone));
}

TEST(EditorHit, OriginAndItsCaption) {
  Editor e = Editor::new_();
  const std::uint64_t through = e.sketch.add_line(-10, 10, 10, -10);
  const std::uint64_t circle = e.sketch.add_circle(0, 0, 1);  // 4 px round the origin
  const Vec2 o = e.to_screen({0, 0});
  const std::uint64_t centre = e.sketch.entities[circle].as<Entity::Circle>()->center;
  // The circle's centre lies exactly on the origin, so both are 1 px away and the order between
  // them is by rule, not by distance. The circle itself is 3 px away and the line under 1 px.
  EXPECT_EQ(e.candidates(o + Vec2{1, 0}, false),
            (std::vector<Selection>{Selection::point(centre), Selection::point(0), Selection::entity(through),
                                    Selection::entity(circle)}))
      << "stored points, the origin, then the curves";
  // The caption box: 12 px right and 22 px above the origin, 70 × 16 px.
  for (const Vec2 in : {Vec2{12, -22}, Vec2{81.9, -6.1}})
    EXPECT_EQ(e.candidates(o + in, true), (std::vector<Selection>{Selection::point(0)})) << in.x;
  // The right and bottom edges lie outside the box: 12 + 70 = 82 and -22 + 16 = -6. The third
  // position falls just short of the left edge at 12.
  for (const Vec2 out : {Vec2{82, -10}, Vec2{40, -6}, Vec2{11.9, -10}})
    EXPECT_TRUE(e.candidates(o + out, true).empty()) << out.x;
  EXPECT_TRUE(e.candidates(o + Vec2{40, -10}, false).empty()) << "only with the flag";
  e.panels = false;
  EXPECT_TRUE(e.candidates(o + Vec2{40, -10}, true).empty()) << "only with the editor's panels";
}

TEST(EditorHit, HiddenHandlesAndDrawnSplines) {
  Editor e = Editor::new_();
  e.panels = false;
  // A cubic with four control points and a knot vector of 4 + 3 + 1 = 8 values; the repeated end
  // knots make the curve start and end on the outer points.
  const std::uint64_t spline =
      testing::must(e.sketch.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {10, 20}, {30, -20}, {40, 0}}));
  const auto& cps = e.sketch.entities[spline].as<Entity::Spline>()->points;
  const Vec2 handle = e.to_screen(*e.sketch.point(cps[1]));
  // The handle is at height 20 while the curve rises to about 5.8 there, so they are more than 50
  // px apart. With the spline unselected, its control points are not offered.
  EXPECT_TRUE(e.candidates(handle, false).empty()) << "a hidden handle far from the drawn curve";
  e.selection = {Selection::entity(spline)};
  EXPECT_EQ(e.candidates(handle, false), (std::vector<Selection>{Selection::point(cps[1])}));
  const auto curve = *e.sketch.spline_curve(e.sketch.entities[spline]);
  const Vec2 on = e.to_screen(curve.point(0.3));
  // Close to the curve itself and far from its handles, so the spline is found by its drawn shape
  // although its handles now show.
  EXPECT_EQ(e.candidates(on + Vec2{0, 5}, false), (std::vector<Selection>{Selection::entity(spline)}));
  EXPECT_TRUE(e.candidates(on + Vec2{0, 30}, false).empty());
  // An ellipse is measured on its drawn outline too.
  const std::uint64_t ellipse = testing::must(e.sketch.add_ellipse({100, 0}, {120, 0}, 8));
  EXPECT_EQ(e.candidates(e.to_screen({100, 8}) + Vec2{0, -3}, false), (std::vector<Selection>{Selection::entity(ellipse)}));
  // The outline is at least 8 units away, 32 px, so the centre point is the single candidate.
  EXPECT_TRUE(e.candidates(e.to_screen({100, 0}), false).size() == 1u) << "its centre point only";
}

TEST(EditorHit, ArcsBySweep) {
  Editor e = Editor::new_();
  const std::uint64_t arc = e.sketch.add_arc(0, 0, 10, 0, 0, 10);
  // The middle of the quarter arc, moved outwards by (3, -3) px, which is about 4.2 px and within
  // the 7 px for curves.
  EXPECT_EQ(e.candidates(e.to_screen({7.0710678, 7.0710678}) + Vec2{3, -3}, false),
            (std::vector<Selection>{Selection::entity(arc)}));
  // This position is on the full circle but opposite the arc, so a test of the radius alone would
  // wrongly report a hit.
  EXPECT_TRUE(e.candidates(e.to_screen({-7.0710678, -7.0710678}), false).empty()) << "off the sweep";
}

TEST(EditorLoading, SetSketchIsOneUndoStep) {
  Editor e = Editor::new_();
  // Added without an edit, so the undo stack is empty; set_sketch itself must record this sketch
  // for the undo below to bring it back.
  e.sketch.add_line(0, 0, 5, 5);
  const Sketch first = e.sketch;
  Sketch next;
  next.add_circle(10, 10, 3);
  e.selection = {Selection::point(1)};
  e.set_tool(Tool::Rectangle);
  ASSERT_TRUE(e.set_sketch(next));
  EXPECT_TRUE(e.selection.empty());
  EXPECT_EQ(e.undo_stack.size(), 1u);
  e.undo();
  EXPECT_EQ(e.sketch, first);
}

TEST(EditorLoading, CheckpointNamesNewDimensionsOnly) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 10, 0);
  // Copies the line's end points, so they do not depend on a reference into the sketch while
  // constraints are added.
  const auto ends = *e.sketch.entities[line].as<Entity::Line>();
  // Taken after the line but before the constraints: checkpoint tells new dimensions by comparing
  // with this copy.
  Sketch before = e.sketch;
  const std::uint64_t h = testing::must(e.sketch.add_constraint(Constraint::Horizontal{line}));
  const std::uint64_t d = testing::must(e.sketch.add_constraint(Constraint::Distance{ends.start, ends.end, 10}));
  // Seeds the redo stack, which a new step has to empty.
  e.redo_stack.push_back(before);
  e.checkpoint(before);
  EXPECT_TRUE(e.sketch.dimension_names.contains(d));
  EXPECT_FALSE(e.sketch.dimension_names.contains(h));
  EXPECT_TRUE(e.redo_stack.empty());
  // A changed value of a known dimension names nothing new.
  e.sketch.dimension_names = {};
  before = e.sketch;
  e.sketch.constraints.get_mut(d)->as<Constraint::Distance>()->value = 12;
  e.checkpoint(before);
  EXPECT_TRUE(e.sketch.dimension_names.empty());
  // Unlike an edit, checkpoint records a step even when nothing changed. Two steps are already
  // there, so 98 more fill the stack to 100, the 99th pushes out the first and the 100th pushes
  // out the one with the old distance.
  for (int k = 0; k < 100; ++k) e.checkpoint(e.sketch);
  EXPECT_EQ(e.undo_stack.size(), 100u);
  EXPECT_NE(e.undo_stack.front(), before) << "the 101st step dropped the oldest";
}

TEST(EditorLoading, CancelToolRestoresAHalfDrawnShape) {
  Editor e = Editor::new_();
  const Sketch empty = e.sketch;
  e.set_tool(Tool::Rectangle);
  e.clicks.push_back({});
  // Set away from its resting value of 2, so that the reset can be seen.
  e.axis_lock = 1;
  e.cancel_tool();
  EXPECT_EQ(e.tool, Tool::Select);
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_EQ(e.axis_lock, 2);
  EXPECT_EQ(e.sketch, empty);
}

}  // namespace
}  // namespace ombric_sketch::editor
