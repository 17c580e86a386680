// Pick slots of the multi-step tools: filling the first slot from the selection, clicks into each kind of
// slot, the offset chain and its re-pick, the notes, the keys and applying on the filling click.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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
using slots::SlotItem;
using slots::SlotNote;
using testing::add;

// Two parallel lines, a third line, a circle, a construction line, a text and two closed square loops
// of separate lines (joined by position only).
struct SlotScene {
  // The ids refer to entities in s, except a_end, which is the id of a point: the end of line a at
  // (20, 0).
  Sketch s;
  std::uint64_t a = 0, b = 0, third = 0, circle = 0, axis = 0, text = 0, spline = 0;
  std::uint64_t a_end = 0;
  std::vector<std::uint64_t> loop1, loop2;
};

SlotScene slot_scene() {
  SlotScene f;
  Sketch& s = f.s;
  f.a = s.add_line(0, 0, 20, 0);
  // add_line returns the id of the line, so the id of its end point has to be read from the stored
  // entity.
  f.a_end = s.entities[f.a].as<Entity::Line>()->end;
  f.b = s.add_line(0, 10, 20, 10);
  f.third = s.add_line(0, 60, 20, 60);
  f.circle = s.add_circle(50, 0, 5);
  f.axis = s.add_line(-10, -20, 30, -20);
  // Being a construction line is recorded in this set and not in the line itself. Mirror's axis
  // test depends on it.
  s.construction.insert(f.axis);
  // A 10 mm square outline at (60, 20).
  f.text = add(s, Entity::Text{"O", "", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, s.add_point(60, 20), 0.0, 10.0});
  // The squares are 20 wide, from y = 30 to 50, starting at x = 0 and x = 40. Each side has end
  // points of its own, so a chain across the corners can be found by position but not by shared
  // ids.
  for (const double x0 : {0.0, 40.0}) {
    std::vector<std::uint64_t>& loop = x0 == 0.0 ? f.loop1 : f.loop2;
    loop = {s.add_line(x0, 30, x0 + 20, 30), s.add_line(x0 + 20, 30, x0 + 20, 50), s.add_line(x0 + 20, 50, x0, 50),
            s.add_line(x0, 50, x0, 30)};
  }
  f.spline = testing::must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{80, 0}, {85, 5}, {90, -5}, {95, 0}}));
  return f;
}

// Clicks arrive in screen coordinates. Tests give model positions and convert them through the
// editor's view, so they do not depend on its scale or origin.
void slot_press(Editor& e, Vec2 model_at, bool copy = false) {
  const Vec2 at = e.to_screen(model_at);
  e.slot_click(copy, at.x, at.y);
}

std::vector<SlotItem> slot_entities(const std::vector<std::uint64_t>& ids) {
  std::vector<SlotItem> out;
  for (const std::uint64_t id : ids) out.push_back(SlotItem{Selection::entity(id)});
  return out;
}

// Works for picks that hold a selection. An item holding a position makes std::get throw.
std::vector<Selection> slot_selection(const std::vector<SlotItem>& items) {
  std::vector<Selection> out;
  for (const SlotItem& item : items) out.push_back(std::get<Selection>(item.kind));
  return out;
}

TEST(EditorSlots, PickKindByEntityVariant) {
  const SlotScene f = slot_scene();
  const Editor e = testing::editor_over(f.s);
  using K = slots::PickKind;
  EXPECT_EQ(e.pick_kind(Selection::entity(f.a)), K::Line);
  EXPECT_EQ(e.pick_kind(Selection::entity(f.circle)), K::Circle);
  EXPECT_EQ(e.pick_kind(Selection::entity(f.text)), K::Text);
  EXPECT_EQ(e.pick_kind(Selection::entity(f.spline)), K::Spline);
  // An id that is not in the sketch yields its own kind instead of failing, which lets stale
  // selections be sorted out like unsuitable ones.
  EXPECT_EQ(e.pick_kind(Selection::entity(9999)), K::Missing);
  EXPECT_EQ(e.pick_kind(Selection::point(0)), K::Point);
  EXPECT_EQ(e.pick_kind(Selection::point(f.a_end)), K::Point);
  EXPECT_EQ(slots::pick_word(K::Missing), "that");
}

TEST(EditorSlots, StartFillsTheFirstSlotFromTheSelection) {
  const SlotScene f = slot_scene();
  const auto ent = Selection::entity;
  const Selection point = Selection::point(f.a_end);
  struct StartCase {
    Tool tool;
    std::vector<Selection> selected;
    std::vector<Selection> kept;
    std::optional<std::string> note;
  };
  // Each case gives the tool, the selection before it, what is kept and the note. Order is
  // preserved, and a missing entity such as 9999 counts as left out. Offset keeps the one selected
  // line of a loop as it is, whereas a click on it would take the whole chain.
  const std::vector<StartCase> cases{
      {Tool::Mirror, {ent(f.a), ent(f.b), ent(f.text)}, {ent(f.a), ent(f.b)},
       "1 item left out: Mirror takes line, arc, circle, ellipse, spline."},
      {Tool::Mirror, {}, {}, std::nullopt},
      {Tool::LinearPattern, {ent(f.a), ent(f.text), point}, {ent(f.a), ent(f.text)},
       "1 item left out: Linear Pattern takes line, arc, circle, ellipse, spline, text."},
      {Tool::CircularPattern, {ent(f.text), point, ent(f.circle)}, {ent(f.circle)},
       "2 items left out: Circular Pattern takes line, arc, circle, ellipse, spline."},
      {Tool::Stretch, {point, ent(f.a), ent(9999)}, {point, ent(f.a)},
       "1 item left out: Stretch takes point, line, arc, circle, ellipse, spline."},
      {Tool::Move, {ent(f.text), ent(f.spline)}, {ent(f.text), ent(f.spline)}, std::nullopt},
      {Tool::Offset, {ent(f.loop1[0])}, {ent(f.loop1[0])}, std::nullopt},
  };
  for (const StartCase& c : cases) {
    Editor e = testing::editor_over(f.s, c.selected);
    // A pointed item is planted before the tool is chosen, so that the check below has something
    // to see cleared.
    e.slots.hovered = slots::SlotHover{0, 0};
    e.set_tool(c.tool);
    const std::vector<slots::PickSlot> rows = e.pick_slots();
    ASSERT_EQ(rows.size(), slots::slot_specs(c.tool).size());
    EXPECT_EQ(slot_selection(rows[0].items), c.kept) << static_cast<int>(c.tool);
    EXPECT_EQ(e.selection, c.kept) << "left-out items drop out of the selection";
    EXPECT_EQ(rows[0].note, c.note);
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_FALSE(rows[k].note);
    // With something kept the focus is already on the second slot; with nothing kept it stays on
    // the first.
    EXPECT_EQ(e.slots.active, c.kept.empty() ? 0u : 1u);
    EXPECT_TRUE(rows[e.slots.active].active);
    EXPECT_FALSE(e.slots.hovered) << "a new start forgets the host's pointed item";
    // Row numbers count from 1, while slots.active and the slot of a note count from 0.
    EXPECT_EQ(rows.back().number, rows.size());
  }
}

TEST(EditorSlots, ToolsWithoutSlotsLeaveTheSelectionAlone) {
  const SlotScene f = slot_scene();
  Editor e = testing::editor_over(f.s, {Selection::entity(f.a)});
  e.set_tool(Tool::Trim);
  EXPECT_TRUE(e.pick_slots().empty());
  EXPECT_EQ(e.selection, std::vector<Selection>{Selection::entity(f.a)});
  slot_press(e, {10, 0});
  e.slot_key(true);
  EXPECT_TRUE(e.allowed_at(200, 392).empty());
  EXPECT_EQ(e.sketch, f.s);
  // Goes through every tool value, so a new tool must agree in both places: it has slot specs
  // exactly when is_slot_tool says so.
  for (int t = 0; t < static_cast<int>(TOOL_COUNT); ++t) {
    const auto tool = static_cast<Tool>(t);
    EXPECT_EQ(slots::slot_specs(tool).empty(), !is_slot_tool(tool)) << t;
  }
  EXPECT_EQ(e.selection, std::vector<Selection>{Selection::entity(f.a)});
}

TEST(EditorSlots, OffsetTakesTheWholeChainAndRepicksAnother) {
  const SlotScene f = slot_scene();
  Editor e = testing::editor_over(f.s);
  e.set_tool(Tool::Offset);
  slot_press(e, {10, 30});
  EXPECT_EQ(e.slots.picks[0], slot_entities(f.loop1)) << "one line of a closed loop takes its four lines";
  EXPECT_EQ(e.slots.active, 1u);
  EXPECT_EQ(e.selection, slot_selection(slot_entities(f.loop1)));

  // Waiting for the side: a curve of the other loop is offered and taken whole; the slot stays.
  const Vec2 other = e.to_screen({60, 30});
  // hovered() takes no position and reads the pointer, so it has to be set before the two answers
  // can be compared.
  e.pointer = other;
  EXPECT_EQ(e.offset_repick(other.x, other.y), Selection::entity(f.loop2[0]));
  EXPECT_EQ(e.hovered(), Selection::entity(f.loop2[0]));
  const Vec2 own = e.to_screen({10, 30});
  EXPECT_FALSE(e.offset_repick(own.x, own.y)) << "a curve of the chain held is no re-pick";
  // This click could have been taken as the side of the offset. Because it hits a curve of another
  // chain, it replaces the first slot instead, and the side remains to be picked.
  slot_press(e, {60, 30});
  EXPECT_EQ(e.slots.picks[0], slot_entities(f.loop2));
  EXPECT_EQ(e.slots.active, 1u);
  EXPECT_TRUE(e.slots.picks[1].empty());

  // With Chain active again, clicking a line of the chain empties it.
  e.slots.active = 0;
  // (40, 40) is on the left side of the second loop, which is held. The chain is taken and dropped
  // as a unit, so one click removes all four lines.
  slot_press(e, {40, 40});
  EXPECT_TRUE(e.slots.picks[0].empty());
  EXPECT_EQ(e.slots.active, 0u);
  EXPECT_TRUE(e.selection.empty());

  // A spline joins no chain of lines and arcs: it is the chain alone.
  slot_press(e, e.sketch.curve(f.spline)->evaluate(0.5));
  EXPECT_EQ(e.slots.picks[0], slot_entities({f.spline}));
}

TEST(EditorSlots, ManyItemSlotsHandClicksOnToTheirPositionSlot) {
  const SlotScene f = slot_scene();
  Editor e = testing::editor_over(f.s);
  e.set_tool(Tool::Move);
  slot_press(e, {10, 0});
  slot_press(e, {10, 10});
  ASSERT_EQ(e.slots.picks[0], slot_entities({f.a, f.b}));
  EXPECT_EQ(e.slots.active, 0u) << "a many-item slot keeps the focus";

  // From here on the test branches: each copy starts from the same two picks with the first slot
  // active.
  Editor onto_end = e;
  // The click is close to both the held line a and its end (20, 0). The end point decides: it
  // becomes the base point of the move, whereas a click along the line would have removed the
  // pick.
  slot_press(onto_end, {20.3, 0.2});
  EXPECT_EQ(onto_end.slots.picks[0], slot_entities({f.a, f.b})) << "the line is not toggled off";
  EXPECT_EQ(onto_end.slots.picks[1], (std::vector<SlotItem>{SlotItem{Vec2{20, 0}}})) << "snapped to the end";
  EXPECT_EQ(onto_end.slots.active, 2u);

  Editor empty_space = e;
  const Vec2 far = e.to_screen({10, 100});
  // Even a click in empty space may be shifted by anchoring, so the expected position is asked of
  // the editor and not written down as (10, 100).
  const Vec2 want = e.anchor(far.x, far.y).at;
  empty_space.slot_click(false, far.x, far.y);
  EXPECT_EQ(empty_space.slots.picks[1], std::vector<SlotItem>{SlotItem{want}});
  EXPECT_EQ(empty_space.slots.active, 2u);
  EXPECT_EQ(empty_space.clicks, (std::vector<Anchor>{Anchor{Anchor::Free{}, want}})) << "drawn from the base point";
  EXPECT_EQ(empty_space.selection, slot_selection(slot_entities({f.a, f.b})));

  Editor another = e;
  slot_press(another, {10, 60});
  EXPECT_EQ(another.slots.picks[0], slot_entities({f.a, f.b, f.third}));
  EXPECT_EQ(another.slots.active, 0u);
  // Line b is already held, so clicking it again takes it out and leaves the other picks in their
  // order.
  slot_press(another, {10, 10});
  EXPECT_EQ(another.slots.picks[0], slot_entities({f.a, f.third})) << "a second click removes a pick";
  EXPECT_EQ(another.selection, slot_selection(slot_entities({f.a, f.third})));
  EXPECT_EQ(another.slots.last_slot_click, (slots::SlotClick{another.to_screen({10, 10}), 0, 0}));

  // Emptying From (the host's ClearSlot) forgets the base point.
  empty_space.slots.picks[1].clear();
  empty_space.slots.active = 1;
  empty_space.sync_selection();
  EXPECT_TRUE(empty_space.clicks.empty());
}

TEST(EditorSlots, PointSlotsTakeTheOriginOrASketchPoint) {
  const SlotScene f = slot_scene();
  Editor e = testing::editor_over(f.s, {Selection::entity(f.a)});
  e.set_tool(Tool::CircularPattern);
  // The selected line has filled the first slot, so the clicks below go straight to the centre.
  ASSERT_EQ(e.slots.active, 1u);
  Editor origin = e;
  slot_press(origin, {0.3, -0.4});
  // (0, 0) is also the start of line a: the origin comes first.
  EXPECT_EQ(origin.slots.picks[1], std::vector<SlotItem>{SlotItem{Selection::point(0)}});
  // The click is slightly off the end of line a, and the slot stores the point itself, not the
  // clicked position.
  slot_press(e, {20.4, 0.3});
  EXPECT_EQ(e.slots.picks[1], std::vector<SlotItem>{SlotItem{Selection::point(f.a_end)}});
  EXPECT_FALSE(e.slots.note);
  // Nothing is near this click. It must not empty or replace the centre already picked; it adds
  // the note and no more.
  slot_press(e, {10, 100});
  EXPECT_EQ(e.slots.note, (SlotNote{1, "Center must be the origin or a sketch point."}));
  EXPECT_EQ(e.slots.picks[1], std::vector<SlotItem>{SlotItem{Selection::point(f.a_end)}});
}

TEST(EditorSlots, ClicksThatCannotFillTheSlotLeaveANote) {
  const SlotScene f = slot_scene();
  struct NoteCase {
    std::vector<Selection> selected;
    Vec2 at;
    std::optional<SlotNote> note;
  };
  // (55, 0) is on the rim of the circle and (60, 25) on the left edge of the text, so both clicks
  // hit something of the wrong kind and get a note. The third hits nothing, which calls for no
  // explanation.
  const std::vector<NoteCase> cases{
      {{Selection::entity(f.a)}, {55, 0}, SlotNote{1, "A circle can't be mirror line. Pick a line."}},
      {{}, {60, 25}, SlotNote{0, "A text can't be entities to mirror. Pick a line or arc or circle or ellipse or spline."}},
      {{}, {10, 100}, std::nullopt},
  };
  for (const NoteCase& c : cases) {
    Editor e = testing::editor_over(f.s, c.selected);
    e.set_tool(Tool::Mirror);
    // The slots are copied after the tool is chosen, so the comparison covers the click alone.
    const slots::Slots before = e.slots;
    slot_press(e, c.at);
    EXPECT_EQ(e.slots.note, c.note);
    EXPECT_EQ(e.slots.picks, before.picks);
    EXPECT_EQ(e.slots.active, before.active);
  }
}

TEST(EditorSlots, MirrorTakesAConstructionLineAsItsAxis) {
  const SlotScene f = slot_scene();
  Editor e = testing::editor_over(f.s);
  e.set_tool(Tool::Mirror);
  slot_press(e, {10, 0});
  EXPECT_EQ(e.slots.picks[0], slot_entities({f.a})) << "an ordinary line is a curve to mirror";
  // The first slot still has the focus and accepts lines, so this one could have been added there.
  // As a construction line it goes to the axis slot instead, without the user changing slots.
  slot_press(e, {0, -20});
  EXPECT_EQ(e.slots.picks[1], slot_entities({f.axis}));
  EXPECT_EQ(e.slots.picks[0], slot_entities({f.a}));
  EXPECT_EQ(e.slots.active, 1u) << "every slot holds something";
  EXPECT_EQ(e.sketch, f.s) << "applied only on Enter with the flag clear";
  // The selection follows the slots in order: the curves first, then the axis.
  EXPECT_EQ(e.selection, slot_selection(slot_entities({f.a, f.axis})));
}

TEST(EditorSlots, KeysApplyAFilledToolOrMoveTheActiveSlot) {
  const SlotScene f = slot_scene();
  Editor e = testing::editor_over(f.s, {Selection::entity(f.a)});
  e.set_tool(Tool::Move);
  // True is the Enter key. From and To are still empty, so it moves the focus from slot 1 to slot
  // 2 and does not apply.
  e.slot_key(true);
  EXPECT_EQ(e.slots.active, 2u) << "the next empty slot; nothing applied";
  EXPECT_TRUE(e.undo_stack.empty());
  e.slots.active = 0;
  e.slot_key(false);
  EXPECT_EQ(e.slots.active, 1u);
  e.slots.picks[1] = {SlotItem{Vec2{0, 0}}};
  e.slots.picks[2] = {SlotItem{Vec2{1, 0}}};
  std::vector<std::size_t> seen;
  // With all three slots filled there is no empty one to look for, so the key goes round from slot
  // 1: 2, 0, 1, 2.
  for (int k = 0; k < 4; ++k) {
    e.slot_key(false);
    seen.push_back(e.slots.active);
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{2, 0, 1, 2})) << "full slots cycle";
  // The same key that moved the focus before now applies, since nothing is missing. The
  // displacement (1, 0) takes the end of line a from 20 to 21.
  e.slot_key(true);
  EXPECT_EQ(e.status, "Done.");
  EXPECT_EQ(e.sketch.point(f.a_end), (Vec2{21, 0}));
}

TEST(EditorSlots, ApplyWhenFilledAppliesOnTheFillingClickOnly) {
  const SlotScene f = slot_scene();
  // Mirror: the click that fills the axis applies; nothing stays selected.
  {
    Editor e = testing::editor_over(f.s);
    e.auto_apply = true;
    e.set_tool(Tool::Mirror);
    slot_press(e, {10, 0});
    slot_press(e, {10, 10});
    EXPECT_EQ(e.sketch, f.s) << "picks into a many-item slot never apply";
    slot_press(e, {0, -20});
    EXPECT_EQ(e.status, "Mirrored. The copy stays symmetric with its source.");
    EXPECT_EQ(e.undo_stack.size(), 1u);
    // Two lines were picked, so two images are added.
    EXPECT_EQ(e.sketch.entities.size(), f.s.entities.size() + 2);
    // Applied by the click, Mirror leaves an empty first slot, ready for new picks. Applied with
    // the flag clear, it would put the images there.
    EXPECT_TRUE(e.selection.empty());
    EXPECT_TRUE(e.slots.picks[0].empty());
    EXPECT_TRUE(e.slots.picks[1].empty());
    EXPECT_EQ(e.slots.active, 0u);
  }
  // Move: the click that fills To applies, with the flag; the moved line stays picked.
  for (const bool flag : {false, true}) {
    Editor e = testing::editor_over(f.s, {Selection::entity(f.a)});
    e.auto_apply = flag;
    e.set_tool(Tool::Move);
    // Both ends are anchored the way a click would be, so the expected displacement is the
    // difference of the anchored positions, which need not be exactly (5, 3).
    const Vec2 from = e.anchor(e.to_screen({10, 100}).x, e.to_screen({10, 100}).y).at;
    const Vec2 to = e.anchor(e.to_screen({15, 103}).x, e.to_screen({15, 103}).y).at;
    slot_press(e, {10, 100});
    slot_press(e, {15, 103});
    // With the flag clear the last click fills To and waits. Enter then has to give the same
    // result as the other round.
    if (!flag) {
      EXPECT_EQ(e.sketch, f.s);
      EXPECT_EQ(e.slots.picks[2].size(), 1u);
      e.slot_key(true);
    }
    EXPECT_EQ(e.sketch.point(f.a_end), (Vec2{20, 0} + (to - from))) << flag;
    EXPECT_EQ(e.selection, std::vector<Selection>{Selection::entity(f.a)});
    EXPECT_EQ(e.slots.picks[0], slot_entities({f.a}));
    EXPECT_TRUE(e.slots.picks[1].empty());
  }
}

TEST(EditorSlots, AfterARefusalPicksWaitForEnter) {
  SlotScene f = slot_scene();
  (void)f.s.add_constraint(Constraint::Fixed{f.a_end, 20, 0});
  Editor e = testing::editor_over(f.s, {Selection::entity(f.a)});
  e.auto_apply = true;
  e.set_tool(Tool::Move);
  slot_press(e, {10, 100});
  // This click fills To and so tries to apply at once. The refusal keeps all three slots filled,
  // so the picks can be changed without starting again.
  slot_press(e, {15, 100});
  EXPECT_EQ(e.status, "Transform rejected: Fixed geometry cannot move");
  EXPECT_EQ(e.slots.note, (SlotNote{2, e.status}));
  EXPECT_EQ(e.sketch, f.s);
  EXPECT_EQ(e.slots.picks[1].size(), 1u);
  EXPECT_EQ(e.slots.picks[2].size(), 1u);
  EXPECT_EQ(e.clicks.size(), 1u) << "the base point is still drawn";
  e.slots.active = 0;
  // Every slot now holds something, yet adding line b must not set off another attempt: the flag
  // acts on a click that fills the last empty slot, and this one fills none.
  slot_press(e, {10, 10});
  EXPECT_EQ(e.slots.picks[0], slot_entities({f.a, f.b}));
  EXPECT_EQ(e.sketch, f.s);
  EXPECT_TRUE(e.undo_stack.empty());
}

}  // namespace
}  // namespace ombric_sketch::editor
