// Keys and typed text of the 3D sketch editor: Escape, shortcuts and the plain keys without an entry; typing,
// Backspace, the length cap, Tab through a distance's forms and committing dimension and bend entries.
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <string>

#include "editor3_support.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_keys_test {

using editor3_support::char_key3;
using editor3_support::click3;
using editor3_support::key3;
using editor3_support::KeyCode;
using editor3_support::Modifiers;
using editor3_support::text3;
using ombric_sketch::sketch3d::editor::Command3;
using ombric_sketch::sketch3d::editor::DimensionEntry3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::SelectionSet;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using Named = KeyCode::Named;

// The tests go on using ids taken from the passed sketch on the returned editor, so loading has to
// keep those ids unchanged.
Editor3 key_editor3(const Sketch3& s) { return editor3_support::loaded_top3(s); }

// Opens Smart Dimension on the selection.
void dimension_on3(Editor3& e, SelectionSet selection) {
  e.selection = std::move(selection);
  e.command(Command3::SmartDimension{});
  // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only, not
  // the test that called it.
  ASSERT_TRUE(e.dimension_entry);
}

TEST(Editor3Keys, EscapeCancelsTheGestureThenEmptiesTheSelection) {
  Sketch3 s;
  const auto p = s.add_point({-40, 40, 0});
  Editor3 e = key_editor3(s);
  e.command(Command3::Tool{Tool3::Line});
  e.selection = {Selection::point(p)};
  // The click opens a gesture while the point is still selected, so the two presses of Escape have
  // separate things to undo: the first drops only the start, the second finds no gesture and
  // empties the selection. The tool outlives both.
  click3(e, 160, 100);
  ASSERT_TRUE(e.start);
  key3(e, Named::Escape);
  EXPECT_FALSE(e.start);
  EXPECT_EQ(e.selection, SelectionSet{Selection::point(p)});
  key3(e, Named::Escape);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_EQ(e.tool, Tool3::Line);
}

TEST(Editor3Keys, LettersRunShortcutsOnlyAsKeys) {
  Editor3 e = key_editor3(Sketch3{});
  // Case matters even with no modifier held: A and a pick different arc tools.
  char_key3(e, U'A');
  EXPECT_EQ(e.tool, Tool3::TangentArc);
  char_key3(e, U'a');
  EXPECT_EQ(e.tool, Tool3::CenterpointArc);
  // The letter itself stays lower case here, so it is the shift flag that leads to Centerline.
  char_key3(e, U'l', Modifiers{.shift = true, .command = false, .alt = false});
  EXPECT_EQ(e.tool, Tool3::Centerline);
  char_key3(e, U'l', Modifiers{.shift = false, .command = false, .alt = true});  // alt: no shortcut
  EXPECT_EQ(e.tool, Tool3::Centerline);
  text3(e, "L");  // typed text without an entry does nothing
  EXPECT_EQ(e.tool, Tool3::Centerline);

  e.command(Command3::Tool{Tool3::Point});
  click3(e, 60, 60);
  ASSERT_EQ(e.undo.size(), 1U);
  char_key3(e, U'z', Modifiers{.shift = false, .command = true, .alt = false});
  EXPECT_TRUE(e.sketch.points.empty());
  // With command held, the case of the letter separates the two directions: z took the point away,
  // and Z brings it back although the shift flag is false.
  char_key3(e, U'Z', Modifiers{.shift = false, .command = true, .alt = false});
  EXPECT_EQ(e.sketch.points.size(), 1U);

  // Tab steps the base plane, Enter finishes, Delete and Backspace delete the selection.
  key3(e, Named::Tab);
  EXPECT_EQ(e.base_plane, 1);
  e.selection = {Selection::point(e.sketch.points.ids[0])};
  key3(e, Named::Backspace);
  EXPECT_TRUE(e.sketch.points.empty());
  // Neither Left nor BackTab moves the base plane: it stays at 1, where the single Tab above left
  // it.
  key3(e, Named::Left);
  key3(e, Named::BackTab);
  EXPECT_EQ(e.base_plane, 1);
}

TEST(Editor3Keys, TabCyclesADistanceThroughItsAxisForms) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({3, 4, 12});
  Editor3 e = key_editor3(s);
  dimension_on3(e, {Selection::point(a), Selection::point(b)});
  // The offsets 3, 4 and 12 give whole numbers in every form: sqrt(9 + 16 + 144) = 13.
  EXPECT_EQ(e.dimension_entry->text, "13");
  struct TabRow3 {
    Constraint3 dimension;
    const char* text;
  };
  // The rows are in Tab order. The entry opens on the straight distance, so the first Tab reaches
  // X and the fourth wraps round to 13.
  const TabRow3 rows[] = {{Constraint3::AxisDistance{a, b, Axis3::X, 3}, "3"},
                          {Constraint3::AxisDistance{a, b, Axis3::Y, 4}, "4"},
                          {Constraint3::AxisDistance{a, b, Axis3::Z, 12}, "12"},
                          {Constraint3::Distance{a, b, 13}, "13"}};
  for (const TabRow3& row : rows) {
    SCOPED_TRACE(row.text);
    text3(e, "7");  // typed, then replaced by the fresh value
    // Tab rebuilds the text and marks it fresh but does not touch the error, which a marker string
    // makes visible.
    e.dimension_entry->error = "kept";
    key3(e, Named::Tab);
    EXPECT_EQ(e.dimension_entry->dimension, row.dimension);
    EXPECT_EQ(e.dimension_entry->text, row.text);
    EXPECT_TRUE(e.dimension_entry->fresh);
    EXPECT_EQ(e.dimension_entry->error, "kept");
  }
  // An axis distance is signed, and Enter adds the one shown.
  key3(e, Named::Tab);
  // The entry is fresh after Tab, so the 5 replaces the shown 3 instead of making 35. Committing
  // it then changes the X offset between the points from 3 to 5.
  text3(e, "5");
  key3(e, Named::Enter);
  EXPECT_FALSE(e.dimension_entry);
  EXPECT_EQ(e.sketch.constraints.values.back(), (Constraint3{Constraint3::AxisDistance{a, b, Axis3::X, 5}}));
  EXPECT_NEAR(e.sketch.point(b)->x - e.sketch.point(a)->x, 5, 1e-6);
}

TEST(Editor3Keys, TabLeavesAnglesRadiiAndBendsAlone) {
  Sketch3 s;
  const auto c = s.add_point({0, 0, 0}), p = s.add_point({10, 0, 0}), q = s.add_point({0, 10, 0});
  const auto arc = s.add_entity(Entity3::Arc{c, p, q, {0, 0, 1}}).value();
  const auto l1 = s.add_entity(Entity3::Line{c, p}).value();
  const auto l2 = s.add_entity(Entity3::Line{c, q}).value();
  Editor3 e = key_editor3(s);
  for (const SelectionSet& chosen :
       {SelectionSet{Selection::entity(arc)}, SelectionSet{Selection::entity(l1), Selection::entity(l2)}}) {
    dimension_on3(e, chosen);
    // A copy is needed because the key acts on the entry in place; comparing whole entries catches
    // a change in any field that their equality covers.
    const DimensionEntry3 before = *e.dimension_entry;
    key3(e, Named::Tab);
    EXPECT_EQ(*e.dimension_entry, before);
  }
}

TEST(Editor3Keys, TypingBackspaceAndTheLengthCap) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({3, 4, 0});
  Editor3 e = key_editor3(s);
  dimension_on3(e, {Selection::point(a), Selection::point(b)});
  // The entry opens fresh on 5 (a 3-4-5 triangle). The first typed character replaces that text
  // and the second is appended, and the value follows the text after each edit.
  text3(e, "12");
  EXPECT_EQ(e.dimension_entry->text, "12");
  EXPECT_EQ(e.dimension_entry->value, 12.0);
  key3(e, Named::Backspace);
  EXPECT_EQ(e.dimension_entry->text, "1");
  EXPECT_EQ(e.dimension_entry->value, 1.0);
  key3(e, Named::Tab);  // fresh again
  // On a fresh entry, Delete removes the whole text at once. The value becomes empty rather than
  // zero, and the entry is no longer fresh, so later characters append.
  key3(e, Named::Delete);
  EXPECT_EQ(e.dimension_entry->text, "");
  EXPECT_FALSE(e.dimension_entry->value);
  EXPECT_FALSE(e.dimension_entry->fresh);
  key3(e, Named::Backspace);  // on nothing: nothing
  EXPECT_EQ(e.dimension_entry->text, "");
  // The degree sign takes two bytes in UTF-8. Backspace must remove both, since taking one byte
  // would leave a broken character behind the 1.
  text3(e, "1\u00b0");
  e.dimension_entry->error = "old";
  key3(e, Named::Backspace);
  EXPECT_EQ(e.dimension_entry->text, "1");
  EXPECT_FALSE(e.dimension_entry->error);  // cleared by Backspace and by typing
  // Characters typed as keys reach the entry too, not the shortcuts.
  char_key3(e, U'L');
  EXPECT_EQ(e.dimension_entry->text, "1L");
  EXPECT_EQ(e.tool, Tool3::Select);

  // 128 bytes are taken; a further character is refused with the 2D entry's sentence.
  key3(e, Named::Tab);
  text3(e, std::string(127, '1'));
  // The cap counts bytes, and a character goes in whole or not at all: 127 + 2 passes 128, so the
  // text stays at 127. The one-byte 2 that follows still fits and clears the error.
  text3(e, "\u00b0");  // two bytes: 129
  EXPECT_EQ(e.dimension_entry->text.size(), 127U);
  EXPECT_EQ(e.dimension_entry->error, "Dimension expression is too long.");
  text3(e, "2");
  EXPECT_EQ(e.dimension_entry->text.size(), 128U);
  EXPECT_FALSE(e.dimension_entry->error);
  // A pasted megabyte stops at the cap and takes linear time.
  key3(e, Named::Tab);
  const auto started = std::chrono::steady_clock::now();
  // This is 1,048,576 characters, of which the first 128 are kept. The time limit is loose, so it
  // tells apart orders of growth and not small differences in speed.
  text3(e, std::string(1 << 20, '9'));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(e.dimension_entry->text, std::string(128, '9'));
  EXPECT_EQ(e.dimension_entry->error, "Dimension expression is too long.");
  // Without an entry type_char does nothing.
  key3(e, Named::Escape);
  EXPECT_FALSE(e.dimension_entry);
  // Calls the method directly, so the check does not depend on how key events are routed.
  e.type_char(U'1');
  EXPECT_FALSE(e.dimension_entry);
}

TEST(Editor3Keys, DimensionCommitsAngleInRadiansAndRefusals) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({10, 0, 0}), c = s.add_point({10, 10, 5});
  const auto l1 = s.add_entity(Entity3::Line{a, b}).value();
  const auto l2 = s.add_entity(Entity3::Line{b, c}).value();
  Editor3 e = key_editor3(s);
  dimension_on3(e, {Selection::entity(l1), Selection::entity(l2)});
  EXPECT_TRUE(e.dimension_entry->angle);
  // The text has no readable value, so Enter leaves the entry open without an error or an undo
  // step. Backspace then removes just the x, and the 0 makes it 90.
  text3(e, "9x");
  key3(e, Named::Enter);  // unreadable: nothing happens
  ASSERT_TRUE(e.dimension_entry);
  EXPECT_FALSE(e.dimension_entry->error);
  EXPECT_TRUE(e.undo.empty());
  key3(e, Named::Backspace);
  text3(e, "0");
  key3(e, Named::Enter);
  EXPECT_FALSE(e.dimension_entry);
  ASSERT_EQ(e.undo.size(), 1U);
  // The expected angle is written as the product of degrees and factor because the constraint is
  // compared for equality, not within a tolerance. The next line ties that product to a right
  // angle. The lines already meet at 90 degrees, since (10, 0, 0) · (0, 10, 5) = 0.
  EXPECT_EQ(e.sketch.constraints.values.back(), (Constraint3{Constraint3::Angle{l1, l2, 90 * 0.017453292519943295}}));
  EXPECT_NEAR(90 * 0.017453292519943295, std::numbers::pi / 2, 1e-15);

  // A second length on the same line over-defines: the entry stays with the sentence.
  dimension_on3(e, {Selection::entity(l1)});
  text3(e, "20");
  key3(e, Named::Enter);
  dimension_on3(e, {Selection::entity(l1)});
  text3(e, "30");
  // Taken after the length of 20 is in, so the comparison shows that the refused 30 leaves both
  // the geometry and the earlier constraint as they were.
  const Sketch3 before = e.sketch;
  key3(e, Named::Enter);
  ASSERT_TRUE(e.dimension_entry);
  EXPECT_TRUE(e.dimension_entry->error);
  EXPECT_EQ(e.sketch, before);
}

// A path of three lines with two sharp corners, at (40, 0, 0) and (40, 40, 0).
Sketch3 bend_path3() {
  // Both corners are right angles, where a bend of radius r uses up r of each line beside it. A
  // radius of 4 takes 8 of the 40 mm middle line, while 500 cannot fit anywhere.
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({40, 0, 0}), c = s.add_point({40, 40, 0}),
             d = s.add_point({80, 40, 10});
  s.add_entity(Entity3::Line{a, b}).value();
  s.add_entity(Entity3::Line{b, c}).value();
  s.add_entity(Entity3::Line{c, d}).value();
  return s;
}

TEST(Editor3Keys, ABendEntryWhoseCornersAllRefuseStaysOpen) {
  const Sketch3 s = bend_path3();
  Editor3 e = key_editor3(s);
  const auto corner = e.sketch.points.ids[1];
  e.selection = {Selection::point(corner)};
  e.command(Command3::BendRadius{});
  ASSERT_TRUE(e.dimension_entry);
  text3(e, "500");
  // The corner is tried on a copy, which yields the expected refusal text without disturbing the
  // editor's sketch.
  Sketch3 probe = e.sketch;
  const auto refusal = probe.bend_corner_in(corner, 500, 1.0);
  ASSERT_FALSE(refusal);
  const Sketch3 before = e.sketch;
  key3(e, Named::Enter);
  ASSERT_TRUE(e.dimension_entry);
  EXPECT_EQ(e.dimension_entry->error, refusal.error());
  EXPECT_EQ(e.sketch, before);
  EXPECT_TRUE(e.undo.empty());
  // A refused radius is not remembered: the editor keeps 5 and not the typed 500.
  EXPECT_EQ(e.bend_radius, 5.0);
}

TEST(Editor3Keys, ABendWithNothingSelectedRoundsEveryCornerAsOneStep) {
  Editor3 e = key_editor3(bend_path3());
  e.command(Command3::BendRadius{});
  ASSERT_TRUE(e.dimension_entry);
  text3(e, "4");
  e.selection.clear();
  key3(e, Named::Enter);
  EXPECT_FALSE(e.dimension_entry);
  // Both corners, at b and c, go into a single undo step. The path's ends have one line each and
  // so are not corners.
  ASSERT_EQ(e.undo.size(), 1U);
  std::size_t arcs = 0;
  for (const Entity3& entity : e.sketch.entities.values) arcs += std::holds_alternative<Entity3::Arc>(entity.kind);
  EXPECT_EQ(arcs, 2U);
  EXPECT_EQ(e.bend_radius, 4.0);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_FALSE(e.message);
  // The next entry opens on the remembered radius.
  e.undo.clear();
  Editor3 f = key_editor3(bend_path3());
  // The radius is carried over by hand to a second editor with a sharp path, which shows that the
  // opening text comes from bend_radius.
  f.bend_radius = e.bend_radius;
  f.command(Command3::BendRadius{});
  EXPECT_EQ(f.dimension_entry->text, "4");
}

TEST(Editor3Keys, ABendThatRoundsSomeCornersClosesWithTheFirstRefusal) {
  Sketch3 s;
  // The path turns by 45 degrees at c, so a radius of 4 needs 4 · tan(22.5°) ≈ 1.66 mm of each
  // line, but the last one is only sqrt(2) ≈ 1.41 mm long. The corner at b has room.
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({40, 0, 0}), c = s.add_point({40, 40, 0}),
             d = s.add_point({41, 41, 0});  // too short for a radius of 4 at c
  s.add_entity(Entity3::Line{a, b}).value();
  s.add_entity(Entity3::Line{b, c}).value();
  s.add_entity(Entity3::Line{c, d}).value();
  Sketch3 probe = s;
  const auto refusal = probe.bend_corner_in(c, 4, 1.0);
  ASSERT_FALSE(refusal);
  Editor3 e = key_editor3(s);
  e.selection = {Selection::point(c), Selection::point(b)};
  e.command(Command3::BendRadius{});
  ASSERT_TRUE(e.dimension_entry);
  text3(e, "4");
  key3(e, Named::Enter);
  EXPECT_FALSE(e.dimension_entry);
  // One rounded corner is enough to close the entry, so the refusal for c moves to the editor's
  // message. When every corner refuses, the entry stays open and holds the error itself.
  EXPECT_EQ(e.message, refusal.error());
  EXPECT_EQ(e.undo.size(), 1U);
  // Three lines plus the one arc at b.
  EXPECT_EQ(e.sketch.entities.size(), 4U);
  EXPECT_TRUE(e.selection.empty());
}

TEST(Editor3Keys, EnterFinishesASplineWithoutAnEntry) {
  Editor3 e = key_editor3(Sketch3{});
  e.command(Command3::Tool{Tool3::Spline});
  click3(e, 138, 128);
  click3(e, 158, 108);
  // With no entry open, Enter goes to the gesture: two picks are enough for a spline, and
  // finishing it empties the list of picks.
  key3(e, Named::Enter);
  EXPECT_TRUE(e.points.empty());
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<Entity3::Spline>(e.sketch.entities.values[0].kind));
}

}  // namespace sketch3d_editor_keys_test
