// The routing pass: claims of the previous frame, modal sheets, the terminal and sketch keys, then the chord
// pass in its fixed order; actions go through `run_settled`.
#include "tarnel_fe/keys.hpp"

#include "base/panic.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_import.hpp"

namespace tarnel_fe::keys {

namespace {

namespace ac = state::action;
namespace files = state::files;
namespace term = state::terminal;
using vr = viewport::nav::ViewRequest;
using NavAct = navigator::actions::NavAction;
using commands::Chord;

// Bound chords from the shortcut data.
std::vector<BoundChord> build_bound() {
  std::vector<BoundChord> out;
  const auto add = [&](std::string_view text, ac::Action action) {
    const auto chord = Chord::parse(text);
    // A chord that does not parse stops the program when the table is first built, instead of
    // leaving a shortcut silently dead.
    if (!chord) base::panic("a bound chord does not parse");
    out.push_back(BoundChord{text, *chord, std::move(action)});
  };
// The included table is expanded with its other row macros set to nothing, so only BIND rows
// produce code: each becomes a call of the local `add`. A new kind of row in the table needs an
// empty definition here as well.
#define NIL nullptr
#define MODE(...)
#define COMMAND(...)
#define DIV(...)
#define SLOT(...)
#define MORE(...)
#define SEL(...)
#define SELKEY(...)
#define EXTRA(...)
#define STATE(...)
#define END_ROW
#define SHORTCUT(...)
#define BIND(chord, ...) add(chord, __VA_ARGS__);
#include "commands_table.def"
  return out;
}

bool names_alt_or_shift(const Chord& chord) { return chord.alt != 0 || chord.shift != 0; }
bool names_cmd_ctrl_alt(const Chord& chord) { return chord.cmd != 0 || chord.ctrl != 0 || chord.alt != 0; }

bool is_bound(const Chord& chord) {
  for (const auto& b : bound()) {
    if (b.chord == chord) return true;
  }
  return false;
}

// ⌘P and ⌥⌘P are left to the menus.
bool left_to_menus(const Chord& chord) {
  static const Chord print = *Chord::parse("\u2318P");
  static const Chord send = *Chord::parse("\u2325\u2318P");
  return chord == print || chord == send;
}

// The shortcut rows read once: the chord of each row that is one chord, and whether routing leaves it to
// the bound chords or the menus.
struct ShortcutChord {
  std::optional<Chord> chord;
  bool bound_or_menus = false;
};
const std::vector<ShortcutChord>& shortcut_chords() {
  static const std::vector<ShortcutChord> chords = [] {
    std::vector<ShortcutChord> out;
    for (const auto& row : commands::shortcuts()) {
      // An entry is added even for a row that does not parse, so index i here is index i in
      // `commands::shortcuts()`. `route` walks both lists side by side and relies on this.
      auto& entry = out.emplace_back();
      entry.chord = Chord::parse(row.key);
      entry.bound_or_menus = entry.chord && (is_bound(*entry.chord) || left_to_menus(*entry.chord));
    }
    return out;
  }();
  return chords;
}

// Reading clears the mark, so a claim counts for one routing pass and has to be made again each
// frame. A mark of another type is cleared too and counts as false.
bool take_flag(Memory& memory, std::string_view id) {
  const auto mark = memory.take(id);
  return mark && std::holds_alternative<bool>(*mark) && std::get<bool>(*mark);
}

// A lookup in a table built once and indexed by the key's value, so key values must stay below
// 256. The returned reference stays valid.
const Chord& plain(Key key) {
  static const std::array<Chord, 256> chords = [] {
    std::array<Chord, 256> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i].key = static_cast<Key>(i);
    return out;
  }();
  return chords[static_cast<std::size_t>(key)];
}

Chord with_cmd(Key key) {
  Chord chord;
  chord.cmd = 1;
  chord.command = 1;
  chord.key = key;
  return chord;
}

// Presses of any of the keys with any modifiers, consumed.
int consume_any(Input& input, Key key) {
  return input.consume(key, [](const Mods&) { return true; });
}

// Only looks and leaves the press unused. `repeats` decides whether the repeats of a held key
// count too.
bool has_unused_press(const Input& input, Key key, bool repeats) {
  for (const auto& event : input.events) {
    if (!event.used && event.kind == Event::Kind::Press && event.key == key && (repeats || !event.repeat)) return true;
  }
  return false;
}

// The texts typed before the first unused ⏎ press of the frame.
std::string text_before_enter(const Input& input) {
  std::string text;
  for (const auto& event : input.events) {
    if (event.used) continue;
    if (event.kind == Event::Kind::Press && event.key == Key::Enter) break;
    if (event.kind == Event::Kind::Text) text += event.text;
  }
  return text;
}

// The pointer is into the event's own string and must not be kept once the events change.
const char* first_unused_text(const Input& input) {
  for (const auto& event : input.events) {
    if (!event.used && event.kind == Event::Kind::Text) return event.text.c_str();
  }
  return nullptr;
}

// Frame times are sums of steps: a hold of exactly the threshold may come out a hair short.
constexpr double kHoldSlack = 1e-9;

// Whether the flag turned on or off.
bool update_hold(KeyState::Hold& hold, bool alone, double now, bool& flag) {
  // The old value is needed for the answer: losing `alone` clears the flag and reports a change
  // only if it had been on.
  const bool was = flag;
  if (!alone) {
    hold.running = false;
    flag = false;
    return was;
  }
  // The start time is set once per hold. Any interruption clears `running`, so the next hold
  // counts from zero.
  if (!hold.running) {
    hold.running = true;
    hold.start = now;
  }
  flag = now - hold.start >= kHoldSeconds - kHoldSlack;
  return flag != was;
}

// While text has the keys, only chords with ⌘, ⌃ or ⌥ get through. ⇧ is not enough, since ⇧ with a
// letter is ordinary typing.
bool keys_pass_text(const Chord& chord, bool text) { return !text || names_cmd_ctrl_alt(chord); }

// Pass 10 never waits for a text from these keys. Without the list, a later text could be dropped
// on their account.
constexpr std::array<Key, 5> kNoTextKeys = {Key::Escape, Key::Tab, Key::Backspace, Key::Enter, Key::Delete};

}  // namespace

// ---- memory ----

void Memory::set(std::string_view id, Mark mark) {
  for (auto& entry : entries_) {
    // Also matches an entry that was taken, so its slot is reused and the list grows only with new
    // ids.
    if (entry.id == id) {
      entry.mark = std::move(mark);
      entry.present = true;
      return;
    }
  }
  entries_.push_back(Entry{std::string(id), std::move(mark), true});
}

// The pointer is into the stored entry. Use it before the next `set` or `take`, which may
// overwrite, move or empty that entry.
const Mark* Memory::get(std::string_view id) const {
  for (const auto& entry : entries_) {
    if (entry.present && entry.id == id) return &entry.mark;
  }
  return nullptr;
}

std::optional<Mark> Memory::take(std::string_view id) {
  for (auto& entry : entries_) {
    if (entry.present && entry.id == id) {
      // The entry stays in the list, only marked absent, and a second take finds nothing.
      entry.present = false;
      return std::move(entry.mark);
    }
  }
  return std::nullopt;
}

// ---- claims ----

bool esc_pressed(const Gui& gui) { return has_unused_press(gui.input, Key::Escape, false); }
// The claim works one routing pass later: `route` takes it, keeps Escape from closing an overlay
// or cancelling, and reports through `esc_taken`. It has to be renewed each frame while it should
// hold.
void claim_esc(Gui& gui) { gui.memory.set(kEscClaimed, true); }
bool esc_taken(const Gui& gui) {
  // Read without clearing, so several callers in one frame get the same answer.
  const auto* mark = gui.memory.get(kEscTaken);
  return mark != nullptr && std::holds_alternative<bool>(*mark) && std::get<bool>(*mark);
}
// The next `route` treats the keys as belonging to text, just as it does for a focused field.
void claim_typing(Gui& gui) { gui.memory.set(kTypingClaimed, true); }
// Kept for `route`, which uses it to tell whether a pointer press landed on the bar while the key
// badges show.
void set_bar_rect(Gui& gui, Rect rect) { gui.memory.set(kBarRect, rect); }
std::optional<Rect> bar_rect(const Gui& gui) {
  const auto* mark = gui.memory.get(kBarRect);
  if (mark == nullptr || !std::holds_alternative<Rect>(*mark)) return std::nullopt;
  return std::get<Rect>(*mark);
}

// After a leading '-' or '=' anything may follow; otherwise every character must be a digit, '.'
// or ','. So "12.5" and "=a" count, "12mm" and empty text do not.
bool starts_value(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '-' || text[0] == '=') return true;
  for (const char c : text) {
    if (!(c >= '0' && c <= '9') && c != '.' && c != ',') return false;
  }
  return true;
}

// Counts presses that were already used, and allows ⇧ because it is part of typing.
std::vector<Key> typing_presses(const Input& input) {
  std::vector<Key> out;
  for (const auto& event : input.events) {
    if (event.kind == Event::Kind::Press && !event.mods.cmd && !event.mods.ctrl && !event.mods.alt) {
      out.push_back(event.key);
    }
  }
  return out;
}

// True means the quit has to wait. The mark makes the next `route` deliver Quit, and the repaint
// makes sure that such a frame comes.
bool quit_after_typing(Gui& gui, bool also_pending) {
  if (!(gui.typing || (also_pending && gui.typed_waits))) return false;
  gui.memory.set(kQuitWaits, true);
  gui.repaint = true;
  return true;
}

void run_settled(Gui& gui, state::AppState& state, state::action::Action action) {
  // These actions leave or save a document, or quit, so text still being edited has to be settled
  // first. A new action of that sort belongs in this list.
  bool waits = ac::holds_alternative<ac::SelectTab>(action) || ac::holds_alternative<ac::CloseTab>(action) ||
               ac::holds_alternative<ac::Quit>(action) || ac::holds_alternative<ac::NextTab>(action) ||
               ac::holds_alternative<ac::PreviousTab>(action) || ac::holds_alternative<ac::Save>(action);
  if (const auto* file = ac::get_if<ac::File>(&action)) {
    waits = std::holds_alternative<files::SaveAs>(file->action) || std::holds_alternative<files::SaveCopy>(file->action);
  }
  // When `end_typing` answers true, the action is queued in `after_typing` and not run here. The
  // return matters because the action has been moved away.
  if (waits && gui.end_typing && gui.end_typing(gui, true)) {
    gui.after_typing.push_back(std::move(action));
    return;
  }
  state.run_guarded(std::move(action));
}

std::span<const BoundChord> bound() {
  // Built on first use and kept, so the returned span stays valid.
  static const std::vector<BoundChord> table = build_bound();
  return table;
}

// ---- lit lists ----

Lit Lit::new_(Gui& gui, std::string id, std::span<const std::uint8_t> enabled, std::optional<std::size_t> current) {
  // Asks the next `route` to take the arrow keys, Home, End and Enter for a list. The keys read
  // below were stored by the latest `route`, so a list must be drawn every frame to keep receiving
  // them.
  gui.memory.set(kListClaimed, true);
  bool activate = false;
  auto dir = ListDir::None;
  if (const auto* keys = gui.memory.get(kListKeys); keys && std::holds_alternative<std::array<std::uint8_t, 2>>(*keys)) {
    const auto& pair = std::get<std::array<std::uint8_t, 2>>(*keys);
    activate = pair[0] != 0;
    // The stored byte is checked against the last direction before the cast, and anything larger
    // counts as no movement.
    if (pair[1] <= static_cast<std::uint8_t>(ListDir::None)) dir = static_cast<ListDir>(pair[1]);
  }
  Lit out;
  out.id = std::move(id);
  out.moved = dir != ListDir::None;
  out.activate = activate;
  std::optional<std::size_t> lit;
  const auto* stored = gui.memory.get(out.id);
  const auto& pointer = gui.input.pointer;
  // The pointer chooses a row only in a frame where it moved. One resting on the list would
  // otherwise undo every arrow key.
  if (stored != nullptr && std::holds_alternative<LitRows>(*stored) && pointer.moved) {
    const auto& rows = std::get<LitRows>(*stored);
    // Row rectangles from an older pass may no longer match what is on screen, so only those of
    // this pass or the one before are used.
    if (rows.pass + 1 >= gui.pass) {
      for (const auto& row : rows.rows) {
        if (row.rect.contains(pointer.x, pointer.y)) {
          lit = row.index;
          break;
        }
      }
    }
  }
  if (!lit) lit = current;
  const auto on = [&](std::size_t i) { return i < enabled.size() && enabled[i] != 0; };
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    if (!on(i)) continue;
    if (!first) first = i;
    last = i;
  }
  // With no enabled row nothing is lit, whatever the pointer or `current` says.
  if (!first) {
    lit.reset();
  } else if (dir == ListDir::First) {
    lit = first;
  } else if (dir == ListDir::Last) {
    lit = last;
  } else if (dir == ListDir::Down) {
    // With nothing lit, or a disabled row lit, Down starts from the first enabled row and Up,
    // below, from the last.
    if (!lit || !on(*lit)) {
      lit = first;
    } else {
      std::optional<std::size_t> next;
      for (std::size_t i = *lit + 1; i < enabled.size() && !next; ++i) {
        if (on(i)) next = i;
      }
      // Wraps around. With enabled {1,0,1}, Down from row 0 skips to row 2, and Down from row 2
      // returns to row 0.
      lit = next ? next : first;
    }
  } else if (dir == ListDir::Up) {
    if (!lit || !on(*lit)) {
      lit = last;
    } else {
      std::optional<std::size_t> before;
      // The test runs before the decrement, so the first row looked at is the one above the lit
      // row, and the unsigned index never passes below zero inside the body.
      for (std::size_t i = *lit; i-- > 0 && !before;) {
        if (on(i)) before = i;
      }
      lit = before ? before : last;
    }
  }
  out.lit = lit.has_value();
  // Reads 0 when nothing is lit, so check `lit` before using `index`.
  out.index = lit.value_or(0);
  return out;
}

Lit::Finished Lit::finish(Gui& gui) {
  // Keeps this pass's row rectangles under the list's id, where `new_` finds them for the pointer
  // test. Call this once all the rows have been added.
  gui.memory.set(id, LitRows{gui.pass, std::move(rows)});
  rows.clear();
  Finished out;
  if (lit) out.index = index;
  out.activated = lit && activate;
  return out;
}

// ---- routing ----

std::optional<double> KeyState::layer_due(double now) const {
  // The time left until the nearest running hold reaches its threshold. A hold that has already
  // reached it gives nothing, so no wake-up is asked for while the badges stay on. The slack
  // matches the one in `update_hold`.
  std::optional<double> due;
  for (const Hold* hold : {&cmd_hold, &shift_hold}) {
    const double left = hold->start + kHoldSeconds - now;
    if (hold->running && left > kHoldSlack) app::sooner(due, left);
  }
  return due;
}

// The order is the rule here: a pass that takes a key marks its event used, which hides it from
// the later passes. Most actions are gathered in `out_` and delivered at the end in that order.
// The waiting quit, the sheets' answers and the palette are delivered at once, so state read
// before them may have to be read again.
void KeyState::route(Gui& gui, state::AppState& state) {
  auto& input = gui.input;
  const auto deliver = [&](state::action::Action a) {
    // A `run` hook replaces `run_settled` entirely, including its wait for typing.
    if (hooks.run) {
      hooks.run(gui, state, std::move(a));
    } else {
      run_settled(gui, state, std::move(a));
    }
  };
  // 1. The held modifiers.
  state.modifiers = input.held;
  // 2. A quit that waited for typing.
  if (take_flag(gui.memory, kQuitWaits)) deliver(ac::Quit{});
  // Read after anything ran: an action may change the tabs.
  const auto* doc = state.front_doc();
  // 3. Keys that belong to text.
  const bool typing_claimed = take_flag(gui.memory, kTypingClaimed);
  const bool terminal_keys = state.terminal_has_keys();
  bool text = gui.text_focus || typing_claimed || terminal_keys;
  // 4. The Escape claim.
  const bool esc_claimed = take_flag(gui.memory, kEscClaimed) || gui.popup_open;
  // 5. Lit lists.
  if (take_flag(gui.memory, kListClaimed)) {
    // Every one of these keys is consumed even though only one direction is used, so none of them
    // reaches a later pass.
    const bool down = consume_any(input, Key::Down) > 0;
    const bool up = consume_any(input, Key::Up) > 0;
    const bool home = consume_any(input, Key::Home) > 0;
    const bool end = consume_any(input, Key::End) > 0;
    const bool enter = consume_any(input, Key::Enter) > 0;
    // If several were pressed in one frame, End wins over Home, then Up, then Down.
    const auto dir = end ? ListDir::Last : home ? ListDir::First : up ? ListDir::Up : down ? ListDir::Down : ListDir::None;
    // Enter first, then the direction, in the order `Lit::new_` reads them.
    gui.memory.set(kListKeys, std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(enter), static_cast<std::uint8_t>(dir)});
  } else {
    // Clears the last answer, otherwise an old press would act again on the next list that opens.
    gui.memory.set(kListKeys, std::array<std::uint8_t, 2>{0, static_cast<std::uint8_t>(ListDir::None)});
  }
  // 6. Keys in use: the bar's slots and twins and the selection's verbs; the unbound ⌥ and ⇧ rows.
  const auto bar = state.bar();
  in_use_.clear();
  const auto slots = bar ? bar->slots : std::span<const commands::VerbDef>{};
  // The bar's slots live in the static tables: the same span is the same slots.
  if (slots.data() != bar_keys_of_.data() || slots.size() != bar_keys_of_.size()) {
    bar_keys_.clear();
    for (const auto& slot : slots) {
      // One entry per slot, even for a slot without keys, so `bar_keys_[i]` belongs to
      // `bar->slots[i]` in steps 9.5 and 9.6.
      auto& [key, twin] = bar_keys_.emplace_back();
      if (slot.key) key = Chord::parse(*slot.key);
      // A twin counts only with a label, because `twin_of` falls back to that label.
      if (slot.twin_key && slot.twin_label) twin = Chord::parse(*slot.twin_key);
    }
    bar_keys_of_ = slots;
  }
  for (const auto& [key, twin] : bar_keys_) {
    if (key) in_use_.push_back(*key);
    if (twin) in_use_.push_back(*twin);
  }
  const auto verbs = hooks.selection_verbs ? hooks.selection_verbs(state) : std::vector<opbar::verbs::Verb>{};
  for (const auto& verb : verbs) {
    if (const auto c = verb.key ? Chord::parse(*verb.key) : std::nullopt) in_use_.push_back(*c);
  }
  const auto used_here = [&](const Chord& chord) {
    for (const auto& c : in_use_) {
      if (c == chord) return true;
    }
    return false;
  };
  not_yet_.clear();
  const auto rows = commands::shortcuts();
  const auto& chords = shortcut_chords();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& chord = chords[i].chord;
    if (!chord || chords[i].bound_or_menus || !names_alt_or_shift(*chord) || used_here(*chord)) continue;
    // These rows are tried in pass 7 before the plain bound chords. A row whose chord the bar or
    // the selection uses now is left out, so it cannot take the key from them.
    not_yet_.push_back(i);
  }
  // 7. A file sheet takes every key.
  if (state.files.sheet) {
    const auto& sheet = *state.files.sheet;
    std::optional<files::Choice> answer;
    if (sheet.name_field) {
      // Escape is consumed before the loop, which would mark it used without giving an answer.
      if (consume_any(input, Key::Escape) > 0) answer = files::Choice{files::choice::Cancel{}};
      for (auto& event : input.events) {
        if (event.kind != Event::Kind::Press && event.kind != Event::Kind::Release) continue;
        static constexpr std::array<Key, 8> kKept = {Key::Left, Key::Right, Key::Backspace, Key::Enter,
                                                     Key::Delete, Key::Home, Key::End, Key::A};
        bool kept = false;
        for (const auto k : kKept) kept = kept || event.key == k;
        // Only presses and releases are blocked. Text events and the kept keys stay unused for the
        // name field.
        if (!kept) event.used = true;
      }
    } else {
      // Enter picks the last button. Later lines overwrite the answer, so in one frame Escape
      // beats Enter, and ⌘⌫ beats both when the sheet has an extra button.
      if (Chord::count(plain(Key::Enter), input) > 0 && !sheet.buttons.empty()) answer = sheet.buttons.back().second;
      if (consume_any(input, Key::Escape) > 0) answer = files::Choice{files::choice::Cancel{}};
      if (Chord::count(with_cmd(Key::Backspace), input) > 0 && sheet.extra) answer = sheet.extra->second;
      for (auto& event : input.events) {
        if (event.kind == Event::Kind::Press || event.kind == Event::Kind::Release || event.kind == Event::Kind::Text) {
          event.used = true;
        }
      }
    }
    if (answer) deliver(ac::File{files::SheetChoice{*answer}});
    // Nothing below runs while a file sheet is up, so no chord can act behind it.
    return;
  }
  // 8. An import waiting in its sheet.
  if (state::asm_import::import_sheet(state)) {
    // Only Enter and Escape are consumed here. Other keys stay unused, but the return below keeps
    // them from reaching any chord. If both are pressed, Confirm is delivered before Close.
    if (consume_any(input, Key::Enter) > 0) {
      deliver(ac::Import{state::asm_import::ImportAction{state::asm_import::ImportStep::Confirm, {}}});
    }
    if (consume_any(input, Key::Escape) > 0) {
      deliver(ac::Import{state::asm_import::ImportAction{state::asm_import::ImportStep::Close, {}}});
    }
    return;
  }
  // 9. The terminal first, then the chord pass.
  if (terminal_keys && hooks.terminal_keys) {
    hooks.terminal_keys(gui, state);
    // The hook is handed the whole state and may change the tabs, so the document is looked up
    // again.
    doc = state.front_doc();
  }
  out_.clear();
  auto& out = out_;
  bool esc_was_taken = false;

  // Pass 1: the text of last frame's command keys.
  for (auto& key : pending) {
    // A key used as a command in one frame may have its text arrive in the next. Dropping it here
    // keeps the letter out of a field that the command opened.
    if (key != Key::None) input.drop_text_of(key);
    key = Key::None;
  }
  // Pass 2: modifier holds.
  {
    const auto& m = input.held;
    const bool pointer = input.pointer.down || input.pointer.pressed;
    const bool pressed = input.any_press();
    // Any press, other modifier or pointer button ends the hold, so ⌘ as part of a chord such as
    // ⌘C does not bring up the badges.
    const bool cmd_alone = m.cmd && !m.ctrl && !m.alt && !m.shift && !pressed && !pointer;
    const bool shift_alone = m.shift && !m.cmd && !m.ctrl && !m.alt && !pressed && !pointer && !terminal_keys;
    // Pressing the pointer ends a hold, which would take the badges away during a click on the
    // bar. `bar_hold` freezes both flags until the button is released.
    if (input.pointer.pressed && (state.cmd_layer || state.shift_twins)) {
      const auto rect = bar_rect(gui);
      if (rect && rect->contains(input.pointer.x, input.pointer.y)) bar_hold = true;
    }
    if (bar_hold && !input.pointer.down) bar_hold = false;
    if (!bar_hold) {
      // The frame after the badges come or go is drawn too: the toolkit's windows that carry them settle.
      const bool cmd_flipped = update_hold(cmd_hold, cmd_alone, gui.now, state.cmd_layer);
      const bool shift_flipped = update_hold(shift_hold, shift_alone, gui.now, state.shift_twins);
      if (cmd_flipped || shift_flipped) gui.repaint = true;
    }
  }
  // Pass 3: the palette, in every state, at once.
  if (Chord::count(with_cmd(Key::K), input) > 0) {
    // `keyed` may answer with nothing, and then nothing runs, though the press is used up.
    if (auto a = state.keyed(ac::OpenPalette{})) deliver(std::move(*a));
    doc = state.front_doc();
  }
  // Pass 4: the command gate.
  const bool overlay = state.overlay_open();
  // Points into the document, so it has to be fetched again after anything that may change the
  // document or the tabs.
  const state::document::Armed* armed = doc != nullptr && doc->armed ? &*doc->armed : nullptr;
  const bool in_sketch = doc != nullptr && doc->mode == state::document::Mode::Sketch;
  // Evaluated again because pass 3 may just have opened the palette, and the rest of this frame's
  // keys then belong to it.
  text = text || gui.text_focus || state.ui.palette_query.has_value();
  if (!text && armed != nullptr && !in_sketch && !overlay) {
    const char* first = first_unused_text(input);
    // With a command armed outside a sketch, a first text of '-' or '=' begins a value. The
    // frame's keys are then kept from plain chords on those characters.
    if (first != nullptr && (first[0] == '-' || first[0] == '=')) text = true;
  }
  // Pass 5: sketch keys and the assembly clipboard.
  if (!text && !esc_claimed && !gui.popup_open) {
    if (hooks.sketch_keys) {
      for (auto& a : hooks.sketch_keys(gui, state)) out.push_back(std::move(a));
      doc = state.front_doc();
      armed = doc != nullptr && doc->armed ? &*doc->armed : nullptr;
    }
    if (doc != nullptr && doc->model.kind == model::ModelKind::Assembly) {
      // The clipboard shortcut can arrive as a key press, as a Copy or Paste event, or as both.
      // The press notes its kind and time here so that the loop below can recognise its double.
      if (Chord::count(with_cmd(Key::C), input) > 0) {
        out.push_back(ac::CopyParts{});
        clip = Clip::Copy;
        clip_time = gui.now;
      }
      if (Chord::count(with_cmd(Key::V), input) > 0) {
        out.push_back(ac::PasteParts{});
        clip = Clip::Paste;
        clip_time = gui.now;
      }
      for (auto& event : input.events) {
        if (event.used || (event.kind != Event::Kind::Copy && event.kind != Event::Kind::Paste)) continue;
        // Marked used before the test, so that a double is swallowed as well. With both in one
        // frame the time difference is 0 and only the press acts.
        event.used = true;
        const auto kind = event.kind == Event::Kind::Copy ? Clip::Copy : Clip::Paste;
        if (clip == kind && gui.now - clip_time <= kClipSeconds) continue;
        out.push_back(kind == Clip::Copy ? ac::Action(ac::CopyParts{}) : ac::Action(ac::PasteParts{}));
      }
    }
  }
  // Pass 6: Escape.
  if (has_unused_press(input, Key::Escape, true)) {
    if (esc_claimed) {
      consume_any(input, Key::Escape);
      esc_was_taken = true;
    } else if (overlay) {
      consume_any(input, Key::Escape);
      out.push_back(ac::CloseOverlay{});
    } else if (!text) {
      consume_any(input, Key::Escape);
      out.push_back(ac::Cancel{});
    }
  }
  // Pass 7: bound chords and unbound ⌥ / ⇧ rows, longer chords first.
  const auto left_to_bar = [&](const Chord& chord) {
    // Only the slots' own keys are compared, not their twins. A bound chord that is also a slot's
    // key is left for step 9.6.
    for (const auto& [key, twin] : bar_keys_) {
      if (key && *key == chord) return true;
    }
    return false;
  };
  const auto try_bound = [&](bool long_ones) {
    for (const auto& b : bound()) {
      if (names_alt_or_shift(b.chord) != long_ones || !keys_pass_text(b.chord, text) || left_to_bar(b.chord)) continue;
      // Several presses of one chord within a frame give a single action here, unlike the slots in
      // 9.6.
      if (Chord::count(b.chord, input) > 0) out.push_back(b.action);
    }
  };
  try_bound(true);
  for (const auto i : not_yet_) {
    const auto& chord = *chords[i].chord;
    if (!keys_pass_text(chord, text)) continue;
    if (Chord::count(chord, input) > 0) out.push_back(ac::NotYet{rows[i].label});
  }
  try_bound(false);
  // Pass 8: tabs.
  for (std::size_t i = 0; i < 8; ++i) {
    // Relies on Num1 to Num8 having consecutive values: ⌘3 has i = 2 and selects the third tab.
    const auto key = static_cast<Key>(static_cast<int>(Key::Num1) + static_cast<int>(i));
    if (Chord::count(with_cmd(key), input) > 0) out.push_back(ac::SelectTab{i});
  }
  // ⌘9 means the last tab, so with 12 tabs it selects index 11. The test for empty keeps the
  // subtraction from wrapping around.
  if (Chord::count(with_cmd(Key::Num9), input) > 0 && !state.tabs.empty()) {
    out.push_back(ac::SelectTab{state.tabs.size() - 1});
  }
  if (Chord::count(with_cmd(Key::W), input) > 0) out.push_back(ac::CloseTab{state.front});
  // Pass 9: the rest, only when keys do not belong to text.
  if (!text) {
    Chord alt_enter = plain(Key::Enter);
    alt_enter.alt = 1;
    // 9.1 The start card.
    if (state.ui.start_card && armed == nullptr && doc != nullptr && doc->selection.empty() &&
        Chord::count(alt_enter, input) > 0) {
      out.push_back(ac::NotYet{"Build it with me"});
    }
    // 9.2 Selection verbs on ⌥⏎.
    for (const auto& verb : verbs) {
      const auto c = verb.key ? Chord::parse(*verb.key) : std::nullopt;
      if (c && verb.action && *c == alt_enter && Chord::count(*c, input) > 0) out.push_back(*verb.action);
    }
    // 9.3 The Mate command's own Enter keys.
    if (armed != nullptr && armed->command == "Mate") {
      // Tried before the plain Enter of step 9.4, which could otherwise answer the same press.
      Chord shift_enter = plain(Key::Enter);
      shift_enter.shift = 1;
      if (Chord::count(shift_enter, input) > 0) {
        out.push_back(ac::Mate{state::asm_mate::MateAction{state::asm_mate::MateAction::DoneRepeat{}}});
      }
      if (Chord::count(with_cmd(Key::Enter), input) > 0) out.push_back(ac::Done{});
    }
    // 9.4 Enter, unless it ends a value typed this frame.
    if (!(armed != nullptr && starts_value(text_before_enter(input))) && Chord::count(plain(Key::Enter), input) > 0) {
      out.push_back(overlay ? ac::Action(ac::CloseOverlay{}) : ac::Action(ac::Done{}));
    }
    const auto twin_of = [&](const commands::VerbDef& slot) {
      if (hooks.shift_action) {
        if (auto a = hooks.shift_action(state, slot)) return std::move(*a);
      }
      // Callers must have checked that the slot has a twin label. Both do, here through
      // `bar_keys_` and in 9.8 directly.
      return ac::Action(ac::NotYet{*slot.twin_label});
    };
    if (bar) {
      // 9.5 Twins.
      for (std::size_t i = 0; i < bar_keys_.size(); ++i) {
        const auto& twin = bar_keys_[i].second;
        if (twin && Chord::count(*twin, input) > 0) out.push_back(twin_of(bar->slots[i]));
      }
      // 9.6 Slots, and their function keys with that preference.
      // Slots keyed with ⇧ or ⌥ first: "tab" would answer a ⇧tab press.
      const bool fkeys = state.settings.keys == commands::KeysMode::FKeys;
      for (const bool long_ones : {true, false}) {
        for (std::size_t i = 0; i < bar_keys_.size(); ++i) {
          const auto& slot = bar->slots[i];
          const auto& key = bar_keys_[i].first;
          // A slot without a key falls into the second round, so its function key still works.
          if ((key && names_alt_or_shift(*key)) != long_ones) continue;
          int n = key ? Chord::count(*key, input) : 0;
          if (fkeys && slot.slot >= 1 && slot.slot <= 10) {
            // Slots 1 to 10 map to F1 to F10, which relies on consecutive key values: slot 3 gives
            // F1 + 2, that is F3.
            n += Chord::count(plain(static_cast<Key>(static_cast<int>(Key::F1) + slot.slot - 1)), input);
          }
          // One action per press, so two quick presses in one frame both count.
          for (int k = 0; k < n; ++k) out.push_back(ac::PressSlot{slot.slot});
        }
      }
    }
    // 9.7 The armed command's repeat key.
    if (armed != nullptr && hooks.repress_key) {
      if (const auto text_key = hooks.repress_key(state)) {
        if (auto c = Chord::parse(*text_key)) {
          c->shift = 0;
          c->alt = 0;
          // ⇧ and ⌥ are cleared from the chord and must not be held either, so presses with them
          // stay free for other commands.
          const int n = input.consume(c->key, [&](const Mods& m) { return !m.shift && !m.alt && c->matches(m); });
          for (int i = 0; i < n; ++i) {
            // The key's letter is dropped so that it is not typed into the command's value. A
            // chord with ⌘ or ⌃ skips this.
            if (!names_cmd_ctrl_alt(*c)) input.drop_text_of(c->key);
            out.push_back(ac::Repress{});
          }
        }
      }
    }
    // 9.8 The part verbs stay reachable while a command's own row shows.
    if (armed != nullptr && doc->mode == state::document::Mode::Part && bar && bar->command_row) {
      // If the bar already shows the Part slots, steps 9.5 and 9.6 have handled them. Here the
      // numbers are those of the Part row, hence PressVerb and not PressSlot.
      if (const auto* part = commands::mode("Part"); part != nullptr && bar->slots.data() != part->slots.data()) {
        for (const auto& slot : part->slots) {
          if (!slot.twin_key || !slot.twin_label) continue;
          if (const auto c = Chord::parse(*slot.twin_key); c && Chord::count(*c, input) > 0) out.push_back(twin_of(slot));
        }
        for (const auto& slot : part->slots) {
          if (!slot.key) continue;
          const auto c = Chord::parse(*slot.key);
          const int n = c ? Chord::count(*c, input) : 0;
          for (int i = 0; i < n; ++i) out.push_back(ac::PressVerb{slot.slot});
        }
      }
    }
    // 9.9 Removing the hovered hole centre.
    if (armed != nullptr && armed->command == "Hole" && hooks.hovered_centre) {
      if (const auto centre = hooks.hovered_centre(state)) {
        // The sum evaluates both counts, so ⌫ and ⌦ are both used up. This comes before 9.10,
        // where a selection verb on ⌫ could take the press.
        if (Chord::count(plain(Key::Backspace), input) + Chord::count(plain(Key::Delete), input) > 0) {
          out.push_back(ac::RemoveHole{*centre});
        }
      }
    }
    // 9.10 Selection verbs, those keyed with ⇧ or ⌥ first (⇧B before B).
    for (const bool long_ones : {true, false}) {
      for (const auto& verb : verbs) {
        const auto c = verb.key ? Chord::parse(*verb.key) : std::nullopt;
        if (!c || !verb.action || names_alt_or_shift(*c) != long_ones) continue;
        int n = Chord::count(*c, input);
        // A verb on ⌫ answers ⌦ with the same modifiers too.
        if (c->key == Key::Backspace) {
          Chord del = *c;
          del.key = Key::Delete;
          n += Chord::count(del, input);
        }
        if (n > 0) out.push_back(*verb.action);
      }
    }
    // 9.11 Every other unbound row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& chord = chords[i].chord;
      if (!chord || chords[i].bound_or_menus) continue;
      // Escape and Enter have their own steps above. A press left unused there was left on purpose
      // and must not turn into a NotYet here.
      if (chord->key == Key::Escape || chord->key == Key::Enter) continue;
      if (Chord::count(*chord, input) > 0) out.push_back(ac::NotYet{rows[i].label});
    }
  }
  // Pass 10: command keys whose text has not arrived; the newest four are kept.
  {
    // Pass 1 has emptied `pending`, so this counts the slots filled in this frame.
    std::size_t kept = 0;
    for (std::size_t e = 0; e < input.events.size(); ++e) {
      const auto& event = input.events[e];
      if (!event.used || event.kind != Event::Kind::Press || event.mods.cmd || event.mods.ctrl || event.mods.alt) continue;
      bool typed_key = !char_of(event.key).empty();
      for (const auto k : kNoTextKeys) typed_key = typed_key && event.key != k;
      if (!typed_key) continue;
      // Presses of this key up to this one, against the texts of it that arrived this frame.
      std::size_t presses = 0;
      // Pairs presses with texts by count. If B was pressed twice and one "b" has arrived, the
      // first press has 1 against 1 and is settled, the second has 2 against 1 and is remembered.
      std::size_t texts = 0;
      const auto ch = char_of(event.key);
      for (std::size_t j = 0; j < input.events.size(); ++j) {
        const auto& other = input.events[j];
        if (j <= e && other.kind == Event::Kind::Press && other.key == event.key && other.used && !other.mods.cmd &&
            !other.mods.ctrl && !other.mods.alt) {
          ++presses;
        }
        if (other.kind == Event::Kind::Text && other.text.size() == 1) {
          char c = other.text[0];
          // Folds ASCII capitals, so a "B" typed with ⇧ counts for the key whose character is 'b'.
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          if (c == ch[0]) ++texts;
        }
      }
      if (presses <= texts) continue;
      if (kept == pending.size()) {
        // Full: the oldest entry is shifted out to make room for this key at the end.
        for (std::size_t i = 1; i < pending.size(); ++i) pending[i - 1] = pending[i];
        pending.back() = event.key;
      } else {
        pending[kept++] = event.key;
      }
    }
  }
  if (esc_was_taken) gui.popup_open = false;
  // Written as false too, so that an old true does not linger for `esc_taken`.
  gui.memory.set(kEscTaken, esc_was_taken);
  for (auto& a : out) {
    // Each action passes `keyed` just before it is delivered, so it is judged after the earlier
    // ones of this frame have been delivered. One that comes back empty is skipped.
    if (auto kept = state.keyed(std::move(a))) deliver(std::move(*kept));
  }
}

}  // namespace tarnel_fe::keys
