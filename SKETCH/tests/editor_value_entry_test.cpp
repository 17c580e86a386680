// The value entry of the sketch editor as the host sees it: the snapshot, cancelling, what a commit does
// to the selection, and the culprit search's limit of sixteen suspects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using host::DimensionEntry;
using host::DimensionFailure;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::must;

// A line (0, 0)-(10, 0) with a length of 10 carrying the formula "w" and a placed label, and a driven
// angle between it and a second line.
struct EntrySketch {
  Sketch sketch;
  std::uint64_t line = 0;
  std::uint64_t other = 0;
  std::uint64_t length = 0;
  std::uint64_t angle = 0;
};

EntrySketch entry_sketch() {
  EntrySketch r;
  r.line = r.sketch.add_line(0, 0, 10, 0);
  r.other = r.sketch.add_line(0, 5, 5, 10);
  r.length = must(r.sketch.add_constraint(Constraint::Length{r.line, 10}));
  r.sketch.expressions.insert(r.length, "w");
  r.sketch.dimension_positions.insert(r.length, Vec2{5, -4});
  r.angle = must(r.sketch.add_constraint(Constraint::Angle{r.line, r.other, 0.7853981633974483}));
  r.sketch.driven.insert(r.angle);
  return r;
}

// An evaluator that knows w = 10 mm and counts its calls.
std::shared_ptr<const value::Evaluator> entry_evaluator(std::shared_ptr<int> calls) {
  return std::make_shared<const value::Evaluator>(
      [calls](std::string_view text, value::DimensionKind kind) -> std::expected<double, std::string> {
        ++*calls;
        return value::evaluate(
            text, kind, [](std::string_view name) { return name == "w" ? std::optional<double>(10.0) : std::nullopt; });
      });
}

TEST(EditorDimensionEntry, SnapshotOfTheOpenEntry) {
  const EntrySketch r = entry_sketch();
  Editor e = editor_over(r.sketch);
  EXPECT_FALSE(e.dimension_entry());
  auto calls = std::make_shared<int>(0);
  e.evaluator = entry_evaluator(calls);

  // Reopening the length: its formula is the text, and the snapshot reads the formula's value.
  e.start_dimension(*e.sketch.constraints.get(r.length), true, r.length);
  std::optional<DimensionEntry> got = e.dimension_entry();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->existing, r.length);
  EXPECT_EQ(got->label_position, (Vec2{5, -4}));
  EXPECT_EQ(got->text, "w");
  EXPECT_EQ(got->formula, "w");
  EXPECT_EQ(got->value, 10.0);
  EXPECT_EQ(got->dimension, *e.sketch.constraints.get(r.length));
  EXPECT_EQ(got->name, std::string(e.sketch.constraint_name(got->dimension)));
  EXPECT_EQ(got->unit, "mm");
  EXPECT_TRUE(got->fresh);
  EXPECT_FALSE(got->angle);
  EXPECT_FALSE(got->driven);
  EXPECT_FALSE(got->failure);
  EXPECT_FALSE(got->message);
  EXPECT_TRUE(got->picks.empty());
  EXPECT_EQ(*calls, 1);
  // A text that does not read carries the evaluator's sentence; the entry is left as it was.
  const ValueEdit held = *e.value_edit;
  e.value_edit->text = "w +";
  got = e.dimension_entry();
  ASSERT_FALSE(got->value);
  EXPECT_FALSE(got->value.error().empty());
  e.value_edit->text = held.text;
  EXPECT_EQ(*e.value_edit, held);

  // A new dimension whose text is still the one first shown is not evaluated again.
  *calls = 0;
  e.start_dimension(Constraint::Distance{1, 4, 7.123456}, false, 0);
  got = e.dimension_entry();
  EXPECT_EQ(got->value, 7.123456);
  EXPECT_EQ(*calls, 0);
  EXPECT_FALSE(got->existing);
  EXPECT_FALSE(got->formula);
  EXPECT_FALSE(got->driven);

  // The driven angle: degrees, whatever the unit.
  e.dimension_unit = 25.4;
  e.start_dimension(*e.sketch.constraints.get(r.angle), true, r.angle);
  got = e.dimension_entry();
  EXPECT_EQ(got->unit, "°");
  EXPECT_TRUE(got->angle);
  EXPECT_TRUE(got->driven);
  EXPECT_FALSE(got->formula);
}

TEST(EditorDimensionEntry, UnitWord) {
  struct EntryUnitRow {
    double unit;
    const char* want;
  };
  const EntryUnitRow rows[] = {
      {1.0, "mm"},           {10.0, "cm"}, {1000.0, "m"},        {25.4, "in"},
      {25.4000000001, "in"}, {25.5, "mm"}, {10.000000002, "mm"}, {0.5, "mm"},
  };
  const EntrySketch r = entry_sketch();
  for (const EntryUnitRow& row : rows) {
    Editor e = editor_over(r.sketch);
    e.dimension_unit = row.unit;
    e.start_dimension(Constraint::Length{r.other, 3}, false, 0);
    EXPECT_EQ(e.dimension_entry()->unit, row.want) << row.unit;
  }
}

TEST(EditorDimensionEntry, FailureMessages) {
  struct EntryFailureRow {
    DimensionFailure failure;
    std::optional<std::string> want;
  };
  using F = DimensionFailure;
  const std::vector<EntryFailureRow> rows = {
      {F{F::AlreadySet{}}, "The sketch already sets this size."},
      {F{F::Conflict{"they would shrink a curve to nothing"}}, "This size would shrink a curve to nothing."},
      {F{F::Conflict{"hey would shrink a curve to nothing"}},
       "The sketch's other relations set this size to a different value."},
      {F{F::Conflict{"Conflicting constraints: they cannot all be met"}},
       "The sketch's other relations set this size to a different value."},
      {F{F::Rejected{"Enter a finite positive dimension (angles may be signed)."}}, std::nullopt},
  };
  const EntrySketch r = entry_sketch();
  for (const EntryFailureRow& row : rows) {
    Editor e = editor_over(r.sketch);
    e.start_dimension(Constraint::Length{r.other, 3}, false, 0);
    e.value_edit->failure = row.failure;
    e.value_edit->failure_items = {r.length, r.angle};
    const std::optional<DimensionEntry> got = e.dimension_entry();
    EXPECT_EQ(got->message, row.want) << row.failure.message();
    EXPECT_EQ(got->failure, row.failure);
    EXPECT_EQ(got->picks, (std::vector<std::uint64_t>{r.length, r.angle}));
  }
}

TEST(EditorCancelValue, ClearsPicksOfNewDimensionsOnly) {
  const EntrySketch r = entry_sketch();
  struct CancelRow {
    Tool tool;
    bool reopen;
    bool keeps;
  };
  const CancelRow rows[] = {
      {Tool::Select, true, true},
      {Tool::Select, false, false},
      {Tool::SmartDimension, true, false},
      {Tool::SmartDimension, false, false},
  };
  for (const CancelRow& row : rows) {
    Editor e = editor_over(r.sketch, {Selection::entity(r.line)});
    e.tool = row.tool;
    e.start_dimension(*e.sketch.constraints.get(r.length), row.reopen, r.length);
    const Sketch before = e.sketch;
    e.cancel_value();
    EXPECT_FALSE(e.value_edit);
    EXPECT_EQ(e.status, "Dimension cancelled.");
    EXPECT_EQ(e.selection.empty(), !row.keeps) << static_cast<int>(row.tool) << row.reopen;
    EXPECT_EQ(e.sketch, before);
    EXPECT_TRUE(e.undo_stack.empty());
  }
  Editor idle = editor_over(r.sketch, {Selection::entity(r.line)});
  const Editor before = idle;
  idle.cancel_value();
  EXPECT_TRUE(idle == before);
}

TEST(EditorCommitValue, UpdatedKeepsTheSelectionOutsideSmartDimension) {
  const EntrySketch r = entry_sketch();
  for (const Tool tool : {Tool::Select, Tool::SmartDimension}) {
    Editor e = editor_over(r.sketch, {Selection::entity(r.line), Selection::entity(r.other)});
    e.tool = tool;
    e.start_dimension(*e.sketch.constraints.get(r.length), true, r.length);
    e.value_edit->text = "14";
    e.commit_value(false);
    ASSERT_FALSE(e.value_edit) << e.status;
    EXPECT_EQ(e.status, "Dimension updated.");
    EXPECT_EQ(e.undo_stack.size(), 1u);
    if (tool == Tool::Select) {
      EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(r.line), Selection::entity(r.other)}));
    } else {
      EXPECT_TRUE(e.selection.empty());
    }
  }
  // A new dimension always lets go of its picks; kept as driven it says nothing about the size.
  Sketch held;
  const std::uint64_t line = held.add_line(0, 0, 10, 0);
  const auto* ends = held.entities.get(line)->as<Entity::Line>();
  must(held.add_constraint(Constraint::Fixed{ends->start, 0, 0}));
  must(held.add_constraint(Constraint::Fixed{ends->end, 10, 0}));
  Editor e = editor_over(held, {Selection::entity(line)});
  e.start_dimension(Constraint::Length{line, 10}, false, 0);
  e.commit_value(true);
  EXPECT_EQ(e.status, "Dimension placed. Pick geometry for another dimension, or Esc to select.");
  EXPECT_TRUE(e.selection.empty());
  EXPECT_TRUE(e.sketch.driven.contains(e.sketch.constraints.ids.back()));
}

// The point `s` with `dimensions` free points held at a distance from it, then the fixes of a line's
// two ends: a length of that line is already set, and only the two fixes are culprits.
struct EntrySuspects {
  Sketch sketch;
  std::uint64_t line = 0;
  std::uint64_t fix_start = 0;
  std::uint64_t fix_end = 0;
};

EntrySuspects entry_suspects(int dimensions) {
  EntrySuspects r;
  r.line = r.sketch.add_line(0, 0, 10, 0);
  const auto* ends = r.sketch.entities.get(r.line)->as<Entity::Line>();
  const std::uint64_t start = ends->start;
  const std::uint64_t end = ends->end;
  for (int i = 0; i < dimensions; ++i) {
    const double a = 0.3 * i;
    const std::uint64_t q = r.sketch.add_point(5 * std::cos(a), 5 + 5 * std::sin(a));
    must(r.sketch.add_constraint(Constraint::Distance{start, q, r.sketch.point(start)->distance(*r.sketch.point(q))}));
  }
  r.fix_start = must(r.sketch.add_constraint(Constraint::Fixed{start, 0, 0}));
  r.fix_end = must(r.sketch.add_constraint(Constraint::Fixed{end, 10, 0}));
  return r;
}

TEST(EditorCommitValue, OnlySixteenSuspectsAreTried) {
  struct SuspectRow {
    int dimensions;  // tried first; never culprits
    std::size_t named;
  };
  // The fixes come 15th and 16th, 16th and 17th, 17th and 18th, 19th and 20th.
  const SuspectRow rows[] = {{14, 2}, {15, 1}, {16, 0}, {18, 0}};
  for (const SuspectRow& row : rows) {
    const EntrySuspects r = entry_suspects(row.dimensions);
    Editor e = editor_over(r.sketch);
    ASSERT_TRUE(e.report.solved());
    e.start_dimension(Constraint::Length{r.line, 10}, false, 0);
    e.commit_value(false);
    ASSERT_TRUE(e.value_edit) << row.dimensions;
    EXPECT_EQ(e.value_edit->failure, (DimensionFailure{DimensionFailure::AlreadySet{}}));
    std::vector<std::uint64_t> want = {r.fix_start, r.fix_end};
    want.resize(row.named);
    EXPECT_EQ(e.value_edit->failure_items, want) << row.dimensions;
    if (row.named == 0) {
      EXPECT_EQ(e.status, "The sketch already sets this size. Make it Driven (reference) to add it as a measurement.");
    } else {
      const std::string head = "This size is already set by other relations: ";
      EXPECT_EQ(e.status.substr(0, head.size()), head) << e.status;
    }
    EXPECT_EQ(e.sketch, r.sketch);
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
