// The open sketch's keys fed as a frame's events: typed values and their refusals, conflict choices, a
// dimension typed into that follows a parameter, nudges as one step, the tangent arc from a line chain,
// S inside a sketch and ⇧ chords taken before their plain keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/typed.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace sketch_keys_test {

namespace sk = tarnel_fe::sketch;
namespace tk = tarnel_fe::keys;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;
using tk::Event;
using tk::Key;

// A test feeds key events through this fixture and then reads three things: which events were
// marked as used, what the editor holds, and which actions were queued.
struct Open : SketchTab {
  explicit Open(ombric_part::part::Part part = ombric_part::part::Part::new_())
      : SketchTab(ombric_part::feature::LengthUnit::Millimeter, std::move(part)) {
    w->doc().sketch_count = 1;
  }
  std::uint64_t line(double x1, double y1, double x2, double y2) {
    std::uint64_t id = 0;
    change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
    return id;
  }
  std::uint64_t add(C c) {
    std::uint64_t id = 0;
    // The result is opened without a check, so callers must pass a constraint that the sketch
    // accepts.
    change([&](Sketch& s) { id = *s.add_constraint(std::move(c)); });
    return id;
  }
  // One frame of events through the sketch's keys; the input afterwards.
  tk::Input frame(std::vector<Event> events, tk::Mods held = {}) {
    // The input is returned so that the test can see which events were marked as used. The
    // modifiers still held in the frame are given apart from those stored with each press, which
    // the nudge test depends on.
    tk::Input input;
    input.events = std::move(events);
    input.held = held;
    // The returned actions are kept and not run, and the next frame replaces them. A test that
    // cares about them must look before it sends another frame.
    queued = sk::keys::take(s(), input);
    return input;
  }
  // The window's armed command and the editor's tool are separate states, so both are set to keep
  // them in agreement.
  void tool(Tool t, const std::string& command) {
    arm(command);
    editor().set_tool(t);
  }
  std::vector<tarnel_fe::state::action::Action> queued;
};

bool all_used(const tk::Input& input) {
  // An empty list counts as all used, so this says something only for a frame that had events.
  return std::ranges::all_of(input.events, [](const Event& e) { return e.used; });
}

tk::Mods shift() { return tk::Mods{.alt = false, .ctrl = false, .shift = true, .cmd = false, .command = false}; }
tk::Mods alt() { return tk::Mods{.alt = true, .ctrl = false, .shift = false, .cmd = false, .command = false}; }
// A press with ⌘ carries both flags, so the helper sets both and matches whichever one the keys
// look at.
tk::Mods cmd() { return tk::Mods{.alt = false, .ctrl = false, .shift = false, .cmd = true, .command = true}; }
tk::Mods alt_cmd() { return tk::Mods{.alt = true, .ctrl = false, .shift = false, .cmd = true, .command = true}; }

// A typed character arrives as its own event, and this lookup finds the key press behind it so
// that the two can be treated as one keystroke.
TEST(SketchKeys, PressOfFindsTheKeyOrTheShiftBeforeItAndNothingBeforeTheFirst) {
  const std::vector<Event> events{Event::typed("("), Event::press(Key::Num9, shift()), Event::typed("("),
                                  Event::press(Key::A, cmd()), Event::press(Key::A), Event::typed("a")};
  // The first event has nothing before it.
  EXPECT_EQ(sk::keys::press_of(events, events.size(), 0, "("), std::nullopt);
  // The bracket is not the 9 key's own character, so the press just before the text is taken,
  // which here is ⇧9 at index 1.
  EXPECT_EQ(sk::keys::press_of(events, events.size(), 2, "("), 1u);
  // A character of its own key: the first press of it without ⌘, either case.
  EXPECT_EQ(sk::keys::press_of(events, events.size(), 5, "a"), 4u);
  // The press at index 3 has ⌘ held and is passed over, so index 4 is found for either case of the
  // letter.
  EXPECT_EQ(sk::keys::press_of(events, events.size(), 5, "A"), 4u);
  // The second argument ends the search. With 3, only indices 0 to 2 are seen and neither press of
  // A is among them.
  EXPECT_EQ(sk::keys::press_of(events, 3, 5, "a"), std::nullopt);
}

TEST(SketchKeys, ANegativeLengthDropsTheMinusWithOneNotice) {
  Open t;
  t.tool(Tool::Line, "Line");
  t.editor().draw_click(300, 300);
  ASSERT_TRUE(t.editor().draw_input());
  // The editor itself refuses a minus here. Without that, the test would not reach the notice it
  // is about.
  ASSERT_FALSE(t.editor().draw_accepts("-"));
  // All four events must be used, the dropped minus included, so that nothing else in the window
  // acts on them. The 5 that follows is still typed.
  const auto input = t.frame({Event::press(Key::Minus), Event::typed("-"), Event::press(Key::Num5), Event::typed("5")});
  EXPECT_TRUE(all_used(input));
  EXPECT_EQ(t.editor().draw_input()->text, "5");
  EXPECT_EQ(t.last_notice(), "Line \u00b7 Length can't be negative \u00b7 the pointer's side sets which way it goes");
}

// A 40 mm length of the top line already set, and a second length typed at 30.
struct Refused : Open {
  std::uint64_t top = 0;
  Refused() {
    top = line(0, 10, 40, 10);
    line(0, 0, 40, 0);
    add(C::Length{.line = top, .value = 40});
    editor().start_dimension(C::Length{.line = top, .value = 40}, false, 0);
    editor().insert_dimension_text("30");
    editor().input(InputEvent{InputEvent::Key{.modifiers = {}, .key = KeyCode::named(KeyCode::Named::Enter)}});
  }
};

TEST(SketchKeys, ConflictChoicesByKey) {
  {
    Refused t;
    ASSERT_TRUE(sk::conflict(t.editor(), "Sketch 1"));
    // ⇧⏎ keeps the new dimension as a reference: the entry closes and the dimension is listed as
    // driven, so it no longer fights the 40.
    const auto input = t.frame({Event::press(Key::Enter, shift())});
    EXPECT_TRUE(all_used(input));
    EXPECT_FALSE(t.editor().dimension_entry());
    EXPECT_FALSE(t.sketch().driven.empty());
    EXPECT_TRUE(t.note().ends_with("is a reference now \u00b7 it drives nothing \u00b7 \u2318Z takes it back")) << t.note();
  }
  {
    Refused t;
    const auto before = t.sketch().constraints.size();
    // A press being dragged is left alone: esc went to the choice.
    t.editor().press = ombric_sketch::editor::Press{};
    // Escape gives up the typed 30 and leaves the constraints as they were. The press staying in
    // place shows that the key was used by the choice and did not also cancel the drag.
    const auto input = t.frame({Event::press(Key::Escape)});
    EXPECT_TRUE(all_used(input));
    EXPECT_FALSE(t.editor().dimension_entry());
    EXPECT_EQ(t.sketch().constraints.size(), before);
    EXPECT_TRUE(t.editor().press.has_value());
    ASSERT_EQ(t.queued.size(), 1u);
  }
  {
    Refused t;
    // The conflict is read before the key is sent, because a choice that works changes the state
    // it is read from.
    const auto c = sk::conflict(t.editor(), "Sketch 1");
    ASSERT_TRUE(c);
    const auto input = t.frame({Event::press(Key::Enter, alt())});
    EXPECT_TRUE(all_used(input));
    if (c->alternative()) {
      // With an alternative taken, the conflict, the open entry and the typed 30 must not all
      // still be there together. Any one of them going is enough.
      EXPECT_FALSE(sk::conflict(t.editor(), "Sketch 1") && t.editor().dimension_entry() &&
                   t.editor().dimension_entry()->text == "30");
    } else {
      // No alternative: the entry stays as it was.
      EXPECT_TRUE(sk::conflict(t.editor(), "Sketch 1"));
    }
  }
}

TEST(SketchKeys, TypingOnADimensionThatFollowsAParameterSetsThePendingParameter) {
  auto part = ombric_part::part::Part::new_();
  ASSERT_TRUE(part.set_param("width", "40 mm").has_value());
  Open t(std::move(part));
  const auto a = t.line(0, 0, 40, 0);
  const auto d = t.add(C::Length{.line = a, .value = 40});
  // The expression is the bare parameter name, so a number typed on the dimension can be passed on
  // to the parameter itself.
  t.change([&](Sketch& s) { s.expressions.insert(d, "width"); });
  t.editor().focus = d;
  // An empty frame runs first, so anything the set-up left pending is not counted as a step of the
  // typing.
  t.frame({});
  const auto steps = t.steps().size();
  // The first digit opens the entry and is its first character. The second frame adds the 0 and
  // Enter, so the parameter becomes 30.
  auto input = t.frame({Event::press(Key::Num3), Event::typed("3")});
  EXPECT_TRUE(all_used(input));
  ASSERT_TRUE(t.editor().dimension_entry());
  EXPECT_EQ(t.editor().dimension_entry()->text, "3");
  EXPECT_TRUE(sk::param_typed(t.s()));
  input = t.frame({Event::press(Key::Num0), Event::typed("0"), Event::press(Key::Enter)});
  EXPECT_TRUE(all_used(input));
  EXPECT_FALSE(t.editor().dimension_entry());
  ASSERT_TRUE(t.session().params.contains("width"));
  // The value is searched for 30 and not compared whole, so a unit written after the number
  // doesn't matter.
  EXPECT_NE(t.session().params.at("width").find("30"), std::string::npos) << t.session().params.at("width");
  EXPECT_EQ(t.steps().size(), steps + 1);
  EXPECT_TRUE(t.note().ends_with(" \u00b7 every dimension it drives follows")) << t.note();
  EXPECT_EQ(t.note(), t.steps().back() + " \u00b7 every dimension it drives follows");
}

TEST(SketchKeys, TypingOnADimensionWithAFormulaOpensItWithoutTheKey) {
  auto part = ombric_part::part::Part::new_();
  ASSERT_TRUE(part.set_param("w", "20 mm").has_value());
  Open t(std::move(part));
  const auto a = t.line(0, 0, 40, 0);
  const auto d = t.add(C::Length{.line = a, .value = 40});
  // A typed number can't simply stand in for w in a formula such as 2*w. The entry therefore opens
  // on the formula, and the 7 that opened it is used up without being put in the text.
  t.change([&](Sketch& s) { s.expressions.insert(d, "2*w"); });
  t.editor().focus = d;
  const auto input = t.frame({Event::press(Key::Num7), Event::typed("7")});
  EXPECT_TRUE(all_used(input));
  ASSERT_TRUE(t.editor().dimension_entry());
  EXPECT_EQ(t.editor().dimension_entry()->text.find('7'), std::string::npos);
  EXPECT_FALSE(sk::param_typed(t.s()));
}

TEST(SketchKeys, NudgesWhileHeldAreOneStepAfterRelease) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  const auto b = t.line(50, 5, 70, 40);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  // This is a copy taken before the move, so the distance can be measured against it afterwards.
  const auto start = t.sketch().points[t.sketch().entities[a].points()[0]];
  const auto steps = t.steps().size();
  std::vector<Event> presses(4, Event::press(Key::Right, alt_cmd()));
  const auto input = t.frame(presses, alt_cmd());
  EXPECT_TRUE(all_used(input));
  const auto moved = t.sketch().points[t.sketch().entities[a].points()[0]];
  EXPECT_NEAR(moved.x - start.x, 20.0, 1e-9);
  EXPECT_NEAR(moved.y - start.y, 0.0, 1e-9);
  EXPECT_EQ(t.steps().size(), steps);
  // A frame without the modifiers is the release, and it is what turns the whole run of nudges
  // into one step.
  t.frame({});
  ASSERT_EQ(t.steps().size(), steps + 1);
  EXPECT_EQ(t.steps().back(), "Nudge");
  // Nothing picked: a notice and no move.
  t.editor().selection.clear();
  t.frame({Event::press(Key::Left, alt_cmd())}, alt_cmd());
  EXPECT_EQ(t.note(), "Nudge \u00b7 pick the curves to move first");
}

TEST(SketchKeys, AInALineChainTurnsToATangentArc) {
  Open t;
  t.tool(Tool::Line, "Line");
  t.editor().draw_click(300, 300);
  // The second click ends a line and leaves a chain open at its end, the state in which A means a
  // tangent arc.
  t.editor().draw_click(400, 300);
  ASSERT_TRUE(t.editor().chain);
  // The key press and its typed letter must both be used, or the letter could be taken again after
  // the tool has changed.
  const auto input = t.frame({Event::press(Key::A), Event::typed("a")});
  EXPECT_TRUE(all_used(input));
  EXPECT_EQ(t.editor().tool, Tool::TangentArc);
  EXPECT_EQ(t.note(), "Tangent arc from the line's end \u00b7 click where it ends \u00b7 L back to Line");
}

TEST(SketchKeys, SInsideASketchSaysDoneFirstAndCommandSPasses) {
  Open t;
  for (const auto mods : {tk::Mods{}, shift(), alt()}) {
    // The prompt is cleared on each turn, so the words checked below come from this press and not
    // from the turn before.
    t.s().flash_prompt.reset();
    const auto input = t.frame({Event::press(Key::S, mods)});
    EXPECT_TRUE(all_used(input));
    EXPECT_EQ(t.note(), "Already in Sketch 1 \u00b7 \u23ce Done first");
  }
  t.s().flash_prompt.reset();
  // With ⌘ the press is left unused and nothing is said, so the window can still take it as a
  // command of its own.
  const auto input = t.frame({Event::press(Key::S, cmd())});
  EXPECT_FALSE(all_used(input));
  EXPECT_FALSE(t.s().flash_prompt.has_value());
}

TEST(SketchKeys, AShiftChordIsTakenBeforeItsPlainKey) {
  Open t;
  // The two lines run along (30, 20) and (20, 35), neither parallel nor perpendicular, so the
  // constraint found below comes from the key alone.
  const auto a = t.line(0, 0, 30, 20);
  const auto b = t.line(50, 5, 70, 40);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  const auto input = t.frame({Event::press(Key::B, shift()), Event::typed("B")});
  EXPECT_TRUE(all_used(input));
  // Both kinds are looked for, since taking the plain key as well as the chord would leave a
  // parallel constraint beside the perpendicular one.
  bool perpendicular = false;
  bool parallel = false;
  for (const auto& c : t.sketch().constraints.values) {
    perpendicular = perpendicular || c.as<C::Perpendicular>() != nullptr;
    parallel = parallel || c.as<C::Parallel>() != nullptr;
  }
  EXPECT_TRUE(perpendicular);
  EXPECT_FALSE(parallel);
}

TEST(SketchKeys, EscWithPicksInSelectClearsThemAndOverlaysKeepTheKeys) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  t.editor().selection = {Selection::entity(a)};
  auto input = t.frame({Event::press(Key::Escape)});
  EXPECT_TRUE(all_used(input));
  EXPECT_TRUE(t.editor().selection.empty());
  // A sheet over the window keeps every key.
  t.editor().selection = {Selection::entity(a)};
  // The same key and the same pick as above now do nothing, so the open sheet alone makes the
  // difference, and the event stays unused for it.
  t.s().ui.key_sheet = true;
  input = t.frame({Event::press(Key::Escape)});
  EXPECT_FALSE(all_used(input));
  EXPECT_FALSE(t.editor().selection.empty());
}

}  // namespace sketch_keys_test

namespace sketch_keys_test {

TEST(SketchKeys, NamedKeysGoToTheEditorOnlyWhenTheyMeanSomethingThere) {
  Open t;
  // Keys that would do nothing in the sketch must be left unused. The arrow has a pick but no ⌥⌘,
  // so it is not a nudge, and while typing ⌫ is taken but ⌦ is not.
  const auto a = t.line(0, 0, 30, 20);
  const struct {
    const char* what;
    Key key;
    bool entry;
    bool picked;
    bool taken;
  } cases[] = {
      {"⌫ with nothing typed or picked", Key::Backspace, false, false, false},
      {"⌦ with nothing picked", Key::Delete, false, false, false},
      {"⏎ with nothing to finish", Key::Enter, false, false, false},
      {"an arrow in the Select tool", Key::Left, false, true, false},
      {"⌫ while typing", Key::Backspace, true, false, true},
      {"⌦ while typing", Key::Delete, true, false, false},
      {"⇥ while typing", Key::Tab, true, false, true},
  };
  for (const auto& c : cases) {
    // The tab is shared by the rows, so the entry and picks left by the row before are cleared
    // first.
    t.editor().cancel_value();
    t.editor().selection.clear();
    if (c.picked) t.editor().selection = {Selection::entity(a)};
    if (c.entry) {
      // The value is the line's own length, the root of 30² + 20² = 1300, which is 36.06, so
      // opening the entry asks for no change of shape.
      t.editor().start_dimension(C::Length{.line = a, .value = 36.06}, false, 0);
      t.editor().insert_dimension_text("12");
    }
    // This checks the set-up and not the key: the row is worth reading only if an entry is open
    // exactly when it says so.
    EXPECT_EQ(sk::typing(t.s()), c.entry) << c.what;
    const auto input = t.frame({Event::press(c.key)});
    EXPECT_EQ(all_used(input), c.taken) << c.what;
  }
}

}  // namespace sketch_keys_test

namespace sketch_keys_test {

TEST(SketchKeys, TheBarsExtraKeysOpenTheirTools) {
  Open t;
  const auto input = t.frame({Event::press(Key::M), Event::typed("m")});
  EXPECT_TRUE(all_used(input));
  const auto* doc = t.s().front_doc();
  const bool armed = doc->armed && doc->armed->command == "Mirror";
  // Nothing is picked, so the key may arm the tool or answer with a notice. Either one shows that
  // M reached Mirror.
  EXPECT_TRUE(armed || t.note().starts_with("Mirror \u00b7 ") || t.last_notice().starts_with("Mirror \u00b7 "))
      << t.note() << " / " << t.last_notice();
}

}  // namespace sketch_keys_test
