// Mirrored terminal screens.
#include "ombric_bridge/term.hpp"

namespace ombric_bridge::term {

Screen Screen::blank(std::uint16_t cols, std::uint16_t rows) {
  Screen s;
  s.cols = cols;
  s.rows = rows;
  s.lines.assign(rows, std::vector<Cell>(cols));
  return s;
}

}  // namespace ombric_bridge::term
