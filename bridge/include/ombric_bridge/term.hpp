// Mirrored terminal screens and the keys a browser types into them: a screen is rows of cells with packed
// colours and style bits plus the cursor, sent whole or as the rows that changed; a key message is a list of
// key presses, typed texts, pastes and committed compositions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombric_bridge::term {

using Bytes = std::vector<std::uint8_t>;

// Kinds of a terminal-channel message (its first byte).
inline constexpr std::uint8_t KIND_SCREEN = 1;
inline constexpr std::uint8_t KIND_ROWS = 2;
inline constexpr std::uint8_t KIND_KEYS = 3;
inline constexpr std::uint8_t KIND_AGAIN = 4;
inline constexpr std::uint8_t KIND_ENDED = 5;
inline constexpr std::uint8_t KIND_NEW = 6;

// A packed colour: the kind in the high byte, then three payload bytes (unused ones zero).
enum class ColourKind : std::uint8_t {
  // A special named colour; the first payload byte is its code (its index - 256).
  Named = 0,
  // A palette index 0-255 in the first payload byte.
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
// Equal kinds with equal payload bytes of that kind.
bool same_colour(std::uint32_t a, std::uint32_t b);

inline constexpr std::uint32_t kDefaultColour = pack(ColourKind::Default);

// Style bits of a cell.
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

// The most columns or rows a received screen may have.
inline constexpr std::uint16_t MAX_SIDE = 1000;
// What `Screen::apply` says for every fault.
inline constexpr std::string_view kUnread = "a screen that doesn't read";

struct Cell {
  std::uint32_t ch = U' ';
  std::uint32_t fg = kDefaultColour;
  std::uint32_t bg = kDefaultColour;
  std::uint16_t attrs = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::string title;
  // The visible lines, top first.
  std::vector<std::vector<Cell>> rows;
  std::uint16_t cursor_col = 0;
  std::uint16_t cursor_row = 0;
  // The peer number of the browser typing into the session; 0 for none.
  std::uint32_t typing = 0;
  std::uint16_t cols = 0;
  std::uint16_t height = 0;
  bool cursor_shown = true;
  std::uint8_t cursor_shape = kBlock;

  // `height` rows of `cols` blank cells; empty title, the cursor shown at 0, 0, nobody typing, shape 0.
  static Screen blank(std::uint16_t cols, std::uint16_t height);
  // Kind 1 with every row when no list is given, else kind 2 with the listed rows.
  static Bytes encode(const Screen& screen, const std::optional<std::span<const std::uint16_t>>& rows = std::nullopt);
  // The rows of the screen to send when the earlier one was sent before.
  static std::vector<std::uint16_t> changed(const Screen& screen, const Screen& earlier);
  // Applies a kind 1 or 2 message to the kept screen whole, or leaves it as it was and says `kUnread`.
  static std::optional<std::string> apply(Screen& screen, std::span<const std::uint8_t> bytes);
  friend bool operator==(const Screen&, const Screen&) = default;
};

// Modifier bits of a browser key.
inline constexpr std::uint8_t kOption = 0x01;
inline constexpr std::uint8_t kControl = 0x02;
inline constexpr std::uint8_t kShift = 0x04;
inline constexpr std::uint8_t kCommand = 0x08;

// A key went down or up; `name` as the toolkit names keys.
struct Press {
  std::string name;
  std::uint8_t mods = 0;
  bool down = true;
  friend bool operator==(const Press&, const Press&) = default;
};
// Characters typed.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Paste {
  std::string text;
  friend bool operator==(const Paste&, const Paste&) = default;
};
// Text committed by an input method.
struct Commit {
  std::string text;
  friend bool operator==(const Commit&, const Commit&) = default;
};
using Key = std::variant<Press, Text, Paste, Commit>;

// The events of a kind 3 message, up to the first record that is incomplete, not UTF-8 or of no known kind.
std::vector<Key> decode_keys(std::span<const std::uint8_t> bytes);
// The kind 3 message of the keys (what a browser sends).
Bytes encode_keys(std::span<const Key> keys);

// A forward-only reader over bytes; every read gives nothing when the bytes run short or are invalid.
struct Rd {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;

  std::optional<std::uint8_t> u8();
  std::optional<std::uint16_t> u16();
  std::optional<std::uint32_t> u32();
  // n bytes that must be UTF-8.
  std::optional<std::string> text(std::size_t n);
  // One colour: its kind byte and payload.
  std::optional<std::uint32_t> color();
};

}  // namespace ombric_bridge::term
