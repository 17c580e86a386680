// Committing a typed dimension value in the sketch editor: refusals that keep the entry open, formulas,
// moving the expected point, sizes the sketch already sets with what sets them named, and replacing the
// one constraint in the way of a typed value as one undo step.
#include <gtest/gtest.h>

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

using host::DimensionFailure;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::must;

ValueEdit commit_entry(Constraint dimension, std::string text, std::optional<std::uint64_t> existing = std::nullopt) {
  ValueEdit v;
  v.constraint = std::move(dimension);
  v.text = std::move(text);
  v.existing = existing;
  return v;
}

// A 40 × 20 rectangle whose top line carries its length: (sides bottom, right, top, left; the length).
struct CommitRectangle {
  Sketch sketch;
  std::array<std::uint64_t, 4> sides{};
  std::uint64_t top_length = 0;
  std::uint64_t top_start = 0;
  std::uint64_t top_end = 0;
};

CommitRectangle commit_rectangle() {
  CommitRectangle r;
  r.sides = r.sketch.add_rectangle({0, 0}, {40, 20}).value();
  r.top_length = must(r.sketch.add_constraint(Constraint::Length{r.sides[2], 40}));
  const auto* top = r.sketch.entities.get(r.sides[2])->as<Entity::Line>();
  r.top_start = top->start;
  r.top_end = top->end;
  return r;
}

TEST(DimensionFailureMessage, Sentences) {
  using F = DimensionFailure;
  EXPECT_EQ((F{F::Rejected{"Unknown name w"}}.message()), "Unknown name w");
  EXPECT_EQ((F{F::AlreadySet{}}.message()), "The sketch already sets this size.");
  EXPECT_EQ((F{F::Conflict{"they would shrink a curve to nothing"}}.message()),
            "This size would shrink a curve to nothing.");
  EXPECT_EQ((F{F::Conflict{"Conflicting constraints: they would shrink a curve to nothing"}}.message()),
            "This size would shrink a curve to nothing.");
  EXPECT_EQ((F{F::Conflict{"Conflicting constraints: they cannot all be met"}}.message()),
            "The sketch's other relations set this size to a different value.");
}

TEST(EditorCommitValue, NothingOpenDoesNothing) {
  Editor e = editor_over(commit_rectangle().sketch);
  e.status = "before";
  const Editor before = e;
  e.commit_value(false);
  e.commit_value(true);
  EXPECT_TRUE(e == before);
}

TEST(EditorCommitValue, RefusedValuesKeepTheEntryOpen) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const std::uint64_t circle = s.add_circle(20, 0, 5);
  struct CommitRefusalRow {
    Constraint dimension;
    const char* text;
    std::string want;
  };
  const std::vector<CommitRefusalRow> rows = {
      {Constraint::Length{line, 10}, "0",
       "Dimension rejected: Enter a finite positive dimension (angles may be signed)."},
      {Constraint::Radius{circle, 5}, "-5",
       "Dimension rejected: Enter a finite positive dimension (angles may be signed)."},
  };
  for (const CommitRefusalRow& row : rows) {
    Editor e = editor_over(s);
    e.value_edit = commit_entry(row.dimension, row.text);
    const Sketch before = e.sketch;
    e.commit_value(false);
    EXPECT_EQ(e.status, row.want) << row.text;
    ASSERT_TRUE(e.value_edit) << row.text;
    EXPECT_EQ(e.value_edit->text, row.text);
    ASSERT_TRUE(e.value_edit->failure);
    EXPECT_TRUE(std::holds_alternative<DimensionFailure::Rejected>(e.value_edit->failure->kind));
    EXPECT_EQ(e.sketch, before);
    EXPECT_TRUE(e.undo_stack.empty());
  }
  // The evaluator's own sentence.
  Editor e = editor_over(s);
  e.value_edit = commit_entry(Constraint::Length{line, 10}, "w / 2");
  e.commit_value(false);
  ASSERT_TRUE(e.value_edit);
  const auto* rejected = std::get_if<DimensionFailure::Rejected>(&e.value_edit->failure->kind);
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(e.status, "Dimension rejected: " + rejected->message);
}

TEST(EditorCommitValue, NewDimensionsAndFormulas) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 1);
  const std::uint64_t b = s.add_line(0, 5, 10, 9);
  const std::uint64_t c = s.add_line(0, 20, 10, 20);
  Editor e = editor_over(s);
  // A host evaluator that knows w = 50 mm.
  e.evaluator = std::make_shared<const value::Evaluator>(
      [](std::string_view text, value::DimensionKind kind) -> std::expected<double, std::string> {
        return value::evaluate(
            text, kind, [](std::string_view name) { return name == "w" ? std::optional<double>(50.0) : std::nullopt; });
      });
  e.value_edit = commit_entry(Constraint::Length{a, 1}, " 25 ");
  e.value_edit->label_at = Vec2{5, -6};
  e.selection = {Selection::entity(a)};
  e.commit_value(false);
  EXPECT_FALSE(e.value_edit);
  EXPECT_EQ(e.status, "Dimension placed. Pick geometry for another dimension, or Esc to select.");
  EXPECT_TRUE(e.selection.empty());
  ASSERT_EQ(e.undo_stack.size(), 1u);
  const std::uint64_t first = e.sketch.constraints.ids.back();
  EXPECT_EQ(*e.sketch.constraints.get(first), (Constraint{Constraint::Length{a, 25}}));
  EXPECT_EQ(e.sketch.expressions.get(first), nullptr);
  EXPECT_EQ(*e.sketch.dimension_positions.get(first), (Vec2{5, -6}));
  EXPECT_NEAR(e.sketch.line(a)->first.distance(e.sketch.line(a)->second), 25.0, 1e-7);

  e.value_edit = commit_entry(Constraint::Length{b, 1}, "  w / 2 ");
  e.commit_value(false);
  const std::uint64_t second = e.sketch.constraints.ids.back();
  ASSERT_NE(e.sketch.expressions.get(second), nullptr);
  EXPECT_EQ(*e.sketch.expressions.get(second), "w / 2");
  EXPECT_NEAR(e.sketch.line(b)->first.distance(e.sketch.line(b)->second), 25.0, 1e-7);

  // A plain number drops the formula of a dimension re-valued; the unchanged opening text is not
  // evaluated again.
  e.value_edit = commit_entry(*e.sketch.constraints.get(second), "30", second);
  e.commit_value(false);
  EXPECT_EQ(e.status, "Dimension updated.");
  EXPECT_EQ(e.sketch.expressions.get(second), nullptr);
  e.evaluator = std::make_shared<const value::Evaluator>(
      [](std::string_view, value::DimensionKind) -> std::expected<double, std::string> {
        return std::unexpected("not asked");
      });
  ValueEdit same = commit_entry(Constraint::Length{c, 10}, "12");
  same.committed = "12";
  same.value = 12.0;
  e.value_edit = same;
  e.commit_value(false);
  EXPECT_FALSE(e.value_edit) << e.status;
  EXPECT_EQ(*e.sketch.constraints.get(e.sketch.constraints.ids.back()), (Constraint{Constraint::Length{c, 12}}));
  // A host that took the evaluator away still gets plain numbers read.
  e.evaluator.reset();
  e.value_edit =
      commit_entry(*e.sketch.constraints.get(e.sketch.constraints.ids.back()), "14", e.sketch.constraints.ids.back());
  e.commit_value(false);
  EXPECT_FALSE(e.value_edit) << e.status;
  EXPECT_NEAR(e.sketch.line(c)->first.distance(e.sketch.line(c)->second), 14.0, 1e-7);
}

TEST(EditorCommitValue, SignedAngles) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 0, 5, 5);
  Editor e = editor_over(s);
  e.value_edit = commit_entry(Constraint::Angle{a, b, 0.7853981633974483}, "-30");
  e.commit_value(false);
  ASSERT_FALSE(e.value_edit) << e.status;
  const auto* angle = e.sketch.constraints.values.back().as<Constraint::Angle>();
  ASSERT_NE(angle, nullptr);
  EXPECT_NEAR(angle->value, -30.0 * 3.141592653589793 / 180.0, 1e-12);
}

TEST(EditorCommitValue, MovesTheExpectedPoint) {
  struct CommitMoveRow {
    Vec2 a;
    Vec2 b;
    bool from_origin;  // the first point is the origin instead
    double value;
    Vec2 want_a;
    Vec2 want_b;
  };
  const std::vector<CommitMoveRow> rows = {
      {{2, 0}, {12, 0}, false, 30, {2, 0}, {32, 0}},
      {{-2, 0}, {-12, 0}, false, 30, {-2, 0}, {-32, 0}},
      {{12, 0}, {2, 0}, false, 30, {32, 0}, {2, 0}},
      {{0, 0}, {5, 3}, true, 20, {0, 0}, {20, 3}},
  };
  for (const CommitMoveRow& row : rows) {
    Sketch s;
    const std::uint64_t a = row.from_origin ? 0 : s.add_point(row.a.x, row.a.y);
    const std::uint64_t b = s.add_point(row.b.x, row.b.y);
    Editor e = editor_over(s);
    e.value_edit =
        commit_entry(Constraint::HorizontalDistance{a, b, std::abs(row.b.x - row.a.x)}, std::to_string(row.value));
    e.commit_value(false);
    ASSERT_FALSE(e.value_edit) << e.status;
    EXPECT_NEAR(e.sketch.point(a)->x, row.want_a.x, 1e-9);
    EXPECT_NEAR(e.sketch.point(a)->y, row.want_a.y, 1e-9);
    EXPECT_NEAR(e.sketch.point(b)->x, row.want_b.x, 1e-9);
    EXPECT_NEAR(e.sketch.point(b)->y, row.want_b.y, 1e-9);
  }
}

TEST(EditorCommitValue, SizeAlreadySetNamesTheDimension) {
  const CommitRectangle r = commit_rectangle();
  Editor e = editor_over(r.sketch);
  const Editor before = e;
  e.value_edit = commit_entry(Constraint::HorizontalDistance{r.top_start, r.top_end, 40}, "40");
  e.commit_value(false);
  const std::string head = "This size is already set by the 40 mm dimension on the top line.";
  const std::string tail = " Make this one Driven (reference), or change that dimension.";
  ASSERT_EQ(e.status.substr(0, head.size()), head) << e.status;
  EXPECT_EQ(e.status.substr(e.status.size() - tail.size()), tail);
  ASSERT_TRUE(e.value_edit);
  EXPECT_EQ(e.value_edit->failure, (DimensionFailure{DimensionFailure::AlreadySet{}}));
  ASSERT_FALSE(e.value_edit->failure_items.empty());
  EXPECT_EQ(e.value_edit->failure_items.front(), r.top_length);
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
  EXPECT_EQ(e.replaceable(), r.top_length);

  // Kept as a reference dimension it goes in without a word about it.
  e.commit_value(true);
  EXPECT_FALSE(e.value_edit) << e.status;
  const std::uint64_t added = e.sketch.constraints.ids.back();
  EXPECT_TRUE(e.sketch.driven.contains(added));

  // In inches the culprit is written in inches, with the inch decimals and word: 40 mm is 1.5748 in.
  Editor inch = editor_over(r.sketch);
  inch.dimension_unit = 25.4;
  inch.value_edit = commit_entry(Constraint::HorizontalDistance{r.top_start, r.top_end, 40}, "40");
  inch.commit_value(false);
  EXPECT_EQ(inch.status.substr(0, 58), "This size is already set by the 1.5748 in dimension on the") << inch.status;
}

TEST(EditorCommitValue, AngleCulpritInDegrees) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 0, 0, 10);
  must(s.add_constraint(Constraint::Angle{a, b, 1.5707963267948966}));
  Editor e = editor_over(s);
  e.value_edit = commit_entry(Constraint::Angle{b, a, -1.5707963267948966}, "90");
  e.commit_value(false);
  const std::string head = "This size is already set by the 90° dimension on ";
  EXPECT_EQ(e.status.substr(0, head.size()), head) << e.status;
}

TEST(EditorCommitValue, SizeSetByRelationsAlone) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const auto* ends = s.entities.get(line)->as<Entity::Line>();
  must(s.add_constraint(Constraint::Fixed{ends->start, 0, 0}));
  must(s.add_constraint(Constraint::Fixed{ends->end, 10, 0}));
  Editor e = editor_over(s);
  e.value_edit = commit_entry(Constraint::Length{line, 10}, "10");
  e.commit_value(false);
  const std::string head = "This size is already set by other relations: ";
  const std::string tail = ". Make this one Driven (reference), or remove one of them.";
  ASSERT_EQ(e.status.substr(0, head.size()), head) << e.status;
  EXPECT_EQ(e.status.substr(e.status.size() - tail.size()), tail);
  // Two fixes on its points: none alone can be replaced.
  EXPECT_FALSE(e.replaceable());
}

TEST(EditorReplaceConflicting, TypedValueTakesTheDimensionsPlace) {
  const CommitRectangle r = commit_rectangle();
  Editor e = editor_over(r.sketch);
  const Sketch start = e.sketch;
  e.value_edit = commit_entry(Constraint::HorizontalDistance{r.top_start, r.top_end, 40}, "50");
  e.commit_value(false);
  ASSERT_TRUE(e.value_edit);
  ASSERT_EQ(e.replaceable(), r.top_length) << e.status;
  e.replace_conflicting();
  EXPECT_EQ(e.status, "Dimension replaced.");
  EXPECT_FALSE(e.value_edit);
  EXPECT_FALSE(e.sketch.constraints.contains(r.top_length));
  EXPECT_NEAR(e.sketch.point(r.top_start)->distance(*e.sketch.point(r.top_end)), 50.0, 1e-7);
  ASSERT_EQ(e.undo_stack.size(), 1u);
  // One undo brings back the length and the old size together.
  e.undo();
  EXPECT_EQ(e.sketch, start);
}

TEST(EditorReplaceConflicting, DimensionPlacesAFixedPoint) {
  Sketch s;
  const std::uint64_t p = s.add_point(10, 0);
  const std::uint64_t fix = must(s.add_constraint(Constraint::Fixed{p, 10, 0}));
  Editor e = editor_over(s);
  const Sketch start = e.sketch;
  e.value_edit = commit_entry(Constraint::Distance{0, p, 10}, "25");
  e.commit_value(false);
  ASSERT_EQ(e.replaceable(), fix) << e.status;
  e.replace_conflicting();
  EXPECT_EQ(e.status, "Fix replaced: the dimension places the point.");
  EXPECT_NEAR(e.sketch.point(p)->x, 25.0, 1e-7);
  e.undo();
  EXPECT_EQ(e.sketch, start);
}

}  // namespace
}  // namespace ombric_sketch::editor
