// Sketch verbs of the editor: closing small gaps, unlinking projected geometry where it stands, replacing
// lines with arcs, and the motions left to a point or curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::must;

// Ends of a line, start then end.
std::pair<std::uint64_t, std::uint64_t> verb_ends(const Sketch& s, std::uint64_t line) {
  // Both lookups are dereferenced unchecked, so the id has to name a line that is in the sketch.
  const auto* l = s.entities.get(line)->as<Entity::Line>();
  return {l->start, l->end};
}

// `count` pairs of lines, each pair meeting 0.2 mm short of a corner.
Sketch verb_gapped(int count) {
  // Pairs start 30 mm apart, so one pair's corner at x + 10.2 lies 19.8 mm from the next pair and
  // no gap can form between pairs.
  Sketch s;
  for (int i = 0; i < count; ++i) {
    const double x = 30.0 * i;
    s.add_line(x, 0, x + 10, 0);
    // For the first pair the ends are (10, 0) and (10.2, 0), a gap of 0.2 mm along x.
    s.add_line(x + 10.2, 0, x + 10.2, 10);
  }
  return s;
}

// Runs with one gap and with three, because the status wording and the undo count could each go
// wrong only when there are several.
TEST(EditorCloseGaps, JoinsEveryGapInOneStep) {
  for (const int count : {1, 3}) {
    Editor e = editor_over(verb_gapped(count));
    e.close_gaps();
    EXPECT_EQ(e.status, count == 1 ? std::string("Closed 1 gap.") : std::string("Closed 3 gaps."));
    // Three joins still make one undo entry, which is what lets the single undo below restore the
    // whole sketch.
    ASSERT_EQ(e.undo_stack.size(), 1u) << count;
    EXPECT_TRUE(e.sketch.gaps_in(1.0).empty());
    // Each pair starts with four loose ends and the join uses up two, so three pairs leave 2 * 3 =
    // 6.
    EXPECT_TRUE(e.sketch.open_ends().size() == static_cast<std::size_t>(2 * count));
    std::size_t joins = 0;
    // A gap is closed by a Coincident relation between two points that both stay in the sketch, so
    // the joins are counted among the constraints.
    for (const Constraint& c : e.sketch.constraints.values) {
      const auto* k = c.as<Constraint::Coincident>();
      if (k == nullptr) continue;
      ++joins;
      // The solver pulls the two points together numerically, so the distance is held to a small
      // bound instead of exact zero.
      EXPECT_LT(e.sketch.point(k->a)->distance(*e.sketch.point(k->b)), 1e-7);
    }
    EXPECT_EQ(joins, static_cast<std::size_t>(count));
    e.undo();
    // The fixture is rebuilt from scratch for this comparison, so moved points and added relations
    // would both show up as a difference.
    EXPECT_EQ(e.sketch, verb_gapped(count));
  }
}

// Covers the two ways the verb can end without an edit: no candidate gap at all, and a candidate
// whose join cannot be solved. Neither may leave an undo entry.
TEST(EditorCloseGaps, NothingToCloseOrAConflictingJoin) {
  Sketch far;
  far.add_line(0, 0, 10, 0);
  // This line starts 2 mm from the end of the first, ten times the gap used in the fixture and too
  // wide to be closed.
  far.add_line(12, 0, 12, 10);
  Editor e = editor_over(far);
  e.close_gaps();
  EXPECT_EQ(e.status, "No gap is small enough to close; connect the open ends.");
  EXPECT_TRUE(e.undo_stack.empty());

  // A dimension holds the two ends 0.2 mm apart: joining them cannot be solved.
  Sketch held = verb_gapped(1);
  // The end of the first line and the start of the second are the two sides of the 0.2 mm gap.
  const std::uint64_t a = verb_ends(held, held.entities.ids[0]).second;
  const std::uint64_t b = verb_ends(held, held.entities.ids[1]).first;
  must(held.add_constraint(Constraint::Distance{a, b, 0.2}));
  // A point is selected so that the later comparison would notice a refusal that drops the
  // selection.
  Editor refused = editor_over(held, {Selection::point(a)});
  const Editor before = refused;
  refused.close_gaps();
  const std::string prefix = "Close gap refused: ";
  ASSERT_EQ(refused.status.substr(0, prefix.size()), prefix);
  // The expected reason is worked out by adding the same join by hand and solving with the
  // editor's own limits. The test therefore follows the solver's wording instead of repeating it.
  Sketch solved = held;
  (void)solved.add_constraint(Constraint::Coincident{a, b});
  EXPECT_EQ(refused.status.substr(prefix.size()), solver::solve(solved, EDIT_ITERATIONS, EDIT_TOLERANCE).message);
  EXPECT_EQ(refused.sketch, before.sketch);
  EXPECT_EQ(refused.selection, before.selection);
  EXPECT_EQ(refused.undo_stack, before.undo_stack);
}

// Four linked lines sharing their corners and an ordinary line.
Sketch verb_projected() {
  Sketch s;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{40, 0}, Vec2{40, 20}, Vec2{0, 20}}) s.add_point(p.x, p.y);
  for (std::uint64_t i = 0; i < 4; ++i) s.entities.insert(s.id(), Entity::Line{1 + i, 1 + (i + 1) % 4});
  s.linked = {5, 6, 7, 8};
  s.add_line(60, 0, 70, 5);
  return s;
}

// Three selections are tried: no linked curve, one linked curve beside an ordinary line, and every
// linked curve together with a point.
TEST(EditorUnlink, FixesTheCurvesWhereTheyStandAndMarksThem) {
  const Sketch start = verb_projected();
  const std::uint64_t ordinary = start.entities.ids.back();

  Editor none = editor_over(start, {Selection::entity(ordinary)});
  none.unlink_selected();
  EXPECT_EQ(none.status, "Select projected geometry to unlink.");
  EXPECT_TRUE(none.undo_stack.empty());

  Editor one = editor_over(start, {Selection::entity(ordinary), Selection::entity(6)});
  const std::string label = one.ordinal_label(6);
  one.unlink_selected();
  EXPECT_EQ(one.status, label + " unlinked · fixed in place");
  EXPECT_EQ(label, "Line 2");
  EXPECT_EQ(one.sketch.linked, (std::set<std::uint64_t>{5, 7, 8}));
  ASSERT_EQ(one.undo_stack.size(), 1u);
  EXPECT_TRUE(one.selection.empty());
  // The mark is on the line, not on one of the fixed relations' ids.
  ASSERT_EQ(one.auto_relations.size(), 1u);
  // The mark names the unlinked line, and relation 3 is the same symbol number that a Fixed badge
  // carries in the view.
  EXPECT_EQ(one.auto_relations[0].entity, 6u);
  EXPECT_EQ(one.auto_relations[0].relation, 3u);
  // The mark carries the revision reached after the edit, and the view built at that revision
  // shows it.
  EXPECT_EQ(one.auto_relations[0].revision, one.revision);
  EXPECT_FALSE(one.auto_relations[0].refused);
  const auto view = one.sketch_view();
  ASSERT_EQ(view->marks.size(), 1u);
  EXPECT_EQ(view->marks[0].entity, 6u);
  EXPECT_EQ(view->marks[0].symbol, host::RelationSymbol{3});
  for (const Vec2 p : {Vec2{40, 0}, Vec2{40, 20}}) {
    EXPECT_TRUE(std::ranges::any_of(one.sketch.points.values, [&](Vec2 q) { return q == p; }));
  }

  // Five items are selected but the status counts four, since the point is not a curve.
  Editor all = editor_over(start, {Selection::entity(5), Selection::entity(6), Selection::entity(7),
                                   Selection::entity(8), Selection::point(1)});
  all.unlink_selected();
  EXPECT_EQ(all.status, "4 curves unlinked · fixed in place");
  EXPECT_TRUE(all.sketch.linked.empty());
  std::vector<std::uint64_t> marked;
  // A mark without an entity would appear as 0, which is no id in this sketch, and fail the
  // comparison.
  for (const AutoRelation& m : all.auto_relations) marked.push_back(m.entity.value_or(0));
  EXPECT_EQ(marked, (std::vector<std::uint64_t>{5, 6, 7, 8}));
  // Fixed where they were: the solve moved nothing.
  for (std::uint64_t p = 1; p <= 4; ++p) EXPECT_EQ(*all.sketch.point(p), *start.point(p));
  // One undo brings back all four links together with the geometry.
  all.undo();
  EXPECT_EQ(all.sketch, start);
}

TEST(EditorUnlink, RefusalChangesNothing) {
  Editor e = editor_over(verb_projected(), {Selection::entity(5)});
  // Unlinking fixes the corner where it is; a fix of it elsewhere makes that unsolvable.
  must(e.sketch.add_constraint(Constraint::Fixed{1, 5, 5}));
  // The copy is taken after the contradictory fix goes in, so that fix belongs to the state a
  // refusal must keep.
  const Editor before = e;
  e.unlink_selected();
  const std::string prefix = "Unlink refused: ";
  ASSERT_EQ(e.status.substr(0, prefix.size()), prefix) << e.status;
  // Repeats the unlink on a plain sketch and solves it, to get the reason the editor should be
  // quoting.
  Sketch unlinked = before.sketch;
  ASSERT_TRUE(unlinked.unlink_in_place(std::vector<std::uint64_t>{5}));
  EXPECT_EQ(e.status.substr(prefix.size()), solver::solve(unlinked, EDIT_ITERATIONS, EDIT_TOLERANCE).message);
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.selection, before.selection);
  EXPECT_EQ(e.auto_relations, before.auto_relations);
  EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EditorReplaceWithArc, CountsTheLineOnlyRelationsItRemoves) {
  Sketch s;
  const std::uint64_t level = s.add_line(0, 0, 10, 0);
  const std::uint64_t plain = s.add_line(20, 0, 30, 5);
  const std::uint64_t circle = s.add_circle(50, 0, 4);
  // Horizontal refers to the line itself, so it cannot survive the change to an arc; the two Fixed
  // relations refer to end points and can.
  must(s.add_constraint(Constraint::Horizontal{level}));
  const auto [a, b] = verb_ends(s, plain);
  must(s.add_constraint(Constraint::Fixed{a, 20, 0}));
  must(s.add_constraint(Constraint::Fixed{b, 30, 5}));

  Editor none = editor_over(s, {Selection::entity(circle)});
  none.replace_with_arc();
  EXPECT_EQ(none.status, "Select a line to replace with an arc.");
  EXPECT_TRUE(none.undo_stack.empty());

  // The circle is skipped without stopping the verb, and its type is checked again below.
  Editor one = editor_over(s, {Selection::entity(circle), Selection::entity(level)});
  one.replace_with_arc();
  EXPECT_EQ(one.status, "Replaced with an arc; 1 line-only relations removed. Undo restores them.");
  // The arc takes over the line's id, so whatever refers to that id still finds an entity.
  EXPECT_NE(one.sketch.entities.get(level)->as<Entity::Arc>(), nullptr);
  EXPECT_NE(one.sketch.entities.get(circle)->as<Entity::Circle>(), nullptr);
  ASSERT_EQ(one.undo_stack.size(), 1u);
  one.undo();
  EXPECT_EQ(one.sketch, s);

  Editor ends = editor_over(s, {Selection::entity(plain)});
  ends.replace_with_arc();
  // With nothing removed the message has no count and says instead that the ends keep their
  // relations.
  EXPECT_EQ(ends.status, "Replaced with an arc; its ends keep their relations.");
  const auto* arc = ends.sketch.entities.get(plain)->as<Entity::Arc>();
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(*ends.sketch.point(a), (Vec2{20, 0}));
  EXPECT_EQ(*ends.sketch.point(b), (Vec2{30, 5}));

  // Two lines in one step, their counts added.
  Editor both = editor_over(s, {Selection::entity(level), Selection::entity(plain)});
  both.replace_with_arc();
  // The horizontal line loses one relation and the other none, so the sum is 1 + 0 = 1.
  EXPECT_EQ(both.status, "Replaced with an arc; 1 line-only relations removed. Undo restores them.");
  EXPECT_EQ(both.undo_stack.size(), 1u);
}

TEST(EditorReplaceWithArc, LinkedLineIsRefused) {
  Sketch s = verb_projected();
  Editor e = editor_over(s, {Selection::entity(5)});
  e.replace_with_arc();
  EXPECT_EQ(e.status, "Replace refused: Linked geometry cannot be replaced; unlink it first");
  EXPECT_EQ(e.sketch, s);
  EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EditorFreeMotions, ReadsTheLastSolve) {
  Sketch s;
  const std::uint64_t free_point = s.add_point(5, 5);
  const std::uint64_t held = s.add_point(1, 2);
  must(s.add_constraint(Constraint::Fixed{held, 1, 2}));
  const std::uint64_t line = s.add_line(0, 10, 10, 10);
  Editor e = editor_over(s);
  // The first argument picks the table, 0 for points and 1 for curves; the second is the id looked
  // up in it.
  const std::vector<freedom::Motion> point_moves = e.free_motions(0, free_point);
  ASSERT_FALSE(point_moves.empty());
  EXPECT_EQ(point_moves, *e.report.analysis.point_motions.get(free_point));
  // A point pinned in both coordinates has no motion left, which is reported as an empty list.
  EXPECT_TRUE(e.free_motions(0, held).empty());
  EXPECT_EQ(e.free_motions(1, line), *e.report.analysis.entity_motions.get(line));
  EXPECT_FALSE(e.free_motions(1, line).empty());
  // The kind picks the table: a curve's id asked as a point, and unknown ids.
  EXPECT_TRUE(e.free_motions(0, line).empty());
  EXPECT_TRUE(e.free_motions(1, 404).empty());
  // A kind that is neither 0 nor 1 with an unknown id also yields an empty list.
  EXPECT_TRUE(e.free_motions(7, 404).empty());
}

}  // namespace
}  // namespace ombric_sketch::editor
