// Host commands: key lookups and their fallbacks, shortcuts and icons, and what carrying out each kind of
// command says and changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/group.hpp"
#include "ombric_sketch/pattern.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using host::Command;
using host::ConstraintKind;
using host::ControlIcon;
using host::Shortcut;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

using CommandIds = std::vector<std::uint64_t>;

// One of every command, with payloads where they take one.
std::vector<Command> every_command() {
  using C = Command;
  std::vector<Command> out;
  // Tools and constraint kinds are made from their numbers, so new ones are picked up once their
  // count grows.
  for (int t = 0; t < static_cast<int>(TOOL_COUNT); ++t) out.push_back(C{C::Tool{static_cast<Tool>(t)}});
  for (int k = 0; k < static_cast<int>(host::CONSTRAINT_KIND_COUNT); ++k)
    out.push_back(C{C::Relation{static_cast<ConstraintKind>(k)}});
  // This list is kept by hand: a kind of command left out here is passed over by the shortcut and
  // icon tests without a failure.
  for (const C::Kind& k : std::vector<C::Kind>{
           C::Undo{}, C::Redo{}, C::Fit{}, C::CycleBadges{}, C::LoadExample{}, C::NewSketch{}, C::EditConstraint{3},
           C::RemoveConstraint{3}, C::CommitValue{}, C::KeepValue{}, C::ToggleDriven{3}, C::ToggleRadial{3},
           C::SetGroupCount{3, 4}, C::ExplodeGroup{3}, C::MakeBlock{}, C::FocusSlot{1}, C::RemoveFromSlot{1, 0},
           C::ClearSlot{1}, C::HoverSlotItem{}, C::ApplySlots{}, C::CancelTool{}, C::InsertBlock{}, C::SelectGroup{3},
           C::Transform{}, C::ReplaceConflicting{}, C::CancelValue{}, C::Construction{}, C::ConstructionMode{},
           C::TextAlongLine{}, C::SetSetting{}, C::GridSnap{}, C::SetPictureOpacity{}, C::TogglePictureLock{},
           C::RemovePicture{}, C::Copy{}, C::Cut{}, C::Paste{}, C::Delete{}, C::SelectAll{}, C::SelectOther{},
           C::DynamicMirror{}, C::FullyDefine{}, C::CheckForFeature{}, C::EndChain{}, C::FlipArc{}, C::Unlink{},
           C::OpenEnds{}, C::CloseGaps{}, C::ReplaceWithArc{}})
    out.push_back(C{k});
  return out;
}

TEST(EditorHostCommands, KeysWithTheirFallbacks) {
  struct KeyCase {
    char32_t key;
    bool shift, command, option;
    std::optional<Command> want;
  };
  using C = Command;
  // A capital letter counts as shift, so 'L' and shift with 'l' both give the centre line. Where a
  // shifted letter has no command of its own, as with 'V', the plain letter's command runs.
  // Command and option choose other commands: 'v' selects but command with 'v' pastes, and 'u'
  // fillets but option with 'u' unlinks.
  const std::vector<KeyCase> cases{
      {U'l', true, false, false, C{C::Tool{Tool::Centerline}}},
      {U'L', false, false, false, C{C::Tool{Tool::Centerline}}},
      {U'l', false, false, false, C{C::Tool{Tool::Line}}},
      {U'V', false, false, false, C{C::Tool{Tool::Select}}},
      {U'v', true, false, false, C{C::Tool{Tool::Select}}},
      {U'z', false, true, false, C{C::Undo{}}},
      {U'Z', false, true, false, C{C::Redo{}}},
      {U'u', false, false, true, C{C::Unlink{}}},
      {U'u', false, false, false, C{C::Tool{Tool::Fillet}}},
      {U'S', false, false, false, C{C::Tool{Tool::StraightSlot}}},
      {U'o', false, false, false, C{C::Relation{ConstraintKind::ToOrigin}}},
      {U'f', true, false, false, C{C::FlipArc{}}},
      {U'v', false, true, false, C{C::Paste{}}},
      {U'z', false, false, false, std::nullopt},
      {U'q', false, true, false, std::nullopt},
      {U'7', false, false, false, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    // The key is printed as a number because char32_t has no stream output; the three flags follow
    // it directly as 0 or 1.
    EXPECT_EQ(Command::for_key(c.key, c.shift, c.command, c.option), c.want)
        << static_cast<std::uint32_t>(c.key) << c.shift << c.command << c.option;
  }
}

TEST(EditorHostCommands, EveryShortcutLeadsBackToItsCommand) {
  std::size_t bound = 0;
  for (const Command& c : every_command()) {
    const std::optional<Shortcut> s = c.shortcut();
    if (!s) {
      // 0x110000 is one past the last Unicode code point, so the answer for "no shortcut" cannot
      // equal a typed character.
      EXPECT_EQ(Shortcut::key_of(s), char32_t{0x110000});
      continue;
    }
    ++bound;
    // Shift is a flag of its own, so a capital in the table would state it twice.
    EXPECT_TRUE(s->key >= U'a' && s->key <= U'z') << "letters are stored lower case";
    // The way back must reach the very same command with its payload. If two commands shared a
    // key, for_key could answer just one of them and the other would fail here.
    EXPECT_EQ(Command::for_key(s->key, s->shift, s->command, s->option), c) << c.kind.index();
  }
  // This number has to change whenever a key is bound or released.
  EXPECT_EQ(bound, 37u) << "every row of the key table runs a different command";
  EXPECT_EQ(Command{Command::Tool{Tool::Centerline}}.shortcut(), (Shortcut{U'l', true, false, false}));
  EXPECT_EQ(Command{Command::Redo{}}.shortcut(), (Shortcut{U'z', true, true, false}));
}

TEST(EditorHostCommands, Icons) {
  using C = Command;
  EXPECT_EQ(C{C::Relation{ConstraintKind::ToOrigin}}.icon(), (ControlIcon{2, 19}));
  EXPECT_EQ(C{C::Relation{ConstraintKind::Angle}}.icon(), (ControlIcon{1, 18}));
  EXPECT_EQ(C{C::Relation{ConstraintKind::OnCurve}}.icon(), (ControlIcon{1, 12}));
  // The outer parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((C{C::SetSetting{settings::SettingId::OffsetCap, 1}}.icon()), (ControlIcon{12, 8}));
  // Shares icon kind 0 with the tool commands, and the payload tells them apart.
  EXPECT_EQ(C{C::ReplaceWithArc{}}.icon(), (ControlIcon{0, 4}));
  EXPECT_EQ(C{C::Tool{Tool::Stretch}}.icon(), (ControlIcon{0, 34}));
  EXPECT_EQ(C{C::Transform{}}.icon(), (ControlIcon{31, 0}));
  EXPECT_EQ(C{C::Delete{}}.icon(), (ControlIcon{26, 0}));
  for (const Command& c : every_command()) {
    const ControlIcon i = c.icon();
    EXPECT_TRUE(i.kind <= 32) << c.kind.index();
    // Only these four kinds use the payload to choose among pictures; for the others it must stay
    // 0, because icons are compared with both fields.
    if (i.kind != 0 && i.kind != 1 && i.kind != 2 && i.kind != 12) {
      EXPECT_EQ(i.payload, 0) << c.kind.index();
    }
  }
}

TEST(EditorHostCommands, ProblemCounts) {
  using check::Problem;
  using check::ProblemKind;
  // Builds problems with nothing but their kind filled in, which is all the counting looks at.
  const auto of = [](std::vector<ProblemKind> kinds) {
    std::vector<Problem> out;
    for (const ProblemKind k : kinds) out.push_back(Problem{{}, "", {}, k});
    return host::problem_counts(out);
  };
  EXPECT_EQ(of({}), "");
  // The order of the sentence is fixed and does not follow the input: the crossing comes first in
  // the list but last in the text. Kinds that do not occur are left out, and each count chooses
  // its own singular or plural.
  EXPECT_EQ(of({ProblemKind::Crossing, ProblemKind::OpenEnd, ProblemKind::OpenEnd}), "2 open ends, 1 crossing");
  EXPECT_EQ(of({ProblemKind::Unchecked, ProblemKind::NoSize, ProblemKind::NoSize, ProblemKind::BranchingPoint,
                ProblemKind::Overlap}),
            "1 branching point, 1 overlap, 2 curves with no size, 1 unsolved sketch");
}

TEST(EditorHostCommands, EachCommandClearsTheRefusalFirst) {
  Editor e = Editor::new_();
  // Put there by hand, then followed by a command that has nothing to do with it, so the clearing
  // must come from command itself.
  e.refusal = Refusal{"an old one", {1}, RefusalKind::Conflict};
  e.command(Command{Command::Fit{}});
  EXPECT_FALSE(e.refusal);
}

TEST(EditorHostCommands, ModesAndTheirSentences) {
  Editor e = Editor::new_();
  // Runs one command and answers the status it left. The editor is shared, so each check starts
  // from the modes that the earlier ones set.
  const auto run = [&](Command::Kind k) {
    e.command(Command{std::move(k)});
    return e.status;
  };
  EXPECT_EQ(run(Command::ConstructionMode{}),
            "Construction mode on: new geometry is construction until it is turned off.");
  EXPECT_TRUE(e.construction_mode);
  // With no entity to convert, the command switches the mode instead, and the mode was turned on
  // just above.
  EXPECT_EQ(run(Command::Construction{}), "Construction mode off.") << "with no entity selected";
  EXPECT_EQ(run(Command::GridSnap{}), "Grid snap on.");
  EXPECT_TRUE(e.grid_snap);
  EXPECT_EQ(run(Command::GridSnap{}), "Grid snap off.");
  // Badges start at All, so three runs go round: off, selection, and all again.
  EXPECT_EQ(run(Command::CycleBadges{}),
            "Badges: off. Select geometry to see its relations; hover a badge for its description.");
  run(Command::CycleBadges{});
  EXPECT_EQ(e.badges, BadgeMode::Selection);
  run(Command::CycleBadges{});
  EXPECT_EQ(e.badges, BadgeMode::All);
  // The sketch is empty from here on, so these commands have nothing to work on and must answer
  // with what they need.
  EXPECT_EQ(run(Command::FlipArc{}), "Select an arc to flip.");
  EXPECT_EQ(run(Command::TextAlongLine{}), "Select a text and a line.");
  EXPECT_EQ(run(Command::DynamicMirror{}), "Select one line as the mirror axis.");
  EXPECT_EQ(run(Command::ApplySlots{}), "Fill every slot first.");
  EXPECT_EQ(run(Command::Relation{ConstraintKind::Fix}), "Select geometry first.");
  EXPECT_EQ(run(Command::Paste{}), "Nothing to paste: copy geometry first.");
  // The ids name nothing in the empty sketch; ending a chain depends only on there being one.
  e.chain = Chain{1, 1, 0};
  EXPECT_EQ(run(Command::EndChain{}), "Chain ended. Click to start a new line.");
  EXPECT_FALSE(e.chain);
}

TEST(EditorHostCommands, NewSketchIsOneUndoStep) {
  Editor e = Editor::new_();
  e.command(Command{Command::LoadExample{}});
  const Sketch example = e.sketch;
  // Loading the example and starting afresh are separate steps, so one undo brings back the
  // example and not the empty sketch before it.
  e.command(Command{Command::NewSketch{}});
  EXPECT_EQ(e.status, "New sketch. Undo restores the previous sketch.");
  EXPECT_TRUE(e.sketch.entities.empty());
  e.command(Command{Command::Undo{}});
  EXPECT_EQ(e.sketch, example);
}

TEST(EditorHostCommands, RelationsFromTheSelection) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  // Rises by 1 over its length, so the lines are not parallel until the relation is solved.
  const std::uint64_t b = s.add_line(0, 5, 10, 6);
  Editor e = testing::editor_over(s, {Selection::entity(a), Selection::entity(b)});
  e.command(Command{Command::Relation{ConstraintKind::Parallel}});
  EXPECT_EQ(e.status, "Constraint applied.");
  EXPECT_EQ(e.undo_stack.size(), 1u);
  // The same pair must still be selected for this answer, so applying a relation keeps the
  // selection that a plain edit would clear. The repeat is noticed before it becomes a step.
  e.command(Command{Command::Relation{ConstraintKind::Parallel}});
  EXPECT_EQ(e.status, "This constraint is already applied.");
  EXPECT_EQ(e.undo_stack.size(), 1u);
  // An angle needs a number, so the command opens the value entry with the dimension in it, where
  // a plain relation is applied at once.
  e.command(Command{Command::Relation{ConstraintKind::Angle}});
  ASSERT_TRUE(e.value_edit) << "a dimension opens its value entry";
  EXPECT_TRUE(e.value_edit->constraint.is_dimension());
  e.command(Command{Command::CancelValue{}});
  EXPECT_FALSE(e.value_edit);
  e.selection = {Selection::entity(a)};
  e.command(Command{Command::Relation{ConstraintKind::Parallel}});
  // One line is too few for a parallel relation; the expected sentence comes from the same
  // function for a selection of one.
  EXPECT_EQ(e.status, Editor::relation_needs(1, ConstraintKind::Parallel));
}

TEST(EditorHostCommands, SlotCommandsCountFromOne) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  Editor e = testing::editor_over(s, {Selection::entity(a)});
  // The tool takes the selected line into its first slot and moves on to the next, which is why
  // the active slot, counted from 0, is 1.
  e.command(Command{Command::Tool{Tool::Move}});
  ASSERT_EQ(e.slots.active, 1u);
  const slots::Slots filled = e.slots;
  using C = Command;
  // Slots run from 1 to 3 in commands, while items in a slot count from 0. Slots 0, 4 and 9 do not
  // exist, and {1, 1} asks for a second item where there is one; each must leave the slots as they
  // are.
  for (const C::Kind& k : std::vector<C::Kind>{C::FocusSlot{0}, C::FocusSlot{4}, C::RemoveFromSlot{0, 0},
                                               C::RemoveFromSlot{1, 1}, C::RemoveFromSlot{9, 0}, C::ClearSlot{0},
                                               C::ClearSlot{4}}) {
    e.command(Command{k});
    EXPECT_EQ(e.slots, filled) << k.index();
  }
  // Slot 0 needs its own check: taking 1 from an unsigned 0 would wrap round to a huge index.
  e.command(Command{C::HoverSlotItem{std::pair{std::uint64_t{0}, std::uint64_t{0}}}});
  EXPECT_FALSE(e.slots.hovered);
  // Only the slot number is shifted, so slot 1, item 0 becomes {0, 0}, and the line in that slot
  // then counts as hovered.
  e.command(Command{C::HoverSlotItem{std::pair{std::uint64_t{1}, std::uint64_t{0}}}});
  EXPECT_EQ(e.slots.hovered, (slots::SlotHover{0, 0}));
  EXPECT_EQ(e.hovered(), Selection::entity(a));
  e.command(Command{C::FocusSlot{3}});
  EXPECT_EQ(e.slots.active, 2u);
  // The second and third slots are still empty.
  e.command(Command{C::ApplySlots{}});
  EXPECT_EQ(e.status, "Fill every slot first.");
  // The line leaves the selection together with the slot, so the two stay in step.
  e.command(Command{C::RemoveFromSlot{1, 0}});
  EXPECT_TRUE(e.slots.picks[0].empty());
  EXPECT_TRUE(e.selection.empty());
  // Filled by hand with a bare position. Clearing slot 2 empties picks[1] and makes it the active
  // slot again.
  e.slots.picks[1] = {slots::SlotItem{Vec2{1, 1}}};
  e.command(Command{C::ClearSlot{2}});
  EXPECT_TRUE(e.slots.picks[1].empty());
  EXPECT_EQ(e.slots.active, 1u);
  EXPECT_TRUE(e.clicks.empty());
}

TEST(EditorHostCommands, BlocksAndGroups) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_circle(30, 0, 3);
  Editor e = testing::editor_over(s, {Selection::entity(a)});
  e.command(Command{Command::MakeBlock{}});
  EXPECT_EQ(e.status, "Block1 made: it moves as one piece.");
  // The second block shows that the number in the name counts up.
  e.selection = {Selection::entity(b)};
  e.command(Command{Command::MakeBlock{}});
  EXPECT_EQ(e.status, "Block2 made: it moves as one piece.");
  e.selection.clear();
  e.command(Command{Command::MakeBlock{}});
  EXPECT_EQ(e.status, "Make Block: Select geometry to make a block");

  e.selection = {Selection::entity(b)};
  // Selecting one member is enough to find the block it belongs to.
  const std::optional<std::uint64_t> block = e.selected_block();
  ASSERT_TRUE(block);
  e.command(Command{Command::InsertBlock{}});
  // Nothing is placed yet: the command only remembers the block, and the next click gives its
  // position.
  EXPECT_EQ(e.block_insert, block);
  EXPECT_EQ(e.status, "Insert Block: click where its insertion point goes.");

  // A pattern group: its count, selecting it, exploding it.
  Sketch p;
  const std::uint64_t line = p.add_line(0, 0, 4, 0);
  // Three copies of the line in all, 10 apart; the count is changed to 5 through the group below.
  const auto pattern = p.linear_pattern(CommandIds{line}, 3, 10, 0);
  ASSERT_TRUE(pattern) << pattern.error();
  Editor g = testing::editor_over(p);
  g.command(Command{Command::SetGroupCount{pattern->group, 5}});
  EXPECT_EQ(g.status, "Group count 5. + / - change it again.");
  EXPECT_EQ(g.selection.size(), p.groups[pattern->group].members.size() + 2);
  g.command(Command{Command::ExplodeGroup{pattern->group}});
  EXPECT_EQ(g.status, "Group exploded; its geometry stays.");
  EXPECT_FALSE(g.sketch.groups.contains(pattern->group));
  // Exploding removes the group but not its geometry, so selecting by the old id must leave the
  // present selection alone.
  const std::vector<Selection> kept = g.selection;
  g.command(Command{Command::SelectGroup{pattern->group}});
  EXPECT_EQ(g.selection, kept) << "no such group: nothing";
}

TEST(EditorHostCommands, DynamicMirrorNamesItsAxis) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  Editor e = testing::editor_over(s, {Selection::entity(line)});
  e.command(Command{Command::DynamicMirror{}});
  // The sentence describes the axis by its direction and length, here 20 long and level.
  EXPECT_EQ(e.status, "Dynamic mirror on about the horizontal line (20.00 mm): what you draw is mirrored.");
  EXPECT_EQ(e.dynamic_mirror, line);
  // The same command turns the mirror off again.
  e.command(Command{Command::DynamicMirror{}});
  EXPECT_EQ(e.status, "Dynamic mirror off.");
  EXPECT_FALSE(e.dynamic_mirror);
}

TEST(EditorHostCommands, TextAlongALine) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 20, 10);
  const std::uint64_t text = testing::add(s, Entity::Text{"A", "", {}, s.add_point(0, 5), 0.0, 5.0});
  Editor e = testing::editor_over(s, {Selection::entity(text), Selection::entity(line)});
  e.command(Command{Command::TextAlongLine{}});
  EXPECT_EQ(e.status, "The text follows the line's direction.");
  EXPECT_EQ(e.undo_stack.size(), 1u);
  // The order is reversed on purpose: the command tells text and line apart by type. As the text
  // already follows this line, the second run removes the link.
  e.selection = {Selection::entity(line), Selection::entity(text)};
  e.command(Command{Command::TextAlongLine{}});
  EXPECT_EQ(e.status, "The text no longer follows the line.");
  EXPECT_FALSE(e.sketch.text_along.contains(text));
}

TEST(EditorHostCommands, CheckForFeatureAndOpenEnds) {
  Sketch closed;
  (void)closed.add_rectangle({0, 0}, {30, 20});
  Editor one = testing::editor_over(closed);
  one.command(Command{Command::CheckForFeature{}});
  EXPECT_EQ(one.status, "Ready for a feature: 1 closed region.");
  // The result is kept with the revision it was made at, so it can be told whether it still fits
  // the sketch; no problems means an empty list, not a missing one.
  EXPECT_EQ(one.feature_check, (std::pair{one.revision, std::vector<check::Problem>{}}));
  (void)closed.add_rectangle({50, 0}, {60, 20});
  Editor two = testing::editor_over(closed);
  two.command(Command{Command::CheckForFeature{}});
  EXPECT_EQ(two.status, "Ready for a feature: 2 closed regions.");
  two.command(Command{Command::OpenEnds{}});
  EXPECT_EQ(two.status, "No open ends: every profile curve is joined.");
  // The command is a switch, even when there was no open end to mark.
  two.command(Command{Command::OpenEnds{}});
  EXPECT_EQ(two.status, "Open ends hidden.");

  // Two lines crossing: four open ends and one crossing.
  Sketch crossed;
  const std::uint64_t first = crossed.add_line(0, 0, 10, 10);
  (void)crossed.add_line(0, 10, 10, 0);
  // The same check run directly supplies the message for the status, so its wording is not
  // repeated here.
  const check::SketchCheck direct = crossed.check_for_feature_in(false, 1e-6, 1);
  ASSERT_EQ(direct.problems.size(), 5u);
  Editor e = testing::editor_over(crossed);
  e.command(Command{Command::CheckForFeature{}});
  // Counts first, then the message of the first problem; 4 + 1 gives the 5.
  EXPECT_EQ(e.status, "5 problems, marked: 4 open ends, 1 crossing. " + direct.problems.front().message);
  EXPECT_EQ(e.selection.front(), Selection::entity(first));
  // Each line appears in several problems, with two open ends and the crossing, but is selected
  // once.
  EXPECT_EQ(e.selection.size(), 2u) << "each problem's geometry once";
  e.command(Command{Command::OpenEnds{}});
  EXPECT_EQ(e.status, "4 open ends marked.");

  Sketch lone;
  (void)lone.add_rectangle({0, 0}, {30, 20});
  // The extra line uses the rectangle's own corner point, so it is joined there and only its far
  // end at (-10, -10) is open.
  const std::uint64_t corner = lone.entities[lone.entities.ids.front()].as<Entity::Line>()->start;
  (void)testing::add(lone, Entity::Line{corner, lone.add_point(-10, -10)});
  Editor l = testing::editor_over(lone);
  l.command(Command{Command::OpenEnds{}});
  EXPECT_EQ(l.status, "1 open end marked.");
}

TEST(EditorHostCommands, ClipboardCommands) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 0);
  const std::uint64_t b = s.add_line(0, 5, 10, 5);
  Editor e = testing::editor_over(s);
  // Nothing is selected, so nothing reaches the clipboard, and Cut must then not go on to delete.
  e.command(Command{Command::Cut{}});
  EXPECT_EQ(e.sketch, testing::editor_over(s).sketch) << "nothing copyable: nothing deleted";
  e.command(Command{Command::SelectAll{}});
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(a), Selection::entity(b)}));
  e.selection = {Selection::entity(b)};
  e.command(Command{Command::Cut{}});
  EXPECT_FALSE(e.sketch.entities.contains(b));
  EXPECT_TRUE(e.sketch.entities.contains(a));
  ASSERT_TRUE(e.clipboard);
  // Paste waits for a position, so the sketch does not change yet.
  e.command(Command{Command::Paste{}});
  EXPECT_TRUE(e.pasting);
  // The cut line was the selection, so there is nothing left to transform.
  e.command(Command{Command::Transform{1, transform::Transform2{0, 1, {0, 0}, {0, 7}}}});
  EXPECT_EQ(e.status, "Transform rejected: Select geometry to transform");
  e.selection = {Selection::entity(a)};
  // Asks for one copy moved up by 7. The copy becomes the selection, so the Delete below removes
  // it and leaves the original line.
  e.command(Command{Command::Transform{1, transform::Transform2{0, 1, {0, 0}, {0, 7}}}});
  EXPECT_EQ(e.status, "Done.");
  ASSERT_EQ(e.selection.size(), 1u);
  EXPECT_EQ(e.sketch.line(e.selection[0].id), (std::pair{Vec2{0, 7}, Vec2{10, 7}}));
  e.command(Command{Command::Delete{}});
  EXPECT_EQ(e.sketch.entities.ids, CommandIds{a});
}

}  // namespace
}  // namespace ombric_sketch::editor
