// Removing a relation or dimension by id and switching the selected curves between construction and profile
// geometry in the sketch editor: refusals that change nothing, labels, selection and undo.
#include <gtest/gtest.h>

#include <cstdint>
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
using testing::must;

using testing::editor_over;

// A refused removal must leave the whole editor equal to its copy, and that includes the history,
// the selection and the status.
TEST(EditorRemoveConstraint, UnknownIdChangesNothing) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  must(s.add_constraint(Constraint::Horizontal{line}));
  Editor e = editor_over(s);
  // A recognisable text, so that a refusal which wrote its message into the status would break the
  // comparison. The message is handed back in the error instead.
  e.status = "before";
  const Editor before = e;
  const auto refused = e.remove_constraint(42);
  // Stops here on an unexpected success, because error() may be read only when there is no value.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unknown constraint 42");
  EXPECT_TRUE(e == before);
  // A point is no constraint either.
  const std::uint64_t point = e.sketch.entities.get(line)->as<Entity::Line>()->start;
  EXPECT_EQ(e.remove_constraint(point).error(), "Unknown constraint " + std::to_string(point));
  EXPECT_TRUE(e == before);
}

// Removing a dimension also drops its stored label position, and both changes share one undo step.
// The second dimension is there to show that only the matching label goes.
TEST(EditorRemoveConstraint, DimensionGoesWithItsLabelAsOneStep) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 10, 20, 10);
  const std::uint64_t len_a = must(s.add_constraint(Constraint::Length{a, 10}));
  const std::uint64_t len_b = must(s.add_constraint(Constraint::Length{b, 20}));
  s.dimension_positions.insert(len_a, Vec2{5, -4});
  s.dimension_positions.insert(len_b, Vec2{10, 14});
  Editor e = editor_over(s);
  const Sketch start = e.sketch;
  e.selection = {Selection::entity(a)};
  ASSERT_TRUE(e.remove_constraint(len_a));
  EXPECT_FALSE(e.sketch.constraints.contains(len_a));
  // A null pointer from get means no entry. A position left behind would belong to a constraint
  // that no longer exists.
  EXPECT_EQ(e.sketch.dimension_positions.get(len_a), nullptr);
  ASSERT_NE(e.sketch.dimension_positions.get(len_b), nullptr);
  EXPECT_EQ(*e.sketch.dimension_positions.get(len_b), (Vec2{10, 14}));
  EXPECT_EQ(e.undo_stack.size(), 1u);
  // The history stores the whole sketch as it was before the edit, so the last entry must equal
  // the copy taken at the start.
  EXPECT_EQ(e.undo_stack.back(), start);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_TRUE(e.report.solved());
  e.undo();
  // Equality of the full sketch proves that the dimension and its label position both come back in
  // a single undo.
  EXPECT_EQ(e.sketch, start);
}

// With a mixed selection every selected curve becomes construction first; only when all of them
// are construction does the next toggle turn them into profile geometry.
TEST(EditorToggleConstruction, MixedBecomesConstructionThenProfile) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 5, 10, 5);
  const std::uint64_t c = s.add_circle(20, 0, 3);
  s.construction.insert(b);
  Editor e = editor_over(s);
  const Sketch start = e.sketch;
  const std::uint64_t end = e.sketch.entities.get(a)->as<Entity::Line>()->end;
  // Mixes two profile curves, one construction line and an end point. The point can't be
  // construction, so it is skipped, and it also drops out of the selection afterwards.
  e.selection = {Selection::entity(a), Selection::point(end), Selection::entity(b), Selection::entity(c)};

  ASSERT_TRUE(e.toggle_construction());
  EXPECT_EQ(e.sketch.construction, (std::set<std::uint64_t>{a, b, c}));
  EXPECT_EQ(e.status, "Construction geometry: excluded from profile export");
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(a), Selection::entity(b), Selection::entity(c)}));
  EXPECT_EQ(e.undo_stack.size(), 1u);

  ASSERT_TRUE(e.toggle_construction());
  // The second line was construction at the start and is now profile like the others, so toggling
  // twice doesn't restore a mixed selection. Only the two undos below do.
  EXPECT_TRUE(e.sketch.construction.empty());
  EXPECT_EQ(e.status, "Profile geometry");
  EXPECT_EQ(e.undo_stack.size(), 2u);

  e.undo();
  e.undo();
  EXPECT_EQ(e.sketch, start);
}

TEST(EditorToggleConstruction, RefusalsChangeNothing) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t p = s.add_point(3, 3);
  Editor e = editor_over(s);
  e.status = "before";
  struct ConstructionRefusalRow {
    std::vector<Selection> selected;
    const char* want;
  };
  // The last row pairs a known curve with an unknown id: the toggle must be refused as a whole,
  // without switching the known one first.
  const std::vector<ConstructionRefusalRow> rows = {
      {{}, "Select geometry first"},
      {{Selection::point(p)}, "Select geometry first"},
      {{Selection::entity(a), Selection::entity(a + 99)}, "Unknown entity"},
  };
  for (const ConstructionRefusalRow& row : rows) {
    e.selection = row.selected;
    // Copied after the selection is set, since the selection is part of what the comparison
    // covers.
    const Editor before = e;
    const auto refused = e.toggle_construction();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), row.want);
    EXPECT_TRUE(e == before) << row.want;
  }
}

// Compares the toggle with the sketch's own guard for user edits on linked geometry. The expected
// answer is worked out here, so the test keeps working if the guard's rule changes.
TEST(EditorToggleConstruction, HostGeometryStaysTheHosts) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  s.linked.insert(a);
  Editor e = editor_over(s);
  e.selection = {Selection::entity(a)};
  Sketch probe = e.sketch;
  // Makes the same change by hand on a copy. The guard is then called on the changed sketch, with
  // the unchanged one as its argument.
  probe.construction.insert(a);
  const auto guard = probe.validate_user_edit(e.sketch);
  const Editor before = e;
  const auto done = e.toggle_construction();
  // Whatever the guard says of the change is what the toggle answers.
  EXPECT_EQ(done.has_value(), guard.has_value());
  if (!done) {
    EXPECT_EQ(done.error(), guard.error());
    EXPECT_EQ(e.sketch, before.sketch);
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
