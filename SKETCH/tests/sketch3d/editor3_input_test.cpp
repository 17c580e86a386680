// Input of the 3D sketch editor: click and box selection with their modifiers, window and crossing boxes,
// presses that do and do not start a point drag, drag steps, their release and Abandon, and hover by tool.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "editor3_support.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_input_test {

using editor3_support::click3;
using editor3_support::InputEvent;
using editor3_support::Modifiers;
using editor3_support::move3;
using editor3_support::press3;
using editor3_support::release3;
using ombric_sketch::sketch3d::editor::Command3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::SelectionSet;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;

// Seen from the top: model (x, y) at pixel (128 + x, 128 − y).
Editor3 input_editor3(const Sketch3& s) { return editor3_support::loaded_top3(s); }

constexpr Modifiers SHIFT3{.shift = true, .command = false, .alt = false};
constexpr Modifiers COMMAND3{.shift = false, .command = true, .alt = false};

TEST(Editor3Input, ClickOnEmptySpaceEmptiesTheSelectionOnlyWithoutModifiers) {
  Sketch3 s;
  const auto p = s.add_point({20, 0, 0});  // at (148, 128)
  struct ClickRow3 {
    Modifiers held;
    bool kept;
  };
  for (const ClickRow3& row : {ClickRow3{{}, false}, ClickRow3{SHIFT3, true}, ClickRow3{COMMAND3, true}}) {
    SCOPED_TRACE(row.kept);
    Editor3 e = input_editor3(s);
    click3(e, 148, 128);
    ASSERT_EQ(e.selection, SelectionSet{Selection::point(p)});
    // The plain press on a free point began a drag; without a move it records nothing.
    EXPECT_FALSE(e.drag);
    EXPECT_TRUE(e.undo.empty());
    press3(e, 30, 30, row.held);
    EXPECT_EQ(e.selection, SelectionSet{Selection::point(p)});  // nothing changes before the release
    release3(e);
    EXPECT_EQ(e.selection.empty(), !row.kept);
    EXPECT_EQ(e.click, (std::pair{30.0, 30.0}));
    EXPECT_FALSE(e.box_select);
  }
}

TEST(Editor3Input, WindowBoxesTakeWholeCurvesCrossingBoxesAlsoTouchingOnes) {
  Sketch3 s;
  const auto a = s.add_point({-20, 0, 0}), b = s.add_point({20, 0, 0});  // (108, 128) and (148, 128)
  const auto level = s.add_entity(Entity3::Line{a, b}).value();
  const auto c = s.add_point({40, -40, 0}), d = s.add_point({80, 0, 0});  // (168, 168) to (208, 128)
  const auto slant = s.add_entity(Entity3::Line{c, d}).value();
  const auto plane = s.add_plane({-80, 80, 0}, {0, 0, 1}, "Side").value();  // outline x, y in [-2, 98]
  struct BoxRow3 {
    const char* name;
    double x0, y0, x1, y1;
    SelectionSet expected;
  };
  const BoxRow3 rows[] = {
      // The origin lies in this box but is never box-selected.
      {"window round the level line",
       100,
       120,
       150,
       136,
       {Selection::point(a), Selection::point(b), Selection::entity(level)}},
      {"window round half of it", 100, 120, 130, 136, {Selection::point(a)}},
      {"crossing round half of it", 131, 118, 100, 136, {Selection::point(a), Selection::entity(level)}},
      {"crossing the middle only", 140, 120, 115, 136, {Selection::entity(level)}},
      // Inside the slant line's bounds but below it: the segment misses the box.
      {"crossing beside the slant line", 200, 160, 190, 150, {}},
      {"crossing the slant line", 204, 150, 186, 130, {Selection::entity(slant)}},
      {"window round the plane", -10, -10, 100, 100, {Selection::entity(plane)}},
      {"window round part of the plane", -10, -10, 60, 100, {}},
      {"crossing the plane's edge", 60, 90, 50, 110, {Selection::entity(plane)}},
      // Upwards: edges are the minimum and maximum of both corners; edges are included.
      {"window drawn upwards",
       100,
       140,
       148,
       100,
       {Selection::point(a), Selection::point(b), Selection::entity(level)}},
  };
  for (const BoxRow3& row : rows) {
    SCOPED_TRACE(row.name);
    Editor3 e = input_editor3(s);
    e.selection = {Selection::point(c)};
    press3(e, row.x0, row.y0);
    ASSERT_TRUE(e.box_select);
    move3(e, (row.x0 + row.x1) / 2, (row.y0 + row.y1) / 2);
    move3(e, row.x1, row.y1);
    EXPECT_EQ(e.selection, SelectionSet{Selection::point(c)});
    release3(e);
    EXPECT_EQ(e.selection, row.expected);
  }
}

// Whether p lies strictly left of the directed line a→b.
double turn3(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> p) {
  return (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
}

// Segments in general position cross when each one's ends lie on both sides of the other.
bool segments_cross3(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c,
                     std::pair<double, double> d) {
  return (turn3(a, b, c) > 0) != (turn3(a, b, d) > 0) && (turn3(c, d, a) > 0) != (turn3(c, d, b) > 0);
}

TEST(Editor3Input, BoxesAgreeWithEdgeCrossingsOnRandomLines) {
  std::mt19937 random(194);
  std::uniform_real_distribution<double> pixel(20.0, 236.0), reach(-60.0, 60.0);
  int crossing_hits = 0, window_hits = 0, misses = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const std::pair<double, double> a{pixel(random), pixel(random)};
    const std::pair<double, double> b{a.first + reach(random), a.second + reach(random)};
    const std::pair<double, double> from{pixel(random), pixel(random)}, to{pixel(random), pixel(random)};
    Sketch3 s;
    const auto pa = s.add_point({a.first - 128, 128 - a.second, 0}),
               pb = s.add_point({b.first - 128, 128 - b.second, 0});
    const auto line = s.add_entity(Entity3::Line{pa, pb}).value();
    Editor3 e = input_editor3(s);
    if (!e.candidates_at(from.first, from.second).empty() || std::abs(to.first - from.first) <= 4) continue;
    press3(e, from.first, from.second);
    move3(e, to.first, to.second);
    release3(e);
    const double x0 = std::min(from.first, to.first), x1 = std::max(from.first, to.first);
    const double y0 = std::min(from.second, to.second), y1 = std::max(from.second, to.second);
    const auto inside = [&](std::pair<double, double> p) {
      return p.first >= x0 && p.first <= x1 && p.second >= y0 && p.second <= y1;
    };
    const std::array<std::pair<double, double>, 4> corners{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    bool crosses = inside(a) || inside(b);
    for (std::size_t i = 0; i < 4; ++i) crosses = crosses || segments_cross3(a, b, corners[i], corners[(i + 1) % 4]);
    const bool window = to.first >= from.first;
    const bool expected = window ? inside(a) && inside(b) : crosses;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    EXPECT_EQ(e.selection.contains(Selection::entity(line)), expected);
    EXPECT_EQ(e.selection.contains(Selection::point(pa)), inside(a));
    (expected ? (window ? window_hits : crossing_hits) : misses) += 1;
  }
  // The draw reaches every kind of answer.
  EXPECT_GT(crossing_hits, 20);
  EXPECT_GT(window_hits, 10);
  EXPECT_GT(misses, 20);
}

TEST(Editor3Input, BoxModesAddAndToggleAndSmallBoxesAreClicks) {
  Sketch3 s;
  const auto a = s.add_point({-20, 0, 0}), b = s.add_point({20, 0, 0});
  const auto level = s.add_entity(Entity3::Line{a, b}).value();
  Editor3 e = input_editor3(s);
  e.selection = {Selection::point(a)};
  press3(e, 100, 120, SHIFT3);
  move3(e, 150, 136);
  release3(e);
  EXPECT_EQ(e.selection, (SelectionSet{Selection::point(a), Selection::point(b), Selection::entity(level)}));
  e.selection = {Selection::point(a)};
  press3(e, 100, 120, COMMAND3);
  move3(e, 150, 136);
  release3(e);
  EXPECT_EQ(e.selection, (SelectionSet{Selection::point(b), Selection::entity(level)}));

  // 4 pixels are still a click; past them the box is dragged, and stays so when the pointer comes back.
  press3(e, 100, 120);
  move3(e, 100, 124);
  EXPECT_FALSE(e.box_select->dragged);
  move3(e, 100, 116);  // 4 pixels away
  EXPECT_FALSE(e.box_select->dragged);
  move3(e, 150, 136);
  EXPECT_TRUE(e.box_select->dragged);
  move3(e, 100, 121);
  EXPECT_TRUE(e.box_select->dragged);
  EXPECT_EQ(e.box_select->to, (std::pair{100.0, 121.0}));
  release3(e);
  EXPECT_TRUE(e.selection.empty());  // a box holding nothing replaced the selection

  // A small box with shift held changes nothing; without it empties the selection.
  e.selection = {Selection::point(a)};
  press3(e, 100, 120, SHIFT3);
  move3(e, 150, 120.5);
  move3(e, 103, 120);
  press3(e, 100, 120, SHIFT3);  // a fresh press replaces the box
  move3(e, 103, 120);
  release3(e);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(a)});
}

TEST(Editor3Input, PressesSelectAndOnlyFreeStoredPointsStartADrag) {
  Sketch3 s;
  const auto free_point = s.add_point({20, 0, 0});  // (148, 128)
  const auto linked = s.set_linked(7, ombric_sketch::sketch3d::linked::LinkedGeometry3::Vertex{{-20, 0, 0}}).value();
  const auto a = s.add_point({0, 40, 0}), b = s.add_point({40, 40, 0});  // y = 88
  const auto top = s.add_entity(Entity3::Line{a, b}).value();
  Editor3 e = input_editor3(s);

  press3(e, 108, 128);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(linked)});
  EXPECT_FALSE(e.drag);
  release3(e);
  press3(e, 128, 128);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(0)});
  EXPECT_FALSE(e.drag);
  release3(e);
  press3(e, 148, 128, SHIFT3);
  EXPECT_EQ(e.selection, (SelectionSet{Selection::point(0), Selection::point(free_point)}));
  EXPECT_FALSE(e.drag);
  release3(e);
  press3(e, 128, 128, COMMAND3);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(free_point)});
  release3(e);
  press3(e, 148, 90);  // the line, 2 pixels off
  EXPECT_EQ(e.selection, SelectionSet{Selection::entity(top)});
  EXPECT_FALSE(e.drag);
  release3(e);
  press3(e, 149, 127);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(free_point)});
  ASSERT_TRUE(e.drag);
  EXPECT_EQ(e.drag->point, free_point);
  EXPECT_EQ(e.drag->before, e.sketch);
  EXPECT_FALSE(e.drag->moved);
  // A press clears the message; alt plays no part.
  e.message = "stale";
  release3(e);
  press3(e, 30, 30, Modifiers{.shift = false, .command = false, .alt = true});
  EXPECT_FALSE(e.message);
  release3(e);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_TRUE(e.undo.empty());
}

TEST(Editor3Input, ADragMovesThePointInThePlaneThroughItAsOneUndoStep) {
  Sketch3 s;
  const auto p = s.add_point({20, 0, 5});
  const auto q = s.add_point({-20, 0, 0});
  s.add_entity(Entity3::Line{p, q}).value();
  Editor3 e = input_editor3(s);
  const Sketch3 before = e.sketch;
  press3(e, 148, 128);
  move3(e, 158, 118);
  move3(e, 168, 108);
  const Vec3 at = *e.sketch.point(p);
  EXPECT_NEAR(at.x, 40, 1e-9);
  EXPECT_NEAR(at.y, 20, 1e-9);
  EXPECT_EQ(at.z, 5);  // the plane through the point, not the XY plane itself
  EXPECT_TRUE(e.drag->moved);
  EXPECT_TRUE(e.undo.empty());
  release3(e);
  EXPECT_FALSE(e.drag);
  ASSERT_EQ(e.undo.size(), 1U);
  EXPECT_EQ(e.undo.front(), before);
  e.command(Command3::Undo{});
  EXPECT_EQ(e.sketch, before);

  // Another base plane moves it in that plane.
  e.base_plane = 1;  // YZ: the view ray runs along it, nothing moves
  press3(e, 148, 128);
  move3(e, 170, 100);
  EXPECT_EQ(e.sketch, before);
  release3(e);
  EXPECT_EQ(e.undo.size(), 0U);
}

TEST(Editor3Input, AFailedDragStepKeepsTheLastAcceptedPosition) {
  Sketch3 s;
  const auto a = s.add_point({10, 0, 0}), b = s.add_point({30, 0, 0});  // (138, 128) and (158, 128)
  s.add_entity(Entity3::Line{a, b}).value();
  Editor3 e = input_editor3(s);
  const Sketch3 before = e.sketch;

  // Onto the other end the line collapses: the step is refused and nothing is recorded.
  press3(e, 138, 128);
  move3(e, 158, 128);
  EXPECT_EQ(e.sketch, before);
  EXPECT_FALSE(e.drag->moved);
  release3(e);
  EXPECT_TRUE(e.undo.empty());

  press3(e, 138, 128);
  move3(e, 148, 128);
  EXPECT_NEAR(e.sketch.point(a)->x, 20, 1e-9);
  move3(e, 158, 128);
  EXPECT_NEAR(e.sketch.point(a)->x, 20, 1e-9);
  move3(e, 168, 128);  // later moves try again from there
  EXPECT_NEAR(e.sketch.point(a)->x, 40, 1e-9);
  release3(e);
  EXPECT_EQ(e.undo.size(), 1U);
}

TEST(Editor3Input, AbandonRestoresTheSketchOfThePress) {
  Sketch3 s;
  const auto p = s.add_point({20, 0, 0});
  Editor3 e = input_editor3(s);
  const Sketch3 before = e.sketch;
  press3(e, 148, 128);
  move3(e, 170, 100);
  ASSERT_NE(e.sketch, before);
  e.input(InputEvent{InputEvent::Abandon{}});
  EXPECT_EQ(e.sketch, before);
  EXPECT_FALSE(e.drag);
  EXPECT_TRUE(e.undo.empty());
  release3(e);
  EXPECT_TRUE(e.undo.empty());
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(p)});

  // Abandon also drops a box without selecting, and a pending line start.
  press3(e, 30, 30);
  move3(e, 200, 200);
  e.input(InputEvent{InputEvent::Abandon{}});
  EXPECT_FALSE(e.box_select);
  release3(e);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(p)});
  e.command(Command3::Tool{Tool3::Line});
  press3(e, 60, 60);
  ASSERT_TRUE(e.start);
  e.input(InputEvent{InputEvent::Abandon{}});
  EXPECT_FALSE(e.start);
}

TEST(Editor3Input, HoverFollowsTheTool) {
  Sketch3 s;
  const auto a = s.add_point({10, 20, 0}), b = s.add_point({50, 20, 0});  // (138, 108) to (178, 108)
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  struct HoverRow3 {
    Tool3 tool;
    double x, y;
    std::optional<Selection> expected;
  };
  const HoverRow3 rows[] = {
      {Tool3::Select, 158, 111, Selection::entity(line)},
      {Tool3::Select, 139, 109, Selection::point(a)},
      {Tool3::Select, 60, 60, std::nullopt},
      {Tool3::Trim, 139, 109, Selection::entity(line)},
      {Tool3::Extend, 158, 111, Selection::entity(line)},
      {Tool3::Split, 60, 60, std::nullopt},
      {Tool3::Fillet, 139, 109, Selection::point(a)},
      {Tool3::Fillet, 158, 111, std::nullopt},
      {Tool3::Line, 139, 109, Selection::point(a)},
      {Tool3::Line, 158, 111, std::nullopt},
      {Tool3::Spline, 128, 129, Selection::point(0)},
  };
  for (const HoverRow3& row : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.tool) << " at " << row.x << ", " << row.y);
    Editor3 e = input_editor3(s);
    e.command(Command3::Tool{row.tool});
    e.hover = Selection::entity(999);
    move3(e, row.x, row.y);
    EXPECT_EQ(e.hover, row.expected);
    EXPECT_EQ(e.pointer, (std::pair{row.x, row.y}));
  }

  // Leave clears the hover, but not while a box is being dragged.
  Editor3 e = input_editor3(s);
  move3(e, 139, 109);
  press3(e, 60, 60);
  e.input(InputEvent{InputEvent::Leave{}});
  EXPECT_EQ(e.hover, Selection::point(a));
  release3(e);
  e.input(InputEvent{InputEvent::Leave{}});
  EXPECT_FALSE(e.hover);
}

}  // namespace sketch3d_editor_input_test
