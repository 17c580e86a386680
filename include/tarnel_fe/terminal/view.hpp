// The terminal view: one session's screen painted in a rectangle, the pseudo-terminal sized to it, the wheel
// turned into scrolling, reports or arrow keys, the pointer into mouse reports or a selection, and the cursor
// and the input method's composition drawn over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/terminal/core.hpp"
#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::terminal::view {

inline constexpr float LINE_HEIGHT = 16;
// Terminal text: 12 points on a 16-point line in the terminal's own family.
inline constexpr theme::TypeStyle TEXT{12, 16, 400, theme::Face::Terminal};

// The grid a rectangle holds: at least 2 columns and 1 line; the cell width in whole points.
struct Grid {
  std::uint16_t lines = 1;
  std::uint16_t cols = 2;
  std::uint16_t cell_width = 1;
  friend bool operator==(const Grid&, const Grid&) = default;
};
Grid grid(float width, float height, float cell_width);

// A frame's wheel movement in points with the remainder carried from the last one: whole lines to scroll
// (positive: toward older output) and the new remainder. A movement that is not finite is ignored.
struct Wheel {
  int lines = 0;
  float remainder = 0;
};
Wheel wheel(float remainder, float points);

// What whole wheel lines do: mouse reports while the program reports the mouse, arrow keys on the alternate
// screen with alternate scroll, else a scroll of the display by `lines`.
struct Scroll {
  std::string bytes;
  int lines = 0;
};
Scroll scroll(std::uint32_t mode, int lines, bool reporting, int column, int line);

// One mouse report in the encoding the mode asks for (SGR or the six-byte legacy form); 0-based cells.
std::string report(std::uint32_t mode, int button, int column, int line, bool pressed);

// The colour of a cell colour: the program's own from the core's table, else the theme's.
theme::Rgba8 resolve(const core::Colour& colour, const core::Term& term, const theme::Palette& palette);

// The arms (up, right, down, left: '0' none, '1' light, '2' heavy, '3' double) of a box-drawing character;
// "----" for the diagonals, empty outside U+2500 … U+257F.
std::string_view box_arms(char32_t ch);

// The selection a run of clicks makes: two a word, three or more whole lines, else a simple one.
core::SelectKind click_kind(int clicks);

struct Response {
  std::uint32_t id = 0;
  bool hovered = false;
};

// Text runs laid out so far in this process (each run one text layout).
std::uint64_t runs_painted();

// Paints the started session in the rectangle; `focused`: the terminal has the keyboard.
Response show(viewport::renderer::Painter& painter, const layout::Rect& rect, Live& live, bool focused,
              std::string_view preedit, const theme::Palette& palette);

}  // namespace tarnel_fe::terminal::view
