// The terminal's key encoding: a frame's events against the bytes an xterm-style terminal sends, Option as Meta
// across frames, and the events left for the application.
#include "tarnel_fe/terminal/input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel_fe::terminal::input {
namespace {

using keys::Event;
using keys::Key;

// Physical modifiers as the window reports them under the modifier map: C is Ctrl (⌘), W is Super (⌃), A is
// Alt (⌥), S is Shift.
keys::Mods held_keys(std::string_view which) {
  keys::Mods m;
  for (const char c : which) {
    // C sets both flags, as the chord test below compares whole Mods values with cmd and command
    // set together.
    if (c == 'C') m.cmd = m.command = true;
    if (c == 'W') m.ctrl = true;
    if (c == 'A') m.alt = true;
    if (c == 'S') m.shift = true;
  }
  return m;
}

Event key_down(Key key, std::string_view which = "") { return Event::press(key, held_keys(which)); }
Event key_up(Key key, std::string_view which = "") { return Event::release(key, held_keys(which)); }
Event ime_event(Event::Kind kind, std::string text = {}) {
  Event e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

// Control codes are given as numbers because a NUL, which Ctrl-2 and Ctrl-Space send, would end a
// string literal passed to text_bytes.
Bytes hex(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(TerminalKeys, EachFramesEventsGiveTheBytesAnXtermSends) {
  struct Row {
    const char* what;
    // Order matters: the event right after an Alt press can decide whether that press is sent as
    // Meta.
    std::vector<Event> events;
    // Affects cursor keys, Home and End without modifiers: Up turns from ESC [ A into ESC O A,
    // while Shift-Up stays ESC [ 1;2 A.
    bool app_cursor;
    Bytes want;
  };
  // The modifier number is 1, plus 1 for Shift, 2 for Alt and 4 for Control, so Ctrl-Alt-Up gives
  // 1 + 2 + 4 = 7. A Control letter keeps its low five bits: C is 0x43 and sends 0x03. Alt with a
  // letter sends ESC and the letter, and the composed text after it is swallowed; in the rows for
  // 2, minus and space the text is sent instead. Text holding a control character is dropped
  // whole, not filtered.
  const Row rows[] = {
      {"Ctrl-C", {key_down(Key::C, "C")}, false, hex({0x03})},
      {"Super-C is the same Control", {key_down(Key::C, "W")}, false, hex({0x03})},
      {"Ctrl-Alt-C", {key_down(Key::C, "CA")}, false, hex({0x1B, 0x03})},
      {"Ctrl-2", {key_down(Key::Num2, "C")}, false, hex({0x00})},
      {"Ctrl-Space", {key_down(Key::Space, "C")}, false, hex({0x00})},
      {"Ctrl-1 has no control character", {key_down(Key::Num1, "C")}, false, {}},
      {"Ctrl-[ \\ ] 6 / -",
       {key_down(Key::OpenBracket, "C"), key_down(Key::Backslash, "C"), key_down(Key::CloseBracket, "C"),
        key_down(Key::Num6, "C"), key_down(Key::Slash, "C"), key_down(Key::Minus, "C")},
       false, hex({0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x1F})},
      {"Ctrl-A and Ctrl-Z", {key_down(Key::A, "C"), key_down(Key::Z, "C")}, false, hex({0x01, 0x1A})},
      {"Up", {key_down(Key::Up)}, false, text_bytes("\x1b[A")},
      {"Up in application cursor mode", {key_down(Key::Up)}, true, text_bytes("\x1bOA")},
      {"Shift-Up", {key_down(Key::Up, "S")}, false, text_bytes("\x1b[1;2A")},
      {"Shift-Up in application cursor mode", {key_down(Key::Up, "S")}, true, text_bytes("\x1b[1;2A")},
      {"Ctrl-Alt-Up", {key_down(Key::Up, "CA")}, false, text_bytes("\x1b[1;7A")},
      {"Alt-Down", {key_down(Key::Down, "A")}, false, text_bytes("\x1b[1;3B")},
      {"Home and End in application cursor mode", {key_down(Key::Home), key_down(Key::End)}, true,
       text_bytes("\x1bOH\x1bOF")},
      {"Ctrl-End", {key_down(Key::End, "C")}, false, text_bytes("\x1b[1;5F")},
      {"Insert Delete PageUp PageDown",
       {key_down(Key::Insert), key_down(Key::Delete), key_down(Key::PageUp), key_down(Key::PageDown)}, false,
       text_bytes("\x1b[2~\x1b[3~\x1b[5~\x1b[6~")},
      {"Shift-PageUp", {key_down(Key::PageUp, "S")}, false, text_bytes("\x1b[5;2~")},
      {"F1 and F4", {key_down(Key::F1), key_down(Key::F4)}, false, text_bytes("\x1bOP\x1bOS")},
      {"Shift-F1", {key_down(Key::F1, "S")}, false, text_bytes("\x1b[1;2P")},
      {"F5 to F12",
       {key_down(Key::F5), key_down(Key::F6), key_down(Key::F7), key_down(Key::F8), key_down(Key::F9),
        key_down(Key::F10), key_down(Key::F11), key_down(Key::F12)},
       false, text_bytes("\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~")},
      {"Ctrl-F5", {key_down(Key::F5, "C")}, false, text_bytes("\x1b[15;5~")},
      {"Escape, with Alt too", {key_down(Key::Escape), key_down(Key::Escape, "A")}, false, hex({0x1B, 0x1B})},
      {"Tab", {key_down(Key::Tab)}, false, hex({0x09})},
      {"Shift-Tab", {key_down(Key::Tab, "S")}, false, text_bytes("\x1b[Z")},
      {"Super-Alt-Shift-Tab", {key_down(Key::Tab, "WAS")}, false, text_bytes("\x1b[Z")},
      {"Backspace, Ctrl-, Alt-, Shift-",
       {key_down(Key::Backspace), key_down(Key::Backspace, "C"), key_down(Key::Backspace, "A"),
        key_down(Key::Backspace, "S")},
       false, hex({0x7F, 0x08, 0x1B, 0x7F, 0x7F})},
      {"Enter, Shift-, Alt-, Ctrl-",
       {key_down(Key::Enter), key_down(Key::Enter, "S"), key_down(Key::Enter, "A"), key_down(Key::Enter, "C")}, false,
       hex({0x0D, 0x1B, 0x0D, 0x1B, 0x0D, 0x0D})},
      {"Alt-Left and Alt-Right are words", {key_down(Key::Left, "A"), key_down(Key::Right, "A")}, false,
       text_bytes("\x1b" "b\x1b" "f")},
      {"Alt-Shift-Left", {key_down(Key::Left, "AS")}, false, text_bytes("\x1b[1;4D")},
      {"Ctrl-Alt-Left", {key_down(Key::Left, "CA")}, false, text_bytes("\x1b[1;7D")},
      {"Alt-A and its composed å", {key_down(Key::A, "A"), Event::typed("å"), key_up(Key::A, "A")}, false,
       hex({0x1B, 0x61})},
      {"Alt-Shift-A and its composed Å", {key_down(Key::A, "AS"), Event::typed("Å")}, false, hex({0x1B, 0x41})},
      {"Alt-A with no text after it", {key_down(Key::A, "A"), key_up(Key::A, "A")}, false, hex({0x1B, 0x61})},
      {"Alt-. and Alt-/", {key_down(Key::Period, "A"), key_up(Key::Period, "A"), key_down(Key::Slash, "A"),
                           key_up(Key::Slash, "A")},
       false, text_bytes("\x1b.\x1b/")},
      {"a layout whose Alt-2 types @", {key_down(Key::Num2, "A"), Event::typed("@")}, false, text_bytes("@")},
      {"Alt-Minus types its en dash", {key_down(Key::Minus, "A"), Event::typed("–")}, false, text_bytes("–")},
      {"Alt-Space types its no-break space", {key_down(Key::Space, "A"), Event::typed("\u00a0")}, false,
       hex({0xC2, 0xA0})},
      {"Alt-E starts a composition", {key_down(Key::E, "A"), ime_event(Event::Kind::Preedit, "´")}, false, {}},
      {"text holding a tab is dropped whole", {Event::typed("a\t")}, false, {}},
      {"text holding a C1 control is dropped whole", {Event::typed("x\u0085")}, false, {}},
      {"text beside it is typed", {Event::typed("é"), Event::typed("\x7f"), Event::typed("ok")}, false,
       text_bytes("éok")},
      {"Shift-letters type through their text", {key_down(Key::A, "S"), Event::typed("A")}, false, text_bytes("A")},
      {"plain letters too", {key_down(Key::Q), Event::typed("q"), key_up(Key::Q)}, false, text_bytes("q")},
      {"releases send nothing", {key_up(Key::Up), key_up(Key::C, "C"), key_up(Key::Enter)}, false, {}},
      {"repeated presses send again", {key_down(Key::Up), Event::press(Key::Up, {}, true)}, false,
       text_bytes("\x1b[A\x1b[A")},
      {"the commit of a composition is typed",
       {ime_event(Event::Kind::ImeOn), ime_event(Event::Kind::Preedit, "´"), ime_event(Event::Kind::Commit, "é"),
        ime_event(Event::Kind::ImeOff)},
       false, text_bytes("é")},
  };
  for (const auto& row : rows) {
    keys::Input input;
    input.events = row.events;
    Pending pending;
    const Typing typing = take(input, Mode{row.app_cursor}, pending);
    EXPECT_EQ(typing.bytes, row.want) << row.what;
    // An Alt letter ending a row would still be pending here, so those rows close with a text, a
    // release or a composition that settles it in the same frame.
    EXPECT_FALSE(pending.set) << row.what;
    // Releases, dropped text and composition events count too, although they send nothing: an
    // unused event is one left for the application.
    for (const auto& event : input.events) EXPECT_TRUE(event.used) << row.what << ": every event is the terminal's";
  }
}

// The first frame ends on a bare Alt-A, whose meaning depends on what the layout types next. take
// stores it in Pending instead of sending it, and the next call settles it.
TEST(TerminalKeys, AnOptionKeyEndingAFrameIsDecidedByTheNextFramesFirstEvent) {
  struct Row {
    const char* what;
    std::vector<Event> next;
    Bytes want;
    bool text_left_typed;
  };
  // With no event, a release or a composed å, the press becomes Meta, ESC a, and the å is dropped.
  // An ASCII x shows that the layout typed with Option, so only x is sent. A composition drops the
  // stored key, since its result comes later as a commit.
  const Row rows[] = {
      {"an empty frame", {}, hex({0x1B, 0x61}), false},
      {"the composed å", {Event::typed("å")}, hex({0x1B, 0x61}), false},
      {"an ASCII text", {Event::typed("x")}, text_bytes("x"), true},
      {"a composition", {ime_event(Event::Kind::Preedit, "´")}, {}, false},
      {"a release", {key_up(Key::A, "A")}, hex({0x1B, 0x61}), false},
  };
  for (const auto& row : rows) {
    keys::Input first;
    first.events = {key_down(Key::A, "A")};
    // One Pending has to live through both calls; a new one for the second frame would lose the
    // key.
    Pending pending;
    EXPECT_TRUE(take(first, {}, pending).bytes.empty()) << row.what;
    ASSERT_TRUE(pending.set);
    EXPECT_EQ(pending.c, 'a');
    keys::Input second;
    second.events = row.next;
    const Typing typing = take(second, {}, pending);
    EXPECT_EQ(typing.bytes, row.want) << row.what;
    EXPECT_FALSE(pending.set) << row.what << ": decided once";
  }
}

// Chords for the application stay unused and are rewritten to the modifiers it expects, at their
// old index, so the order of events is kept.
TEST(TerminalKeys, TheApplicationsChordsGoBackInPlaceAndTheClipboardIsReported) {
  keys::Input input;
  // held is the keyboard state, apart from each event's own modifiers, and has to come back
  // unchanged even though events are rewritten.
  input.held = held_keys("C");
  input.pointer.x = 12;
  input.events = {
      key_down(Key::C, "CS"),        // copy, as ⌘C
      Event::typed("a"),
      key_down(Key::Backtick, "C"),  // the terminal toggle, as ⌃`
      key_up(Key::Backtick, "C"),
      key_down(Key::Backtick, "W"),
      key_down(Key::V, "CS"),
      key_down(Key::A, "CS"),        // select all, the terminal's own
      key_up(Key::A, "CS"),
      key_up(Key::C, "CS"),
  };
  Pending pending;
  const Typing typing = take(input, {}, pending);
  EXPECT_EQ(typing.bytes, text_bytes("a"));
  EXPECT_TRUE(typing.select_all);
  // True marks what the terminal kept: the typed a at 1, and the press and release of select all
  // at 6 and 7. A release follows its press, so the C release at 8 goes back like the copy press
  // at 0 and the application sees both halves.
  const std::vector<bool> used = {false, true, false, false, false, false, true, true, false};
  for (std::size_t i = 0; i < used.size(); ++i) EXPECT_EQ(input.events[i].used, used[i]) << i;
  // No shift here: Ctrl-Shift-C goes back as plain ⌘C. Shift only tells it from the Ctrl-C that
  // sends 0x03 to the program.
  keys::Mods as_cmd;
  as_cmd.cmd = as_cmd.command = true;
  // ctrl alone, whichever modifier was held: events 2 and 3 came with C and are rewritten, while
  // event 4 came with W and already has this form.
  keys::Mods toggle;
  toggle.ctrl = true;
  EXPECT_EQ(input.events[0].mods, as_cmd);
  EXPECT_EQ(input.events[0].key, Key::C);
  EXPECT_EQ(input.events[2].mods, toggle);
  EXPECT_EQ(input.events[3].mods, toggle);
  EXPECT_EQ(input.events[4].mods, toggle);
  EXPECT_EQ(input.events[5].mods, as_cmd);
  EXPECT_EQ(input.events[8].mods, as_cmd);
  EXPECT_EQ(input.pointer.x, 12) << "the pointer is not the terminal's";
  EXPECT_EQ(input.held, held_keys("C"));

  // Already taken by routing: not the terminal's either.
  keys::Input taken;
  taken.events = {key_down(Key::C, "C")};
  taken.events[0].used = true;
  EXPECT_TRUE(take(taken, {}, pending).bytes.empty());
}

TEST(TerminalKeys, CopyPasteAndCompositionAreReportedNotTyped) {
  keys::Input empty;
  Pending pending;
  const Typing none = take(empty, {}, pending);
  EXPECT_TRUE(none.bytes.empty());
  // In an empty frame paste and preedit have no value, which differs from the empty preedit that a
  // commit reports below.
  EXPECT_FALSE(none.paste || none.preedit || none.copy || none.select_all);

  keys::Input input;
  Event copy;
  copy.kind = Event::Kind::Copy;
  Event paste1;
  paste1.kind = Event::Kind::Paste;
  paste1.text = "first";
  // Of two pastes in one frame the later replaces the earlier, and its line end is reported as it
  // came.
  Event paste2 = paste1;
  paste2.text = "second\n";
  input.events = {copy, paste1, paste2, ime_event(Event::Kind::Preedit, "k"), ime_event(Event::Kind::Preedit, "ka")};
  const Typing typing = take(input, {}, pending);
  EXPECT_TRUE(typing.copy);
  EXPECT_EQ(typing.paste, "second\n");
  // A preedit carries the whole composition so far, so ka replaces k and is not added to it.
  EXPECT_EQ(typing.preedit, "ka");
  EXPECT_TRUE(typing.bytes.empty());

  keys::Input committed;
  committed.events = {ime_event(Event::Kind::Preedit, "k"), ime_event(Event::Kind::Commit, "か")};
  const Typing done = take(committed, {}, pending);
  // The commit ends the composition, so the k from the same frame is replaced by an empty text.
  EXPECT_EQ(done.preedit, "");
  EXPECT_EQ(done.bytes, text_bytes("か"));
}

}  // namespace
}  // namespace tarnel_fe::terminal::input
