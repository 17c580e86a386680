// The events a host feeds the 2D sketch editor, one at a time: pointer phases in canvas pixels, typed
// text, the wheel, dwell, leaving the canvas and keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor {

struct Modifiers {
  bool shift = false;
  bool command = false;
  bool alt = false;

  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// A Unicode character, or one of the ten named keys stored above the character range as 0x110000 + n.
struct KeyCode {
  enum class Named : std::uint8_t { Escape, Enter, Backspace, Delete, Tab, BackTab, Left, Right, Up, Down };
  static constexpr char32_t NAMED_BASE = 0x110000;

  char32_t code = 0;

  static constexpr KeyCode character(char32_t c) { return {c}; }
  static constexpr KeyCode named(Named key) { return {NAMED_BASE + static_cast<char32_t>(key)}; }
  constexpr bool is_named() const { return code >= NAMED_BASE && code < NAMED_BASE + 10; }
  // The named key, none for a character.
  constexpr std::optional<Named> as_named() const {
    if (!is_named()) return std::nullopt;
    return static_cast<Named>(code - NAMED_BASE);
  }
  // n for a named key, 10 for a character.
  constexpr std::uint8_t index() const { return is_named() ? static_cast<std::uint8_t>(code - NAMED_BASE) : 10; }

  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// One input event; the variant's index is its one-byte tag.
struct InputEvent {
  struct Press {
    Modifiers modifiers;
    model::Vec2 at;
    friend bool operator==(const Press&, const Press&) = default;
  };
  struct Move {
    model::Vec2 at;
    friend bool operator==(const Move&, const Move&) = default;
  };
  // At the last Move's position.
  struct Release {
    friend bool operator==(const Release&, const Release&) = default;
  };
  struct Abandon {
    friend bool operator==(const Abandon&, const Abandon&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  // Positive delta zooms in and scrolls lists up.
  struct Scroll {
    double delta = 0.0;
    model::Vec2 at;
    friend bool operator==(const Scroll&, const Scroll&) = default;
  };
  struct Dwell {
    model::Vec2 at;
    friend bool operator==(const Dwell&, const Dwell&) = default;
  };
  struct Leave {
    friend bool operator==(const Leave&, const Leave&) = default;
  };
  struct Key {
    Modifiers modifiers;
    KeyCode key;
    friend bool operator==(const Key&, const Key&) = default;
  };
  using Kind = std::variant<Press, Move, Release, Abandon, Text, Scroll, Dwell, Leave, Key>;
  Kind kind = Leave{};

  std::uint8_t tag() const { return static_cast<std::uint8_t>(kind.index()); }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace ombric_sketch::editor
