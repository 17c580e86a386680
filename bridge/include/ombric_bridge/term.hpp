// Mirrored terminal screens and the keys a browser types into them: a screen is rows of cells with packed
// colours and flags plus the cursor; a key message is a list of key presses, pastes, typed texts and
// committed compositions.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ombric_bridge::term {

// A packed colour: the kind in the high byte, then three value bytes.
enum class ColourKind : std::uint8_t {
  // A special named colour; the first value byte is its index - 256.
  Named = 0,
  // A palette index 0-255 in the first value byte.
  Indexed = 1,
  Rgb = 2,
  // The default colour of the slot it is in.
  Default = 3,
};

constexpr std::uint32_t pack(ColourKind kind, std::uint8_t a = 0, std::uint8_t b = 0, std::uint8_t c = 0) {
  return static_cast<std::uint32_t>(kind) << 24 | static_cast<std::uint32_t>(a) << 16 |
         static_cast<std::uint32_t>(b) << 8 | c;
}
constexpr ColourKind kind_of(std::uint32_t packed) { return static_cast<ColourKind>(packed >> 24); }

inline constexpr std::uint32_t kDefaultColour = pack(ColourKind::Default);

// Cell flags.
inline constexpr std::uint16_t kBold = 0x01;
inline constexpr std::uint16_t kItalic = 0x02;
inline constexpr std::uint16_t kUnderline = 0x04;
inline constexpr std::uint16_t kInverse = 0x08;
inline constexpr std::uint16_t kDim = 0x10;
inline constexpr std::uint16_t kStrike = 0x20;
inline constexpr std::uint16_t kHidden = 0x40;
inline constexpr std::uint16_t kWide = 0x80;

// Cursor shapes.
inline constexpr std::uint8_t kBlock = 0;
inline constexpr std::uint8_t kUnderlineCursor = 1;
inline constexpr std::uint8_t kBeam = 2;
inline constexpr std::uint8_t kHiddenCursor = 3;

struct Cell {
  std::uint32_t ch = U' ';
  std::uint32_t fg = kDefaultColour;
  std::uint32_t bg = kDefaultColour;
  std::uint16_t flags = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::string title;
  // `rows` rows of `cols` cells.
  std::vector<std::vector<Cell>> lines;
  std::uint16_t cursor_col = 0;
  std::uint16_t cursor_row = 0;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::uint8_t cursor_visible = 1;
  std::uint8_t cursor_shape = kBlock;

  // Every cell a space in the default colours without flags; empty title, the cursor visible at 0, 0.
  static Screen blank(std::uint16_t cols, std::uint16_t rows);
  friend bool operator==(const Screen&, const Screen&) = default;
};

// Modifier bits of a browser key.
inline constexpr std::uint8_t kOption = 0x01;
inline constexpr std::uint8_t kControl = 0x02;
inline constexpr std::uint8_t kShift = 0x04;
inline constexpr std::uint8_t kCommand = 0x08;

struct KeyPress {
  std::string name;
  std::uint8_t mods = 0;
  bool pressed = true;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};
struct Paste {
  std::string text;
  friend bool operator==(const Paste&, const Paste&) = default;
};
struct Typed {
  std::string text;
  friend bool operator==(const Typed&, const Typed&) = default;
};
struct Commit {
  std::string text;
  friend bool operator==(const Commit&, const Commit&) = default;
};
using Key = std::variant<KeyPress, Paste, Typed, Commit>;

}  // namespace ombric_bridge::term
