// The control strip: its rows for each tool, what the selection, clipboard, history and view enable, the
// Make Block tip and the relation rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {
namespace {

using host::Command;
using host::ConstraintKind;
using host::Control;
using model::Sketch;

// Returns the first row with this label. A missing label is reported and then answered with an
// empty static Control, so the test can go on without reading past the end. Otherwise the
// reference points into the rows, which must stay alive while it is used.
const Control& control_named(const std::vector<Control>& rows, std::string_view label) {
  const auto at = std::ranges::find(rows, label, &Control::label);
  EXPECT_NE(at, rows.end()) << label;
  static const Control none;
  return at == rows.end() ? none : *at;
}

// The strip is built from the current tool: Move is a slot tool and gets one row more than Line,
// 81 against 80, and the extra row is Apply. A row added for every tool changes both counts.
TEST(EditorControls, RowsForDrawingAndSlotTools) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  const std::vector<Control> line = e.controls();
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(std::ranges::count(line, std::string("Apply"), &Control::label), 0);
  EXPECT_TRUE(control_named(line, "Line").active);
  EXPECT_FALSE(control_named(line, "Select").active);
  for (const Control& row : line) {
    // Shortcut and icon must come from the row's command, so the strip can't drift from what the
    // command itself reports.
    EXPECT_EQ(row.shortcut, row.command.shortcut()) << row.label;
    EXPECT_EQ(row.icon, row.command.icon()) << row.label;
  }
  EXPECT_EQ(control_named(line, "Ctrl spline").shortcut, (host::Shortcut{U'n', true, false, false}));

  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  Editor m = testing::editor_over(s);
  m.set_tool(Tool::Move);
  std::vector<Control> move = m.controls();
  EXPECT_EQ(move.size(), 81u);
  EXPECT_FALSE(control_named(move, "Apply").enabled) << "a slot is empty";
  EXPECT_EQ(control_named(move, "Apply").group, 6);
  // Fills all three slots of Move: the line to move, then two positions, (0, 0) and (1, 0). Apply
  // is enabled only once none is left empty.
  m.slots.picks = {{slots::SlotItem{Selection::entity(a)}}, {slots::SlotItem{model::Vec2{}}},
                   {slots::SlotItem{model::Vec2{1, 0}}}};
  EXPECT_TRUE(control_named(m.controls(), "Apply").enabled);
}

// The sketch holds a line, so what is disabled here is down to the missing selection, clipboard or
// history and not to an empty sketch.
TEST(EditorControls, WhatNothingSelectedDisables) {
  Sketch s;
  (void)s.add_line(0, 0, 10, 0);
  Editor e = testing::editor_over(s);
  const std::vector<Control> rows = e.controls();
  for (const std::string_view label :
       {"Copy", "Cut", "Delete", "Insert Block", "Flip arc", "Construction", "Text along line", "Make Block",
        "Paste", "Undo", "Redo", "End chain", "Calibrate picture", "Dynamic Mirror", "Select Other"}) {
    EXPECT_FALSE(control_named(rows, label).enabled) << label;
  }
  // Being disabled doesn't by itself call for a tip; with nothing selected no row gives one.
  for (const Control& row : rows) EXPECT_FALSE(row.tip) << row.label;
  for (const std::string_view label : {"Select all", "Check Sketch for Feature", "Fit", "Pan", "Example",
                                       "New sketch", "Grid snap", "Constr mode", "Smart Dimension", "Badges: all"}) {
    EXPECT_TRUE(control_named(rows, label).enabled) << label;
  }
  EXPECT_TRUE(control_named(rows, "Badges: all").active);
  EXPECT_TRUE(control_named(rows, "Fully Define Sketch").enabled) << "the line is free";
}

// Make Block is the one row that explains why it is disabled. The linked line in the selection is
// what raises the objection, since the other line alone can form a block.
TEST(EditorControls, MakeBlockTipNamesTheObjection) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 5, 10, 5);
  s.linked.insert(b);
  Editor e = testing::editor_over(s, {Selection::entity(a), Selection::entity(b)});
  const std::vector<Control> rows = e.controls();
  const Control& make = control_named(rows, "Make Block");
  EXPECT_FALSE(make.enabled);
  // Compared with block_problem for the same ids rather than with a fixed text, so the wording
  // lives in one place.
  EXPECT_EQ(make.tip, e.sketch.block_problem(std::vector<std::uint64_t>{a, b}));
  ASSERT_TRUE(make.tip);
  EXPECT_EQ(std::ranges::count_if(rows, [](const Control& r) { return r.tip.has_value(); }), 1);
  // The linked line stops the block only. Copy and Delete remain enabled for the same selection.
  EXPECT_TRUE(control_named(rows, "Copy").enabled);
  EXPECT_TRUE(control_named(rows, "Delete").enabled);

  e.selection = {Selection::entity(a)};
  // Kept in a named vector because control_named returns references into it.
  const std::vector<Control> one = e.controls();
  EXPECT_TRUE(control_named(one, "Make Block").enabled);
  EXPECT_FALSE(control_named(one, "Make Block").tip);
  EXPECT_TRUE(control_named(one, "Dynamic Mirror").enabled) << "one line";
  e.command(Command{Command::MakeBlock{}});
  // Ties the row to selected_block, whatever that answers after the command, instead of assuming
  // that the new block ends up selected.
  EXPECT_TRUE(control_named(e.controls(), "Insert Block").enabled == e.selected_block().has_value());
}

// Two rows stand for the same tool, in groups 1 and 5, and both must show as active. Setting
// hosted locks the view, which turns off Pan and Fit.
TEST(EditorControls, SmartDimensionRowsAndLockedView) {
  Editor e = Editor::new_();
  e.set_tool(Tool::SmartDimension);
  e.hosted = true;
  const std::vector<Control> rows = e.controls();
  EXPECT_TRUE(control_named(rows, "Dim").active);
  EXPECT_TRUE(control_named(rows, "Smart Dimension").active);
  EXPECT_EQ(control_named(rows, "Dim").group, 1);
  EXPECT_EQ(control_named(rows, "Smart Dimension").group, 5);
  EXPECT_FALSE(control_named(rows, "Pan").enabled);
  EXPECT_FALSE(control_named(rows, "Fit").enabled);
}

TEST(EditorControls, RelationRowsInKindOrder) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 5, 10, 6);
  Editor e = testing::editor_over(s, {Selection::entity(a), Selection::entity(b)});
  const std::vector<Control> rows = e.controls();
  std::vector<Control> relations;
  std::ranges::copy_if(rows, std::back_inserter(relations),
                       [](const Control& r) { return std::holds_alternative<Command::Relation>(r.command.kind); });
  // Guards the indexing below. The cast from k relies on the kinds being numbered from 0 without
  // gaps, in the order of the rows, so a new ConstraintKind changes this count and may shift the
  // rows.
  ASSERT_EQ(relations.size(), 19u);
  for (std::size_t k = 0; k < relations.size(); ++k) {
    const auto kind = static_cast<ConstraintKind>(k);
    EXPECT_EQ(relations[k].command, (Command{Command::Relation{kind}}));
    EXPECT_EQ(relations[k].label, host::kind_name(kind));
    EXPECT_EQ(relations[k].group, 4);
    EXPECT_FALSE(relations[k].active);
    // A row is enabled exactly when the editor can build constraints of that kind from the
    // selection, so the strip and the action can't disagree.
    EXPECT_EQ(relations[k].enabled, e.relation_constraints(kind).has_value()) << relations[k].label;
  }
  // Two fixed answers for two selected lines, one each way. Without them the loop would also pass
  // if every kind gave the same answer.
  EXPECT_TRUE(control_named(rows, "Parallel").enabled);
  EXPECT_FALSE(control_named(rows, "To origin").enabled);
}

}  // namespace
}  // namespace ombric_sketch::editor
