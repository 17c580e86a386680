// Applying relations from the selection as one undo step in the sketch editor, switching radius and
// diameter dimensions (formulas, names and the formula length limit), arc conditions, and the
// selection's arcs and group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::ArcCondition;
using model::Constraint;
using model::Entity;
using model::Sketch;
using testing::editor_over;
using testing::must;

// Reads the centre point's id out of the circle's record. Both lookups are dereferenced unchecked,
// so the id has to name a circle that is in s.
std::uint64_t apply_centre_of(const Sketch& s, std::uint64_t circle) {
  return s.entities.get(circle)->as<Entity::Circle>()->center;
}

// Everything a refused edit must leave alone.
void expect_apply_untouched(const Editor& e, const Editor& before) {
  // Status and refusal are left out of the comparison: a refused edit may report through them, and
  // the tests look at those separately.
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.report, before.report);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
  EXPECT_EQ(e.redo_stack, before.redo_stack);
  // Catches an edit that put the sketch back as it was but still counted itself as a change.
  EXPECT_EQ(e.revision, before.revision);
}

// The second line gets no Horizontal of its own. It comes out level through Horizontal on the
// first line and Parallel between the two, so its height check covers both relations.
TEST(EditorApplyRelations, AppliesTheListAsOneStep) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 1);
  const std::uint64_t b = s.add_line(0, 5, 9, 7);
  Editor e = editor_over(s, {Selection::entity(a), Selection::entity(b)});
  // A leftover refusal is planted first. Without it, the later check that there is no refusal
  // would pass even if a successful apply did not clear an old one.
  e.refusal = Refusal{"old", {1}, RefusalKind::Conflict};
  const Sketch start = e.sketch;
  e.apply_relations({Constraint::Horizontal{a}, Constraint::Parallel{a, b}});
  EXPECT_EQ(e.status, "Constraint applied.");
  EXPECT_FALSE(e.refusal);
  // Two relations go in, one undo entry comes out. This has to stop the test on failure, because
  // back() on an empty vector is undefined.
  ASSERT_EQ(e.undo_stack.size(), 1u);
  EXPECT_EQ(e.undo_stack.back(), start);
  EXPECT_EQ(e.sketch.constraints.size(), 2u);
  EXPECT_TRUE(e.report.solved());
  // The solved geometry: both lines level now.
  const auto la = *e.sketch.line(a);
  const auto lb = *e.sketch.line(b);
  // Before the solve the end heights differed by 1 on the first line and by 2 on the second, so an
  // apply that added relations without solving would miss this tolerance by far.
  EXPECT_NEAR(la.first.y, la.second.y, 1e-6);
  EXPECT_NEAR(lb.first.y, lb.second.y, 1e-6);
  EXPECT_EQ(e.selection.size(), 2u) << "the selection stays for the next relation";
  e.undo();
  EXPECT_EQ(e.sketch, start);
}

TEST(EditorApplyRelations, RefusedAddNamesNothingAndAddsNothing) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 1);
  const std::uint64_t circle = s.add_circle(20, 0, 3);
  Editor e = editor_over(s);
  const Editor before = e;
  // The second relation is refused: the first, which would stand, is not kept either.
  const Constraint bad = Constraint::Horizontal{circle};
  // The expected wording is taken from the model itself by trying the bad relation on a copy, so
  // the test follows a reworded error and s keeps its state.
  Sketch probe = s;
  const auto why = probe.add_constraint(bad);
  ASSERT_FALSE(why);
  e.apply_relations({Constraint::Vertical{line}, bad});
  EXPECT_EQ(e.status, "Cannot apply: " + why.error() + ". Existing geometry preserved.");
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(e.refusal->message, e.status);
  // The model turned the relation down by itself; no relation in the sketch stands against it, so
  // there is no id to name.
  EXPECT_TRUE(e.refusal->ids.empty());
  expect_apply_untouched(e, before);
}

TEST(EditorApplyRelations, ConflictNamesOnlyRelationsThatWereThere) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const auto* l = s.entities.get(line)->as<Entity::Line>();
  // Fixing both ends pins the line at length 10, so the Length of 20 asked for below cannot be
  // met. The Horizontal on the other line has no part in that conflict.
  const std::uint64_t start_fix = must(s.add_constraint(Constraint::Fixed{l->start, 0, 0}));
  const std::uint64_t end_fix = must(s.add_constraint(Constraint::Fixed{l->end, 10, 0}));
  const std::uint64_t other = s.add_line(0, 5, 3, 9);
  Editor e = editor_over(s);
  const Editor before = e;
  // New relations are numbered from here, so an id at or above this in the refusal would belong to
  // the refused list, which the user cannot find in the sketch.
  const std::uint64_t fresh = e.sketch.next_id;
  e.apply_relations({Constraint::Length{line, 20.0}, Constraint::Horizontal{other}});
  EXPECT_TRUE(e.status.starts_with("Cannot apply: ")) << e.status;
  EXPECT_TRUE(e.status.ends_with(". Existing geometry preserved.")) << e.status;
  ASSERT_TRUE(e.refusal);
  const std::vector<std::uint64_t>& ids = e.refusal->ids;
  // An empty list would let the loop below pass without checking anything.
  EXPECT_FALSE(ids.empty());
  for (const std::uint64_t id : ids) {
    EXPECT_TRUE(before.sketch.constraints.contains(id)) << id;
    EXPECT_LT(id, fresh);
  }
  // The order matters to the next check as well: std::ranges::includes needs both of its ranges
  // sorted.
  EXPECT_TRUE(std::ranges::is_sorted(ids));
  // Asks that the named ids are a subset of the two fixes. Naming one of them is enough; naming
  // anything else fails.
  EXPECT_TRUE(std::ranges::includes(std::vector<std::uint64_t>{start_fix, end_fix}, ids));
  expect_apply_untouched(e, before);
}

TEST(EditorToggleRadial, RadiusAndDiameterSwitchUnderOneId) {
  Sketch s;
  const std::uint64_t circle = s.add_circle(0, 0, 5);
  const std::uint64_t arc = s.add_arc(20, 0, 24, 0, 20, 4);
  const std::uint64_t line = s.add_line(30, 0, 40, 0);
  const std::uint64_t radius = must(s.add_constraint(Constraint::Radius{circle, 5.0}));
  const std::uint64_t arc_radius = must(s.add_constraint(Constraint::Radius{arc, 4.0}));
  const std::uint64_t length = must(s.add_constraint(Constraint::Length{line, 10.0}));
  Editor e = editor_over(s);

  e.toggle_radial(radius);
  EXPECT_EQ(e.status, "Shown as a diameter.");
  // The id stays and the value follows the new meaning: radius 5 becomes diameter 10, and the next
  // switch halves 10 back to 5.
  EXPECT_EQ(e.sketch.constraints[radius], (Constraint{Constraint::Diameter{circle, 10.0}}));
  EXPECT_EQ(e.undo_stack.size(), 1u);
  EXPECT_NEAR(e.sketch.measure(circle).value(), 5.0, 1e-9) << "nothing moves";
  e.toggle_radial(radius);
  EXPECT_EQ(e.status, "Shown as a radius.");
  EXPECT_EQ(e.sketch.constraints[radius], (Constraint{Constraint::Radius{circle, 5.0}}));
  e.toggle_radial(arc_radius);
  EXPECT_EQ(e.sketch.constraints[arc_radius], (Constraint{Constraint::Diameter{arc, 8.0}}));
  EXPECT_EQ(e.undo_stack.size(), 3u);

  const Editor before = e;
  // Three ways to be wrong: a dimension of another kind, an id that no constraint has, and the id
  // of the circle itself instead of its dimension.
  for (const std::uint64_t refused : {length, std::uint64_t{9999}, circle}) {
    e.toggle_radial(refused);
    EXPECT_EQ(e.status, "Only a circle's or an arc's radius or diameter switches.") << refused;
    expect_apply_untouched(e, before);
  }
  // An ellipse's radius is no round's.
  Sketch oval;
  // The ellipse reaches 6 along one axis and 3 along the other. Its Radius dimension holds the 3,
  // so doubling it would not describe a diameter of the whole shape.
  const std::uint64_t ellipse = must(oval.add_ellipse({0, 0}, {6, 0}, 3));
  const std::uint64_t minor = must(oval.add_constraint(Constraint::Radius{ellipse, 3.0}));
  Editor o = editor_over(oval);
  o.toggle_radial(minor);
  EXPECT_EQ(o.status, "Only a circle's or an arc's radius or diameter switches.");
  EXPECT_EQ(o.sketch.constraints[minor], (Constraint{Constraint::Radius{ellipse, 3.0}}));
}

TEST(EditorToggleRadial, FormulasAreWrappedAndNamesRenewed) {
  Sketch s;
  const std::uint64_t circle = s.add_circle(0, 0, 5);
  const std::uint64_t radius = must(s.add_constraint(Constraint::Radius{circle, 5.0}));
  s.expressions.insert(radius, "r");
  Editor e = editor_over(s);
  e.toggle_radial(radius);
  // The parentheses keep the meaning of a longer formula: a + b must become (a + b) * 2, not a + b
  // * 2.
  EXPECT_EQ(e.sketch.expressions[radius], "(r) * 2");
  e.toggle_radial(radius);
  // Switching back does not strip the earlier wrapping; it adds a division around it, so the value
  // returns to r while the text keeps growing.
  EXPECT_EQ(e.sketch.expressions[radius], "((r) * 2) / 2");

  // Automatic names: the old role's word and digits only.
  struct RadialNameRow {
    const char* name;
    bool renamed;
  };
  const std::vector<RadialNameRow> rows = {
      {"Radius", true}, {"Radius2", true}, {"Radius17", true}, {"Radius2x", false},
      {"MyRadius", false}, {"radius", false}, {"hole", false},
  };
  for (const RadialNameRow& row : rows) {
    Sketch named = s;
    // The formula is dropped here so that these rows depend on the name alone.
    named.expressions = {};
    ASSERT_TRUE(named.set_dimension_name(radius, row.name)) << row.name;
    Editor n = editor_over(named);
    n.toggle_radial(radius);
    ASSERT_EQ(n.status, "Shown as a diameter.") << row.name;
    const std::string* now = n.sketch.dimension_names.get(radius);
    ASSERT_NE(now, nullptr) << row.name;
    // The number is not carried over: Radius17 turns into plain Diameter, just as Radius does.
    // Names that do not match the pattern stay letter for letter.
    EXPECT_EQ(*now, row.renamed ? "Diameter" : row.name) << row.name;
  }
}

// Every switch wraps the formula once more; the switch that would make it longer than the sketch
// stores is refused, and every sketch before it reads back.
TEST(EditorToggleRadial, FormulaGrowthStopsAtTheStoredLimit) {
  Sketch s;
  const std::uint64_t circle = s.add_circle(0, 0, 5);
  const std::uint64_t radius = must(s.add_constraint(Constraint::Radius{circle, 5.0}));
  s.expressions.insert(radius, "r");
  Editor e = editor_over(s);
  // Counts the switches that went through, since the break skips the increment. After 21 of them
  // the formula has 1 + 6 * 21 = 127 bytes; one more would need 133.
  std::size_t switches = 0;
  // The bound of 40 lies well past the expected stop, so the loop ends even if the limit is not
  // enforced.
  for (; switches < 40; ++switches) {
    // Taken anew in each round, because it is not known beforehand which switch will be refused.
    const Editor before = e;
    e.toggle_radial(radius);
    if (e.status == "Dimension expression is too long.") {
      expect_apply_untouched(e, before);
      break;
    }
    ASSERT_TRUE(e.status == "Shown as a diameter." || e.status == "Shown as a radius.") << e.status;
    ASSERT_LE(e.sketch.expressions[radius].size(), model::MAX_EXPRESSION_BYTES);
    const auto read = Sketch::from_text(e.sketch.to_text());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, e.sketch);
  }
  // "r" grows by 6 bytes a switch: 1 + 6k <= 128.
  EXPECT_EQ(switches, 21u);
}

TEST(EditorArcCondition, SetsWhereTheDistanceMeetsTheCircle) {
  Sketch s;
  const std::uint64_t p = s.add_point(10, 0);
  const std::uint64_t circle = s.add_circle(0, 0, 2);
  // The point is 10 from the centre and the circle's radius is 2, so the near edge is at 10 - 2 =
  // 8 and the far edge at 10 + 2 = 12.
  const std::uint64_t d = must(s.add_constraint(Constraint::Distance{p, apply_centre_of(s, circle), 10.0}));
  const std::uint64_t line = s.add_line(0, 10, 5, 10);
  const std::uint64_t length = must(s.add_constraint(Constraint::Length{line, 5.0}));
  Editor e = editor_over(s);

  struct ArcConditionRow {
    std::optional<ArcCondition> condition;
    const char* status;
    double value;
  };
  const std::vector<ArcConditionRow> rows = {
      {ArcCondition::Min, "Measures to the near edge.", 8.0},
      {ArcCondition::Max, "Measures to the far edge.", 12.0},
      {std::nullopt, "Measures to the centre.", 10.0},
  };
  std::size_t steps = 0;
  for (const ArcConditionRow& row : rows) {
    // The rows share one editor, so the second goes straight from near to far. Its value has to be
    // 12, worked out from the centre, and not 8 + 2.
    ASSERT_TRUE(e.set_arc_condition_on(d, circle, row.condition)) << row.status;
    EXPECT_EQ(e.status, row.status);
    EXPECT_EQ(e.sketch.constraints[d].value(), row.value) << row.status;
    // Going back to the centre is an edit like the others and gets its own undo step.
    EXPECT_EQ(e.undo_stack.size(), ++steps);
  }
  const Editor before = e;
  const auto refused = e.set_arc_condition_on(length, circle, ArcCondition::Max);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "An arc condition is for a distance to a circle's or an arc's centre.");
  // This refusal comes back as the return value and leaves the status line alone, unlike
  // toggle_radial, which writes its refusal there.
  EXPECT_EQ(e.status, before.status);
  expect_apply_untouched(e, before);
}

TEST(EditorSelectionQueries, ArcsAndGroup) {
  Sketch s;
  const auto rectangle = s.add_rectangle({0, 0}, {10, 5}).value();
  const std::uint64_t arc = s.add_arc(20, 0, 24, 0, 20, 4);
  const std::uint64_t circle = s.add_circle(30, 0, 2);
  const std::uint64_t partial = must(s.add_elliptical_arc({40, 0}, {46, 0}, 3, 0.0, 1.0));
  const std::uint64_t whole = must(s.add_ellipse({60, 0}, {66, 0}, 3));
  const std::uint64_t loose = s.add_line(0, 20, 5, 20);
  const std::uint64_t point = s.add_point(1, 1);
  Editor e = editor_over(s);
  const auto group = s.group_of(rectangle[0]);
  // Without a group the rows below that want it would compare empty with empty and prove nothing.
  ASSERT_TRUE(group);

  e.selection = {Selection::entity(partial), Selection::point(point), Selection::entity(circle),
                 Selection::entity(arc), Selection::entity(whole), Selection::entity(loose)};
  // The result keeps the order of selection: the elliptical arc comes first although the circular
  // one was added earlier. The full circle and the full ellipse are left out.
  EXPECT_EQ(e.selected_arcs(), (std::vector<std::uint64_t>{partial, arc}));

  struct GroupRow {
    const char* what;
    std::vector<Selection> selected;
    std::optional<std::uint64_t> want;
  };
  // Points do not count against a group, but a selected line outside it does, and points by
  // themselves give none.
  const std::vector<GroupRow> rows = {
      {"nothing", {}, std::nullopt},
      {"a point only", {Selection::point(point)}, std::nullopt},
      {"two sides", {Selection::entity(rectangle[0]), Selection::entity(rectangle[2])}, group},
      {"a side and a point", {Selection::point(point), Selection::entity(rectangle[1])}, group},
      {"a side and a loose line", {Selection::entity(rectangle[0]), Selection::entity(loose)}, std::nullopt},
      {"a loose line", {Selection::entity(loose)}, std::nullopt},
  };
  for (const GroupRow& row : rows) {
    e.selection = row.selected;
    EXPECT_EQ(e.selected_group(), row.want) << row.what;
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
