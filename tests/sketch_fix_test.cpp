// Fix and Unfix of picked points on an open sketch: the points picks stand for, the verb's label and dimmed
// reason from the solver's freedom, fixing and unfixing as one undo step with the picks kept, and a refusal
// that leaves the sketch alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/sketch/fix.hpp"

namespace sketch_fix_test {

namespace sk = tarnel_fe::sketch;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

// Results come in the order the constraint table iterates. The tests rely on that order, both when
// they index the list and when they compare whole lists of points.
std::vector<C::Fixed> fixes(const Sketch& s) {
  std::vector<C::Fixed> out;
  for (const auto& [id, c] : s.constraints) {
    if (const auto* f = c.as<C::Fixed>()) out.push_back(*f);
  }
  return out;
}

// `which` is 0 for the line's start and 1 for its end. The id is looked up in the sketch passed
// in, so a caller needs a line that is still there.
std::uint64_t end_of(const Sketch& s, std::uint64_t line, std::size_t which) { return s.entities[line].points()[which]; }

TEST(SketchFix, AFreeLineIsFixedAtItsEndsThenUnfixed) {
  SketchTab t;
  std::uint64_t line = 0;
  t.change([&](Sketch& s) { line = s.add_line(1, 2, 11, 7); });
  const std::vector<Selection> picks{Selection::entity(line)};
  t.editor().selection = picks;
  // A picked line stands for its end points, start first.
  EXPECT_EQ(sk::fix_points(t.editor()), (std::vector<std::uint64_t>{end_of(t.sketch(), line, 0), end_of(t.sketch(), line, 1)}));
  EXPECT_EQ(sk::fix_verb(t.editor()), (sk::SketchVerb{.why = std::nullopt, .key = "K", .label = "Fix"}));
  // Counted after the line is drawn, so the check below measures the fix alone: two constraints,
  // but one more undo entry.
  const std::size_t undo = t.editor().undo_stack.size();
  // The flag gives the direction: true fixes the picked points, false unfixes them.
  ASSERT_TRUE(sk::fix_selection(t.editor(), true));
  const auto held = fixes(t.sketch());
  ASSERT_EQ(held.size(), 2u);
  // A fix stores the coordinates the point has at that moment, here (1, 2) for the start and (11,
  // 7) for the end.
  EXPECT_EQ(held[0], (C::Fixed{.point = end_of(t.sketch(), line, 0), .x = 1, .y = 2}));
  EXPECT_EQ(held[1], (C::Fixed{.point = end_of(t.sketch(), line, 1), .x = 11, .y = 7}));
  EXPECT_EQ(t.editor().undo_stack.size(), undo + 1);
  EXPECT_EQ(t.editor().selection, picks);
  // With its points fixed, the same selection now offers the opposite verb, still without a reason
  // that would dim it.
  EXPECT_EQ(sk::fix_verb(t.editor())->label, "Unfix");
  EXPECT_EQ(sk::fix_verb(t.editor())->why, std::nullopt);
  ASSERT_TRUE(sk::fix_selection(t.editor(), false));
  EXPECT_TRUE(fixes(t.sketch()).empty());
  EXPECT_EQ(t.editor().selection, picks);
  EXPECT_EQ(sk::fix_verb(t.editor())->label, "Fix");
}

TEST(SketchFix, SharedCornersOnceAndUnfixOnlyWhatIsPicked) {
  SketchTab t;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t other = 0;
  t.change([&](Sketch& s) {
    a = s.add_line(0, 0, 10, 0);
    const std::uint64_t corner = s.entities[a].points()[1];
    const std::uint64_t far = s.add_point(10, 10);
    b = s.id();
    // The second line reuses the first line's end point id instead of adding another point at (10,
    // 0). The corner is therefore one point with two lines on it, which the counts below depend
    // on.
    s.entities.insert(b, Entity(Entity::Line{.start = corner, .end = far}));
    other = s.add_line(20, 0, 30, 0);
  });
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  // Two lines have four ends, but the shared corner counts once: (0, 0), (10, 0) and (10, 10).
  EXPECT_EQ(sk::fix_points(t.editor()).size(), 3u);
  ASSERT_TRUE(sk::fix_selection(t.editor(), true));
  EXPECT_EQ(fixes(t.sketch()).size(), 3u);
  // Fix the other line too, then unfix one line of the corner: the corner and its own end are freed.
  t.editor().selection = {Selection::entity(other)};
  ASSERT_TRUE(sk::fix_selection(t.editor(), true));
  // Three points from the corner lines plus the two ends of the separate line.
  EXPECT_EQ(fixes(t.sketch()).size(), 5u);
  t.editor().selection = {Selection::entity(b)};
  EXPECT_EQ(sk::fix_verb(t.editor())->label, "Unfix");
  ASSERT_TRUE(sk::fix_selection(t.editor(), false));
  std::vector<std::uint64_t> still;
  for (const auto& f : fixes(t.sketch())) still.push_back(f.point);
  // Five fixes less the two on `b` leave three. The start of `a` stays fixed although its other
  // end, the corner, was freed through `b`.
  EXPECT_EQ(still, (std::vector<std::uint64_t>{end_of(t.sketch(), a, 0), end_of(t.sketch(), other, 0),
                                               end_of(t.sketch(), other, 1)}));
  // A line with one end fixed reads "Unfix".
  t.editor().selection = {Selection::entity(a)};
  EXPECT_EQ(sk::fix_verb(t.editor())->label, "Unfix");
}

TEST(SketchFix, HeldPointsDimTheVerbAndOriginOrLinkedPointsOfferNone) {
  SketchTab t;
  // A line from the origin, level and 10 long: nothing on it can move.
  std::uint64_t line = 0;
  std::uint64_t end = 0;
  t.change([&](Sketch& s) {
    end = s.add_point(10, 0);
    line = s.id();
    // Point id 0 is the origin. The other end has two coordinates to lose: Horizontal takes its y
    // and the distance of 10 takes its x.
    s.entities.insert(line, Entity(Entity::Line{.start = 0, .end = end}));
    s.constraints.insert(s.id(), C(C::Horizontal{.line = line}));
    s.constraints.insert(s.id(), C(C::Distance{.a = 0, .b = end, .value = 10}));
  });
  t.editor().selection = {Selection::entity(line)};
  // The origin is left out although the line starts there, so just the far end counts as picked.
  EXPECT_EQ(sk::fix_points(t.editor()), std::vector<std::uint64_t>{end});
  EXPECT_EQ(sk::fix_verb(t.editor()),
            (sk::SketchVerb{.why = "Nothing picked can move \u00b7 its dimensions and relations hold it already", .key = "K", .label = "Fix"}));
  // Fix adds nothing for held points: no undo step.
  const std::size_t undo = t.editor().undo_stack.size();
  // Having nothing to add still counts as success, so the unchanged undo size is what shows that
  // no step was made.
  ASSERT_TRUE(sk::fix_selection(t.editor(), true));
  EXPECT_EQ(t.editor().undo_stack.size(), undo);
  // Only the origin: no entry.
  t.editor().selection = {Selection::point(0)};
  EXPECT_EQ(sk::fix_verb(t.editor()), std::nullopt);
  // Points of linked geometry: none either.
  std::uint64_t linked = 0;
  t.change([&](Sketch& s) { linked = s.add_line(0, 5, 10, 5); });
  t.sketch().linked.insert(linked);
  // The line has end points of its own, and the origin is picked beside it. The empty result needs
  // both the linked entity's points and the origin to be skipped.
  t.editor().selection = {Selection::entity(linked), Selection::point(0)};
  EXPECT_TRUE(sk::fix_points(t.editor()).empty());
  EXPECT_EQ(sk::fix_verb(t.editor()), std::nullopt);
}

TEST(SketchFix, AnUnsolvedSketchRefusesWithTheSolversSentence) {
  SketchTab t;
  std::uint64_t line = 0;
  t.change([&](Sketch& s) { line = s.add_line(0, 0, 10, 0); });
  const std::uint64_t end = end_of(t.sketch(), line, 1);
  t.sketch().constraints.insert(t.sketch().id(), C(C::Distance{.a = end_of(t.sketch(), line, 0), .b = end, .value = 10}));
  // This asks for 20 between the same two points that the constraint above holds at 10, so no
  // position can meet both.
  t.sketch().constraints.insert(t.sketch().id(), C(C::Distance{.a = end_of(t.sketch(), line, 0), .b = end, .value = 20}));
  // Sketch, report and undo size are all captured after the conflict is in place, so the
  // comparisons below see what the refused call did and not the setup.
  const Sketch before = t.sketch();
  const auto report = t.editor().report;
  const std::size_t undo = t.editor().undo_stack.size();
  t.editor().selection = {Selection::entity(line)};
  const auto refused = sk::fix_selection(t.editor(), true);
  ASSERT_FALSE(refused);
  // The expected sentence comes from running the solver on a separate copy, which keeps `before`
  // intact for the comparison that follows and avoids writing the solver's wording out here.
  Sketch solved = before;
  EXPECT_EQ(refused.error(), ombric_sketch::solver::solve(solved, 100, 1e-7).message);
  EXPECT_EQ(t.sketch(), before);
  EXPECT_EQ(t.editor().report, report);
  EXPECT_EQ(t.editor().undo_stack.size(), undo);
  EXPECT_EQ(t.editor().selection, std::vector<Selection>{Selection::entity(line)});
}

TEST(SketchFix, TheVerbRunsAsOneNamedStepWithoutArming) {
  namespace ac = tarnel_fe::state::action;
  SketchTab t;
  std::uint64_t line = 0;
  t.change([&](Sketch& s) { line = s.add_line(0, 0, 10, 0); });
  t.editor().selection = {Selection::entity(line)};
  t.s().run(ac::Action{ac::Arm{"Fix"}});
  // Arm normally names a tool to hold, but this verb acts at once on the selection and leaves
  // nothing armed.
  EXPECT_FALSE(t.w->doc().armed);
  EXPECT_EQ(fixes(t.sketch()).size(), 2u);
  // The bar's "Fix" is the verb the picks allow: "Unfix" now.
  t.s().run(ac::Action{ac::Arm{"Fix"}});
  EXPECT_TRUE(fixes(t.sketch()).empty());
  // The third step is named after what was done, "Unfix", even though the action sent was "Fix"
  // both times.
  EXPECT_EQ(t.steps(), (std::vector<std::string>{"Line 1", "Fix", "Unfix"}));
  // Held picks: the reason, and nothing changes.
  std::uint64_t level = 0;
  t.change([&](Sketch& s) {
    const std::uint64_t end = s.add_point(10, 5);
    level = s.id();
    s.entities.insert(level, Entity(Entity::Line{.start = 0, .end = end}));
    // The two distances from the origin pin x at 10 and y at 5. The point was created at (10, 5),
    // so it already meets both.
    s.constraints.insert(s.id(), C(C::HorizontalDistance{.a = 0, .b = end, .value = 10}));
    s.constraints.insert(s.id(), C(C::VerticalDistance{.a = 0, .b = end, .value = 5}));
  });
  t.editor().selection = {Selection::entity(level)};
  const Sketch before = t.sketch();
  t.s().run(ac::Action{ac::Arm{"Fix"}});
  // The notice joins the verb's label and its dimmed reason with a middle dot; the second dot
  // belongs to the reason itself.
  EXPECT_EQ(t.last_notice(), "Fix \u00b7 Nothing picked can move \u00b7 its dimensions and relations hold it already");
  EXPECT_EQ(t.sketch(), before);
  EXPECT_FALSE(t.w->doc().armed);
}

}  // namespace sketch_fix_test
