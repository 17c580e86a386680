// Typing values with no field open (the primary field, a held end option, hole sizes, a selected parameter),
// ending typing, parameter fields and scrubs, the parameter table with its drive counts and cache, the
// parameter rows in a headless toolkit, the selected thing's problem, and the seams these answer.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/viewport/dims.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::typing_testing {

namespace in = props;
namespace ac = state::action;
namespace tg = state::document::target;
namespace fl = props::fields;
using chrome_testing::ChromePainter;
using chrome_testing::HeadlessToolkit;
using ombric_core::selection::item::Item;

// The part indices say which built parts the feature stands for. The drive tests pair feature
// "One" with part 0 and "Two" with part 1 of counting_builder.
model::Feature feature(std::string name, std::vector<std::size_t> parts) {
  model::Feature f;
  f.name = std::move(name);
  f.parts = std::move(parts);
  return f;
}

// Bounds of a million either way keep the values used in these tests well inside the range, so no
// result here comes from meeting a limit. A parameter with no formula is a plain number, and the
// measure decides the unit its text carries.
model::Param param(std::string name, double value, std::optional<std::string> formula = std::nullopt,
                   model::ParamMeasure measure = model::ParamMeasure::Length) {
  model::Param p;
  p.name = std::move(name);
  p.value = value;
  p.formula = std::move(formula);
  p.min = -1e6;
  p.max = 1e6;
  p.measure = measure;
  return p;
}

// A window state whose front tab is a light model with the given parameters.
state::AppState model_state(std::vector<model::Param> params = {}) {
  // The tabs a new state may bring are dropped, so tab 0 is the one under test. The queue is
  // emptied last, so a test can compare the whole queue with the actions it expects. No entry goes
  // into the state's designs, which is what sets this model apart from a DesignDesk.
  state::AppState s = state::AppState::new_();
  model::Model m;
  m.params = std::move(params);
  s.tabs.clear();
  s.tabs.push_back(state::document::Document::new_("Typing", std::move(m)));
  s.front = 0;
  s.queue.clear();
  return s;
}

// A window state whose front tab is a part design with the given parameters, its design engine unstarted.
struct DesignDesk {
  // Declared before the state, so it is destroyed after it. The design services made in the
  // constructor are built over this same script.
  std::shared_ptr<testing::DesignScript> script = std::make_shared<testing::DesignScript>();
  state::AppState s = state::AppState::new_();

  // The parameters go into the part, not into the tab's model, which is created with empty lists.
  // Each value is given as text, so "10" and "20 mm" both pass through the part's own reading. A
  // text that the part refuses fails the test with the parameter's name.
  explicit DesignDesk(std::initializer_list<std::pair<const char*, const char*>> params) {
    state::design::install(s.seams);
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    for (const auto& [name, text] : params) EXPECT_TRUE(part.set_param(name, text)) << name;
    // Setting the parameters above must not count as steps the user could undo, so the desk starts
    // with an empty undo list.
    part.undo.clear();
    s.tabs.clear();
    auto builder = [](const model::Model&) { return model::Built{}; };
    s.tabs.push_back(state::document::Document::new_(
        "Box", model::Model::new_(model::ModelKind::Design, {}, {}, builder)));
    // The design is filed under the id of the tab just added, so the tab has to be pushed first.
    // Removing this entry turns the tab back into a light model, which one of the refusal cases
    // below relies on.
    s.designs[s.tabs.back().id] = std::make_shared<engine::design::DesignDoc>(
        engine::design::DesignDoc::unstarted(std::move(part), testing::design_services(script)));
    s.front = 0;
    s.queue.clear();
  }
  // The display unit is kept outside the state, so it would outlive this desk. Setting it back to
  // millimetres keeps one test's unit from reaching the next.
  ~DesignDesk() { state::design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
};

// Builds one frame's input. Each text is an event of its own, as separate keystrokes would be, and
// the optional ⏎ comes after them, so typed({"1", "2"}, true) is three events in order.
keys::Input typed(std::initializer_list<const char*> texts, bool enter = false) {
  keys::Input input;
  for (const char* t : texts) input.events.push_back(keys::Event::typed(t));
  if (enter) input.events.push_back(keys::Event::press(keys::Key::Enter));
  return input;
}

// Taking input means marking an event used and leaving it in the list, so what remains for
// shortcuts is the unmarked text. Key presses are skipped even when unused.
std::vector<std::string> unused_texts(const keys::Input& input) {
  std::vector<std::string> out;
  for (const auto& e : input.events)
    if (!e.used && e.kind == keys::Event::Kind::Text) out.push_back(e.text);
  return out;
}

// ---- taking digits ----

TEST(TypingDigits, ValueStartsAreTakenAndTheRestLeftForShortcuts) {
  // Each row gives the texts of one frame, the string that take_digits should return, and the
  // texts it should leave unmarked.
  struct Case {
    std::vector<const char*> texts;
    std::string taken;
    std::vector<std::string> left;
  };
  // Outside a formula a letter is passed over without ending the number, so 1, a, 2 gives "12" and
  // leaves the a. Once = has come, letters belong to the formula, so a, =, b gives "=b" and leaves
  // only the first a. An empty text adds nothing and stays unused.
  const Case cases[] = {
      {{"2"}, "2", {}},
      {{"-", "1"}, "-1", {}},
      // A formula typed in one frame is taken whole once it begins.
      {{"=", "w", "*", "2"}, "=w*2", {}},
      {{"w"}, "", {"w"}},
      {{"1", "a", "2"}, "12", {"a"}},
      {{"a", "=", "b"}, "=b", {"a"}},
      {{"1,5"}, "1,5", {}},
      {{""}, "", {""}},
  };
  for (const Case& c : cases) {
    keys::Input input;
    for (const char* t : c.texts) input.events.push_back(keys::Event::typed(t));
    // A press of the W key goes in front of the texts. It is a key event and not typed text, so it
    // has to come through unmarked whatever the digits do.
    input.events.insert(input.events.begin(), keys::Event::press(keys::Key::W));
    // The call both returns the string and marks what it took, so it has to run before the
    // leftovers are read on the next line.
    EXPECT_EQ(in::take_digits(input), c.taken) << c.taken;
    EXPECT_EQ(unused_texts(input), c.left) << c.taken;
    EXPECT_FALSE(input.events.front().used);
  }
  // ⏎ with ⇧ or ⌥ is taken; ⌘⏎ and ⌃⏎ stay for the value field.
  keys::Input input;
  // ⌥ has no case of its own here; the three events cover ⌘, ⌃ and ⇧.
  keys::Mods cmd, ctrl, shift;
  cmd.cmd = true;
  ctrl.ctrl = true;
  shift.shift = true;
  input.events = {keys::Event::press(keys::Key::Enter, cmd), keys::Event::press(keys::Key::Enter, ctrl),
                  keys::Event::press(keys::Key::Enter, shift)};
  EXPECT_TRUE(in::take_enter_after_digits(input));
  EXPECT_FALSE(input.events[0].used);
  EXPECT_FALSE(input.events[1].used);
  EXPECT_TRUE(input.events[2].used);
  // The ⇧⏎ was marked used by the first call and the other two are not eligible, so a second call
  // finds nothing. One ⏎ therefore cannot be answered twice.
  EXPECT_FALSE(in::take_enter_after_digits(input));
}

// ---- typing to the primary field ----

in::Panel depth_panel(double value = 10) {
  // The wanted field comes last in the section, behind one that is not primary and one that is
  // primary but read only. A search that took the first field, or the first primary one, would
  // pick the wrong target. The value, 10 by default, is what later shows up as the start of an
  // edit.
  fl::ValueSpec spec;
  spec.key = "cmd:Depth";
  spec.label = "Depth";
  spec.value = value;
  spec.primary = true;
  fl::ValueSpec other = spec;
  other.key = "cmd:Offset";
  other.label = "Offset";
  other.primary = false;
  // Copied from the Depth spec, so it keeps primary set. Only the read-only mark tells it apart
  // from the field that should be found.
  fl::ValueSpec locked = spec;
  locked.key = "cmd:Locked";
  locked.read_only = true;
  in::Panel panel;
  panel.sections.push_back(in::Section::new_(
      "End", {in::Row{in::Row::Field{state::document::Target{tg::Command{"Offset"}}, other}},
              in::Row{in::Row::Field{state::document::Target{tg::Command{"Locked"}}, locked}},
              in::Row{in::Row::Field{state::document::Target{tg::Command{"Depth"}}, spec}}}));
  return panel;
}

// Carries one window state, one input and one card memory through several frames. Digits held in
// the memory and actions left in the queue therefore last from one call of type to the next, until
// the test clears them. The parameter width, at 4, is there for the formula cases.
struct Typist {
  state::AppState app = model_state({param("width", 4)});
  keys::Gui gui;
  in::Mem mem;

  // The options are the slot numbers that are switched on in the command's row; by default none
  // is.
  Typist(std::string verb, std::vector<std::uint8_t> options = {}) {
    app.tabs[0].armed = state::document::Armed{};
    app.tabs[0].armed->command = std::move(verb);
    app.tabs[0].armed->options = std::move(options);
  }
  // One frame of typing. The input is replaced, not added to, so a key from an earlier frame is
  // never seen again, while the queue and the memory carry on.
  void type(const in::Panel& panel, keys::Input input, double now = 0) {
    gui.input = std::move(input);
    gui.now = now;
    in::type_values(gui, app, panel, mem);
  }
};

// Of the three fields in the panel, Offset fails for not being primary and Locked for being read
// only, so the third is the answer. A panel with no sections gives no field at all.
TEST(TypingPrimary, TheFirstEditablePrimaryFieldIsFound) {
  const in::Panel panel = depth_panel();
  const auto found = in::primary_field(panel);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->spec->key, "cmd:Depth");
  EXPECT_EQ(*found->target, (state::document::Target{tg::Command{"Depth"}}));
  EXPECT_FALSE(in::primary_field(in::Panel{}));
}

TEST(TypingPrimary, ThroughAllGivesWayToADepthThatTheHeldDigitsReach) {
  // Slot 1 of the Extrude row is "Through all".
  Typist t("Extrude", {1});
  t.type(in::Panel{}, typed({"2"}));
  // With "Through all" on there is no depth field to type into. Pressing its slot switches it off,
  // and the digit waits in the memory until a field appears.
  EXPECT_EQ(t.app.queue, (std::vector<ac::Action>{ac::PressSlot{1}}));
  EXPECT_EQ(t.mem.digits, "2");
  // Still on (the press not yet handled): more digits are held, the slot is not pressed again.
  t.app.queue.clear();
  // Nothing in this test handles the queued press, so slot 1 still reads as on. A second press
  // would switch the option back on, which is why the 5 must only extend the held digits to "25".
  t.type(in::Panel{}, typed({"5"}));
  EXPECT_TRUE(t.app.queue.empty());
  EXPECT_EQ(t.mem.digits, "25");
  // The depth field is shown: it opens with the digits, the caret at their end.
  t.app.tabs[0].armed->options.clear();
  // The frame has no input, so the field is opened by the held digits alone.
  t.type(depth_panel(), typed({}));
  EXPECT_FALSE(t.mem.digits);
  ASSERT_TRUE(t.mem.fields.edit);
  EXPECT_EQ(t.mem.fields.edit->key, "cmd:Depth");
  EXPECT_EQ(t.mem.fields.edit->text, "25");
  // With the text selected, the next digit would replace "25"; with the caret at the end it
  // carries on from it.
  EXPECT_FALSE(t.mem.fields.edit->select_all);
  EXPECT_TRUE(t.mem.fields.edit->focus);
  // The start is the panel's value and not the typed one, so a later commit can report what the
  // value was before.
  EXPECT_DOUBLE_EQ(t.mem.fields.edit->start, 10);

  // "Up to…" (slot 3) gives way the same.
  Typist up("Extrude", {3});
  up.type(in::Panel{}, typed({"-", "1"}));
  EXPECT_EQ(up.app.queue, (std::vector<ac::Action>{ac::PressSlot{3}}));
  EXPECT_EQ(up.mem.digits, "-1");
}

// Each row is one frame on a fresh Typist. The outcome is either a field left open with the typed
// text or a queue of actions, never both: an ⏎ in the same frame closes what the digits opened.
TEST(TypingPrimary, DigitsOpenTheFieldAndEnterInTheSameFrameCommitsOnce) {
  struct Case {
    std::vector<const char*> texts;
    bool enter;
    std::optional<std::string> opened;
    std::vector<ac::Action> queued;
  };
  const state::document::Target depth{tg::Command{"Depth"}};
  // A CommitValue holds the target, the new value, the formula's text and the value before. For
  // =width*3 the parameter is 4, so 12 is committed with no formula text, exactly as for the
  // digits 1 and 2. The unknown name zz gives a notice that begins with the field's label, and no
  // field stays open.
  const Case cases[] = {
      {{"-", "1"}, false, "-1", {}},
      {{"=", "w"}, false, "=w", {}},
      {{"w"}, false, std::nullopt, {}},
      {{"1", "2"}, true, std::nullopt, {ac::CommitValue{depth, 12, std::nullopt, 10}}},
      // A formula typed and entered at once commits its value only.
      {{"=", "width", "*", "3"}, true, std::nullopt, {ac::CommitValue{depth, 12, std::nullopt, 10}}},
      {{"=", "z", "z"},
       true,
       std::nullopt,
       {ac::Toast{"Depth \u00b7 No parameter named 'zz'. Type a number, or a parameter's name"}}},
      // ⏎ alone is the router's (it finishes the command); the card leaves it.
      {{}, true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    Typist t("Extrude");
    keys::Input input;
    for (const char* s : c.texts) input.events.push_back(keys::Event::typed(s));
    if (c.enter) input.events.push_back(keys::Event::press(keys::Key::Enter));
    // The input is moved into the rig, so the marks on its events are read from t.gui.input
    // afterwards.
    t.type(depth_panel(), std::move(input));
    const std::string what = c.texts.empty() ? "enter" : c.texts.front();
    EXPECT_EQ(t.app.queue, c.queued) << what;
    EXPECT_EQ(t.mem.fields.edit ? std::optional(t.mem.fields.edit->text) : std::nullopt, c.opened) << what;
    // Only the row with the lone w checks the leftovers: a letter that starts no value has to stay
    // available as a shortcut.
    if (c.texts.size() == 1 && std::string(c.texts.front()) == "w") {
      EXPECT_EQ(unused_texts(t.gui.input), (std::vector<std::string>{"w"}));
    }
  }
}

// Fillet here has neither a field nor a switched-on option that could give way, so the 3 has
// nowhere to go and stays unused. The ⏎ in the same frame is still taken and queues Done.
TEST(TypingPrimary, NoFieldAndNoEndOptionTakesOnlyABareEnter) {
  Typist t("Fillet");
  t.type(in::Panel{}, typed({"3"}, true));
  EXPECT_EQ(t.app.queue, (std::vector<ac::Action>{ac::Done{}}));
  EXPECT_EQ(unused_texts(t.gui.input), (std::vector<std::string>{"3"}));
  // Through all with nothing typed: ⏎ finishes the command.
  Typist e("Extrude", {1});
  e.type(in::Panel{}, typed({}, true));
  EXPECT_EQ(e.app.queue, (std::vector<ac::Action>{ac::Done{}}));
}

// The 2 is held first. Then text focus is on while a panel with a Depth field is shown, which
// would otherwise have opened with "27". The held digit is discarded, not kept for later, and the
// 7 is left for whoever has the focus.
TEST(TypingPrimary, AnOpenFieldOrAFocusedTextDropsTheHeldDigits) {
  Typist t("Extrude", {1});
  t.type(in::Panel{}, typed({"2"}));
  ASSERT_EQ(t.mem.digits, "2");
  t.gui.text_focus = true;
  t.type(depth_panel(), typed({"7"}));
  EXPECT_FALSE(t.mem.digits);
  EXPECT_FALSE(t.mem.fields.edit);
  EXPECT_EQ(unused_texts(t.gui.input), (std::vector<std::string>{"7"}));
}

// ---- a selected parameter and a hole size ----

TEST(TypingParams, DigitsWithOneParameterSelectedOpenItsEditor) {
  // Both parameters exist in the part, so the refusals further down come from the selection or the
  // editor, not from a missing name.
  DesignDesk d({{"w", "10"}, {"h", "5"}});
  keys::Gui gui;
  in::Mem mem;
  auto& tab = d.s.tabs[0];
  tab.selection = {Item{Item::Parameter{"w"}}};
  gui.input = typed({"3"});
  in::type_values(gui, d.s, in::Panel{}, mem);
  // Two things happen in the one call: the action asks the design to show the editor, and the
  // card's memory already holds the text "3", so the first digit is not lost while the action
  // waits in the queue.
  EXPECT_EQ(d.s.queue, (std::vector<ac::Action>{ac::EditParam{"w"}}));
  ASSERT_TRUE(mem.param_edit);
  EXPECT_EQ(mem.param_edit->name, "w");
  EXPECT_EQ(mem.param_edit->text, "3");
  EXPECT_TRUE(mem.param_edit->fresh);

  // Two items selected, an editor already open, or a light model: the 3 stays in the input.
  const std::vector<std::function<void()>> refusals = {
      [&] { tab.selection.push_back(Item{Item::Parameter{"h"}}); },
      [&] { d.s.design_editors.editing_param = "h"; },
      [&] { d.s.designs.clear(); },
  };
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    // The first refusal adds a second item to the selection, so the selection is set again before
    // each round.
    tab.selection = {Item{Item::Parameter{"w"}}};
    refusals[i]();
    d.s.queue.clear();
    // The memory used above already holds an edit of w. A new one lets the check below show that
    // this round started none.
    in::Mem fresh;
    gui.input = typed({"3"});
    in::type_values(gui, d.s, in::Panel{}, fresh);
    EXPECT_TRUE(d.s.queue.empty()) << i;
    EXPECT_FALSE(fresh.param_edit) << i;
    EXPECT_EQ(unused_texts(gui.input), (std::vector<std::string>{"3"})) << i;
  }
}

// Digits typed while a Hole is armed choose a size from the list instead of opening a field. The
// clock passed to each call decides whether a digit extends the previous text or starts a new one.
TEST(TypingSizes, DigitsWithinASecondGrowOneSize) {
  DesignDesk d({});
  auto& tab = d.s.tabs[0];
  tab.armed = state::document::Armed{};
  tab.armed->command = "Hole";
  // With its slots (none filled) the armed record reads as a command.
  tab.armed->inputs = std::make_shared<const ombric_core::slots::Fill>();
  keys::Gui gui;
  in::Mem mem;
  // One frame at a given time in seconds. The queue is emptied first, so the returned copy holds
  // only what this frame asked for, while the typed size stays in the memory between calls.
  const auto type = [&](const char* text, double now, bool enter = false) {
    d.s.queue.clear();
    gui.input = typed({text}, enter);
    gui.now = now;
    in::type_values(gui, d.s, in::Panel{}, mem);
    return d.s.queue;
  };
  // Choose carries the size's position in its list, so the expected position is looked up by name
  // in the engine. The result is dereferenced unchecked, so the name must be one that the standard
  // at index 0 has.
  const auto size = [](std::string_view name) {
    return ac::Action{ac::Choose{"size", static_cast<std::size_t>(*engine::hole::size_typed(0, name))}};
  };
  EXPECT_EQ(type("6", 0), (std::vector<ac::Action>{size("6")}));
  // 1 then 2 within a second asks for 12.
  // "1" names no ISO size yet begins M10 and M12: held.
  EXPECT_TRUE(type("1", 5).empty());
  // Half a second after the 1, so the two join to "12".
  EXPECT_EQ(type("2", 5.5), (std::vector<ac::Action>{size("12")}));
  ASSERT_TRUE(mem.typed_size);
  EXPECT_EQ(mem.typed_size->first, "12");
  // After a pause of more than a second a new size starts.
  EXPECT_EQ(type("8", 6.6), (std::vector<ac::Action>{size("8")}));
  EXPECT_EQ(mem.typed_size->first, "8");
  // A size the standard lacks: the engine's sentence, and nothing held; ⏎ finishes.
  const auto refused = type("7", 20, true);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], (ac::Action{ac::Toast{engine::hole::size_typed(0, "7").error()}}));
  EXPECT_EQ(refused[1], ac::Action{ac::Done{}});
  EXPECT_FALSE(mem.typed_size);
  // A Simple hole takes no size.
  tab.armed->choices = {{"type", 0}};
  EXPECT_TRUE(type("6", 30).empty());
  EXPECT_EQ(unused_texts(gui.input), (std::vector<std::string>{"6"}));
}

// ---- parameter fields ----

struct UnitFor {
  // The unit is a global, so it is saved when this object is made and put back when it goes out of
  // scope, also when a failed ASSERT returns early. The object needs a name, because a temporary
  // would restore the unit at the end of its own statement.
  ombric_part::feature::LengthUnit before = ombric_core::sketch_mode::LENGTH;
  explicit UnitFor(ombric_part::feature::LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  ~UnitFor() { ombric_core::sketch_mode::LENGTH = before; }
};

TEST(TypingParamFields, TextsWithTheirUnits) {
  using K = props::expr::Kind;
  EXPECT_EQ(in::param_text(K::Length, 12.5), "12.5 mm");
  // A third has no exact decimal form; the text is cut to 0.333333.
  EXPECT_EQ(in::param_text(K::Length, 1.0 / 3), "0.333333 mm");
  EXPECT_EQ(in::param_text(K::Angle, 90), "90\u00b0");
  EXPECT_EQ(in::param_text(K::Count, 4), "4");
  EXPECT_EQ(in::param_text(K::Number, 2.5), "2.5");
  const UnitFor cm(ombric_part::feature::LengthUnit::Centimeter);
  // The number is printed as given, with only the unit's name changing: 0.1 stays 0.1 and is not
  // converted from millimetres.
  EXPECT_EQ(in::param_text(K::Length, 0.1), "0.1 cm");
}

// A formula that used its own parameter, or one that follows it, would go round in a circle, so
// the spec lists those names as dependents, the parameter itself included.
TEST(TypingParamFields, SpecOfAParameterAndTheNamesItMayNotUse) {
  // c follows b before b is listed; b follows a.
  const std::vector<model::Param> params = {param("c", 22, "b * 2"), param("a", 10), param("b", 11, "a + 1"),
                                            param("turn", 90, std::nullopt, model::ParamMeasure::Angle)};
  const fl::ValueSpec a = in::param_spec(params, 1, "drives 2 features");
  EXPECT_EQ(a.key, "param:a");
  EXPECT_EQ(a.label, "a");
  EXPECT_EQ(a.note, "drives 2 features");
  EXPECT_EQ(a.dependents, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a.own_name, "a");
  EXPECT_FALSE(a.formula);
  EXPECT_FALSE(a.primary);
  EXPECT_FALSE(a.read_only);
  const fl::ValueSpec c = in::param_spec(params, 0, std::nullopt);
  EXPECT_EQ(c.formula, "b * 2");
  EXPECT_EQ(c.dependents, (std::vector<std::string>{"c"}));
  EXPECT_EQ(in::param_spec(params, 3, std::nullopt).kind, props::expr::Kind::Angle);
  // There are four parameters, so index 4 is one past the end, and it throws instead of returning
  // an empty spec.
  EXPECT_THROW(in::param_spec(params, 4, std::nullopt), base::InternalError);
}

TEST(TypingParamFields, ScrubReportsBecomeParameterActions) {
  using K = props::expr::Kind;
  struct Case {
    std::optional<fl::FieldOut> out;
    bool cancelled;
    std::optional<ac::Action> action;
  };
  // The second and third rows have the same report and differ only in the cancelled flag, which
  // turns a live 12 into the end of the preview. With no report there is no action.
  const Case cases[] = {
      {std::nullopt, false, std::nullopt},
      {fl::Live{12}, false, ac::ScrubPartParam{"w", 12}},
      // Escape during the scrub ends the preview.
      {fl::Live{12}, true, ac::ScrubPartParam{"w", std::nullopt}},
      {fl::Commit{std::nullopt, 12.5, 10, false}, false, ac::SetPartParam{"w", "12.5 mm"}},
      {fl::Refused{false, 10, "w · no"}, false, ac::Toast{"w · no"}},
  };
  for (const Case& c : cases) EXPECT_EQ(in::param_scrubbed(c.out, c.cancelled, "w", K::Length), c.action);
}

// The drag is handed in frame by frame as a press, a move and a release, so the scrub can be
// tested without moving a pointer.
TEST(TypingParamFields, TheNavigatorScrubSteppsLiveCommitsOnReleaseAndShowsItsReading) {
  HeadlessToolkit toolkit;
  ChromePainter painter;
  keys::Gui gui;
  const layout::Rect row{0, 100, 200, 122};
  std::vector<ac::Action> got;
  std::optional<std::string> reading;
  // The pointer stays outside the window and no button is down, so what the scrub does comes from
  // the drag passed in. The reading is fetched inside the frame, after the scrub has updated its
  // record.
  const auto frame = [&](fl::DragSense drag) {
    toolkit.frame(-100, -100, false, [&] {
      fl::Ui ui{painter, gui};
      if (auto a = in::scrub_param(ui, drag, row, "w", props::expr::Kind::Length, 10)) got.push_back(*a);
      reading = in::scrub_reading(*toolkit.ctx, "w");
    });
  };
  frame({});
  EXPECT_TRUE(got.empty());
  frame({true, false, false, 0});
  // Eight across takes the value from 10 to 12, so one step costs four. The move alone already
  // sends a live preview.
  frame({false, false, true, 8});
  EXPECT_EQ(got, (std::vector<ac::Action>{ac::ScrubPartParam{"w", 12}}));
  EXPECT_EQ(reading, props::expr::with_unit(props::expr::Kind::Length, 12));
  // The reading belongs to the scrubbed parameter only, so another row of the navigator shows
  // none.
  EXPECT_FALSE(in::scrub_reading(*toolkit.ctx, "h"));
  // The readout sits at the row's right edge.
  EXPECT_FLOAT_EQ(in::Mem::load(*toolkit.ctx).fields.scrub->anchor, 200);
  frame({false, true, false, 0});
  EXPECT_EQ(got.back(), (ac::Action{ac::SetPartParam{"w", "12 mm"}}));
  // The release removes the scrub's record within the same frame, so the reading is gone by the
  // time it is asked for.
  EXPECT_FALSE(reading);
}

// A scrub that previewed and then came back to where it started commits nothing, but ends the preview, so the
// design does not stay on its scrubbed copy; a press that never moved sends nothing at all.
TEST(TypingParamFields, AScrubReleasedWhereItStartedEndsItsPreview) {
  HeadlessToolkit toolkit;
  ChromePainter painter;
  keys::Gui gui;
  const layout::Rect row{0, 100, 200, 122};
  std::vector<ac::Action> got;
  const auto frame = [&](fl::DragSense drag) {
    toolkit.frame(-100, -100, false, [&] {
      fl::Ui ui{painter, gui};
      if (auto a = in::scrub_param(ui, drag, row, "w", props::expr::Kind::Length, 10)) got.push_back(*a);
    });
  };
  // A press and a release with no move between them; the empty list below shows that there was no
  // preview to end.
  frame({true, false, false, 0});
  frame({false, true, false, 0});
  EXPECT_TRUE(got.empty());
  frame({true, false, false, 0});
  frame({false, false, true, 8});
  // The way back is previewed too, so the design is shown 10 again before the release.
  frame({false, false, true, -8});
  // The value equals its start, so no SetPartParam is sent. The empty ScrubPartParam still has to
  // be, because two previews have gone out by now.
  frame({false, true, false, 0});
  EXPECT_EQ(got, (std::vector<ac::Action>{ac::ScrubPartParam{"w", 12}, ac::ScrubPartParam{"w", 10},
                                          ac::ScrubPartParam{"w", std::nullopt}}));
  EXPECT_FALSE(in::Mem::load(*toolkit.ctx).fields.scrub);
}

// The target kinds the card's own report table leaves out: a placed part, a mate, a finished sketch's
// dimension and an open sketch's value commit only; a mate's commit also finishes with ⌘⏎.
TEST(TypingValueActs, TheRemainingTargetKinds) {
  using state::document::Target;
  // Wraps a list, since finishing a mate sends two actions in one act.
  const auto app = [](std::vector<ac::Action> a) { return in::Act{in::Act::App{std::move(a)}}; };
  // The two reports differ in two ways: this one carries a formula's text and does not finish,
  // while the next is a plain number that does. Both go from 10 to 12.
  const fl::Commit commit{std::string("w*2"), 12, 10, false};
  const fl::Commit finish{std::nullopt, 12, 10, true};
  using state::asm_mate::MateAction;
  // The mate's number picks its field: 1 is the low limit here, 0 on the next line is the offset,
  // and 9 further down is none.
  const Target placed{tg::AsmPosition{4, 5}}, mate{tg::Mate{1, false}}, dim{tg::SketchDimension{7, 8}};
  const Target offset{tg::Mate{0, false}};
  const Target sketch{tg::Sketch{state::document::SketchRotate{}}};
  struct Case {
    const char* what;
    Target target;
    in::Act committed, finished;
  };
  // Only the offset and the sketch dimension keep the text "w*2"; a placement, a mate's limit and
  // a sketch value pass on the bare 12. Done is added only for the two mates, after the value, so
  // the value is in place before the command ends.
  const Case cases[] = {
      {"placement", placed, app({ac::PlacePart{4, 5, 12}}), app({ac::PlacePart{4, 5, 12}})},
      {"mate", mate, app({ac::Mate{MateAction{MateAction::SetValue{12, MateAction::Field::Low}}}}),
       app({ac::Mate{MateAction{MateAction::SetValue{12, MateAction::Field::Low}}}, ac::Done{}})},
      // The offset keeps a formula's text; a plain number is a value.
      {"mate offset", offset, app({ac::Mate{MateAction{MateAction::TypeOffset{"w*2", 12}}}}),
       app({ac::Mate{MateAction{MateAction::SetValue{12, MateAction::Field::Offset}}}, ac::Done{}})},
      {"sketch dimension", dim, app({ac::SetSketchDimension{7, 8, 12, "w*2"}}),
       app({ac::SetSketchDimension{7, 8, 12, std::nullopt}})},
      {"sketch value", sketch, app({ac::SketchValue{state::document::SketchRotate{}, 12}}),
       app({ac::SketchValue{state::document::SketchRotate{}, 12}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in::value_act(c.target, fl::Live{7}), in::Act{}) << c.what;
    EXPECT_EQ(in::value_act(c.target, commit), c.committed) << c.what;
    EXPECT_EQ(in::value_act(c.target, finish), c.finished) << c.what;
    // Nothing previewed, nothing to put back: only the notice.
    const in::Act refused = in::value_act(c.target, fl::Refused{true, 3, "no"});
    // A refusal is always a pair of acts: what puts the old value back, then the notice. The first
    // is empty for these targets, as the live report above showed nothing. The pair is compared
    // whole, so the empty act has to be there.
    EXPECT_EQ(std::get<in::Act::Each>(refused.what).acts,
              (std::vector<in::Act>{in::Act{}, in::Act::app(ac::Action{ac::Toast{"no"}})}))
        << c.what;
  }
  // A field no mate has commits nothing.
  EXPECT_EQ(in::value_act(Target{tg::Mate{9, false}}, commit), in::Act{});
  EXPECT_EQ(in::value_act(Target{tg::Mate{9, false}}, finish), in::Act{});
}

// ---- ending typing ----

TEST(TypingEnd, FocusIsTakenOnlyWhileAValueIsTyped) {
  // The flag given to end_typing says whether an open parameter edit counts as typing as well. A
  // value field counts without it.
  HeadlessToolkit toolkit;
  ImGui::SetCurrentContext(toolkit.ctx);
  // Nothing is being typed yet, so even with the flag set there is nothing to end.
  EXPECT_FALSE(in::end_typing(*toolkit.ctx, true));
  in::Mem mem;
  mem.param_edit = in::ParamEdit{"w", "3", std::nullopt, false};
  in::Mem::store(mem, *toolkit.ctx);
  // The same stored edit is asked about twice. Without the flag it is left alone, so the call with
  // the flag still finds it.
  EXPECT_FALSE(in::end_typing(*toolkit.ctx, false));
  EXPECT_TRUE(in::end_typing(*toolkit.ctx, true));
  // The parameter edit is removed and a value field begun in its place, so the call below, with
  // the flag off, can only be answering for the field.
  mem.param_edit.reset();
  fl::FieldMem::begin(mem.fields, "cmd:Depth", "25", false, 10);
  in::Mem::store(mem, *toolkit.ctx);
  // A text field holding the keyboard loses it.
  toolkit.frame(-100, -100, false, [&] {
    // ImGui needs a current window to hand the keyboard to an item, so this runs inside a frame.
    // The id stands for any text box; 0 is ImGui's id for no active item, which is what has to be
    // left afterwards.
    ImGui::SetActiveID(ImGui::GetID("held"), ImGui::GetCurrentWindow());
    keys::Gui gui;
    EXPECT_TRUE(in::end_typing(gui, false));
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
  });
}

// ---- the parameter table ----

TEST(ParamTable, DriveSentences) {
  // The part count is left out when it is 0, but the feature count is said even then. Each noun
  // takes its plural from its own number, as in "1 feature in 3 parts".
  struct Case {
    in::table::Drive drive;
    const char* sentence;
  };
  const Case cases[] = {{{0, 0}, "drives 0 features"},
                        {{1, 0}, "drives 1 feature"},
                        {{3, 0}, "drives 3 features"},
                        {{2, 1}, "drives 2 features in 1 part"},
                        {{1, 3}, "drives 1 feature in 3 parts"},
                        {{0, 2}, "drives 0 features in 2 parts"}};
  for (const Case& c : cases) EXPECT_EQ(in::table::Drive::sentence(c.drive), c.sentence);
}

// The search text is trimmed and lowered before it is looked for anywhere in the lowered name: "
// HEI " becomes "hei" and finds Height. A T or an H finds all three names, since each contains
// both letters.
TEST(ParamTable, TheSearchListsByLowerCaseNameAndKeepsIndicesAndTotal) {
  const std::vector<model::Param> params = {param("width", 1), param("Height", 2), param("depth", 3)};
  // Runs side by side with the parameters: entry i is the drive of parameter i, also when the
  // filter hides some rows.
  const std::vector<in::table::Drive> drives = {{1, 0}, {2, 1}, {0, 0}};
  struct Case {
    const char* filter;
    std::vector<std::size_t> listed;
  };
  const Case cases[] = {{" HEI ", {1}}, {"", {0, 1, 2}}, {"T", {0, 1, 2}}, {"x", {}}, {"dep", {2}}, {"\tH\n", {0, 1, 2}}};
  for (const Case& c : cases) {
    const in::table::Table t = in::table::listed(params, drives, c.filter, 7);
    std::vector<std::size_t> got;
    for (const auto& row : t.rows) got.push_back(row.index);
    EXPECT_EQ(got, c.listed) << c.filter;
    // The total counts every parameter, so it stays 3 even for "x", which lists none. That tells a
    // search without a match from a model without parameters.
    EXPECT_EQ(t.total, 3u);
    EXPECT_EQ(t.focus, 7u);
  }
  const in::table::Table only = in::table::listed(params, drives, "depth", std::nullopt);
  ASSERT_EQ(only.rows.size(), 1u);
  // The index is the place in the full parameter list, not in the filtered rows. Depth is the only
  // row left, yet it keeps index 2.
  EXPECT_EQ(only.rows[0].index, 2u);
  EXPECT_EQ(only.rows[0].name, "depth");
  EXPECT_EQ(only.rows[0].spec.key, "param:depth");
  EXPECT_EQ(only.rows[0].spec.note, "drives 0 features");
  const in::table::Table h = in::table::listed(params, drives, "height", std::nullopt);
  EXPECT_EQ(h.rows[0].count, 2u);
  EXPECT_EQ(h.rows[0].spec.note, "drives 2 features in 1 part");
}

// A builder whose part 0 follows "a" and part 1 follows "a" and "b"; "c" moves nothing.
int builds = 0;
// The count is a global that goes up with each build, so a test sets it to 0 once its model is
// made and then reads off what the drive counts cost.
model::Built counting_builder(const model::Model& m) {
  ++builds;
  // A single triangle whose place depends on x, so a change of the parameter changes the mesh.
  // With a at 1 and b at 2, part 0 starts at 1 and part 1 at 3; changing b moves only part 1.
  const auto mesh = [](float x) {
    model::geom::Mesh3 out;
    out.positions = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    out.triangles = {{0, 1, 2}};
    return out;
  };
  model::Built b;
  b.parts.resize(2);
  b.parts[0].mesh = mesh(m.value("a"));
  b.parts[1].mesh = mesh(m.value("a") + m.value("b"));
  return b;
}

// Features are counted from each parameter's own list, and parts by building the model anew, which
// is the costly half. The cache has to skip those builds when nothing that matters has changed,
// and must not skip them otherwise.
TEST(ParamTable, CountsFollowTheModelAndAreCachedByValues) {
  model::Param a = param("a", 1), b = param("b", 2), c = param("c", 3, "a + 1");
  a.drives = {0, 1, 9};
  b.drives = {1};
  model::Model m = model::Model::new_(model::ModelKind::Design, {a, b, c},
                                      {feature("One", {0}), feature("Two", {1})}, counting_builder);
  in::table::DrivesCache cache;
  // Set after the model is made, so that a build done while making it is not counted.
  builds = 0;
  const auto first = in::table::drives(m, "Tab", cache);
  // Feature 9 is past the feature rows; a moves both parts, b one, c none.
  EXPECT_EQ(first, (std::vector<in::table::Drive>{{2, 2}, {1, 1}, {0, 0}}));
  // One build for each of the three parameters.
  EXPECT_EQ(builds, 3);
  // An unchanged model: no rebuild.
  EXPECT_EQ(in::table::drives(m, "Tab", cache), first);
  EXPECT_EQ(builds, 3);
  // A formula's text alone: no rebuild.
  m.params[2].formula = "a + 2";
  in::table::drives(m, "Tab", cache);
  EXPECT_EQ(builds, 3);
  // A value (even -0 for 0), another tab, another feature count: all recomputed.
  const std::vector<std::function<void()>> changes = {[&] { m.params[1].value = 2.5; },
                                                      [&] { m.params[0].value = 0.0; },
                                                      [&] { m.params[0].value = -0.0; },
                                                      [&] { m.features.push_back(feature("Three", {})); }};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    const int before = builds;
    in::table::drives(m, "Tab", cache);
    EXPECT_EQ(builds, before + 3) << i;
  }
  const int before = builds;
  // The model is the same as in the last round and only the tab's name differs. One cache holds
  // the counts of one tab at a time and takes on the new name.
  in::table::drives(m, "Other", cache);
  EXPECT_EQ(builds, before + 3);
  EXPECT_EQ(cache.name, "Other");
}

// Whatever changes between frames among values, formulas, feature rows and the tab, the cached counts are those
// counted afresh.
TEST(ParamTable, CachedCountsAlwaysMatchAFreshCount) {
  // A fixed seed gives the same 300 steps on each run, so the step number in a failure can be
  // found again.
  std::mt19937 rng(205);
  model::Param a = param("a", 1), b = param("b", 2), c = param("c", 3);
  // Index 2 is past the two features the model starts with. Parameter a therefore drives one
  // feature at first and two once a third row is added, so stale counts would show when only the
  // number of rows changes.
  a.drives = {0, 2};
  b.drives = {1};
  model::Model m = model::Model::new_(model::ModelKind::Design, {a, b, c},
                                      {feature("One", {0}), feature("Two", {1})}, counting_builder);
  in::table::DrivesCache cache;
  std::string tab = "Tab";
  for (int step = 0; step < 300; ++step) {
    // A 2 falls to the default and changes nothing, so the run also has steps where the cache may
    // answer from what it holds.
    switch (rng() % 5) {
      // With only four possible values, many steps write the value that was already there or
      // return to an earlier one.
      case 0: m.params[rng() % 3].value = double(rng() % 4); break;
      case 1: m.params[rng() % 3].formula = "a + " + std::to_string(rng() % 3); break;
      case 3:
        // The rows grow from two to four and then go back and forth between three and four.
        if (m.features.size() < 4) m.features.push_back(feature("More", {}));
        else m.features.pop_back();
        break;
      case 4: tab = rng() % 2 ? "Tab" : "Other"; break;
      default: break;
    }
    std::vector<in::table::Drive> fresh;
    // Counted by name straight from the model, with no cache involved, so it serves as the measure
    // for the cached answer.
    for (const model::Param& p : m.params) fresh.push_back(in::table::Drive::of(m, p.name));
    ASSERT_EQ(in::table::drives(m, tab, cache), fresh) << step;
  }
}

// The chips in the view use the same sentences as the card but keep the counts in the view's own
// state.
TEST(ParamTable, TheViewsDimensionChipsSayWhatTheirParameterDrivesFromTheirOwnCache) {
  model::Param a = param("a", 1);
  a.drives = {0};
  const model::Model m =
      model::Model::new_(model::ModelKind::Design, {a, param("b", 2)}, {feature("One", {0})}, counting_builder);
  ChromePainter painter;
  keys::Gui gui;
  fl::Ui ui{painter, gui};
  viewport::dims::DimState dims;
  viewport::dims::FieldHooks hooks(ui, dims.drives, "Tab");
  builds = 0;
  // Parameter a moves both built parts although only one feature lists it. Parameter b is listed
  // by no feature and still moves part 1, because the parts are found by building.
  EXPECT_EQ(hooks.drives(m, 0), "drives 1 feature in 2 parts");
  EXPECT_EQ(hooks.drives(m, 1), "drives 0 features in 1 part");
  // The model has two parameters, so index 2 has no sentence; it is not an error.
  EXPECT_FALSE(hooks.drives(m, 2));
  // Three calls have cost two builds, one for each parameter.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(dims.drives.name, "Tab");
}

// The card's memory provides both the search text and the cache, and the cache is filed under the
// tab's title, "Typing". The drives are counted for all parameters, whatever the search leaves.
TEST(ParamTable, BuiltForTheFrontTabWithTheCardsSearch) {
  state::AppState s = model_state({param("width", 1), param("Height", 2), param("depth", 3)});
  in::Mem mem;
  mem.table_filter = "t";
  const in::table::Table t = in::table::build(s, mem, 2);
  EXPECT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.focus, 2u);
  EXPECT_EQ(mem.drives.name, "Typing");
  EXPECT_EQ(mem.drives.drives.size(), 3u);
  s.tabs.clear();
  // With no tab in front the table is empty instead of failing.
  EXPECT_EQ(in::table::build(s, mem, std::nullopt).total, 0u);
}

// ---- the parameter rows ----

struct RowRig {
  // ImGui leaves an already current context current when another is created. Clearing it first
  // lets this rig's own context become the current one.
  std::unique_ptr<HeadlessToolkit> toolkit = [] {
    ImGui::SetCurrentContext(nullptr);
    return std::make_unique<HeadlessToolkit>(800, 600);
  }();
  ChromePainter painter;
  keys::Gui gui;
  in::Mem mem;
  std::vector<in::Act> acts;
  float x = -100, y = -100;
  bool down = false;

  // One frame, returning the bottom edge of the row, which the height checks use. The painter is
  // cleared first, so painted answers for the latest frame only.
  float draw(state::AppState& app, const in::Row& row, const in::Columns& columns, float top = 100) {
    float bottom = 0;
    painter.clear();
    toolkit->frame(x, y, down, [&] {
      fl::Ui ui{painter, gui};
      in::RowUi rows{ui, app, viewport::renderer::palette_of(false)};
      bottom = in::draw_row(rows, row, "section#0", columns, mem, acts, top);
    });
    // Key events last a single frame; left in place, an ⏎ would be answered again by the next
    // draw.
    gui.input = {};
    return bottom;
  }
  // A click takes three frames: the pointer arrives, the button goes down, and it comes up. Older
  // acts are dropped first, so the result is what this click caused. The pointer stays where it
  // was, so a test that needs it elsewhere has to move it.
  std::vector<in::Act> click(state::AppState& app, const in::Row& row, const in::Columns& columns, float px, float py) {
    acts.clear();
    x = px, y = py;
    draw(app, row, columns);
    down = true;
    draw(app, row, columns);
    down = false;
    draw(app, row, columns);
    return acts;
  }
  // The characters wait in ImGui's input queue until the next draw. The text is sent byte by byte,
  // so it has to be plain ASCII.
  void type(const std::string& text) {
    ImGui::SetCurrentContext(toolkit->ctx);
    for (const char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
  }
  // ⏎ held for the toolkit's text boxes (by its key map) and pressed in the frame's key events.
  void enter() {
    ImGui::SetCurrentContext(toolkit->ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnterIndex;
    io.KeysDown[kEnterIndex] = true;
    // The text box reads the key state above, while the code around it reads the frame's events,
    // so both have to say ⏎.
    gui.input.events.push_back(keys::Event::press(keys::Key::Enter));
  }
  // To be called after the frame that saw the ⏎. If the key stayed down, a later enter would not
  // count as a new press.
  void enter_up() {
    ImGui::SetCurrentContext(toolkit->ctx);
    ImGui::GetIO().KeysDown[kEnterIndex] = false;
  }
  static constexpr int kEnterIndex = 13;
  bool painted(std::string_view text) const {
    return std::ranges::any_of(painter.texts, [&](const ChromePainter::Text& t) { return t.text == text; });
  }
  // The painted texts run together without their spaces, for text laid out word by word.
  bool painted_in_all(std::string_view text) const {
    // Plain and no-break spaces are both removed. The second is two bytes long in UTF-8, so the
    // erase uses the length of the space that was found.
    const auto bare = [](std::string_view t) {
      std::string out(t);
      for (const std::string_view space : {" ", "\u00a0"})
        for (std::size_t at = out.find(space); at != std::string::npos; at = out.find(space)) out.erase(at, space.size());
      return out;
    };
    std::string all;
    for (const auto& t : painter.texts) all += bare(t.text);
    return all.find(bare(text)) != std::string::npos;
  }
  bool has(const in::Act& act) const { return std::ranges::find(acts, act) != acts.end(); }
};

// At rest the row shows "10 mm"; in editing, the box starts from the formula "10". The caller sets
// the editing flag, since nothing here handles the EditParam action that would turn it on.
in::Row param_row(bool editing) {
  in::Row::Param p;
  p.name = "w";
  p.value = "10 mm";
  p.formula = "10";
  p.number = 10;
  p.editing = editing;
  return in::Row{p};
}

TEST(ParamRows, AnUnreadableValueKeepsTheBoxOpenUntilAClickAway) {
  DesignDesk d({{"w", "10"}});
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  // At rest: a click on the value opens the editor.
  const auto opened = rig.click(d.s, param_row(false), columns, 200, 112);
  EXPECT_TRUE(std::ranges::find(opened, in::Act::app(ac::Action{ac::EditParam{"w"}})) != opened.end());
  // Editing: the box holds the formula; an unreadable text with ⏎ keeps it, with the error under it.
  rig.acts.clear();
  // The click above left the pointer on the value, so it is moved out of the window before the
  // editor is drawn.
  rig.x = rig.y = -100;
  EXPECT_GE(rig.draw(d.s, param_row(true), columns), 124);
  ASSERT_TRUE(rig.mem.param_edit);
  EXPECT_EQ(rig.mem.param_edit->text, "10");
  // The box takes the keyboard on the next frame.
  rig.draw(d.s, param_row(true), columns);
  // The caret stands at the end of "10", so the box now reads "10+zz", which names no parameter.
  rig.type("+zz");
  rig.draw(d.s, param_row(true), columns);
  rig.enter();
  const float with_error = rig.draw(d.s, param_row(true), columns);
  rig.enter_up();
  ASSERT_TRUE(rig.mem.param_edit);
  EXPECT_EQ(rig.mem.param_edit->text, "10+zz");
  ASSERT_TRUE(rig.mem.param_edit->error);
  EXPECT_GT(with_error, 124);
  // Counts the acts that would set the parameter and, when asked, those that open or close its
  // editor. The click away is checked without the second kind, because closing is itself an
  // EditParam, one with no name.
  const auto changes = [](const std::vector<in::Act>& acts, bool edits) {
    return std::ranges::count_if(acts, [&](const in::Act& a) {
      const auto* app = std::get_if<in::Act::App>(&a.what);
      return app != nullptr && std::ranges::any_of(app->actions, [&](const ac::Action& x) {
               return ac::holds_alternative<ac::SetPartParam>(x) || (edits && ac::holds_alternative<ac::EditParam>(x));
             });
    });
  };
  EXPECT_EQ(changes(rig.acts, true), 0);
  // A frame with ⏎ up again, so the click that follows starts from a settled box.
  rig.draw(d.s, param_row(true), columns);
  // A click away closes the editor without a change; drawn at rest, the row holds no edit.
  const auto away = rig.click(d.s, param_row(true), columns, 600, 500);
  EXPECT_TRUE(std::ranges::find(away, in::Act::app(ac::Action{ac::EditParam{std::nullopt}})) != away.end());
  EXPECT_EQ(changes(away, false), 0);
  rig.draw(d.s, param_row(false), columns);
  EXPECT_FALSE(rig.mem.param_edit);
}

TEST(ParamRows, AReadableValueSetsTheParameter) {
  DesignDesk d({{"w", "10"}});
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  // Stands for an editor just opened by the digit 3.
  rig.mem.param_edit = in::ParamEdit{"w", "3", std::nullopt, true};
  // The box is drawn twice before typing, because it takes the keyboard only from the second frame
  // on.
  rig.draw(d.s, param_row(true), columns);
  rig.draw(d.s, param_row(true), columns);
  rig.type("5");
  rig.draw(d.s, param_row(true), columns);
  rig.enter();
  rig.draw(d.s, param_row(true), columns);
  rig.enter_up();
  ASSERT_FALSE(rig.acts.empty());
  const auto* app = std::get_if<in::Act::App>(&rig.acts.back().what);
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->actions.size(), 1u);
  const auto* set = ac::get_if<ac::SetPartParam>(&app->actions[0]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->name, "w");
  // The 5 follows the 3. Only the digits are looked for, so the test does not fix how the text
  // writes its unit.
  EXPECT_NE(set->text.find("35"), std::string::npos) << set->text;
  EXPECT_FALSE(rig.mem.param_edit);
}

// The form asks for the name first and then the value, with ⏎ leading from one to the other. The
// field number, 0 or 1, says which one is being typed.
TEST(ParamRows, AddParamRefusesATakenNameUnderTheNameField) {
  DesignDesk d({{"w", "10"}});
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const in::Row open{in::Row::AddParam{true}};
  rig.draw(d.s, open, columns);
  rig.draw(d.s, open, columns);
  rig.type("w");
  rig.draw(d.s, open, columns);
  rig.enter();
  rig.draw(d.s, open, columns);
  rig.enter_up();
  ASSERT_TRUE(rig.mem.new_param);
  ASSERT_TRUE(rig.mem.new_param->error);
  // The refused name keeps the form on field 0, so the user can correct it.
  EXPECT_EQ(rig.mem.new_param->field, 0);
  EXPECT_EQ(*rig.mem.new_param->error, engine::params::new_name(d.s.designs.begin()->second->part(), "w").error());
  // A free name moves on to the value; a value adds the parameter.
  rig.mem.new_param = in::NewParam{true, 0, {}, {}, std::nullopt};
  rig.draw(d.s, open, columns);
  rig.draw(d.s, open, columns);
  rig.type("k");
  rig.draw(d.s, open, columns);
  rig.enter();
  rig.draw(d.s, open, columns);
  rig.enter_up();
  EXPECT_EQ(rig.mem.new_param->field, 1);
  EXPECT_FALSE(rig.mem.new_param->error);
  // The value box is a different box, so it too needs two frames before it hears the keyboard.
  rig.draw(d.s, open, columns);
  rig.draw(d.s, open, columns);
  rig.type("5");
  rig.draw(d.s, open, columns);
  // The sentence comes from the engine, as the expected formula does below, so the test checks
  // that the row shows and sends what the engine says and does not repeat the wording.
  const std::string adds = engine::params::added(d.s.designs.begin()->second->part(), "k", "5")->sentence;
  EXPECT_TRUE(rig.painted_in_all(adds)) << adds;
  rig.enter();
  rig.draw(d.s, open, columns);
  rig.enter_up();
  EXPECT_TRUE(rig.has(in::Act::app(ac::Action{
      ac::AddPartParam{"k", engine::params::added(d.s.designs.begin()->second->part(), "k", "5")->formula}})));
  EXPECT_FALSE(rig.mem.new_param);
  // Closed: one plus line that opens the form.
  const in::Row closed{in::Row::AddParam{false}};
  EXPECT_FLOAT_EQ(rig.draw(d.s, closed, columns), 122);
  EXPECT_TRUE(rig.painted("Add parameter"));
  // The line runs from 100 to 122, so 111 is its middle.
  EXPECT_EQ(rig.click(d.s, closed, columns, 40, 111), (std::vector<in::Act>{in::Act::app(ac::Action{ac::NewParam{true}})}));
}

TEST(ParamRows, AddConfigAddsATrimmedNameAndIgnoresBlanks) {
  state::AppState s = model_state();
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const in::Row open{in::Row::AddConfig{true}};
  rig.draw(s, open, columns);
  rig.draw(s, open, columns);
  rig.type("  ");
  rig.draw(s, open, columns);
  rig.enter();
  rig.draw(s, open, columns);
  rig.enter_up();
  // A name of blanks alone adds nothing, and the box keeps the typed blanks as they are.
  EXPECT_TRUE(rig.acts.empty());
  EXPECT_EQ(rig.mem.new_config_name, "  ");
  // Back into the box: a name, ⏎.
  rig.click(s, open, columns, 200, 112);
  // The box still holds the two blanks, so the name is surrounded by spaces, and only "Long" may
  // reach the action.
  rig.type(" Long ");
  rig.draw(s, open, columns);
  rig.enter();
  rig.draw(s, open, columns);
  rig.enter_up();
  EXPECT_TRUE(rig.has(in::Act::app(ac::Action{ac::AddConfig{"Long"}})));
  EXPECT_FALSE(rig.mem.new_config_name);
}

TEST(ParamRows, TheTableOpensItsOnlyEntryAndOffersToCreateWhatIsSearched) {
  state::AppState s = model_state({param("width", 12.5), param("Height", 2, "width / 5"), param("depth", 3)});
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  // The table is built anew for each frame from the card's memory, so a changed search text shows
  // in the next draw.
  const auto table_row = [&] { return in::Row{in::Row::ParamTable{in::table::build(s, rig.mem, std::nullopt)}}; };
  // Three entries: 22 high, the formula's 40; the search and heading above, the plus line below.
  EXPECT_FLOAT_EQ(rig.draw(s, table_row(), columns), 100 + 50 + 22 + 40 + 22 + 22);
  EXPECT_TRUE(rig.painted("New parameter"));
  EXPECT_TRUE(rig.painted("Find, or type a new name"));
  // No match: the line says so, and the last line offers the search text.
  rig.mem.table_filter = " abc ";
  EXPECT_FLOAT_EQ(rig.draw(s, table_row(), columns), 100 + 50 + 22 + 22);
  EXPECT_TRUE(rig.painted("No match"));
  EXPECT_TRUE(rig.painted("Create \u201cabc\u201d"));
  // 50 for the heading and 22 for the "No match" line put the offer at 172 to 194; the click at
  // 183 is in its middle. This tab has no design behind it, so the answer is the NotYet notice and
  // no form opens.
  EXPECT_EQ(rig.click(s, table_row(), columns, 40, 100 + 50 + 22 + 11),
            (std::vector<in::Act>{in::Act::app(ac::Action{ac::NotYet{"New parameters"}})}));
  // One entry left: ⏎ in the search opens its value, all selected.
  rig.mem.table_filter.clear();
  // Puts the keyboard in the search box, which is at the top of the table.
  rig.click(s, table_row(), columns, 100, 112);
  rig.type("wid");
  rig.draw(s, table_row(), columns);
  rig.enter();
  rig.draw(s, table_row(), columns);
  rig.enter_up();
  EXPECT_EQ(rig.mem.table_filter, "wid");
  ASSERT_TRUE(rig.mem.fields.edit);
  EXPECT_EQ(rig.mem.fields.edit->key, "param:width");
  EXPECT_EQ(rig.mem.fields.edit->text, "12.5");
  // An editor opened this way has its old value selected, so typing replaces it, unlike a field
  // opened by digits, where typing goes on.
  EXPECT_TRUE(rig.mem.fields.edit->select_all);
  // Two entries: ⏎ opens nothing.
  rig.mem.fields.edit.reset();
  // An h stands in width, Height and depth alike, so there is no single entry for ⏎ to open.
  rig.mem.table_filter = "h";
  rig.click(s, table_row(), columns, 100, 112);
  rig.enter();
  rig.draw(s, table_row(), columns);
  rig.enter_up();
  EXPECT_FALSE(rig.mem.fields.edit);
}

TEST(ParamRows, ATableEntryClickedOpensAndPicksAndItsCommitSetsTheParameter) {
  state::AppState s = model_state({param("width", 12.5), param("depth", 3)});
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const auto table_row = [&] { return in::Row{in::Row::ParamTable{in::table::build(s, rig.mem, std::nullopt)}}; };
  // The value box of "depth" spans 150 … 254 on its line at 172 … 194.
  const auto fired = rig.click(s, table_row(), columns, 200, 183);
  // The selection goes out as an action, while the editor is opened directly in the card's memory.
  // That is why the list holds one act although two things happened.
  EXPECT_EQ(fired, (std::vector<in::Act>{in::Act::app(ac::Action{ac::Select{Item{Item::Parameter{"depth"}}}})}));
  ASSERT_TRUE(rig.mem.fields.edit);
  EXPECT_EQ(rig.mem.fields.edit->key, "param:depth");
  EXPECT_TRUE(rig.mem.fields.edit->select_all);
  rig.acts.clear();
  rig.draw(s, table_row(), columns);
  rig.draw(s, table_row(), columns);
  // The old 3 is selected, so the 7 replaces it; otherwise the commit would carry 37. The commit
  // still reports 3 as the value before.
  rig.type("7");
  rig.draw(s, table_row(), columns);
  rig.enter();
  rig.draw(s, table_row(), columns);
  rig.enter_up();
  const state::document::Target depth{tg::Param{"depth"}};
  EXPECT_TRUE(rig.has(in::Act::app(ac::Action{ac::CommitValue{depth, 7, std::nullopt, 3}}))) << rig.acts.size();
  // A click on the line of an entry not focused picks it.
  rig.mem.fields.edit.reset();
  // The line of "width" runs from 150 to 172, and x at 30 is left of the value box, so the click
  // selects without opening an editor.
  EXPECT_EQ(rig.click(s, table_row(), columns, 30, 161),
            (std::vector<in::Act>{in::Act::app(ac::Action{ac::Select{Item{Item::Parameter{"width"}}}})}));
}

// ---- the problem of the selection ----

TEST(Problem, BuildMessagesAreWordedFromTheirEmptyResult) {
  // A known phrase is cut out from where it starts, "It" is put before it, and what follows is
  // kept. From "Split 1 splits nothing: its plane misses the part" the feature's name goes and the
  // reason stays. A message with no known phrase is passed on unchanged.
  struct Case {
    const char* message;
    const char* said;
  };
  const Case cases[] = {
      {"the cut removes nothing", "It removes nothing"},
      {"Split 1 splits nothing: its plane misses the part", "It splits nothing: its plane misses the part"},
      {"Extrude 2 reaches the part with only 3 of 4 faces", "It reaches the part with only 3 of 4 faces"},
      // The first phrase in the list wins, wherever it stands.
      {"splits nothing and removes nothing", "It removes nothing"},
      {"the hole is too deep", "the hole is too deep"},
  };
  for (const Case& c : cases) EXPECT_EQ(in::problem_words(c.message), c.said);
}

// Covers an empty selection, two features, a lone parameter and a state without tabs; none of them
// has a problem to show.
TEST(Problem, NothingWithoutExactlyOneSelectedThing) {
  DesignDesk d({{"w", "10"}});
  EXPECT_FALSE(in::problem(d.s));
  d.s.tabs[0].selection = {Item{Item::Feature{1}}, Item{Item::Feature{2}}};
  EXPECT_FALSE(in::problem(d.s));
  d.s.tabs[0].selection = {Item{Item::Parameter{"w"}}};
  EXPECT_FALSE(in::problem(d.s));
  d.s.tabs.clear();
  EXPECT_FALSE(in::problem(d.s));
}

// ---- through the seams ----

TEST(TypingSeams, APromptLineNamesWhatTheSelectedParameterDrives) {
  state::AppState s = model_state();
  in::install(s.seams);
  model::Param a = param("a", 1);
  a.drives = {0};
  // The light model is replaced by one that can be built, since the parts in the sentence are
  // found by building.
  s.tabs[0].model = model::Model::new_(model::ModelKind::Design, {a}, {feature("One", {0})}, counting_builder);
  s.tabs[0].selection = {Item{Item::Parameter{"a"}}};
  // The prompt line gets the sentence through this seam, so it has to be filled before the prompt
  // is asked for.
  ASSERT_TRUE(s.seams.inspector.drive_sentence);
  EXPECT_EQ(s.seams.inspector.drive_sentence(s, "a"), "drives 1 feature in 2 parts");
  EXPECT_NE(state::readout::prompt(s).find("a drives 1 feature in 2 parts"), std::string::npos) << state::readout::prompt(s);
}

// What an agent hears while a value is dragged: busy while the design previews a parameter scrub, or while
// the card's scrub on the front tab has moved; idle once it ends, is cancelled, or another tab is in front.
TEST(TypingSeams, AValueBeingDraggedMakesItsDesignBusy) {
  // The busy word has two sources, the design's own preview and the card's scrub record. The first
  // half of the test uses only the design, and the second half only the record.
  DesignDesk d({{"w", "20 mm"}});
  in::install(d.s.seams);
  const state::DocId id = d.s.tabs[0].id;
  EXPECT_EQ(d.s.busy_on(id), std::nullopt);
  d.s.run(ac::ScrubPartParam{"w", 21});
  EXPECT_EQ(d.s.busy_on(id), "dragging a value");
  d.s.run(ac::ScrubPartParam{"w", std::nullopt});
  EXPECT_EQ(d.s.busy_on(id), std::nullopt);

  // A feature's value scrubbed in the card previews through the command, not the design.
  HeadlessToolkit toolkit;
  // Writes a scrub from 10 to 14 straight into the card's stored memory, with no drawing. The
  // memory is loaded, changed and stored back whole, so its other parts stay as they were.
  const auto scrub = [&](bool moved, bool cancelled) {
    in::Mem mem = in::Mem::load(*toolkit.ctx);
    mem.fields.scrub = fl::Scrub{"cmd:Depth", "Depth", std::nullopt, 10, 14, 4, 16, 0, moved, cancelled,
                                 props::expr::Kind::Length};
    in::Mem::store(std::move(mem), *toolkit.ctx);
  };
  scrub(true, false);
  EXPECT_EQ(d.s.busy_on(id), "dragging a value");
  scrub(false, false);
  EXPECT_EQ(d.s.busy_on(id), std::nullopt);
  scrub(true, true);
  EXPECT_EQ(d.s.busy_on(id), std::nullopt);
  scrub(true, false);
  auto builder = [](const model::Model&) { return model::Built{}; };
  d.s.tabs.push_back(state::document::Document::new_("Other", model::Model::new_(model::ModelKind::Design, {}, {}, builder)));
  // The record is still there and still moved, but it belongs to the tab in front, so the first
  // tab no longer counts as busy.
  d.s.front = 1;
  EXPECT_EQ(d.s.busy_on(id), std::nullopt);
  // With no toolkit at all the design's own word holds.
  ImGui::SetCurrentContext(nullptr);
  EXPECT_EQ(d.s.busy_on(id), std::nullopt);
  // Made current again, because ImGui calls need a context and the toolkit is still alive.
  ImGui::SetCurrentContext(toolkit.ctx);
}

// A parameter scrub whose row stops being drawn mid-drag is dropped, and its design's preview ends with it,
// shown card or hidden; a scrub that never moved, was cancelled, or is no parameter's asks for nothing.
TEST(TypingSeams, AScrubWhoseRowWentAwayEndsItsPreview) {
  HeadlessToolkit toolkit(1440, 900);
  ChromePainter painter;
  keys::Gui gui;
  state::AppState app = model_state({param("w", 4)});
  app::Frame frame;
  const layout::Bench bench = layout::bench({0, 0, 1440, 900}, {});
  // Plants a scrub, draws the card once and returns the scrub actions that were queued. Others are
  // filtered out, since drawing the card may queue actions of its own. In every case the record
  // itself has to be gone afterwards.
  const auto queued_after = [&](std::string key, bool moved, bool cancelled, bool open) {
    app.ui.card_open = open;
    in::Mem mem = in::Mem::load(*toolkit.ctx);
    mem.fields.scrub = fl::Scrub{std::move(key), "x", std::nullopt, 4, 6, 2, 8, 0, moved, cancelled,
                                 props::expr::Kind::Length};
    in::Mem::store(std::move(mem), *toolkit.ctx);
    app.queue.clear();
    toolkit.frame(-100, -100, false, [&] {
      app::Cx cx{frame, app, bench, viewport::renderer::palette_of(false), painter, false};
      in::card(cx, gui);
    });
    EXPECT_FALSE(in::Mem::load(*toolkit.ctx).fields.scrub);
    std::vector<ac::Action> out;
    for (const auto& a : app.queue)
      if (ac::holds_alternative<ac::ScrubPartParam>(a)) out.push_back(a);
    return out;
  };
  // The model has only the parameter w, so no row is ever drawn for "param:zz". The name in the
  // action is the key without its "param:" part.
  const std::vector<ac::Action> ended{ac::ScrubPartParam{"zz", std::nullopt}};
  EXPECT_EQ(queued_after("param:zz", true, false, false), ended);
  EXPECT_EQ(queued_after("param:zz", true, false, true), ended);
  EXPECT_TRUE(queued_after("param:zz", false, false, false).empty());
  EXPECT_TRUE(queued_after("param:zz", true, true, false).empty());
  EXPECT_TRUE(queued_after("cmd:Depth", true, false, false).empty());
}

TEST(TypingSeams, TheCardShownOrClosedStartsAParameterEditFromDigits) {
  // Typing has to work also with the card hidden, so both states go through the same checks, and
  // card_rect confirms that the card was drawn in one and not in the other.
  for (const bool open : {true, false}) {
    DesignDesk d({{"w", "10"}});
    HeadlessToolkit toolkit(1440, 900);
    ChromePainter painter;
    keys::Gui gui;
    d.s.ui.card_open = open;
    d.s.tabs[0].selection = {Item{Item::Parameter{"w"}}};
    app::Frame frame;
    const layout::Bench bench = layout::bench({0, 0, 1440, 900}, {});
    gui.input = typed({"3"});
    toolkit.frame(-100, -100, false, [&] {
      app::Cx cx{frame, d.s, bench, viewport::renderer::palette_of(false), painter, false};
      in::card(cx, gui);
    });
    EXPECT_EQ(in::card_rect(*toolkit.ctx).has_value(), open);
    EXPECT_EQ(d.s.queue, (std::vector<ac::Action>{ac::EditParam{"w"}})) << open;
    const in::Mem mem = in::Mem::load(*toolkit.ctx);
    ASSERT_TRUE(mem.param_edit) << open;
    EXPECT_EQ(mem.param_edit->text, "3");
    // Set in the same frame as the digit, so the key router already knows about the typing before
    // the next key arrives.
    EXPECT_TRUE(gui.typing);
  }
}

TEST(TypingSeams, TheCardSaysWhenAValueIsTypedAndQuitSettlesItFirst) {
  HeadlessToolkit toolkit(1440, 900);
  ChromePainter painter;
  keys::Gui gui;
  // The router ends typing through this hook, so the test connects it to the real function.
  gui.end_typing = [](keys::Gui& g, bool also) { return in::end_typing(g, also); };
  state::AppState app = model_state({param("w", 4)});
  app.ui.card_open = true;
  app::Frame frame;
  const layout::Bench bench = layout::bench({0, 0, 1440, 900}, {});
  const auto draw = [&] {
    toolkit.frame(-100, -100, false, [&] {
      app::Cx cx{frame, app, bench, viewport::renderer::palette_of(false), painter, false};
      in::card(cx, gui);
    });
  };
  draw();
  EXPECT_FALSE(gui.typing);
  // A value open for typing: the key router hears it, and a Quit waits behind ending it.
  in::Mem mem = in::Mem::load(*toolkit.ctx);
  mem.param_edit = in::ParamEdit{"w", "25", std::nullopt, false};
  in::Mem::store(std::move(mem), *toolkit.ctx);
  draw();
  EXPECT_TRUE(gui.typing);
  EXPECT_TRUE(keys::quit_after_typing(gui, false));
  app.queue.clear();
  // A Quit handed over while a value is open goes to the waiting list and not to the queue, so the
  // typed 25 can be settled before the window closes.
  toolkit.frame(-100, -100, false, [&] { keys::run_settled(gui, app, ac::Quit{}); });
  EXPECT_EQ(gui.after_typing, (std::vector<ac::Action>{ac::Quit{}}));
  EXPECT_TRUE(app.queue.empty());
  gui.after_typing.clear();
  // Digits held while Through all gave way to Blind go to the form's Depth field as soon as the form shows it:
  // typing, nothing waits.
  in::Mem held = in::Mem::load(*toolkit.ctx);
  // The parameter edit has to go first, or it would still count as the open value and the held
  // digit could not be seen at work.
  held.param_edit.reset();
  held.digits = "2";
  in::Mem::store(std::move(held), *toolkit.ctx);
  // The command is armed with no option on, so its form shows the Depth field, and one draw is
  // enough to move the held "2" into it.
  app.tabs[0].armed = state::document::Armed{};
  app.tabs[0].armed->command = "Extrude";
  draw();
  EXPECT_TRUE(gui.typing);
  EXPECT_FALSE(gui.typed_waits);
  EXPECT_FALSE(app.ui.pending_entry);
  const in::Mem typed = in::Mem::load(*toolkit.ctx);
  ASSERT_TRUE(typed.fields.edit);
  EXPECT_EQ(typed.fields.edit->key, "cmd:Depth");
  EXPECT_EQ(typed.fields.edit->text, "2");
}

}  // namespace tarnel_fe::typing_testing
