// One frame's keyboard and pointer input as the window's callbacks gathered it: key and text events in the
// order they came, the modifiers held, and the pointer. Key routing consumes events from it before the GUI
// toolkit is handed what is left.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel_fe::keys {

// The keys the tables and routing name. Numbers are ours, never stored.
enum class Key : std::uint8_t {
  None = 0,
  Escape, Tab, Backspace, Enter, Delete, Insert, Space,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
  Comma, Minus, Period, Slash, Equals, Questionmark, OpenBracket, CloseBracket, Backtick, Semicolon, Quote,
  Backslash,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// Held modifiers, by the glyphs the key texts use: ⌥ alt, ⌃ ctrl, ⇧ shift, ⌘ cmd; `command` is the logical
// command modifier, which is ⌘ here.
struct Mods {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool cmd = false;
  bool command = false;
  bool any() const { return alt || ctrl || shift || cmd; }
  friend bool operator==(const Mods&, const Mods&) = default;
};

// Which physical modifier stands for each glyph, as GLFW's modifier bits (Shift 1, Control 2, Alt 4,
// Super 8). Desktops grab Super chords, so ⌘ is Control and ⌃ is Super; a program may hand routing
// another map.
struct ModifierMap {
  int cmd = 0x0002;
  int ctrl = 0x0008;
  int alt = 0x0004;
  int shift = 0x0001;
};

// The map the window uses unless told otherwise.
inline constexpr ModifierMap kModifierMap{};

// The held modifiers for GLFW's modifier bits.
Mods mods_from_glfw(int bits, const ModifierMap& map = kModifierMap);
// The key for a GLFW key code, with its modifier bits: ⇧/ is the question mark. Unknown codes give None.
Key key_from_glfw(int code, int bits, const ModifierMap& map = kModifierMap);
// "⌘ is Ctrl", one line per glyph in the order ⌘ ⌃ ⌥ ⇧, for the key sheet.
std::vector<std::string> modifier_legend(const ModifierMap& map = kModifierMap);

// One input event. Text carries UTF-8; Copy, Cut and Paste are the platform's clipboard requests. The input
// method's events: composition switched on and off, the text being composed (Preedit) and the finished text
// (Commit), both in `text`.
struct Event {
  enum class Kind : std::uint8_t {
    Press = 0, Release = 1, Text = 2, Copy = 3, Paste = 4, ImeOn = 5, Preedit = 6, Commit = 7, ImeOff = 8, Cut = 9
  };
  Kind kind = Kind::Press;
  Key key = Key::None;
  Mods mods;
  bool repeat = false;
  std::string text;
  // Taken by routing: the toolkit never sees it.
  bool used = false;

  static Event press(Key key, Mods mods = {}, bool repeat = false);
  static Event release(Key key, Mods mods = {});
  static Event typed(std::string text);
};

struct Pointer {
  float x = 0;
  float y = 0;
  bool moved = false;
  // Any button held, and a button pressed or released this frame.
  bool down = false;
  bool pressed = false;
  bool released = false;
};

struct Input {
  std::vector<Event> events;
  // Held at the end of the frame's events.
  Mods held;
  Pointer pointer;

  // Presses of the key whose modifiers pass the test, marked used; their count.
  template <class Match>
  int consume(Key key, const Match& match) {
    int n = 0;
    for (auto& event : events) {
      if (!event.used && event.kind == Event::Kind::Press && event.key == key && match(event.mods)) {
        event.used = true;
        ++n;
      }
    }
    return n;
  }
  // Any key press this frame, used or not.
  bool any_press() const;
  // Marks used the first unused text event whose text is the key's character (letters in either case).
  bool drop_text_of(Key key);
};

// The key's character ("e" for E, "/" for Slash); empty for keys that type none.
std::string_view char_of(Key key);

}  // namespace tarnel_fe::keys
