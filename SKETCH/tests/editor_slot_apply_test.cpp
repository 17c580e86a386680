// Applying the filled multi-step tools: what each operation receives and makes, its message, what is
// selected and picked afterwards, and refusals that leave sketch, history and slots as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/transform.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using slots::SlotItem;
using slots::SlotNote;

using ApplyIds = std::vector<std::uint64_t>;

// Wraps plain ids as entity picks. Points and positions have to be written out as SlotItem by the
// caller.
std::vector<SlotItem> apply_items(const ApplyIds& ids) {
  std::vector<SlotItem> out;
  for (const std::uint64_t id : ids) out.push_back(SlotItem{Selection::entity(id)});
  return out;
}

std::vector<Selection> apply_selected(const ApplyIds& ids) {
  std::vector<Selection> out;
  for (const std::uint64_t id : ids) out.push_back(Selection::entity(id));
  return out;
}

// The editor with the tool chosen and its slots filled as given.
Editor apply_ready(const Sketch& s, Tool tool, std::vector<std::vector<SlotItem>> picks) {
  Editor e = testing::editor_over(s);
  // The tool comes first, because choosing it starts its slots afresh from the selection and would
  // overwrite picks set earlier. The picks are then written without clicks, so sync_selection has
  // to bring the selection and the drawn clicks in line with them.
  e.set_tool(tool);
  e.slots.picks = std::move(picks);
  e.sync_selection();
  return e;
}

// Neighbouring lines share a corner point, unlike lines made by separate add_line calls. The index
// wraps round, so with six corners the last line runs from point 5 back to point 0 and closes the
// outline.
ApplyIds apply_polygon(Sketch& s, const std::vector<Vec2>& at) {
  ApplyIds points, lines;
  for (const Vec2 p : at) points.push_back(s.add_point(p.x, p.y));
  for (std::size_t k = 0; k < at.size(); ++k)
    lines.push_back(testing::add(s, Entity::Line{points[k], points[(k + 1) % at.size()]}));
  return lines;
}

// The sketch, its history and the slot lists are what they were.
void expect_apply_refused(const Editor& before, const Editor& after, std::size_t note_slot) {
  // The parts are compared one by one because a refusal does change the status and the slot note.
  // The last check ties those two together: the note repeats the status under the slot named by
  // note_slot, counted from 0.
  EXPECT_EQ(after.sketch, before.sketch);
  EXPECT_EQ(after.undo_stack, before.undo_stack);
  EXPECT_EQ(after.redo_stack, before.redo_stack);
  EXPECT_EQ(after.slots.picks, before.slots.picks);
  EXPECT_EQ(after.slots.active, before.slots.active);
  EXPECT_EQ(after.selection, before.selection);
  EXPECT_EQ(after.clicks, before.clicks);
  EXPECT_EQ(after.slots.note, (SlotNote{note_slot, after.status}));
}

// The count includes the source, so 3 gives two copies and 5 gives four. The step is To minus
// From, here (10, 0), and the same source sketch serves both rounds because each editor is built
// anew from it.
TEST(EditorSlotApply, LinearPatternStepsFromFromToTo) {
  Sketch s;
  const std::uint64_t line = s.add_line(1, 20, 5, 22);
  for (const std::uint64_t count : {3U, 5U}) {
    Editor e = apply_ready(s, Tool::LinearPattern,
                           {apply_items({line}), {SlotItem{Vec2{0, 0}}}, {SlotItem{Vec2{10, 0}}}});
    e.pattern_count = count;
    e.apply_slots();
    EXPECT_EQ(e.status, "Pattern of " + std::to_string(count) + " placed. Its relations follow the source.");
    EXPECT_EQ(e.undo_stack.size(), 1u);
    // Every copy is the source stepped k times by (10, 0).
    ASSERT_EQ(e.selection.size(), count - 1);
    for (std::size_t k = 0; k < e.selection.size(); ++k) {
      const auto ends = e.sketch.line(e.selection[k].id);
      ASSERT_TRUE(ends);
      // The first copy is already one step away: k = 0 gives 10, k = 1 gives 20.
      const double dx = 10.0 * static_cast<double>(k + 1);
      EXPECT_NEAR(ends->first.distance({1 + dx, 20}), 0, 1e-9) << k;
      EXPECT_NEAR(ends->second.distance({5 + dx, 22}), 0, 1e-9) << k;
    }
    // The copies take the place of the source in the first slot and the focus moves on to From, so
    // a further pattern could start from the copies once the positions are picked.
    std::vector<SlotItem> again;
    for (const Selection& item : e.selection) again.push_back(SlotItem{item});
    EXPECT_EQ(e.slots.picks[0], again) << "the copies fill the first slot again";
    EXPECT_TRUE(e.slots.picks[1].empty());
    EXPECT_EQ(e.slots.active, 1u);
  }
}

TEST(EditorSlotApply, CircularPatternTurnsAboutTheCentrePoint) {
  Sketch s;
  const std::uint64_t line = s.add_line(10, 0, 20, 0);
  // The centre lies off the origin, so a turn about (0, 0) would miss the expected positions.
  const std::uint64_t centre = s.add_point(0, 0.5);
  Editor e = apply_ready(s, Tool::CircularPattern, {apply_items({line}), {SlotItem{Selection::point(centre)}}});
  e.pattern_count = 4;
  e.apply_slots();
  EXPECT_EQ(e.status, "Pattern of 4 placed. Its relations follow the source.");
  ASSERT_EQ(e.selection.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    // Four instances make quarter turns. The start of the line is (10, -0.5) as seen from the
    // centre; turned by 90 degrees and moved back it lands at (0.5, 10.5), which is what the
    // formula gives for k = 0.
    const double turn = std::numbers::pi / 2 * static_cast<double>(k + 1);
    const Vec2 start{10 * std::cos(turn) + 0.5 * std::sin(turn), 10 * std::sin(turn) + 0.5 - 0.5 * std::cos(turn)};
    EXPECT_NEAR(e.sketch.line(e.selection[k].id)->first.distance(start), 0, 1e-6) << k;
  }
}

TEST(EditorSlotApply, OffsetSaysTheDistanceAndTheVanishedPieces) {
  {
    Sketch s;
    const std::uint64_t line = s.add_line(0, 0, 20, 0);
    // The second pick sets both the side and the distance. (10, 2) lies 2 above the line, so the
    // copy runs at y = 2.
    Editor e = apply_ready(s, Tool::Offset, {apply_items({line}), {SlotItem{Vec2{10, 2}}}});
    e.apply_slots();
    EXPECT_EQ(e.status, "Offset 2.00 mm. Edit its dimensions to change the distance.");
    ASSERT_EQ(e.selection.size(), 1u);
    const auto made = e.sketch.line(e.selection[0].id);
    EXPECT_NEAR(made->first.y, 2, 1e-9);
    EXPECT_NEAR(made->second.y, 2, 1e-9);
    EXPECT_EQ(e.slots.picks[0], std::vector<SlotItem>{SlotItem{e.selection[0]}});
  }
  {
    // Two 1 mm chamfers of a 10 × 5 outline vanish in a 2 mm offset inwards.
    Sketch s;
    const ApplyIds outline = apply_polygon(s, {{0, 0}, {10, 0}, {10, 4}, {9, 5}, {1, 5}, {0, 4}});
    // The same offset is made directly on a copy of the sketch. It supplies the number of pieces
    // to expect and confirms that two are dropped, and leaves the sketch given to the editor
    // untouched.
    Sketch probe = s;
    const auto direct = probe.offset_with(outline, {}, 2, {5, 2});
    ASSERT_TRUE(direct) << direct.error();
    // A cut corner is about 1.41 long, and an offset by 2 shortens it by 2 · 2 · tan 22.5°, about
    // 1.66, so nothing is left of either.
    ASSERT_EQ(direct->dropped.size(), 2u);
    Editor e = apply_ready(s, Tool::Offset, {apply_items(outline), {SlotItem{Vec2{5, 2}}}});
    // The unit changes the text and not the geometry: the offset is still 2 mm, written as 0.200
    // cm.
    e.dimension_unit = 10;
    e.apply_slots();
    EXPECT_EQ(e.status, "Offset 0.200 cm. 2 short or small pieces vanished. Edit its dimensions to change the distance.");
    EXPECT_EQ(e.selection.size(), direct->entities.size());
  }
}

TEST(EditorSlotApply, ATypedOffsetDistanceIsUsedOnce) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  Editor e = apply_ready(s, Tool::Offset, {apply_items({line}), {SlotItem{Vec2{10, 2}}}});
  // The typed 5 wins over the distance of 2 given by the picked position, which still decides the
  // side, so the copy lands at y = 5 and not at -5.
  e.draw_entry.typed = {5.0};
  e.draw_entry.text = "5";
  e.apply_slots();
  EXPECT_EQ(e.status, "Offset 5.00 mm. Edit its dimensions to change the distance.");
  EXPECT_NEAR(e.sketch.line(e.selection[0].id)->first.y, 5, 1e-9);
  // The entry is back to its empty state after use, so the next offset does not pick up the old 5.
  EXPECT_EQ(e.draw_entry, draw_input::DrawState{});
}

TEST(EditorSlotApply, MirrorRefusedByTheSolverChangesNothing) {
  Sketch s;
  const std::uint64_t line = s.add_line(1, 1, 5, 1);
  const std::uint64_t axis = s.add_line(0, -5, 0, 5);
  // Two lengths for one line: nothing solves.
  (void)testing::put(s, Constraint::Length{line, 4});
  (void)testing::put(s, Constraint::Length{line, 6});
  Editor e = apply_ready(s, Tool::Mirror, {apply_items({line}), apply_items({axis})});
  // Mirroring itself works on this sketch; it is solving the result that fails. Doing both on a
  // copy, with the editor's own iteration limit and tolerance, yields the solver's message, so the
  // test need not spell it out.
  Sketch mirrored = e.sketch;
  ASSERT_TRUE(mirrored.mirror(ApplyIds{line}, axis));
  const std::string reason = solver::solve(mirrored, EDIT_ITERATIONS, EDIT_TOLERANCE).message;
  ASSERT_FALSE(reason.empty());
  const Editor before = e;
  e.apply_slots();
  EXPECT_EQ(e.status, "Mirror rejected: " + reason);
  // The note goes under slot 1, the mirror line, which is the last slot of this tool.
  expect_apply_refused(before, e, 1);
}

// The axis is the line x = 0, so the end (5, 2) has its image at (-5, 2). The selection holds the
// image alone, without the source or the axis.
TEST(EditorSlotApply, MirrorSelectsItsImages) {
  Sketch s;
  const std::uint64_t line = s.add_line(1, 1, 5, 2);
  const std::uint64_t axis = s.add_line(0, -5, 0, 5);
  Editor e = apply_ready(s, Tool::Mirror, {apply_items({line}), apply_items({axis})});
  e.apply_slots();
  EXPECT_EQ(e.status, "Mirrored. The copy stays symmetric with its source.");
  ASSERT_EQ(e.selection.size(), 1u);
  EXPECT_NEAR(e.sketch.line(e.selection[0].id)->second.distance({-5, 2}), 0, 1e-9);
  EXPECT_EQ(e.slots.active, 1u) << "the image in the first slot, the axis slot empty";
}

TEST(EditorSlotApply, StretchMovesThePicksAndKeepsThemPicked) {
  Sketch s;
  const std::uint64_t left = s.add_line(0, 0, 10, 0);
  const std::uint64_t joint = s.entities[left].as<Entity::Line>()->end;
  // The second line is built on the end point of the first, so moving that one point drags an end
  // of both lines.
  const std::uint64_t right = testing::add(s, Entity::Line{joint, s.add_point(20, 0)});
  // From and To count only by their difference, (0, 3), and need not lie on the geometry. The
  // joint goes from (10, 0) to (10, 3) while the far end of the right line keeps its place.
  Editor e = apply_ready(s, Tool::Stretch,
                         {{SlotItem{Selection::point(joint)}}, {SlotItem{Vec2{1, 1}}}, {SlotItem{Vec2{1, 4}}}});
  e.apply_slots();
  EXPECT_EQ(e.status, "Stretched. Attached geometry followed; undo restores it.");
  EXPECT_NEAR(e.sketch.point(joint)->distance({10, 3}), 0, 1e-9);
  EXPECT_EQ(e.sketch.line(right)->second, (Vec2{20, 0}));
  EXPECT_EQ(e.selection, std::vector<Selection>{Selection::point(joint)});
  EXPECT_EQ(e.slots.picks[0], std::vector<SlotItem>{SlotItem{Selection::point(joint)}});
  EXPECT_EQ(e.undo_stack.size(), 1u);
}

TEST(EditorSlotApply, ARefusedStretchShowsTheReasonAloneUnderTo) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  Editor e = apply_ready(s, Tool::Stretch,
                         {{SlotItem{Selection::point(0)}, SlotItem{Selection::entity(line)}},
                          {SlotItem{Vec2{0, 0}}},
                          {SlotItem{Vec2{3, 0}}}});
  const Editor before = e;
  e.apply_slots();
  // This text stands without a "rejected" prefix, unlike the refusals of Mirror and Move.
  EXPECT_EQ(e.status, "The origin and model references cannot be stretched");
  expect_apply_refused(before, e, 2);
}

TEST(EditorSlotApply, AnApplicationThatChangesNothingRecordsNoStep) {
  // A stretch by nothing moves no point.
  Sketch s;
  const std::uint64_t line = s.add_line(2, 0, 10, 0);
  // From and To coincide, so the displacement is zero. The tool still reports success and restarts
  // its slots, but an undo step would restore nothing and is left out.
  Editor e = apply_ready(s, Tool::Stretch,
                         {{SlotItem{Selection::entity(line)}}, {SlotItem{Vec2{4, 4}}}, {SlotItem{Vec2{4, 4}}}});
  e.apply_slots();
  EXPECT_EQ(e.status, "Stretched. Attached geometry followed; undo restores it.");
  EXPECT_TRUE(e.undo_stack.empty());
  EXPECT_EQ(e.sketch, testing::editor_over(s).sketch);
  EXPECT_EQ(e.slots.picks[0], std::vector<SlotItem>{SlotItem{Selection::entity(line)}}) << "the slots start over";
  EXPECT_TRUE(e.slots.picks[1].empty());
}

TEST(EditorSlotApply, MoveTranslatesAndShiftCopies) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 1, 10, 1);
  (void)s.add_constraint(Constraint::Horizontal{line});
  for (const bool copy : {false, true}) {
    // The displacement is (3, 4), which takes the line from (0, 1)–(10, 1) to (3, 5)–(13, 5).
    Editor e = apply_ready(s, Tool::Move, {apply_items({line}), {SlotItem{Vec2{1, 1}}}, {SlotItem{Vec2{4, 5}}}});
    // The copy flag lives in the slots. With it the moved geometry has a new id and the source
    // stays where it was; without it the line itself moves under its old id.
    e.slots.copy = copy;
    // Applying on the filling click empties the slots of Mirror, but a move must keep its geometry
    // picked even with this flag set.
    e.auto_apply = true;
    e.apply_slots();
    EXPECT_EQ(e.status, "Done.");
    EXPECT_EQ(e.undo_stack.size(), 1u);
    ASSERT_EQ(e.selection.size(), 1u);
    const std::uint64_t moved = e.selection[0].id;
    EXPECT_EQ(moved != line, copy);
    EXPECT_EQ(e.sketch.line(moved), (std::pair{Vec2{3, 5}, Vec2{13, 5}}));
    EXPECT_EQ(e.sketch.line(line), copy ? std::optional(std::pair{Vec2{0, 1}, Vec2{10, 1}}) : e.sketch.line(moved));
    EXPECT_EQ(e.slots.picks[0], apply_items({moved})) << "a move keeps its geometry picked, flag or not";
    EXPECT_EQ(e.slots.active, 1u);
  }
}

TEST(EditorSlotApply, ARefusedMoveKeepsEverySlot) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 1, 10, 1);
  (void)s.add_constraint(Constraint::Fixed{s.entities[line].as<Entity::Line>()->start, 0, 1});
  // The start of the line is fixed at (0, 1), so the same displacement that worked above is
  // refused, and the reason goes under slot 2, To.
  Editor e = apply_ready(s, Tool::Move, {apply_items({line}), {SlotItem{Vec2{1, 1}}}, {SlotItem{Vec2{4, 5}}}});
  const Editor before = e;
  e.apply_slots();
  EXPECT_EQ(e.status, "Transform rejected: Fixed geometry cannot move");
  expect_apply_refused(before, e, 2);
}

TEST(EditorSlotApply, TransformOfTheSelection) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  (void)s.add_constraint(Constraint::Horizontal{line});
  Editor e = testing::editor_over(s, {Selection::entity(line)});
  // An eighth of a turn about the origin takes the end (10, 0) to about (7.07, 7.07). The line
  // cannot stay horizontal, so that relation is dropped and counted in the status instead of
  // blocking the turn.
  e.transform_selection(false, transform::Transform2{std::numbers::pi / 4, 1.0, {0, 0}, {0, 0}});
  EXPECT_EQ(e.status, "Done; 1 horizontal/vertical relations removed by the rotation.");
  EXPECT_EQ(e.selection, apply_selected({line}));
  EXPECT_NEAR(e.sketch.line(line)->second.distance({10 / std::sqrt(2.0), 10 / std::sqrt(2.0)}), 0, 1e-9);

  // Scales up to 1e-9 and values that are not finite are refused whole, copy or not.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const transform::Transform2& t : {transform::Transform2{0, 0.0, {0, 0}, {1, 0}},
                                         transform::Transform2{0, 1e-9, {0, 0}, {1, 0}},
                                         transform::Transform2{nan, 1, {0, 0}, {1, 0}},
                                         transform::Transform2{0, 1, {0, 0}, {std::numeric_limits<double>::infinity(), 0}}}) {
    for (const bool copy : {false, true}) {
      // Each refusal gets a new editor, so an empty undo stack belongs to this call alone.
      Editor refused = testing::editor_over(s, {Selection::entity(line)});
      const Sketch before = refused.sketch;
      refused.transform_selection(copy, t);
      EXPECT_EQ(refused.status, "Transform rejected: Transform needs finite values and a positive scale");
      EXPECT_EQ(refused.sketch, before);
      EXPECT_TRUE(refused.undo_stack.empty());
    }
  }
  // A scale of 2e-9 is just above the limit and must pass. The check compares the start of the
  // status only, so it accepts whatever follows "Done".
  Editor tiny = testing::editor_over(s, {Selection::entity(line)});
  tiny.transform_selection(false, transform::Transform2{0, 2e-9, {0, 0}, {0, 0}});
  EXPECT_EQ(tiny.status.rfind("Done", 0), 0u) << tiny.status;
}

}  // namespace
}  // namespace ombric_sketch::editor
