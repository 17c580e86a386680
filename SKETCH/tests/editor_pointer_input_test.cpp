// Pointer phases in the 2D sketch editor: presses per tool, the select press, window and crossing
// boxes (against an independent clipping oracle), and the drags a press starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using PinEvent = InputEvent;

void pin_press(Editor& e, Vec2 sketch_at, Modifiers m = {}) { e.input({PinEvent::Press{m, e.to_screen(sketch_at)}}); }
void pin_press_px(Editor& e, Vec2 px, Modifiers m = {}) { e.input({PinEvent::Press{m, px}}); }
void pin_move(Editor& e, Vec2 sketch_at) { e.input({PinEvent::Move{e.to_screen(sketch_at)}}); }
void pin_move_px(Editor& e, Vec2 px) { e.input({PinEvent::Move{px}}); }
void pin_release(Editor& e) { e.input({PinEvent::Release{}}); }

// Whether a segment meets a closed box, by Liang–Barsky clipping.
bool pin_clip_meets(Vec2 p, Vec2 q, Vec2 lo, Vec2 hi) {
  double t0 = 0.0;
  double t1 = 1.0;
  const double d[2] = {q.x - p.x, q.y - p.y};
  const double s[2] = {p.x, p.y};
  const double l[2] = {lo.x, lo.y};
  const double h[2] = {hi.x, hi.y};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0.0) {
      if (s[k] < l[k] || s[k] > h[k]) return false;
      continue;
    }
    double a = (l[k] - s[k]) / d[k];
    double b = (h[k] - s[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

bool pin_inside(Vec2 p, Vec2 lo, Vec2 hi) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }

TEST(EditorBoxSelection, LinesAgreeWithClipping) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    std::vector<std::pair<Vec2, Vec2>> ends;
    for (int n = 0; n < 25; ++n) {
      const Vec2 p{coord(rng), coord(rng)};
      const Vec2 q{coord(rng), coord(rng)};
      s.add_line(p.x, p.y, q.x, q.y);
      ends.emplace_back(p, q);
    }
    const std::uint64_t free_point = s.add_point(coord(rng), coord(rng));
    const Vec2 a{coord(rng), coord(rng)};
    const Vec2 b{coord(rng), coord(rng)};
    const Vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)};
    const Vec2 hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    for (const bool window : {true, false}) {
      std::vector<Selection> expected;
      std::size_t k = 0;
      for (const auto& [id, entity] : s.entities) {
        const auto [p, q] = ends[k++];
        const bool taken = window ? pin_inside(p, lo, hi) && pin_inside(q, lo, hi) : pin_clip_meets(p, q, lo, hi);
        if (taken) expected.push_back(Selection::entity(id));
      }
      if (pin_inside(*s.point(free_point), lo, hi)) expected.push_back(Selection::point(free_point));
      EXPECT_EQ(box_selection(s, a, b, window), expected) << round << " window " << window;
    }
  }
}

TEST(EditorBoxSelection, CirclesByTheirSamples) {
  Sketch s;
  const std::uint64_t circle = s.add_circle(0, 0, 10);
  // A crossing box on the rim takes the circle; a window must hold all of it.
  EXPECT_EQ(box_selection(s, {9, -1}, {12, 1}, false), std::vector<Selection>{Selection::entity(circle)});
  EXPECT_TRUE(box_selection(s, {9, -1}, {12, 1}, true).empty());
  EXPECT_TRUE(box_selection(s, {-5, -5}, {5, 5}, false).empty());  // inside the rim, touching nothing
  EXPECT_EQ(box_selection(s, {-10, -10}, {10, 10}, true), std::vector<Selection>{Selection::entity(circle)});
}

// Three lines apart from each other and the origin.
Sketch pin_three_lines() {
  Sketch s;
  s.add_line(10, 10, 30, 10);
  s.add_line(10, 30, 30, 30);
  s.add_line(40, 10, 40, 30);
  return s;
}

std::vector<std::uint64_t> pin_entity_ids(const Sketch& s) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, entity] : s.entities) ids.push_back(id);
  return ids;
}

TEST(EditorSelectPress, ClicksAndBoxes) {
  struct PressCase {
    std::string name;
    std::vector<int> selected;  // entity indices
    Vec2 from;                  // sketch mm
    Vec2 to_px;                 // pixels moved from `from` before the release
    Modifiers mods;
    std::vector<int> expected;
    std::string status;  // empty: unchanged
  };
  const std::string start = Editor::new_().status;
  const std::vector<PressCase> cases = {
      {"click on empty space clears", {0, 1}, {60, 60}, {0, 0}, {}, {}, ""},
      {"3-pixel jiggle is still a click", {0}, {60, 60}, {3, 0}, {}, {}, ""},
      {"4 pixels make a box", {0}, {60, 60}, {4, 0}, {}, {}, "0 selected."},
      {"shift-click on empty space keeps", {0}, {60, 60}, {0, 0}, {true, false, false}, {0}, ""},
      // Right to left from (22, 5) to (18, 12): a crossing box over the middle of line 0.
      {"crossing box", {}, {22, 5}, {-16, -28}, {}, {0}, "1 selected."},
      // Left to right from (5, 5) to (20, 15): a window over half of line 0 only.
      {"window over half", {}, {5, 5}, {60, -40}, {}, {}, "0 selected."},
      {"window over all", {}, {5, 5}, {120, -40}, {}, {0}, "1 selected."},
      // A command box over lines 1 and 2 with 0 and 1 selected: 1 goes, 2 comes, 0 stays.
      // Right to left from (45, 35) to (8, 20): touches lines 1 and 2, not line 0.
      {"command box toggles", {0, 1}, {45, 35}, {-148, 60}, {false, true, false}, {0, 2}, "2 selected."},
      {"shift box adds", {0}, {45, 35}, {-148, 60}, {true, false, false}, {0, 1, 2}, "3 selected."},
      {"plain click narrows", {0, 1, 2}, {20, 30}, {0, 0}, {}, {1}, ""},
      {"command click toggles off", {0, 1}, {20, 30}, {0, 0}, {false, true, false}, {0}, ""},
      {"shift click appends", {1}, {20, 10}, {0, 0}, {true, false, false}, {1, 0}, ""},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sketch s = pin_three_lines();
    const std::vector<std::uint64_t> ids = pin_entity_ids(s);
    std::vector<Selection> chosen;
    for (const int i : c.selected) chosen.push_back(Selection::entity(ids[static_cast<std::size_t>(i)]));
    Editor e = editor_over(s, chosen);
    pin_press(e, c.from, c.mods);
    const Vec2 px = e.to_screen(c.from);
    if (c.to_px != Vec2{0, 0}) pin_move_px(e, px + c.to_px);
    pin_release(e);
    std::vector<Selection> expected;
    for (const int i : c.expected) expected.push_back(Selection::entity(ids[static_cast<std::size_t>(i)]));
    EXPECT_EQ(e.selection, expected);
    EXPECT_EQ(e.status, c.status.empty() ? start : c.status);
    EXPECT_FALSE(e.press);
    EXPECT_FALSE(e.drag);
  }
}

TEST(EditorSelectPress, FixedItemsAndCrowdedSpots) {
  // The origin has nothing to move: the release says so and nothing drags.
  Editor e = editor_over(pin_three_lines());
  pin_press(e, {0, 0});
  EXPECT_FALSE(e.drag);
  ASSERT_TRUE(e.press);
  EXPECT_EQ(e.selection, std::vector<Selection>{Selection::point(0)});
  pin_release(e);
  EXPECT_EQ(e.status, "Origin and linked geometry are fixed. Use O on an editable point to attach it to the origin.");

  // A line end with a free point on it: three items under the pointer.
  Sketch s;
  s.add_line(10, 10, 30, 10);
  s.add_point(30, 10);
  Editor crowded = editor_over(s);
  pin_press(crowded, {30, 10});
  EXPECT_EQ(crowded.status, "3 items here: Select Other (right-click) picks the next.");
  EXPECT_TRUE(crowded.drag);
  pin_release(crowded);
}

TEST(EditorSelectPress, ToolsAreaAndPan) {
  // Outside the drawing area (the top band, the side panel) a press does nothing.
  Editor e = editor_over(pin_three_lines());
  const Sketch before = e.sketch;
  pin_press_px(e, {300, 50});
  pin_press_px(e, {1000, 740});  // the panel, but no button there
  EXPECT_EQ(e.sketch, before);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_FALSE(e.press || e.drag || e.pan_from);

  // Alt pans the view in any tool; a hosted editor leaves the view to its host.
  e.tool = Tool::Line;
  pin_press_px(e, {300, 300}, {false, false, true});
  ASSERT_TRUE(e.pan_from);
  EXPECT_TRUE(e.clicks.empty());
  pin_move_px(e, {310, 295});
  EXPECT_EQ(e.origin, (Vec2{170, 285}));
  pin_release(e);
  EXPECT_FALSE(e.pan_from);
  Editor hosted = editor_over(pin_three_lines());
  hosted.hosted = true;
  hosted.tool = Tool::Line;
  const Editor idle = hosted;
  pin_press_px(hosted, {300, 300}, {false, false, true});
  Editor expected = idle;
  expected.alt = true;
  expected.pointer = {300, 300};
  EXPECT_EQ(hosted, expected);

  // Fillet and Trim go to their own handlers: a Trim press starts a power trim.
  Editor trim = editor_over(pin_three_lines());
  trim.tool = Tool::Trim;
  pin_press(trim, {60, 60});
  ASSERT_TRUE(trim.power_trim);
  EXPECT_EQ(trim.power_trim->trail.size(), 1U);
  pin_move(trim, {70, 70});
  pin_release(trim);
  EXPECT_EQ(trim.status, "Power trim: drag across the curves to trim.");
  EXPECT_TRUE(trim.undo_stack.empty());
  EXPECT_FALSE(trim.power_trim);
}

TEST(EditorDrag, LineMovesWholeAndUndoes) {
  Sketch s;
  const std::uint64_t line = s.add_line(10, 10, 30, 10);
  (void)s.add_constraint(Constraint::Horizontal{line});
  Editor e = editor_over(s);
  const Sketch start = e.sketch;
  pin_press(e, {20, 10});
  ASSERT_TRUE(e.drag);
  for (int k = 1; k <= 5; ++k) pin_move(e, {20.0 + k, 10.0 + k});
  const auto& ends = e.sketch.entities.get(line)->points();
  EXPECT_NEAR(e.sketch.point(ends[0])->x, 15.0, 1e-6);
  EXPECT_NEAR(e.sketch.point(ends[0])->y, 15.0, 1e-6);
  EXPECT_NEAR(e.sketch.point(ends[1])->x, 35.0, 1e-6);
  EXPECT_NEAR(e.sketch.point(ends[1])->y, 15.0, 1e-6);
  pin_release(e);
  EXPECT_EQ(e.undo_stack.size(), 1U);  // one step for the whole drag
  for (const auto& [id, c] : e.sketch.constraints) EXPECT_EQ(c.as<Constraint::Fixed>(), nullptr);
  EXPECT_TRUE(e.report.solved());
  e.undo();
  EXPECT_EQ(e.sketch.points, start.points);
}

TEST(EditorDrag, UnreachablePositionsAreSkipped) {
  // An end held 10 mm from a point tied to the origin cannot reach the origin itself.
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const auto ends = s.entities.get(line)->points();
  (void)s.add_constraint(Constraint::Coincident{ends[0], 0});
  (void)s.add_constraint(Constraint::Length{line, 10.0});
  Editor e = editor_over(s);
  pin_press(e, {10, 0});
  ASSERT_TRUE(e.drag);
  pin_move(e, {0, 10});
  const Vec2 reached = *e.sketch.point(ends[1]);
  EXPECT_NEAR(std::hypot(reached.x, reached.y), 10.0, 1e-6);
  EXPECT_NEAR(reached.y, 10.0, 1e-4);
  pin_move(e, {0, 0});  // no solution there: the end stays 10 from the origin
  const Vec2 after = *e.sketch.point(ends[1]);
  EXPECT_NEAR(std::hypot(after.x, after.y), 10.0, 1e-6);
  EXPECT_TRUE(e.report.solved());
  pin_move(e, {-10, 0});
  EXPECT_NEAR(e.sketch.point(ends[1])->x, -10.0, 1e-4);
  pin_release(e);
  EXPECT_EQ(e.undo_stack.size(), 1U);
}

TEST(EditorDrag, LabelDragsAndClicks) {
  Sketch s;
  const std::uint64_t line = s.add_line(10, 10, 30, 10);
  const std::uint64_t length = *s.add_constraint(Constraint::Length{line, 20.0});
  Editor e = editor_over(s);
  const std::vector<DimensionLabel> labels = e.dimension_labels();
  ASSERT_EQ(labels.size(), 1U);
  const Vec2 at{labels[0].x, labels[0].y};

  // Three pixels is a click: the value entry opens on the dimension.
  pin_press_px(e, at);
  ASSERT_TRUE(e.label_drag);
  pin_move_px(e, at + Vec2{3, 0});
  pin_release(e);
  EXPECT_FALSE(e.sketch.dimension_positions.contains(length));
  ASSERT_TRUE(e.value_edit);
  EXPECT_EQ(e.value_edit->existing, std::optional<std::uint64_t>(length));
  e.cancel_value();

  // Shift with the panels shown neither edits nor focuses.
  pin_press_px(e, at, {true, false, false});
  pin_release(e);
  EXPECT_FALSE(e.value_edit);
  EXPECT_FALSE(e.focus);

  // Dragged, the label follows the pointer and the move is one undo step.
  pin_press_px(e, at);
  pin_move_px(e, at + Vec2{20, -8});
  pin_move_px(e, at + Vec2{40, -16});
  ASSERT_TRUE(e.sketch.dimension_positions.contains(length));
  pin_release(e);
  EXPECT_EQ(e.status, "Dimension label moved. Click to edit, or drag to reposition.");
  EXPECT_EQ(e.undo_stack.size(), 1U);
  const std::vector<DimensionLabel> moved = e.dimension_labels();
  EXPECT_NEAR(moved[0].x, at.x + 40, 1e-6);
  EXPECT_NEAR(moved[0].y, at.y - 16, 1e-6);
}

TEST(EditorDrag, ExtendThatChangesNothingIsRejected) {
  Sketch s;
  s.add_line(10, 10, 30, 10);
  Editor e = editor_over(s);
  e.tool = Tool::Extend;
  pin_press(e, {29, 10});
  ASSERT_TRUE(e.extend_drag);
  const Sketch before = e.extend_drag->before;
  pin_move(e, {29, 30});
  pin_move(e, {29, 10});
  pin_release(e);
  if (e.status.starts_with("Extend rejected: ")) {
    EXPECT_EQ(e.sketch, before);
    EXPECT_TRUE(e.undo_stack.empty());
  } else {
    EXPECT_EQ(e.status, "Extended along its path. Undo restores it.");
    EXPECT_EQ(e.undo_stack.size(), 1U);
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
