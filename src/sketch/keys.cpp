// What the open sketch's editor is in the middle of, and the frame's keys the sketch takes.
#include "tarnel_fe/sketch/keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/white_space.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/params.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/sketch/typed.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::sketch::keys {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;
using tarnel_fe::commands::Chord;
using tarnel_fe::keys::Event;
using tarnel_fe::keys::Input;
using tarnel_fe::keys::Key;
namespace ac = state::action;
namespace draw = ombric_sketch::editor::draw_input;

constexpr std::string_view kDot = " \u00b7 ";

// The one cmd argument fills both cmd and command, so a chord built here cannot set one without
// the other. The flags are stored as 0 or 1.
Chord chord_of(Key key, bool shift = false, bool alt = false, bool cmd = false) {
  Chord c;
  c.key = key;
  c.shift = shift ? 1 : 0;
  c.alt = alt ? 1 : 0;
  c.cmd = cmd ? 1 : 0;
  c.command = cmd ? 1 : 0;
  return c;
}

// Command is fixed at false here. A key that needs ⌘ has to be built as its own InputEvent, as
// step 6 of take does for ⌘A.
void send_key(Editor& editor, KeyCode::Named key, bool shift = false, bool alt = false) {
  editor.input(InputEvent{InputEvent::Key{.modifiers = {.shift = shift, .command = false, .alt = alt},
                                          .key = KeyCode::named(key)}});
}

// The editor's named key for a routing key; none for the keys it does not name.
std::optional<KeyCode::Named> named(Key key) {
  // A key that ends in the default is skipped by the event loop in take and stays unused, so later
  // steps can still read it as a shortcut.
  switch (key) {
    case Key::Escape: return KeyCode::Named::Escape;
    case Key::Enter: return KeyCode::Named::Enter;
    case Key::Backspace: return KeyCode::Named::Backspace;
    case Key::Delete: return KeyCode::Named::Delete;
    case Key::Tab: return KeyCode::Named::Tab;
    case Key::Left: return KeyCode::Named::Left;
    case Key::Right: return KeyCode::Named::Right;
    case Key::Up: return KeyCode::Named::Up;
    case Key::Down: return KeyCode::Named::Down;
    default: return std::nullopt;
  }
}

// The key that types the character by itself: letters in either case, digits and the named punctuation.
std::optional<Key> key_of_char(std::string_view c) {
  // A character of several UTF-8 bytes has no key here; press_of then looks for a shifted press
  // instead.
  if (c.size() != 1) return std::nullopt;
  char ch = c.front();
  // Capitals are folded to lower case before the comparison, so "A" and "a" both lead to the press
  // of the same key.
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // The walk depends on the order of the Key enum: a key placed before Escape or after Z would not
  // be found.
  for (int k = static_cast<int>(Key::Escape); k <= static_cast<int>(Key::Z); ++k) {
    const auto key = static_cast<Key>(k);
    if (key == Key::Questionmark) continue;
    const auto typed = tarnel_fe::keys::char_of(key);
    if (typed.size() == 1 && typed.front() == ch) return key;
  }
  return std::nullopt;
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> split_chars(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Counting starts at one byte, so the loop advances even on a stray continuation byte. For
    // "é", the bytes C3 A9, the second has the top bits 10 and joins the first, giving n = 2.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0U) == 0x80U) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// The field kind's word in a refusal of a negative value.
std::string negative_refusal(draw::DrawValue kind) {
  std::string out = std::string(draw::label(kind)) + " can't be negative";
  if (kind == draw::DrawValue::Length || kind == draw::DrawValue::Width || kind == draw::DrawValue::Height ||
      kind == draw::DrawValue::Distance) {
    out += " \u00b7 the pointer's side sets which way it goes";
  }
  return out;
}

// While this is false, take returns before it reads or marks any event, so the presses stay unused
// for whatever holds the keyboard.
bool keyboard_free(const state::AppState& app) {
  return !app.overlay_open() && !app.files.sheet && !app.sketches.renaming;
}

// Presses of the key held with neither ⌘ nor ⌃, marked used; their count.
int plain_presses(Input& input, Key key) {
  // Shift and alt do not matter, so a shifted Escape counts as well. Because the presses are
  // marked used, callers test their own state first and call this last.
  return input.consume(key, [](const tarnel_fe::keys::Mods& held) { return !held.cmd && !held.ctrl; });
}

// A focus counts only when its id is still a constraint of the sketch, so a leftover id does not
// make Backspace or Delete look as if it had a target.
bool something_picked(const Editor& editor) {
  return !editor.selection.empty() || (editor.focus && editor.sketch.constraints.get(*editor.focus) != nullptr);
}

// A pointer gesture under way: a press not released, or a drag of geometry, a label, a curve end, a trim
// path or the view.
bool pointer_busy(const Editor& editor) {
  return editor.press || editor.drag || editor.label_drag || editor.extend_drag || editor.power_trim ||
         editor.pan_from;
}

// The number of characters of a key text.
std::size_t key_length(std::string_view key) { return split_chars(key).size(); }

// A tool beyond the bar by its label: its action run, or its refusal as a notice; nothing for other labels.
void open_more(state::AppState& app, std::string_view label) {
  auto known = more(app, label);
  if (auto* action = std::get_if<ac::Action>(&known)) {
    app.run(std::move(*action));
  } else if (const auto* why = std::get_if<std::string>(&known)) {
    app.refuse(std::string(label) + std::string(kDot) + *why);
  }
}

// What a conflict choice said: for the status note, or for a notice.
struct Said {
  std::string text;
  // True queues the text as a Refuse action for the caller of take; false flashes it from within
  // take.
  bool notice = false;
};

}  // namespace

// The three flags gate different parts of take: typing stops it at step 18, fields at step 20, and
// drawing matters to Enter alone. With empty, unlocked fields and no chain, a tool other than
// Point gives fields without typing or drawing, so arrows and Tab reach the editor but Enter does
// not. Under Point the same state leaves fields false, and the letter shortcuts keep working.
Busy Busy::of(const Editor& editor) {
  const auto input = editor.draw_input();
  const bool entry = editor.dimension_entry().has_value();
  const bool chain = editor.chain.has_value();
  const bool text = input && !input->text.empty();
  const bool locked =
      input && std::ranges::any_of(input->entries, [](const auto& field) { return field.locked; });
  const bool point = editor.tool == Tool::Point;
  return Busy{
      .typing = entry || text,
      .fields = (input && (text || locked || !point)) || chain,
      .drawing = text || locked || chain,
  };
}

// Each character goes first to an open value edit or draw field; failing that, one that can start
// a number re-opens the focused dimension. The result lists the characters taken, in order, and
// those missing from it are left for the shortcuts.
std::vector<std::string> characters(ombric_core::sketch_mode::SketchSession& session, std::string_view text,
                                    std::optional<std::string>& followed) {
  Editor& editor = session.editor;
  std::vector<std::string> out;
  const auto take_char = [&](std::string_view c) {
    editor.input(InputEvent{InputEvent::Text{std::string(c)}});
    out.emplace_back(c);
  };
  for (const std::string_view c : split_chars(text)) {
    // 1-2.
    if (editor.value_edit || editor.draw_accepts(c)) {
      take_char(c);
      continue;
    }
    // 3.
    const bool starts = c == "-" || c == "." || (c.size() == 1 && c.front() >= '0' && c.front() <= '9');
    const auto picked = editor.focus;
    const bool dimension = picked && editor.sketch.constraints.get(*picked) != nullptr &&
                           editor.sketch.constraints.get(*picked)->is_dimension();
    if (!starts || editor.dimension_entry() || editor.draw_input() || !dimension) continue;
    const std::uint64_t id = *picked;
    // The formula is read, and its name copied, before the edit command runs, so the pointer into
    // the sketch's expressions is not used after it. A formula that trims to a bare parameter name
    // fills name; one such as "width*2" sets more_than_name.
    const std::string* formula = editor.sketch.expressions.get(id);
    std::optional<std::string> name;
    if (formula != nullptr) {
      const std::string_view trimmed = base::trim(*formula);
      if (ombric_part::params::is_name(trimmed)) name = std::string(trimmed);
    }
    const bool more_than_name = formula != nullptr && !name;
    editor.command(Command{Command::EditConstraint{id}});
    session.reopened = id;
    // This is assigned even when name is empty, so a name followed by an earlier dimension does
    // not carry over to this one.
    followed = name;
    if (more_than_name) {
      // The character that opened a longer formula is not sent to the editor. It is still reported
      // as taken, so the caller marks its press used and no shortcut runs from it.
      out.emplace_back(c);
    } else if (editor.value_edit || editor.draw_accepts(c)) {
      take_char(c);
    }
  }
  return out;
}

// Finds the press that typed a character, so that the caller can mark it used. A character with
// its own key matches the earliest unused press of that key; for "11" the second "1" finds the
// second press, because the caller marks the first in between. Any other character takes the
// nearest unused shifted press before the text event: with before = 3, the events 2, 1 and 0 are
// tried in that order.
std::optional<std::size_t> press_of(std::span<const Event> events, std::size_t count, std::size_t before,
                                    std::string_view c) {
  count = std::min(count, events.size());
  const auto pressed = [](const Event& e) { return e.kind == Event::Kind::Press && !e.used && !e.mods.cmd; };
  if (const auto key = key_of_char(c)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (pressed(events[i]) && events[i].key == *key) return i;
    }
    return std::nullopt;
  }
  // From just before the text event back to the first; nothing before the first event.
  for (std::size_t i = std::min(count, before); i > 0; --i) {
    const Event& e = events[i - 1];
    if (pressed(e) && e.mods.shift) return i - 1;
  }
  return std::nullopt;
}

// The numbered steps are an order of priority: conflict choices and cancelled gestures come first,
// then typed values, then shortcuts. An event marked used by one step is passed over by later
// ones, so moving a step changes who gets a key. Most effects happen at once; the returned actions
// are for the caller to run.
std::vector<ac::Action> take(state::AppState& app, Input& input) {
  std::vector<ac::Action> queued;
  // 1.
  if (!keyboard_free(app)) return queued;
  // With no open session the whole input goes to sketch3::keys instead, and nothing is queued.
  auto* open = session_mut(app);
  if (open == nullptr) {
    sketch3::keys(app, input);
    return queued;
  }
  auto* doc = app.front_doc();
  const state::document::DocId id = doc->id;
  // Compared with a second count at step 11: if steps 3 to 10 used at least one event, the prompt
  // is cleared. Keys used by later steps do not count towards this.
  const auto used_before = std::ranges::count_if(input.events, [](const Event& e) { return e.used; });
  // 2.
  const std::string name = doc->sketch_name();
  // 3.
  std::optional<Said> said;
  if (conflict(open->editor, name)) {
    // The last choice in a frame decides the message, and a choose that returns nothing clears an
    // earlier one. The message is held until step 12.
    const auto choice = [&](int number) {
      if (auto made = choose(*open, number, name)) {
        said = Said{.text = std::move(made->second), .notice = made->first};
      } else {
        said.reset();
      }
    };
    if (Chord::count(chord_of(Key::Enter, false, true), input) > 0) choice(ALTERNATIVE);
    if (Chord::count(chord_of(Key::Enter), input) > 0) choice(MAKE_DRIVEN);
    if (plain_presses(input, Key::Escape) > 0) choice(LEAVE_OUT);
  }
  Editor& editor = open->editor;
  // 4.
  if (pointer_busy(editor) && plain_presses(input, Key::Escape) > 0) editor.input(InputEvent{InputEvent::Leave{}});
  // 5.
  bool paste_cancelled = false;
  // The state is tested before the press is consumed, so without a paste under way Escape stays
  // free for the event loop. An Escape already spent on a pointer gesture in step 4 does not also
  // cancel the paste.
  if (editor.pasting && plain_presses(input, Key::Escape) > 0) paste_cancelled = editor.cancel_gesture();
  // 6.
  if (editor.dimension_entry() && Chord::count(chord_of(Key::A, false, false, true), input) > 0) {
    editor.input(InputEvent{InputEvent::Key{.modifiers = {.shift = false, .command = true, .alt = false},
                                            .key = KeyCode::character(U'a')}});
  }
  // 7.
  open->keep_reopened_value();
  // 8.
  if (const auto entry = editor.dimension_entry(); entry && !entry->existing && axes(editor, *entry)) {
    // The axis switches once per press, so two Tabs in one frame switch twice. Entries for
    // existing dimensions skip this step, and their Tab reaches the editor through the event loop
    // instead.
    for (int n = Chord::count(chord_of(Key::Tab, true), input); n > 0; --n) editor.switch_dimension_axis_by(true);
    for (int n = Chord::count(chord_of(Key::Tab), input); n > 0; --n) editor.switch_dimension_axis_by(false);
  }
  // 9.
  std::optional<std::string> followed;
  // The followed name is kept per document between frames, because the value may be typed in one
  // frame and entered in another.
  if (const auto at = app.sketches.followed.find(id); at != app.sketches.followed.end()) followed = at->second;
  std::optional<std::string> negative;
  bool to_param = false;
  auto& events = input.events;
  // Events are handled in the order they arrived, and Busy is worked out anew for each press. An
  // Enter that follows a digit in the same frame therefore already sees the typed text.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].used) continue;
    if (events[i].kind == Event::Kind::Text) {
      std::string_view text = events[i].text;
      const auto draw_in = editor.draw_input();
      bool took = false;
      // A minus refused by an empty draw field is cut off and the rest is still typed: "-12"
      // records the refusal and passes "12" on. Setting took marks the event used even if nothing
      // else in it is accepted.
      if (draw_in && draw_in->text.empty() && !editor.value_edit && text.starts_with('-') && !editor.draw_accepts("-")) {
        if (draw_in->active < draw_in->entries.size()) negative = negative_refusal(draw_in->entries[draw_in->active].kind);
        if (const auto press = press_of(events, events.size(), i, "-")) events[*press].used = true;
        text.remove_prefix(1);
        took = true;
      }
      const std::string rest(text);
      const auto taken = characters(*open, rest, followed);
      for (const auto& c : taken) {
        // The press behind each taken character is marked as well as the text event; otherwise the
        // same keystroke could also run a shortcut in a later step.
        if (const auto press = press_of(events, events.size(), i, c)) events[*press].used = true;
      }
      if (took || !taken.empty()) events[i].used = true;
      continue;
    }
    if (events[i].kind != Event::Kind::Press) continue;
    const Event& event = events[i];
    if (event.mods.cmd || event.mods.ctrl) continue;
    const auto key = named(event.key);
    if (!key) continue;
    // Enter on a typed parameter is caught before the editor can receive it. It is only noted
    // here, and enter_param runs once the loop is over.
    if (*key == KeyCode::Named::Enter && param_typed(*open, followed)) {
      events[i].used = true;
      to_param = true;
      continue;
    }
    const Busy busy = Busy::of(editor);
    const bool picked = something_picked(editor);
    const bool select = editor.tool == Tool::Select;
    bool send = false;
    switch (*key) {
      case KeyCode::Named::Left:
      case KeyCode::Named::Right:
      case KeyCode::Named::Up:
      case KeyCode::Named::Down: send = busy.fields; break;
      case KeyCode::Named::Escape:
        // Escape goes to the editor while there is an entry, a field or a set of dimension picks
        // to leave. Otherwise it clears the pick, but only under Select with nothing armed; in the
        // remaining cases it stays unused.
        send = busy.typing || busy.fields || (editor.tool == Tool::SmartDimension && !editor.selection.empty());
        if (!send && picked && !doc->armed && select) {
          editor.selection.clear();
          editor.focus.reset();
          events[i].used = true;
        }
        break;
      case KeyCode::Named::Tab: send = busy.typing || busy.fields; break;
      case KeyCode::Named::Backspace: send = busy.typing || picked; break;
      case KeyCode::Named::Enter: send = busy.typing || busy.drawing; break;
      // Unlike Backspace, Delete is held back while a value is being typed, so it cannot reach the
      // picked geometry by way of the entry.
      case KeyCode::Named::Delete: send = !busy.typing && picked; break;
      default: break;
    }
    if (!send) continue;
    events[i].used = true;
    const bool back_tab = *key == KeyCode::Named::Tab && event.mods.shift;
    // Shift with Tab is turned into BackTab and the shift flag dropped, since the key itself
    // already says which way to go. Other keys keep their shift.
    send_key(editor, back_tab ? KeyCode::Named::BackTab : *key, event.mods.shift && !back_tab, event.mods.alt);
  }
  // Saved for the next frame; step 10 erases it again if no dimension entry is open by then.
  if (followed) {
    app.sketches.followed.insert_or_assign(id, *followed);
  } else {
    app.sketches.followed.erase(id);
  }
  // 10.
  if (!editor.dimension_entry()) app.sketches.followed.erase(id);
  bool commit = false;
  // An Enter the loop left unused ends an open spline gesture. With no gesture open, it sets
  // commit, and set_typed runs at step 15.
  if ((editor.tool == Tool::Spline || editor.tool == Tool::ControlPointSpline) &&
      plain_presses(input, Key::Enter) > 0) {
    const auto gesture = editor.gesture();
    if (gesture && gesture->open) {
      send_key(editor, KeyCode::Named::Enter);
    } else {
      commit = true;
    }
  }
  // 11.
  const auto used_now = std::ranges::count_if(input.events, [](const Event& e) { return e.used; });
  if (used_now > used_before) app.flash_prompt.reset();
  // 12.
  if (said) {
    if (said->notice) {
      queued.push_back(ac::Refuse{std::move(said->text)});
    } else {
      app.flash(std::move(said->text));
    }
  }
  // 13.
  if (paste_cancelled) app.flash("Paste cancelled \u00b7 nothing placed");
  // 14.
  if (negative) {
    const auto* front = app.front_doc();
    // With Line armed the notice starts with "Line · ", so the reader can tell which command
    // refused the value.
    app.refuse(front->armed ? front->armed->command + std::string(kDot) + *negative : *negative);
  }
  if (to_param) enter_param(app);
  // 15.
  if (commit) static_cast<void>(set_typed(app));
  // The session is fetched again because the calls above may have ended it. The earlier editor
  // reference must not be used from here on.
  open = session_mut(app);
  if (open == nullptr) return queued;
  // 16.
  const bool entry_open = open->editor.dimension_entry().has_value();
  // An ⌥ shortcut that can't run now is answered with a reason. While a dimension entry is open
  // this covers each one, with the hint about ⏎ and esc; otherwise only hidden verbs, with their
  // own reason.
  for (const auto& mapped : keymapped(open->editor)) {
    const auto& key = mapped.verb.key;
    if (!key || !key->starts_with("\u2325") || !(mapped.hidden || entry_open)) continue;
    const auto chord = Chord::parse(*key);
    if (!chord || Chord::count(*chord, input) == 0) continue;
    const std::string why = entry_open ? std::string("\u23ce sets the value first, esc cancels it")
                                       : mapped.verb.why.value_or(std::string());
    app.refuse(mapped.verb.label + std::string(kDot) + why);
  }
  // 17.
  if (!input.held.any()) {
    // Nudges made while the modifiers stay down are noted together: three presses of ⌥⌘→ before
    // release give one "Nudge".
    if (auto steps = app.sketches.steps.find(id); steps != app.sketches.steps.end() && steps->second.hold) {
      steps->second.hold = false;
      note(app, "Nudge");
    }
    // A line chain under way becomes one step when it ends, not a step per segment.
    if (const auto* drawing = session(app); drawing != nullptr && !drawing->editor.chain) note(app);
  }
  open = session_mut(app);
  if (open == nullptr) return queued;
  const Busy busy = Busy::of(open->editor);
  // 18.
  if (busy.typing) return queued;
  // 19.
  doc = app.front_doc();
  // This has to come before step 20: an open chain makes busy.fields true, and take would return
  // there without seeing the A.
  if (doc->armed && doc->armed->command == "Line" && open->editor.chain &&
      open->editor.sketch.points.get(open->editor.chain->last) != nullptr &&
      Chord::count(chord_of(Key::A), input) > 0) {
    Editor& chain_editor = open->editor;
    // The point is copied before EndChain, as it can only be found through chain->last while the
    // chain exists.
    const auto last = *chain_editor.sketch.points.get(chain_editor.chain->last);
    chain_editor.command(Command{Command::EndChain{}});
    chain_editor.set_tool(Tool::TangentArc);
    const auto at = chain_editor.to_screen(last);
    // Move, press and release at the old end stand in for a click, so the arc starts where the
    // line stopped and the user has only its end to place.
    chain_editor.input(InputEvent{InputEvent::Move{at}});
    chain_editor.input(InputEvent{InputEvent::Press{.modifiers = {}, .at = at}});
    chain_editor.input(InputEvent{InputEvent::Release{}});
    app.run(ac::Arm{kept_label("Tangent arc")});
    app.flash("Tangent arc from the line's end \u00b7 click where it ends \u00b7 L back to Line");
    return queued;
  }
  // 20.
  if (busy.fields) return queued;
  // 21.
  if (Chord::count(chord_of(Key::S), input) > 0) app.flash("Already in " + name + " \u00b7 \u23ce Done first");
  // 22.
  std::vector<std::string_view> clip;
  constexpr std::array<std::pair<Key, std::string_view>, 4> kClip{
      {{Key::A, "Select all"}, {Key::C, "Copy"}, {Key::X, "Cut"}, {Key::V, "Paste"}}};
  for (const auto& [key, label] : kClip) {
    if (Chord::count(chord_of(key, false, false, true), input) > 0) clip.push_back(label);
  }
  // Copy and paste may also arrive as events of their own kind instead of as chords; both routes
  // fill the same list.
  for (auto& event : input.events) {
    if (event.used || (event.kind != Event::Kind::Copy && event.kind != Event::Kind::Paste)) continue;
    event.used = true;
    clip.push_back(event.kind == Event::Kind::Copy ? "Copy" : "Paste");
  }
  // The verbs run only after the input has been scanned, and the session is fetched again
  // afterwards in case one of them closed it.
  for (const auto label : clip) run_verb(app, label);
  // 23.
  open = session_mut(app);
  if (open == nullptr) return queued;
  const double step = open->step;
  constexpr std::array<std::pair<Key, std::array<double, 2>>, 4> kNudges{
      {{Key::Right, {1, 0}}, {Key::Left, {-1, 0}}, {Key::Up, {0, 1}}, {Key::Down, {0, -1}}}};
  for (const auto& [key, way] : kNudges) {
    for (int n = Chord::count(chord_of(key, false, true, true), input); n > 0; --n) {
      open = session_mut(app);
      if (open == nullptr) return queued;
      if (Editor::selected_entities(open->editor.selection).empty()) {
        app.refuse("Nudge \u00b7 pick the curves to move first");
        continue;
      }
      // Names and revision are stored only when the entry is new, so later nudges in the same hold
      // keep the state from before the first move as their base.
      auto [steps, made] = app.sketches.steps.try_emplace(id);
      if (made) {
        steps->second.names = Names::of(open->editor);
        steps->second.base = open->editor.revision;
      }
      steps->second.hold = true;
      Command::Transform move;
      // With a step of 0.5, Left moves the selection by (-0.5, 0).
      move.transform.translation = {way[0] * step, way[1] * step};
      open->editor.command(Command{move});
    }
  }
  // 24.
  constexpr std::array<std::pair<Key, std::string_view>, 2> kExtra{{{Key::P, "Point"}, {Key::J, "Constraint badges"}}};
  for (const auto& [key, label] : kExtra) {
    if (Chord::count(chord_of(key), input) > 0) open_more(app, label);
  }
  // 25.
  auto offered = verbs(app);
  // Verbs on ⌫ are left out because the event loop has already dealt with Backspace.
  std::erase_if(offered, [](const SketchVerb& v) { return !v.key || v.key->empty() || *v.key == "\u232b"; });
  // Keys of two or more characters are tried first, so a chord with a modifier is looked at before
  // the bare letter. Length is counted in characters: "⇧L" is 2, though it takes 4 bytes. The
  // order within each group is kept.
  std::ranges::stable_partition(offered, [](const SketchVerb& v) { return key_length(*v.key) >= 2; });
  for (const auto& verb : offered) {
    const auto chord = Chord::parse(*verb.key);
    if (!chord || Chord::count(*chord, input) == 0) continue;
    if (verb.why) {
      app.refuse(verb.label + std::string(kDot) + *verb.why);
    } else {
      run_verb(app, verb.label);
    }
  }
  // 26.
  if (const auto* row = tarnel_fe::commands::mode("Sketch")) {
    for (const auto& slot : row->slots) {
      for (const std::string_view entry : slot.more) {
        // Only the first space splits an entry, so "J Constraint badges" gives the key "J" and the
        // label "Constraint badges". An entry without a space has no key and is skipped.
        const std::size_t space = entry.find(' ');
        if (space == std::string_view::npos) continue;
        const auto chord = Chord::parse(entry.substr(0, space));
        if (!chord || Chord::count(*chord, input) == 0) continue;
        open_more(app, entry.substr(space + 1));
      }
    }
  }
  return queued;
}

}  // namespace tarnel_fe::sketch::keys

namespace tarnel_fe::sketch {

bool typing(const state::AppState& app) {
  const auto* open = session(app);
  return open != nullptr && keys::Busy::of(open->editor).typing;
}

}  // namespace tarnel_fe::sketch
