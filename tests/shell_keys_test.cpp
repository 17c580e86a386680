// The mode table and its chords, key routing over fed event lists, the lit key list and the claims, and the
// operation bar's row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/sketch_session.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/keys/trickle.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace model = tarnel_fe::model;
namespace keys = tarnel_fe::keys;
namespace commands = tarnel_fe::commands;
using commands::Chord;
using keys::Event;
using keys::Key;
using keys::Mods;
using state::AppState;

// ---- fixtures ----

constexpr Mods kNoMods{};
Mods keys_mods(std::string_view glyphs) {
  Mods m;
  m.cmd = glyphs.find("\u2318") != std::string_view::npos;
  m.command = m.cmd;
  m.shift = glyphs.find("\u21e7") != std::string_view::npos;
  m.ctrl = glyphs.find("\u2303") != std::string_view::npos;
  m.alt = glyphs.find("\u2325") != std::string_view::npos;
  return m;
}

AppState keys_window(state::document::Mode mode = state::document::Mode::Part, model::ModelKind kind = model::ModelKind::Design,
                     std::size_t tabs = 1) {
  AppState s;
  s.labs = true;
  s.ui.start_card = false;
  for (std::size_t i = 0; i < tabs; ++i) {
    s.tabs.push_back(
        state::document::Document::new_("Tab " + std::to_string(i), model::Model::new_(kind, {}, {}, model::build_nothing)));
    s.tabs.back().mode = mode;
  }
  return s;
}

// A router whose actions are recorded, not run.
struct KeysRig {
  keys::KeyState key_state;
  keys::Gui gui;
  std::vector<ac::Action> ran;
  KeysRig() {
    key_state.hooks.run = [this](keys::Gui&, AppState&, ac::Action a) { ran.push_back(std::move(a)); };
  }
  // One frame: the events, the held modifiers and the time.
  void frame(AppState& s, std::vector<Event> events, Mods held = {}, double now = 0) {
    gui.input.events = std::move(events);
    gui.input.held = held;
    gui.now = now;
    ++gui.pass;
    ran.clear();
    key_state.route(gui, s);
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& a : ran) out.emplace_back(ac::kind_name(a));
    return out;
  }
  bool unused(std::size_t event) const { return !gui.input.events[event].used; }
};

// A press of a key text ("⇧⌘Z"), with the text a plain key types.
std::vector<Event> keys_press(std::string_view chord_text, int times = 1, bool with_text = true) {
  const auto chord = Chord::parse(chord_text);
  if (!chord) return {};
  Mods m;
  m.alt = chord->alt;
  m.ctrl = chord->ctrl;
  m.shift = chord->shift;
  m.cmd = chord->cmd;
  m.command = chord->command;
  std::vector<Event> out;
  for (int i = 0; i < times; ++i) {
    out.push_back(Event::press(chord->key, m, i > 0));
    const auto ch = keys::char_of(chord->key);
    if (with_text && !ch.empty() && !m.cmd && !m.ctrl && !m.alt) out.push_back(Event::typed(std::string(ch)));
  }
  return out;
}

// ---- chords ----

TEST(ShellChords, ParseTable) {
  struct ParseCase {
    const char* text;
    bool some;
    std::uint8_t alt, ctrl, shift, cmd;
    Key key;
  };
  const std::vector<ParseCase> cases = {
      {"\u21e7\u2318Z", true, 0, 0, 1, 1, Key::Z},
      {"\u2318\u21e7Z", true, 0, 0, 1, 1, Key::Z},
      {"\u2318\u2212", true, 0, 0, 0, 1, Key::Minus},
      {"esc", true, 0, 0, 0, 0, Key::Escape},
      {"  \u2318K ", true, 0, 0, 0, 1, Key::K},
      {"\u2303\u21e7tab", true, 0, 1, 1, 0, Key::Tab},
      {"\u2325\u2318P", true, 1, 0, 0, 1, Key::P},
      {"\u2303\u2318S", true, 0, 1, 0, 1, Key::S},
      {"\u2325\u23ce", true, 1, 0, 0, 0, Key::Enter},
      {"\u21a9", true, 0, 0, 0, 0, Key::Enter},
      {"\u2326", true, 0, 0, 0, 0, Key::Delete},
      {"\u2303`", true, 0, 1, 0, 0, Key::Backtick},
      {"?", true, 0, 0, 0, 0, Key::Questionmark},
      {"F10", true, 0, 0, 0, 0, Key::F10},
      {"\u21e7F4", true, 0, 0, 1, 0, Key::F4},
      {"\u2318,", true, 0, 0, 0, 1, Key::Comma},
      {"arrows", false, 0, 0, 0, 0, Key::None},
      {"\u21e71\u2013\u21e77", false, 0, 0, 0, 0, Key::None},
      {"\u23181\u2013\u23188, \u23189", false, 0, 0, 0, 0, Key::None},
      {"\u21e7\u2318] / \u2303tab", false, 0, 0, 0, 0, Key::None},
      {"\u2303\u21e7 + arrows", false, 0, 0, 0, 0, Key::None},
      {"\u2303 with the backtick key", false, 0, 0, 0, 0, Key::None},
      {"", false, 0, 0, 0, 0, Key::None},
      {"\u2318", false, 0, 0, 0, 0, Key::None},
      {"F13", false, 0, 0, 0, 0, Key::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto chord = Chord::parse(c.text);
    ASSERT_EQ(chord.has_value(), c.some);
    if (!c.some) continue;
    EXPECT_EQ(chord->alt, c.alt);
    EXPECT_EQ(chord->ctrl, c.ctrl);
    EXPECT_EQ(chord->shift, c.shift);
    EXPECT_EQ(chord->cmd, c.cmd);
    EXPECT_EQ(chord->command, c.cmd);
    EXPECT_EQ(chord->key, c.key);
  }
}

TEST(ShellChords, CountMatchesModifiersAndTakesTheTypedLetter) {
  struct CountCase {
    const char* chord;
    const char* held;
    int count;
  };
  const std::vector<CountCase> cases = {
      {"\u21e7\u2318Z", "\u21e7\u2318", 1}, {"\u2318Z", "\u21e7\u2318", 1},  // a shorter chord answers a longer press
      {"\u21e7\u2318Z", "\u2318", 0},       {"\u2318Z", "\u2303\u2318", 0},  // no ⌃ named: not with ⌃ held
      {"Z", "\u2303", 0},                   {"Z", "\u2318", 0},
      {"Z", "\u21e7", 1},                   {"Z", "\u2325", 1},
      {"\u2303\u2318S", "\u2303\u2318", 1}, {"\u2303\u2318S", "\u2318", 0},
      {"\u2303tab", "\u2303", 1},           {"\u2303tab", "", 0},
      {"\u2325\u2318E", "\u2318", 0},       {"\u2325\u2318E", "\u2325\u2318", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chord) + " with " + c.held);
    const auto chord = *Chord::parse(c.chord);
    keys::Input input;
    input.events = {Event::press(chord.key, keys_mods(c.held)), Event::press(chord.key, keys_mods(c.held), true)};
    EXPECT_EQ(Chord::count(chord, input), 2 * c.count);
    // Consumed: a second count finds nothing.
    EXPECT_EQ(Chord::count(chord, input), 0);
  }
  // A plain letter takes one typed text of its key per press, in either case; ⌘ chords take none.
  keys::Input input;
  input.events = {Event::press(Key::E), Event::typed("E"), Event::typed("x"), Event::typed("e")};
  EXPECT_EQ(Chord::count(*Chord::parse("E"), input), 1);
  EXPECT_TRUE(input.events[1].used);
  EXPECT_FALSE(input.events[2].used);
  EXPECT_FALSE(input.events[3].used);
  input.events = {Event::press(Key::E, keys_mods("\u2318")), Event::typed("e")};
  EXPECT_EQ(Chord::count(*Chord::parse("\u2318E"), input), 1);
  EXPECT_FALSE(input.events[1].used);
}

TEST(ShellChords, KeyNamesAndGlfwMapping) {
  const std::vector<std::pair<const char*, Key>> names = {
      {",", Key::Comma}, {"-", Key::Minus}, {".", Key::Period}, {"/", Key::Slash}, {"=", Key::Equals},
      {"?", Key::Questionmark}, {"[", Key::OpenBracket}, {"]", Key::CloseBracket}, {"`", Key::Backtick},
      {"space", Key::Space}, {"esc", Key::Escape}, {"tab", Key::Tab}, {"\u23ce", Key::Enter},
      {"\u232b", Key::Backspace}, {"\u2190", Key::Left}, {"\u2192", Key::Right}, {"\u2191", Key::Up},
      {"\u2193", Key::Down}, {"A", Key::A}, {"z", Key::Z}, {"0", Key::Num0}, {"9", Key::Num9}, {"F1", Key::F1},
  };
  for (const auto& [name, key] : names) EXPECT_EQ(commands::key_of(name), key) << name;
  EXPECT_FALSE(commands::key_of("Hyper"));
  EXPECT_FALSE(commands::key_of("AB"));
  // GLFW: Control is ⌘, Super is ⌃; ⇧/ is the question mark.
  const auto m = keys::mods_from_glfw(0x0002 | 0x0001);
  EXPECT_TRUE(m.cmd && m.command && m.shift);
  EXPECT_FALSE(m.ctrl || m.alt);
  EXPECT_TRUE(keys::mods_from_glfw(0x0008).ctrl);
  EXPECT_EQ(keys::key_from_glfw('Z', 0), Key::Z);
  EXPECT_EQ(keys::key_from_glfw(47, 0x0001), Key::Questionmark);
  EXPECT_EQ(keys::key_from_glfw(47, 0), Key::Slash);
  EXPECT_EQ(keys::key_from_glfw(256, 0), Key::Escape);
  EXPECT_EQ(keys::key_from_glfw(301, 0), Key::F12);
  EXPECT_EQ(keys::key_from_glfw(340, 0), Key::None);  // a modifier key itself
  // Another map: ⌘ on Super.
  keys::ModifierMap swapped;
  swapped.cmd = 0x0008;
  swapped.ctrl = 0x0002;
  EXPECT_TRUE(keys::mods_from_glfw(0x0008, swapped).cmd);
  EXPECT_EQ(keys::modifier_legend(),
            (std::vector<std::string>{"\u2318 is Ctrl", "\u2303 is Super", "\u2325 is Alt", "\u21e7 is Shift"}));
}

// ---- tables ----

// The layout text read as keys and dividers: each divider sits after the slot of the key before it.
std::vector<commands::Divider> keys_layout_dividers(const std::string& layout, std::span<const commands::VerbDef> slots,
                                                    std::vector<std::string>& keys_seen) {
  std::vector<commands::Divider> out;
  std::uint8_t last = 0;
  std::size_t next_slot = 0;
  std::size_t at = 0;
  while (at < layout.size()) {
    auto end = layout.find(' ', at);
    if (end == std::string::npos) end = layout.size();
    const auto token = layout.substr(at, end - at);
    at = end + 1;
    if (token == "\u2502") {
      out.emplace_back(last, commands::Rule::Thin);
    } else if (token == "\u2016") {
      out.emplace_back(last, commands::Rule::Double);
    } else {
      keys_seen.push_back(token);
      while (next_slot < slots.size() && !slots[next_slot].key) ++next_slot;
      if (next_slot < slots.size()) last = slots[next_slot++].slot;
    }
  }
  return out;
}

TEST(ShellModeTable, RowsAreCompleteAndAgreeWithTheirLayouts) {
  const std::vector<std::string> names = {"Part",   "Sketch", "Assembly", "Drawing", "Inspect", "Review",
                                          "Repair", "Print",  "Markup",   "Compare", "Explode"};
  ASSERT_EQ(commands::modes().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto* row = commands::mode(names[i]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row, &commands::modes()[i]);
    ASSERT_EQ(row->slots.size(), 10u);
    for (std::size_t n = 0; n < 10; ++n) {
      const auto& slot = row->slots[n];
      EXPECT_EQ(slot.slot, n + 1);
      EXPECT_EQ(slot.fkey, "F" + std::to_string(n + 1));
      EXPECT_EQ(slot.key.has_value(), slot.label.has_value());
      if (slot.key) {
        EXPECT_TRUE(Chord::parse(*slot.key)) << *slot.key;
      }
      if (slot.twin_key) {
        EXPECT_TRUE(Chord::parse(*slot.twin_key));
        EXPECT_EQ(*slot.twin_fkey, "\u21e7F" + std::to_string(n + 1));
      }
      if (n != 9) {
        EXPECT_TRUE(slot.more.empty());
      }
    }
    EXPECT_EQ(row->slots[9].key, "/");
    EXPECT_EQ(row->slots[9].label, "More");
    std::vector<std::string> seen;
    EXPECT_EQ(keys_layout_dividers(row->layout, row->slots, seen), row->dividers);
    std::vector<std::string> keyed;
    for (const auto& slot : row->slots) {
      if (slot.key) keyed.push_back(*slot.key);
    }
    EXPECT_EQ(seen, keyed);
    EXPECT_FALSE(row->states.empty());
  }
  EXPECT_EQ(commands::mode("part"), nullptr);
  EXPECT_EQ(commands::mode("Part "), nullptr);
}

TEST(ShellModeTable, CommandRowsShortcutsAndEmptySlots) {
  ASSERT_EQ(commands::command_rows().size(), 14u);
  for (const auto& row : commands::command_rows()) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.slots.size(), 10u);
    EXPECT_EQ(row.slots[9].key, "/");
    std::vector<std::string> seen;
    EXPECT_EQ(keys_layout_dividers(row.layout, row.slots, seen), row.dividers);
  }
  EXPECT_EQ(commands::command_row("Mate")->slots[2].later, 1);
  // The labs gate: flagged slots are later, except the Mate row's Limits.
  EXPECT_FALSE(state::labs::later_phase(commands::command_row("Mate")->slots[2]));
  EXPECT_TRUE(state::labs::later_phase(commands::mode("Assembly")->slots[7]));
  EXPECT_FALSE(state::labs::later_phase(commands::mode("Assembly")->slots[6]));
  EXPECT_EQ(commands::command_row("Fastener")->slots[1].twin_key, "\u21e7W");
  EXPECT_EQ(commands::command_row("Extrude")->slots[9].more,
            (std::vector<std::string>{"Draft", "Second side", "Start offset"}));
  const auto& s3 = commands::sketch3_row();
  ASSERT_EQ(s3.slots.size(), 8u);
  EXPECT_EQ(s3.slots[7].key, "tab");
  EXPECT_EQ(s3.slots[7].fkey, "F8");
  for (const auto& slot : s3.slots) EXPECT_TRUE(slot.prompt);

  ASSERT_EQ(commands::shortcuts().size(), 62u);
  ASSERT_EQ(commands::bound_chords().size(), 39u);
  ASSERT_EQ(keys::bound().size(), 39u);
  // Every bound chord is a chord of the table's rows (or one of a row's alternatives), the backtick one aside.
  for (const auto text : commands::bound_chords()) {
    if (text == "\u2303`") continue;
    bool found = false;
    for (const auto& row : commands::shortcuts()) found = found || row.key.find(text) != std::string::npos;
    EXPECT_TRUE(found) << text;
  }
  // Review, Markup, Compare and Explode have empty slots: no key, no label, nothing else but their place.
  for (const char* name : {"Review", "Markup", "Compare", "Explode"}) {
    std::size_t empty = 0;
    for (const auto& slot : commands::mode(name)->slots) {
      if (slot.key) continue;
      ++empty;
      EXPECT_FALSE(slot.label || slot.verb || slot.inputs || slot.prompt || slot.twin_key);
    }
    EXPECT_GT(empty, 0u) << name;
  }
}

TEST(ShellModeTable, WithoutRemovedEmptiesPrintThreadsAndOverhangs) {
  const auto& inspect = commands::mode("Inspect")->slots;
  const auto cut = commands::without_removed(inspect);
  ASSERT_EQ(cut.size(), 10u);
  EXPECT_FALSE(cut[8].key || cut[8].label || cut[8].verb || cut[8].inputs);
  EXPECT_EQ(cut[8].slot, 9);
  EXPECT_EQ(cut[8].fkey, "F9");
  EXPECT_EQ(cut[9].label, "More");
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(cut[i], inspect[i]);
  // The later flag stays; the Print row's Overhangs goes, its later Split stays.
  const auto print = commands::without_removed(commands::mode("Print")->slots);
  EXPECT_FALSE(print[1].key);
  EXPECT_EQ(print[8].later, 1);
  // Rows without either label come back as they were.
  EXPECT_EQ(commands::without_removed(commands::mode("Part")->slots), commands::mode("Part")->slots);
}

// ---- routing ----

// Whether the action is the bound one: same kind, same payload for the kinds that carry one.
bool keys_same_bound(const ac::Action& a, const ac::Action& b) {
  if (a.index() != b.index()) return false;
  if (const auto* v = ac::get_if<ac::View>(&a)) {
    const auto& w = (*ac::get_if<ac::View>(&b));
    if (v->request.value.index() != w.request.value.index()) return false;
    const auto* z = std::get_if<tarnel_fe::viewport::nav::ViewRequest::Zoom>(&v->request.value);
    return z == nullptr || z->factor == std::get<tarnel_fe::viewport::nav::ViewRequest::Zoom>(w.request.value).factor;
  }
  if (const auto* f = ac::get_if<ac::File>(&a)) return f->action.index() == (*ac::get_if<ac::File>(&b)).action.index();
  if (const auto* n = ac::get_if<ac::Nav>(&a)) return n->action == (*ac::get_if<ac::Nav>(&b)).action;
  if (const auto* t = ac::get_if<ac::Terminal>(&a)) return t->action.index() == (*ac::get_if<ac::Terminal>(&b)).action.index();
  if (const auto* g = ac::get_if<ac::SetNavSegment>(&a)) return g->segment == (*ac::get_if<ac::SetNavSegment>(&b)).segment;
  return true;
}

TEST(ShellKeyRouting, EveryBoundChordGivesItsOwnActionOnce) {
  // Pressed three times in one frame: the longer chord wins (⇧⌘Z is Redo alone, ⇧Z zooms in only) and a
  // chord acts once (⌘Z ×3 undoes once).
  for (const auto& b : keys::bound()) {
    SCOPED_TRACE(std::string(b.text));
    AppState s = keys_window();
    KeysRig rig;
    rig.frame(s, keys_press(b.text, 3));
    ASSERT_EQ(rig.ran.size(), 1u) << testing::PrintToString(rig.kinds());
    EXPECT_TRUE(keys_same_bound(rig.ran[0], b.action)) << rig.kinds()[0];
    for (std::size_t e = 0; e < rig.gui.input.events.size(); ++e) EXPECT_FALSE(rig.unused(e)) << e;
  }
}

TEST(ShellKeyRouting, ShiftDigitsOfTheViewHintsAreBoundAndTheStandardViewsLeftToTheCanvas) {
  namespace nav = tarnel_fe::viewport::nav;
  struct ViewKeyRow {
    const char* chord;
    nav::ViewRequest request;
  };
  const ViewKeyRow rows[] = {{"⇧0", {nav::ViewRequest::Home{}}},
                             {"⇧8", {nav::ViewRequest::Previous{}}},
                             {"⇧9", {nav::ViewRequest::Projection{}}}};
  for (const ViewKeyRow& row : rows) {
    AppState s = keys_window();
    KeysRig rig;
    rig.frame(s, keys_press(row.chord));
    ASSERT_EQ(rig.ran.size(), 1u) << row.chord;
    const auto* view = ac::get_if<ac::View>(&rig.ran[0]);
    ASSERT_NE(view, nullptr) << row.chord;
    EXPECT_EQ(view->request, row.request) << row.chord;
  }
  // ⇧1 to ⇧7 pass routing untouched: the canvas takes them as standard views.
  for (const char* chord : {"⇧1", "⇧4", "⇧7"}) {
    AppState s = keys_window();
    KeysRig rig;
    rig.frame(s, keys_press(chord, 1, false));
    EXPECT_TRUE(rig.ran.empty()) << chord;
    EXPECT_TRUE(rig.unused(0)) << chord;
  }
}

TEST(ShellKeyRouting, ChordsFromGlfwThroughTheModifierMap) {
  // GLFW's Control is ⌘ and Super is ⌃: Control+Super+S shows or hides the navigator, Control+S saves,
  // Super+Tab is the next tab.
  struct GlfwCase {
    int code;
    int bits;
    const char* kind;
  };
  const std::vector<GlfwCase> cases = {
      {'S', 0x0002 | 0x0008, "ToggleNavigator"}, {'S', 0x0002, "Save"}, {258, 0x0008, "NextTab"},
      {'Z', 0x0002 | 0x0001, "Redo"},             {'Z', 0x0002, "Undo"}, {47, 0x0001, "ToggleKeySheet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    AppState s = keys_window();
    KeysRig rig;
    const auto mods = keys::mods_from_glfw(c.bits);
    rig.frame(s, {Event::press(keys::key_from_glfw(c.code, c.bits), mods)}, mods);
    EXPECT_EQ(rig.kinds(), std::vector<std::string>{c.kind});
  }
}

TEST(ShellKeyRouting, TypingKeepsLettersFromCommands) {
  AppState s = keys_window();
  KeysRig rig;
  // E in the Part bar: one press of Extrude's slot, its text taken.
  rig.frame(s, keys_press("E"));
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"PressSlot"});
  EXPECT_EQ((*ac::get_if<ac::PressSlot>(&rig.ran[0])).slot, 2);
  EXPECT_FALSE(rig.unused(1));
  // With a field focused, E is the field's; ⌘Z still undoes.
  rig.gui.text_focus = true;
  auto events = keys_press("E");
  for (auto& e : keys_press("\u2318Z")) events.push_back(e);
  rig.frame(s, events);
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"Undo"});
  EXPECT_TRUE(rig.unused(0) && rig.unused(1));
  // A claim of typing works the same, for one frame.
  rig.gui.text_focus = false;
  keys::claim_typing(rig.gui);
  rig.frame(s, keys_press("E"));
  EXPECT_TRUE(rig.ran.empty());
  rig.frame(s, keys_press("E"));
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"PressSlot"});
  // A first text of "-" with a command armed goes to the command's value, so its digits are not slots.
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Fillet";
  rig.frame(s, {Event::typed("-"), Event::press(Key::G), Event::typed("g")});
  EXPECT_TRUE(rig.ran.empty());
  // ⏎ after a typed value is the field's; a bare ⏎ is Done.
  rig.frame(s, {Event::typed("3"), Event::press(Key::Enter)});
  EXPECT_TRUE(rig.ran.empty());
  s.tabs[0].armed.reset();
  rig.frame(s, {Event::typed("3"), Event::press(Key::Enter)});
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"Done"});
}

TEST(ShellKeyRouting, PendingTextKeysHoldTheNewestFour) {
  AppState s = keys_window();
  KeysRig rig;
  // Five slot letters whose text has not arrived: the oldest (S) is dropped, nothing written past four.
  std::vector<Event> events;
  for (const Key k : {Key::S, Key::E, Key::R, Key::H, Key::L}) events.push_back(Event::press(k));
  rig.frame(s, events);
  EXPECT_EQ(rig.ran.size(), 5u);
  EXPECT_EQ(rig.key_state.pending, (std::array<Key, 4>{Key::E, Key::R, Key::H, Key::L}));
  // Their texts arrive next frame in a field that gained focus: E, R, H, L are not typed; S is.
  rig.gui.text_focus = true;
  rig.frame(s, {Event::typed("S"), Event::typed("E"), Event::typed("r"), Event::typed("H"), Event::typed("L")});
  EXPECT_TRUE(rig.unused(0));
  for (std::size_t e = 1; e < 5; ++e) EXPECT_FALSE(rig.unused(e)) << e;
  EXPECT_EQ(rig.key_state.pending, (std::array<Key, 4>{}));
  // A press whose text came in the same frame is not remembered; neither are Escape, Tab, ⌫, ⏎ and ⌦.
  rig.gui.text_focus = false;
  rig.frame(s, {Event::press(Key::E), Event::typed("e"), Event::press(Key::Tab), Event::press(Key::Backspace)});
  EXPECT_EQ(rig.key_state.pending, (std::array<Key, 4>{}));
}

TEST(ShellKeyRouting, TabsUnboundRowsAndTheMenusOwnChords) {
  AppState s = keys_window(state::document::Mode::Part, model::ModelKind::Design, 3);
  s.front = 1;
  KeysRig rig;
  struct TabCase {
    const char* chord;
    std::vector<std::string> kinds;
  };
  const std::vector<TabCase> cases = {
      {"\u23181", {"SelectTab"}},       {"\u2303\u23181", {"SetNavSegment"}}, {"\u23189", {"SelectTab"}},
      {"\u2318W", {"CloseTab"}},        {"\u2303\u23182", {}},                {"\u2318P", {}},
      {"\u2325\u2318P", {}},            {"\u2325\u2318R", {"NotYet"}},        {"\u2318A", {"NotYet"}},
      {"\u21e7F", {"NotYet"}},          {"space", {"NotYet"}},                {"\u2303F6", {"NotYet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chord);
    rig.frame(s, keys_press(c.chord));
    EXPECT_EQ(rig.kinds(), c.kinds);
  }
  rig.frame(s, keys_press("\u23181"));
  EXPECT_EQ((*ac::get_if<ac::SelectTab>(&rig.ran[0])).index, 0u);
  rig.frame(s, keys_press("\u23189"));
  EXPECT_EQ((*ac::get_if<ac::SelectTab>(&rig.ran[0])).index, 2u);
  rig.frame(s, keys_press("\u2318W"));
  EXPECT_EQ((*ac::get_if<ac::CloseTab>(&rig.ran[0])).index, 1u);
  rig.frame(s, keys_press("\u2325\u2318R"));
  EXPECT_EQ((*ac::get_if<ac::NotYet>(&rig.ran[0])).verb, "Review agent changes");
  rig.frame(s, keys_press("\u21e7F"));
  EXPECT_EQ((*ac::get_if<ac::NotYet>(&rig.ran[0])).verb, "Fit selection");
  // In a Drawing, ⇧V is a slot's twin: not an unbound row there.
  AppState d = keys_window(state::document::Mode::Drawing, model::ModelKind::Drawing);
  rig.frame(d, keys_press("\u21e7V"));
  ASSERT_EQ(rig.kinds(), std::vector<std::string>{"NotYet"});
  EXPECT_EQ((*ac::get_if<ac::NotYet>(&rig.ran[0])).verb, "Detail view");
}

TEST(ShellKeyRouting, FileSheetsTakeEveryKey) {
  AppState s = keys_window();
  namespace fc = state::files::choice;
  const state::files::Choice save{fc::Save{s.tabs[0].id}}, dont{fc::DontSave{s.tabs[0].id}}, cancel{fc::Cancel{}};
  s.files.sheet = state::files::Sheet{"Save changes?", "", {}, {{"Cancel", cancel}, {"Save", save}}, {}, "Bracket"};
  KeysRig rig;
  // With a text field: only ←, →, ⌫, ⏎, ⌦, Home, End and A reach the field; its typed text too.
  const std::vector<Key> pressed = {Key::Left, Key::Right, Key::Backspace, Key::Enter, Key::Delete, Key::Home,
                                    Key::End,  Key::A,     Key::B,         Key::S,     Key::Tab,    Key::Up};
  std::vector<Event> events;
  for (const Key k : pressed) events.push_back(Event::press(k));
  events.push_back(Event::press(Key::S, keys_mods("\u2318")));
  events.push_back(Event::typed("b"));
  rig.frame(s, events);
  EXPECT_TRUE(rig.ran.empty());
  for (std::size_t e = 0; e < pressed.size(); ++e) EXPECT_EQ(rig.unused(e), e < 8) << e;
  EXPECT_FALSE(rig.unused(pressed.size()));
  EXPECT_TRUE(rig.unused(pressed.size() + 1));
  rig.frame(s, {Event::press(Key::Escape)});
  ASSERT_EQ(rig.kinds(), std::vector<std::string>{"File"});
  EXPECT_EQ(std::get<state::files::SheetChoice>((*ac::get_if<ac::File>(&rig.ran[0])).action).choice, cancel);
  // Without one: ⏎ is the default (last) button, ⌘⌫ the alternative, ⌘S nothing; every key and text is taken.
  s.files.sheet->name_field.reset();
  s.files.sheet->extra = std::pair{std::string("Don't Save"), dont};
  rig.frame(s, {Event::press(Key::S, keys_mods("\u2318")), Event::typed("x"), Event::press(Key::Enter)});
  ASSERT_EQ(rig.ran.size(), 1u);
  EXPECT_EQ(std::get<state::files::SheetChoice>((*ac::get_if<ac::File>(&rig.ran[0])).action).choice, save);
  for (std::size_t e = 0; e < 3; ++e) EXPECT_FALSE(rig.unused(e));
  rig.frame(s, {Event::press(Key::Backspace, keys_mods("\u2318"))});
  EXPECT_EQ(std::get<state::files::SheetChoice>((*ac::get_if<ac::File>(&rig.ran.at(0))).action).choice, dont);
}

TEST(ShellKeyRouting, HoldTimersShowTheLayers) {
  AppState s = keys_window();
  KeysRig rig;
  const Mods cmd = keys_mods("\u2318");
  // 0.2 s then released: nothing.
  for (const double t : {0.0, 0.1, 0.2}) {
    rig.frame(s, {}, cmd, t);
    EXPECT_FALSE(s.cmd_layer) << t;
  }
  rig.frame(s, {}, {}, 0.25);
  EXPECT_FALSE(s.cmd_layer);
  // 0.3 s from frame times that do not add up exactly.
  for (const double t : {0.4, 0.5, 0.6}) rig.frame(s, {}, cmd, t);
  EXPECT_FALSE(s.cmd_layer);
  rig.frame(s, {}, cmd, 0.7);
  EXPECT_TRUE(s.cmd_layer);
  EXPECT_FALSE(s.shift_twins);
  // A key press resets it.
  rig.frame(s, {Event::press(Key::Num5, cmd)}, cmd, 0.8);
  EXPECT_FALSE(s.cmd_layer);
  // ⇧ alone shows the twins; another modifier breaks the hold.
  rig.frame(s, {}, keys_mods("\u21e7"), 1.0);
  rig.frame(s, {}, keys_mods("\u21e7"), 1.3);
  EXPECT_TRUE(s.shift_twins);
  rig.frame(s, {}, keys_mods("\u21e7\u2325"), 1.4);
  EXPECT_FALSE(s.shift_twins);
  // A press in the bar while the layer shows keeps it until the pointer is released.
  keys::set_bar_rect(rig.gui, keys::Rect{0, 800, 1440, 860});
  rig.frame(s, {}, cmd, 2.0);
  rig.frame(s, {}, cmd, 2.3);
  ASSERT_TRUE(s.cmd_layer);
  rig.gui.input.pointer = keys::Pointer{100, 830, false, true, true, false};
  rig.frame(s, {}, cmd, 2.4);
  rig.gui.input.pointer.pressed = false;
  rig.frame(s, {}, {}, 2.5);
  EXPECT_TRUE(s.cmd_layer);
  rig.gui.input.pointer.down = false;
  rig.frame(s, {}, {}, 2.6);
  EXPECT_FALSE(s.cmd_layer);
}

TEST(ShellKeyRouting, ClaimsLastOneFrame) {
  AppState s = keys_window();
  KeysRig rig;
  // A claimed Escape is taken for the claimant, then the claim lapses and Escape cancels.
  keys::claim_esc(rig.gui);
  rig.frame(s, {Event::press(Key::Escape)});
  EXPECT_TRUE(rig.ran.empty());
  EXPECT_TRUE(keys::esc_taken(rig.gui));
  rig.frame(s, {Event::press(Key::Escape)});
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"Cancel"});
  EXPECT_FALSE(keys::esc_taken(rig.gui));
  // With an overlay open Escape closes it; a field keeps its Escape.
  s.ui.key_sheet = true;
  rig.frame(s, {Event::press(Key::Escape)});
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"CloseOverlay"});
  s.ui.key_sheet = false;
  rig.gui.text_focus = true;
  rig.frame(s, {Event::press(Key::Escape)});
  EXPECT_TRUE(rig.ran.empty());
  EXPECT_TRUE(rig.unused(0));
  rig.gui.text_focus = false;
  // A quit waiting for typing runs next frame, through the router.
  rig.gui.typing = true;
  EXPECT_TRUE(keys::quit_after_typing(rig.gui, false));
  EXPECT_TRUE(rig.gui.repaint);
  rig.gui.typing = false;
  rig.gui.typed_waits = true;
  EXPECT_FALSE(keys::quit_after_typing(rig.gui, false));
  rig.frame(s, {});
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"Quit"});
  rig.frame(s, {});
  EXPECT_TRUE(rig.ran.empty());
}

TEST(ShellKeyRouting, AQuitThatClosesEveryTabLeavesRoutingSound) {
  // The waiting quit runs first and closes the tabs; the rest of the pass must not read the old front tab.
  AppState s = keys_window(state::document::Mode::Part, model::ModelKind::Design, 2);
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Hole";
  KeysRig rig;
  rig.key_state.hooks.run = [&rig](keys::Gui&, AppState& app, ac::Action a) {
    if (ac::holds_alternative<ac::Quit>(a)) {
      app.tabs.clear();
      app.tabs.shrink_to_fit();
    }
    rig.ran.push_back(std::move(a));
  };
  rig.gui.typing = true;
  ASSERT_TRUE(keys::quit_after_typing(rig.gui, false));
  rig.frame(s, {Event::press(Key::H), Event::typed("h"), Event::press(Key::Enter)});
  EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"Quit", "Done"}));
  EXPECT_TRUE(rig.unused(0));
}

TEST(ShellKeyRouting, FunctionKeysTwinsAndPartVerbsUnderACommand) {
  AppState s = keys_window();
  KeysRig rig;
  rig.frame(s, keys_press("F2"));
  EXPECT_TRUE(rig.ran.empty());
  s.settings.keys = commands::KeysMode::FKeys;
  rig.frame(s, keys_press("F2"));
  ASSERT_EQ(rig.kinds(), std::vector<std::string>{"PressSlot"});
  EXPECT_EQ((*ac::get_if<ac::PressSlot>(&rig.ran[0])).slot, 2);
  // ⇧E is the Cut twin, never also Extrude.
  rig.frame(s, keys_press("\u21e7E"));
  ASSERT_EQ(rig.kinds(), std::vector<std::string>{"NotYet"});
  EXPECT_EQ((*ac::get_if<ac::NotYet>(&rig.ran[0])).verb, "Cut");
  // Extrude armed: its row's T is a slot press; the Part row's H stays reachable as a verb.
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Extrude";
  rig.frame(s, {Event::press(Key::T), Event::press(Key::H)});
  ASSERT_EQ(rig.kinds(), (std::vector<std::string>{"PressSlot", "PressVerb"}));
  EXPECT_EQ((*ac::get_if<ac::PressSlot>(&rig.ran[0])).slot, 1);
  EXPECT_EQ((*ac::get_if<ac::PressVerb>(&rig.ran[1])).slot, 4);
}

TEST(ShellKeyRouting, LongerSlotAndVerbChordsComeFirst) {
  // The Repair row: tab is Next broken (1), ⇧tab Previous (2), ⌘⏎ Use all (9).
  AppState s = keys_window();
  s.tabs[0].repairing = std::make_shared<const state::repair::Repairing>();
  KeysRig rig;
  struct SlotCase {
    const char* chord;
    std::uint8_t slot;
  };
  for (const auto& c : std::vector<SlotCase>{{"\u21e7tab", 2}, {"tab", 1}, {"\u2318\u23ce", 9}, {"\u232b", 5}}) {
    SCOPED_TRACE(c.chord);
    rig.frame(s, keys_press(c.chord));
    ASSERT_EQ(rig.kinds(), std::vector<std::string>{"PressSlot"});
    EXPECT_EQ((*ac::get_if<ac::PressSlot>(&rig.ran[0])).slot, c.slot);
  }
  // Selection verbs: ⇧B is Perpendicular, not also Parallel; a verb keyed ⌫ answers ⌦ too.
  AppState k = keys_window(state::document::Mode::Sketch);
  rig.key_state.hooks.selection_verbs = [](const AppState&) {
    return std::vector<tarnel_fe::opbar::verbs::Verb>{{"Parallel", "B", ac::Toast{"parallel"}, "Parallel"},
                                                      {"Perpendicular", "\u21e7B", ac::Toast{"perpendicular"}, "Perpendicular"},
                                                      {"Delete", "\u232b", ac::Delete{}, "Delete"}};
  };
  rig.frame(k, keys_press("\u21e7B"));
  ASSERT_EQ(rig.ran.size(), 1u);
  EXPECT_EQ((*ac::get_if<ac::Toast>(&rig.ran[0])).text, "perpendicular");
  rig.frame(k, keys_press("B"));
  ASSERT_EQ(rig.ran.size(), 1u);
  EXPECT_EQ((*ac::get_if<ac::Toast>(&rig.ran[0])).text, "parallel");
  rig.frame(k, {Event::press(Key::Delete)});
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"Delete"});
}

TEST(ShellKeyRouting, RunSettledHoldsTabSwitchesBehindATypedValue) {
  AppState s = keys_window(state::document::Mode::Part, model::ModelKind::Design, 2);
  keys::Gui gui;
  bool ended = false;
  gui.end_typing = [&ended](keys::Gui&, bool) {
    ended = true;
    return true;
  };
  keys::run_settled(gui, s, ac::SelectTab{1});
  keys::run_settled(gui, s, ac::File{state::files::SaveCopy{}});
  EXPECT_TRUE(ended);
  EXPECT_EQ(gui.after_typing, (std::vector<ac::Action>{ac::SelectTab{1}, ac::File{state::files::SaveCopy{}}}));
  EXPECT_TRUE(s.queue.empty());
  EXPECT_EQ(s.front, 0u);
  // An action that does not close, switch or save runs at once.
  keys::run_settled(gui, s, ac::ToggleKeySheet{});
  EXPECT_TRUE(s.ui.key_sheet);
  EXPECT_EQ(gui.after_typing.size(), 2u);
  // Nothing being typed: the switch runs now.
  gui.end_typing = [](keys::Gui&, bool) { return false; };
  keys::run_settled(gui, s, ac::SelectTab{1});
  EXPECT_EQ(s.front, 1u);
}

TEST(ShellKeyRouting, StartsValue) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"-3", true},  {"=a", true},  {"1,5", true}, {"12.5", true}, {"7", true},  {"-", true},
      {"a1", false}, {"\u00bd", false}, {"", false}, {"1e5", false}, {"3mm", false}, {" 3", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(keys::starts_value(text), want) << text;
  keys::Input input;
  input.events = {Event::press(Key::A, keys_mods("\u21e7")), Event::press(Key::B, keys_mods("\u2318")),
                  Event::press(Key::C, keys_mods("\u2325")), Event::press(Key::D)};
  EXPECT_EQ(keys::typing_presses(input), (std::vector<Key>{Key::A, Key::D}));
}

// ---- lit lists ----

TEST(ShellLitList, DirectionsWrapOverEnabledRows) {
  struct LitCase {
    const char* name;
    std::vector<std::uint8_t> enabled;
    std::optional<std::size_t> current;
    Key key;
    std::optional<std::size_t> lit;
  };
  const std::vector<LitCase> cases = {
      {"down wraps", {1, 0, 1, 1}, 3, Key::Down, 0},
      {"down skips disabled", {1, 0, 1, 1}, 0, Key::Down, 2},
      {"down with none lit", {0, 1, 1}, std::nullopt, Key::Down, 1},
      {"down from a disabled row", {1, 0, 1}, 1, Key::Down, 0},
      {"up wraps", {1, 1, 0}, 0, Key::Up, 1},
      {"up with none lit", {1, 1, 0}, std::nullopt, Key::Up, 1},
      {"home", {0, 1, 1}, 2, Key::Home, 1},
      {"end", {1, 1, 0}, 0, Key::End, 1},
      {"no key keeps the current", {1, 1}, 1, Key::None, 1},
      {"nothing enabled lights nothing", {0, 0}, 1, Key::Down, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState s = keys_window();
    KeysRig rig;
    // The list claimed last frame; routing reads the keys.
    rig.gui.memory.set(keys::kListClaimed, true);
    rig.frame(s, c.key == Key::None ? std::vector<Event>{} : std::vector<Event>{Event::press(c.key)});
    auto lit = keys::Lit::new_(rig.gui, "list", c.enabled, c.current);
    EXPECT_EQ(lit.moved, c.key != Key::None);
    EXPECT_EQ(lit.lit, c.lit.has_value());
    if (c.lit) {
      EXPECT_EQ(lit.index, *c.lit);
    }
  }
}

TEST(ShellLitList, HoverLightsAStoredRowAndEnterActivates) {
  AppState s = keys_window();
  KeysRig rig;
  const std::vector<std::uint8_t> enabled = {1, 1, 1};
  rig.frame(s, {});
  auto lit = keys::Lit::new_(rig.gui, "menu", enabled, 0);
  for (std::size_t i = 0; i < 3; ++i) lit.rows.push_back(keys::LitRow{i, keys::Rect{0, 20.0f * i, 100, 20.0f * i + 19}});
  EXPECT_FALSE(lit.finish(rig.gui).activated);
  // The pointer moves over row 2 while ⏎ is pressed: row 2 is lit and activated; the Enter is the list's.
  rig.gui.input.pointer = keys::Pointer{50, 45, true, false, false, false};
  rig.frame(s, {Event::press(Key::Enter)});
  EXPECT_TRUE(rig.ran.empty());
  lit = keys::Lit::new_(rig.gui, "menu", enabled, 0);
  const auto done = lit.finish(rig.gui);
  EXPECT_TRUE(done.activated);
  EXPECT_EQ(done.index, 2u);
  // Without a claim last frame the keys are not the list's: ⏎ is Done.
  rig.frame(s, {Event::press(Key::Enter)});
  rig.frame(s, {Event::press(Key::Enter)});
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"Done"});
}

// ---- the bar row ----

TEST(ShellBarRow, RowForEachState) {
  AppState s = keys_window();
  // Nothing armed in Part: the mode row.
  auto row = s.bar();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title, "PART");
  EXPECT_FALSE(row->command_row);
  // Repair open: its row, until a command is armed.
  s.tabs[0].repairing = std::make_shared<const state::repair::Repairing>();
  row = s.bar();
  EXPECT_EQ(row->title, "REPAIR");
  EXPECT_EQ(row->symbol, "\u26a0");
  EXPECT_TRUE(row->command_row);
  EXPECT_EQ(row->slots.size(), 10u);
  EXPECT_EQ(row->slots[0].label, "Next broken");
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Extrude";
  row = s.bar();
  EXPECT_EQ(row->title, "EXTRUDE");
  EXPECT_EQ(row->slots[0].label, "Through all");
  EXPECT_TRUE(row->command_row);
  // Hole: its Print threads slot is gone from the bar.
  s.tabs[0].armed->command = "Hole";
  row = s.bar();
  EXPECT_FALSE(row->slots[5].key);
  EXPECT_EQ(row->slots[4].label, "Seat");
  // Chamfer: its title and icon over the Part slots.
  s.tabs[0].repairing.reset();
  s.tabs[0].armed->command = "Chamfer";
  row = s.bar();
  EXPECT_EQ(row->title, "CHAMFER");
  EXPECT_EQ(row->symbol, "i24-chamfer");
  EXPECT_EQ(row->slots[1].label, "Extrude");
  EXPECT_FALSE(row->command_row);
  // Inspect: the reduced slots, Overhangs gone.
  s.tabs[0].armed.reset();
  s.seams.part.overlay_mode = [](const AppState&) { return std::optional<std::string>("Inspect"); };
  row = s.bar();
  EXPECT_EQ(row->title, "INSPECT");
  EXPECT_FALSE(row->slots[8].key);
  EXPECT_EQ(row->slots[9].label, "More");
  s.seams.part.overlay_mode = nullptr;
  // Sketch mode, nothing armed.
  s.tabs[0].mode = state::document::Mode::Sketch;
  row = s.bar();
  EXPECT_EQ(row->title, "SKETCH");
  EXPECT_FALSE(row->command_row);
  // The 3D sketch row only with its session open.
  s.tabs[0].mode = state::document::Mode::Part;
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "3D Sketch";
  EXPECT_EQ(s.bar()->title, "PART");
  s.sketches.three.emplace(s.tabs[0].id, tarnel_fe::support::blank_sketch3());
  row = s.bar();
  EXPECT_EQ(row->title, "3D SKETCH");
  EXPECT_EQ(row->slots.size(), 8u);
  EXPECT_TRUE(row->command_row);
  // A mode with no row: no bar.
  s.tabs[0].armed.reset();
  s.tabs[0].mode = static_cast<state::document::Mode>(9);
  EXPECT_FALSE(s.bar());
}

TEST(ShellBarRow, PartDragAndSchemaDrivenForms) {
  AppState a = keys_window(state::document::Mode::Assembly, model::ModelKind::Assembly);
  a.seams.assembly.part_drag = [](const AppState&, state::DocId) { return true; };
  auto row = a.bar();
  EXPECT_EQ(row->symbol, "\u2725");
  EXPECT_EQ(row->title, "MOVE");
  ASSERT_EQ(row->slots.size(), 10u);
  std::size_t keyed = 0;
  for (const auto& slot : row->slots) keyed += slot.key.has_value();
  EXPECT_EQ(keyed, 2u);  // S and More
  EXPECT_EQ(row->slots[0].label, "Stop at contact");

  // A form the schema drives: the schema's display name, no slots, even where a table row has the name.
  AppState s = keys_window();
  const auto& info = ombric_part::schema::rows().front();
  ombric_core::schema_form::SchemaForm form{};
  form.info = &info;
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "No such command";
  s.tabs[0].armed->generic = ombric_core::form::Form{};
  s.tabs[0].armed->generic->schema = form;
  row = s.bar();
  EXPECT_EQ(row->title, std::string(info.label));
  EXPECT_TRUE(row->slots.empty());
  EXPECT_TRUE(row->dividers.empty());
  EXPECT_TRUE(row->command_row);
  // The icon set's row of the command's name, "m-part" for a name it has no icon for.
  EXPECT_EQ(row->symbol, "m-part");
  s.tabs[0].armed->command = "Extrude";
  const auto icon = tarnel_fe::icons::glyph("Extrude");
  ASSERT_TRUE(icon);
  EXPECT_EQ(s.bar()->symbol, std::string(icon->name));
  // A key the schema does not know.
  form.info = nullptr;
  s.tabs[0].armed->generic->schema = form;
  EXPECT_EQ(s.bar()->title, "FEATURE");
}

}  // namespace

// A click shorter than a frame, then the pointer moved away: the toolkit must see the press and the release
// in frames of their own, each where it happened, or the release lands off the button and the click is lost;
// a drag let go inside one frame must reach its end held before it is released.
TEST(ButtonTrickle, ChangesComeOneAFrameWhereTheyHappened) {
  using T = keys::ButtonTrickle;
  using P = std::array<float, 2>;
  const T::Buttons none{}, left{true, false, false};
  struct Want {
    T::Buttons down;
    std::optional<P> at;
  };
  const auto frames = [](T& t, const T::Buttons& polled, P pointer, std::size_t n) {
    std::vector<Want> out;
    for (std::size_t k = 0; k < n; ++k) {
      const T::Step s = t.take(polled, pointer);
      out.push_back({s.down, s.at});
    }
    return out;
  };
  const auto same = [](const std::vector<Want>& got, const std::vector<Want>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t k = 0; k < got.size(); ++k)
      if (got[k].down != want[k].down || got[k].at != want[k].at) return false;
    return true;
  };
  {
    SCOPED_TRACE("a click, the pointer gone on by the next frame");
    T t;
    (void)t.take(none, {100, 200});
    t.push(0, true, 100, 200);
    t.push(0, false, 100, 200);
    EXPECT_TRUE(t.pending());
    EXPECT_TRUE(same(frames(t, none, {900, 300}, 3), {{left, P{100, 200}}, {none, P{100, 200}}, {none, std::nullopt}}));
    EXPECT_FALSE(t.pending());
  }
  {
    SCOPED_TRACE("a drag let go in the frame it moved");
    T t;
    (void)t.take(none, {10, 10});
    t.push(0, true, 10, 10);
    t.push(0, false, 60, 10);
    EXPECT_TRUE(same(frames(t, none, {60, 10}, 4),
                     {{left, P{10, 10}}, {left, P{60, 10}}, {none, P{60, 10}}, {none, std::nullopt}}));
  }
  {
    SCOPED_TRACE("a press after the pointer moved comes where it was made, in one frame");
    T t;
    (void)t.take(none, {0, 0});
    t.push(0, true, 40, 40);
    EXPECT_TRUE(same(frames(t, left, {45, 45}, 2), {{left, P{40, 40}}, {left, std::nullopt}}));
  }
  {
    SCOPED_TRACE("buttons held across changes of another; a fourth button is the toolkit's own");
    T t;
    t.push(0, true, 1, 1);
    t.push(1, true, 1, 1);
    t.push(5, true, 1, 1);
    t.push(0, false, 1, 1);
    const std::array<T::Buttons, 3> held{{{true, false, false}, {true, true, false}, {false, true, false}}};
    for (const auto& want : held) EXPECT_EQ(t.take(none, {1, 1}).down, want);
    EXPECT_FALSE(t.pending());
    // With nothing waiting the poll holds, whatever came before.
    const T::Buttons right{false, true, false};
    EXPECT_EQ(t.take(right, {1, 1}).down, right);
    EXPECT_EQ(t.take(none, {1, 1}).down, none);
  }
}

// One slow frame gathers ⇧ down, a click, ⇧ up and H: the click must still come with ⇧ held (a ⇧-click adds
// to the picks) and H after it (H acts on what the click picked), though by then ⇧ is up again.
TEST(ButtonTrickle, ModifiersAndKeysKeepTheirPlaceAmongTheChanges) {
  using T = keys::ButtonTrickle;
  using keys::Event;
  using keys::Key;
  const T::Buttons none{}, left{true, false, false};
  const keys::Mods shift{.shift = true};
  const auto names = [](const std::vector<Event>& events) {
    std::string out;
    for (const Event& e : events) out += std::to_string(int(e.kind)) + ":" + std::to_string(int(e.key)) + e.text + " ";
    return out;
  };
  {
    SCOPED_TRACE("a shift-click and a key gathered in one frame");
    T t;
    (void)t.take(none, {0, 0});
    EXPECT_TRUE(t.pass(Event::press(Key::None, shift)));
    t.push(0, true, 30, 40, shift);
    t.push(0, false, 30, 40, shift);
    EXPECT_FALSE(t.pass(Event::release(Key::None)));
    EXPECT_FALSE(t.pass(Event::press(Key::H)));
    EXPECT_FALSE(t.pass(Event::typed("h")));
    const T::Step press = t.take(none, {500, 500});
    EXPECT_EQ(press.down, left);
    EXPECT_EQ(press.mods, shift);
    EXPECT_TRUE(press.events.empty()) << names(press.events);
    const T::Step release = t.take(none, {500, 500});
    EXPECT_EQ(release.down, none);
    EXPECT_EQ(release.mods, shift);
    EXPECT_TRUE(release.events.empty()) << names(release.events);
    EXPECT_TRUE(t.pending());
    const T::Step after = t.take(none, {500, 500});
    EXPECT_FALSE(after.at);
    EXPECT_FALSE(after.mods);
    EXPECT_EQ(names(after.events), names({Event::release(Key::None), Event::press(Key::H), Event::typed("h")}));
    EXPECT_FALSE(t.pending());
    EXPECT_TRUE(t.pass(Event::press(Key::V)));
  }
  {
    SCOPED_TRACE("a key between a press handed out and its release still waiting goes before the release");
    T t;
    t.push(0, true, 1, 1);
    EXPECT_FALSE(t.pass(Event::press(Key::A)));
    EXPECT_TRUE(t.take(none, {1, 1}).events.empty());
    t.push(0, false, 1, 1);
    EXPECT_FALSE(t.pass(Event::press(Key::B)));
    const T::Step release = t.take(none, {1, 1});
    EXPECT_EQ(release.down, none);
    EXPECT_EQ(names(release.events), names({Event::press(Key::A)}));
    EXPECT_EQ(names(t.take(none, {1, 1}).events), names({Event::press(Key::B)}));
    EXPECT_FALSE(t.pending());
  }
}
