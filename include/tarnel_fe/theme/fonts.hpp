// The built-in interface fonts: the font data entries registered with the toolkit, the families with their
// fall-back order, and the family of a face at a weight.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarnel_fe::theme::fonts {

// The faces text is set in: sans, numeric, ident, monospace, display and the terminal's.
enum class Face : std::uint8_t { Sans = 0, Numeric = 1, Ident = 2, Mono = 3, Display = 4, Terminal = 5 };

// A family to lay text out in; `index` is its row in `TABLE`, then PROPORTIONAL, MONOSPACE and TERMINAL.
struct FontFamily {
  std::string_view name;
  std::uint8_t index = 0;
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

inline constexpr std::uint8_t PROPORTIONAL_INDEX = 16;
inline constexpr std::uint8_t MONOSPACE_INDEX = 17;
inline constexpr std::uint8_t TERMINAL_INDEX = 18;
inline constexpr std::size_t FAMILY_COUNT = 19;
inline constexpr FontFamily PROPORTIONAL{"proportional", PROPORTIONAL_INDEX};
inline constexpr FontFamily MONOSPACE{"monospace", MONOSPACE_INDEX};
// The terminal's own family: the built-in monospace face, then the system's monospace and symbol faces, each
// only adding what the ones before it lack.
inline constexpr FontFamily TERMINAL{"tn-terminal", TERMINAL_INDEX};
inline constexpr std::string_view TERMINAL_MONO_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr std::string_view TERMINAL_SYMBOLS_FILE = "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf";

// The 16 named families: ui, num, ident and display, each at 400, 500, 600 and 700.
inline constexpr std::array<FontFamily, 16> TABLE{{
    {"ui-400", 0},       {"ui-500", 1},       {"ui-600", 2},       {"ui-700", 3},
    {"num-400", 4},      {"num-500", 5},      {"num-600", 6},      {"num-700", 7},
    {"ident-400", 8},    {"ident-500", 9},    {"ident-600", 10},   {"ident-700", 11},
    {"display-400", 12}, {"display-500", 13}, {"display-600", 14}, {"display-700", 15},
}};

// A variation coordinate: axis tag and value.
struct Coordinate {
  std::string_view axis;
  float value = 0;
};

// One font registered by name: its file's bytes (the static instance at its coordinates) and coordinates.
struct FontData {
  std::string_view name;
  std::string_view file;
  std::span<const std::uint8_t> bytes;
  std::vector<Coordinate> coordinates;
};

// A family: its name and its fonts by name, first choice first.
struct Family {
  FontFamily family;
  std::vector<std::string_view> fonts;
};

struct FontDefinitions {
  std::vector<FontData> data;
  std::vector<Family> families;

  const FontData* find(std::string_view name) const;
};

// The built-in font entries and the 19 families (the 16 named ones, then the proportional, monospace and
// terminal ones). The terminal's system faces are entries only when their files can be read (read once).
FontDefinitions definitions();

// The terminal family's faces, first choice first: "tn-terminal" (the built-in monospace data), then
// "tn-terminal-menlo" and "tn-terminal-symbols" from the two files, each left out when its file can't be read.
std::vector<FontData> terminal_faces(std::string_view mono_file, std::string_view symbols_file);

// The family of a face at a weight: Mono the monospace family, Terminal the terminal's; the others their block
// of `TABLE` (a byte past the faces the sans block); the nearest built weight, the lighter on a tie.
FontFamily family(Face face, std::uint16_t weight);

}  // namespace tarnel_fe::theme::fonts
