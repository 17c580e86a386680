// The Smart Dimension tool: the dimension picks and pointer make, its clicks, and focusing a relation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// One case of the table. An empty want means the picks make no dimension, and why labels a failed
// check.
struct SmartRow {
  const char* why;
  std::vector<Selection> picks;
  Vec2 pointer;  // model
  std::optional<Constraint> want;
};

TEST(SmartDimension, WhatThePicksAndPointerMake) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  // b lies 10 across and 5 up from a, so the horizontal, vertical and aligned distances all
  // differ: 10, 5 and the root of 125. above shares a's x, so a horizontal distance between those
  // two would be 0.
  const std::uint64_t a = s.add_point(0, 0), b = s.add_point(10, 5), above = s.add_point(0, 8);
  // Not equal to a, but close enough that the pair must count as coincident.
  const std::uint64_t twin = s.add_point(1e-7, 0);
  // Both lines are level and 6 apart, but no Parallel relation holds them so. b, at y = 5, is 9
  // above top.
  const std::uint64_t bottom = s.add_line(0, -10, 40, -10), top = s.add_line(0, -4, 40, -4);
  // Leaves bottom's start and rises 10 over 10, which makes the angle pi / 4; its sign follows the
  // pick order.
  const std::uint64_t slanted = s.add_line(0, -10, 10, 0);
  // Distances to a circle are taken from its centre, not its rim: 60 from a, 10 from bottom, 20
  // between the two.
  const std::uint64_t circle = s.add_circle(60, 0, 5), other = s.add_circle(80, 0, 3);
  // A quarter turn of radius 10, so its length is 10 * pi / 2, the 5 * pi wanted below.
  const std::uint64_t arc = s.add_arc(0, 30, 10, 30, 0, 40);
  // The wanted radius is the 8 given last, not the 20 between the two points.
  const std::uint64_t ellipse = testing::must(s.add_ellipse({100, 0}, {120, 0}, 8));
  const auto& arc_ends = *s.entities[arc].as<Entity::Arc>();
  const std::uint64_t centre = s.entities[circle].as<Entity::Circle>()->center;
  const std::uint64_t other_centre = s.entities[other].as<Entity::Circle>()->center;
  const auto P = Selection::point;
  const auto E = Selection::entity;
  const double diag = std::sqrt(125.0);
  // For two points the pointer chooses the kind. Above the box but within its width (5 lies in 0
  // to 10, 20 is past 5) gives the horizontal distance, beside it within its height the vertical
  // one, and a pointer outside both spans or inside both gives the aligned one. Two points also
  // win over an entity picked with them, unless it is an arc and they are its own ends.
  const std::vector<SmartRow> rows = {
      {"straight above the middle", {P(a), P(b)}, {5, 20}, Constraint::HorizontalDistance{a, b, 10}},
      {"right of both at mid-height", {P(a), P(b)}, {20, 2.5}, Constraint::VerticalDistance{a, b, 5}},
      {"diagonally off", {P(a), P(b)}, {20, 20}, Constraint::Distance{a, b, diag}},
      {"inside the box", {P(a), P(b)}, {5, 2.5}, Constraint::Distance{a, b, diag}},
      {"same x, pointer above: aligned", {P(a), P(above)}, {0, 20}, Constraint::Distance{a, above, 8}},
      {"coincident points", {P(a), P(twin)}, {5, 5}, std::nullopt},
      {"an entity picked besides two points", {P(a), E(bottom), P(b)}, {20, 20}, Constraint::Distance{a, b, diag}},
      {"parallel lines apart", {E(bottom), E(top)}, {5, 5}, Constraint::LineDistance{bottom, top, 6}},
      {"intersecting lines", {E(bottom), E(slanted)}, {5, 5}, Constraint::Angle{bottom, slanted, std::numbers::pi / 4}},
      {"the other order", {E(slanted), E(bottom)}, {5, 5}, Constraint::Angle{slanted, bottom, -std::numbers::pi / 4}},
      {"a line and a circle", {E(circle), E(bottom)}, {5, 5}, Constraint::PointLineDistance{centre, bottom, 10}},
      {"two circles", {E(circle), E(other)}, {5, 5}, Constraint::Distance{centre, other_centre, 20}},
      {"a point and a line", {P(b), E(top)}, {5, 5}, Constraint::PointLineDistance{b, top, 9}},
      {"a point and a circle", {P(a), E(circle)}, {5, 5}, Constraint::Distance{a, centre, 60}},
      {"a circle's own centre", {P(centre), E(circle)}, {5, 5}, std::nullopt},
      {"an arc and its ends", {E(arc), P(arc_ends.end), P(arc_ends.start)}, {5, 5},
       Constraint::ArcLength{arc, 5 * std::numbers::pi}},
      {"an arc and two other points", {E(arc), P(a), P(b)}, {20, 20}, Constraint::Distance{a, b, diag}},
      {"one line", {E(top)}, {5, 5}, Constraint::Length{top, 40}},
      {"one circle", {E(circle)}, {5, 5}, Constraint::Diameter{circle, 10}},
      {"one arc", {E(arc)}, {5, 5}, Constraint::Radius{arc, 10}},
      {"one ellipse", {E(ellipse)}, {5, 5}, Constraint::Radius{ellipse, 8}},
      {"one point", {P(a)}, {5, 5}, std::nullopt},
      {"nothing", {}, {5, 5}, std::nullopt},
  };
  for (const SmartRow& r : rows) {
    // The rows share one editor, so the whole selection is replaced each time and no picks carry
    // over.
    e.selection = r.picks;
    const Vec2 at = e.to_screen(r.pointer);
    const auto got = e.smart_dimension(at.x, at.y);
    // A mismatch ends the test here, so past the next line both optionals hold a constraint.
    ASSERT_EQ(got.has_value(), r.want.has_value()) << r.why;
    if (!got) continue;
    EXPECT_EQ(got->tag(), r.want->tag()) << r.why;
    // Giving both sides the value 1 leaves only the ids to differ, so this comparison can be exact
    // while the measured value gets a tolerance below.
    EXPECT_EQ(got->with_value(1.0), r.want->with_value(1.0)) << r.why << ": references";
    const auto value = [](const Constraint& c) {
      // A kind without a value field yields 0.0, which lets one visitor compile for all of them.
      return std::visit([](const auto& k) { if constexpr (requires { k.value; }) return k.value; else return 0.0; },
                        c.kind);
    };
    EXPECT_NEAR(value(*got), value(*r.want), 1e-9) << r.why;
  }
}

// A Parallel relation changes the result: the two lines now give a point-to-line distance, where
// lines that merely happen to be parallel give a LineDistance.
TEST(SmartDimension, LinesHeldParallelMeasureFromThePoint) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t first = s.add_line(0, 0, 40, 0), second = s.add_line(0, 6, 40, 6);
  testing::must(s.add_constraint(Constraint::Parallel{first, second}));
  // Picked in reverse, to show that the point comes from the line added later and not from the one
  // picked last.
  e.selection = {Selection::entity(second), Selection::entity(first)};
  const auto got = e.smart_dimension(500, 500);
  ASSERT_TRUE(got);
  const auto* pld = got->as<Constraint::PointLineDistance>();
  ASSERT_NE(pld, nullptr);
  EXPECT_EQ(pld->point, s.entities[second].as<Entity::Line>()->start) << "the later line's first end";
  EXPECT_EQ(pld->line, first);
  EXPECT_NEAR(pld->value, 6.0, 1e-12);
}

// The steps share one editor, and each starts from the selection and value entry the one before
// left, unless it sets them itself.
TEST(SmartDimension, ClicksPickPlaceAndReopen) {
  Editor e = Editor::new_();
  e.set_tool(Tool::SmartDimension);
  Sketch& s = e.sketch;
  const std::uint64_t a = s.add_point(0, 0), b = s.add_point(30, 0), c = s.add_point(0, 20);
  const Vec2 pa = e.to_screen({0, 0}), pb = e.to_screen({30, 0}), pc = e.to_screen({0, 20});
  e.dimension_click(pa.x, pa.y);
  e.dimension_click(pb.x, pb.y);
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::point(a), Selection::point(b)}));
  EXPECT_EQ(e.status, "Smart Dimension: pick a second entity or click empty space to place the label.");
  e.dimension_click(pc.x, pc.y);
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::point(c)})) << "a third pick starts a new pair";
  e.dimension_click(pc.x, pc.y);
  EXPECT_TRUE(e.selection.empty()) << "a second click unpicks";

  // Empty space after a pair: a new dimension's value entry at the click.
  e.selection = {Selection::point(a), Selection::point(b)};
  // Between a and b in x and above both, so the pointer rule gives a horizontal distance, 30.
  const Vec2 place = e.to_screen({15, 10});
  e.dimension_click(place.x, place.y);
  ASSERT_TRUE(e.value_edit);
  EXPECT_FALSE(e.value_edit->existing);
  EXPECT_EQ(e.value_edit->text, "30");
  EXPECT_EQ(e.value_edit->constraint, (Constraint{Constraint::HorizontalDistance{a, b, 30}}));
  // The click arrives in screen coordinates, but the label position is kept in model coordinates.
  EXPECT_EQ(*e.value_edit->label_at, (Vec2{15, 10}));
  EXPECT_EQ(e.status, "Type a new value, then Enter. Angle dimensions use degrees.");

  // An existing distance between the two picks reopens, whichever was picked first.
  const std::uint64_t d = testing::must(s.add_constraint(Constraint::HorizontalDistance{a, b, 30}));
  // With an expression stored under the constraint's id, the entry must show that text instead of
  // the number 30.
  s.expressions.insert(d, "width");
  const std::size_t count = s.constraints.size();
  for (const auto& picks : {std::vector<Selection>{Selection::point(a), Selection::point(b)},
                            std::vector<Selection>{Selection::point(b), Selection::point(a)}}) {
    // Cleared so that the checks below see the entry this click opens, not the one left from the
    // step before.
    e.value_edit.reset();
    e.selection = picks;
    e.dimension_click(place.x, place.y);
    ASSERT_TRUE(e.value_edit);
    EXPECT_EQ(e.value_edit->existing, d);
    EXPECT_EQ(e.value_edit->text, "width") << "its formula";
    EXPECT_EQ(e.focus, d);
    EXPECT_EQ(s.constraints.size(), count) << "no duplicate";
  }

  // Coincident picks: nothing to dimension.
  const std::uint64_t twin = s.add_point(0, 1e-8);
  // Without this the entry from the last reopening would still be there and the check for none
  // would fail.
  e.value_edit.reset();
  e.selection = {Selection::point(a), Selection::point(twin)};
  e.dimension_click(place.x, place.y);
  EXPECT_FALSE(e.value_edit);
  EXPECT_EQ(e.status,
            "Select one edge/circle/arc, two points, a point and a line, or two lines, then place the dimension.");
}

TEST(SmartDimension, FocusSelectsTheRelationsGeometry) {
  Editor e = Editor::new_();
  const std::uint64_t line = e.sketch.add_line(0, 0, 20, 0);
  const std::uint64_t h = testing::must(e.sketch.add_constraint(Constraint::Horizontal{line}));
  e.focus_constraint(h);
  EXPECT_EQ(e.focus, h);
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(line)}));
  EXPECT_EQ(e.status,
            "Horizontal: The horizontal line (20.00 mm) is horizontal \u00b7 highlighted in amber. Delete removes "
            "this relationship.");
  const std::uint64_t start = e.sketch.entities[line].as<Entity::Line>()->start;
  const std::uint64_t fix = testing::must(e.sketch.add_constraint(Constraint::Fixed{start, 0, 0}));
  e.focus_constraint(fix);
  // Fixed names only the point, yet the line is expected too, and ahead of it.
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(line), Selection::point(start)}));
  // A copy of the whole editor, taken before the unknown id is focused.
  const Editor before = e;
  e.focus_constraint(999);
  EXPECT_EQ(e.focus, 999u);
  // The unknown id was stored as the focus, so the old focus is put back first; the comparison
  // then covers the rest of the editor, including selection and status.
  e.focus = before.focus;
  EXPECT_EQ(e, before) << "an unknown id changes only the focus";
}

}  // namespace
}  // namespace ombric_sketch::editor
