// CFF outlines of OpenType fonts: the table's INDEX and DICT structures, and the Type 2 charstring
// interpreter whose pen turns lines and cubics into closed quadratic contours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::font {
struct Font;
}

namespace ombric_sketch::font::cff {

// One INDEX: count objects whose count + 1 offsets (off_size bytes each) start at `offsets`; object k
// spans [base + offset k, base + offset k+1). The offsets were checked when it was read; objects are
// located on demand, so an INDEX costs the same memory however many objects it names.
struct Index {
  std::size_t count = 0;
  std::size_t off_size = 0;
  std::size_t offsets = 0;
  std::size_t base = 0;

  struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
  };
  // Absolute byte range of object k (k < count) in the data the INDEX was read from.
  Range object(const std::uint8_t* data, std::size_t k) const;
};

// One DICT entry: the operator (0-21, or 0x0C00 + x for 12 x) and the operands before it.
struct DictEntry {
  std::uint16_t op = 0;
  std::vector<double> operands;
};

struct Cff {
  bool cid = false;           // glyphs choose a font DICT through FDSelect
  std::size_t fd_select = 0;  // absolute position of the FDSelect data (CID-keyed only)
  Index char_strings;
  Index global_subrs;
  std::vector<Index> local_subrs;  // one per font DICT (CID-keyed), else exactly one; may be empty
};

using Contour = std::vector<model::Vec2>;

// Builds closed quadratic contours from lines and cubics given in font units.
struct Pen {
  std::vector<Contour> contours;  // finished, in ems
  Contour current;                // being drawn, in font units
  double x = 0.0;
  double y = 0.0;
  double scale = 1.0;      // 1 / units per em
  double tolerance = 0.1;  // allowed deviation of the quadratic pieces, font units
  std::size_t points = 0;  // points appended so far, for the per-glyph limit

  // Starts a contour at (x, y) after closing the current one.
  void move(double to_x, double to_y);
  void line(double to_x, double to_y);
  // Cubic from the current point through the three relative steps, in at most 16 quadratic pieces.
  void cubic(double dxa, double dya, double dxb, double dyb, double dxc, double dyc);
  void close();
};

// Interpreter state of one glyph's charstring.
struct Charstring {
  // Operands kept; one more than an operator may see, so an overflow is still noticed.
  static constexpr std::size_t max_operands = 49;

  std::array<double, max_operands> stack{};
  std::size_t size = 0;
  Pen pen;
  const Font* font = nullptr;
  const Index* global_subrs = nullptr;
  const Index* local_subrs = nullptr;
  std::size_t stems = 0;
  bool width_seen = false;
  std::size_t operators = 0;  // executed so far, for the per-glyph limit

  // Runs [start, end) at the given call depth: whether endchar was reached, or an error.
  std::expected<bool, std::string> execute(std::size_t start, std::size_t end, unsigned depth);
  // One curve from the six relative coordinates.
  void curve(double dxa, double dya, double dxb, double dyb, double dxc, double dyc);
  // hvcurveto / vhcurveto (alternating) or hhcurveto / vvcurveto (not) over the stack.
  void alternating(bool start_horizontal, bool alternate);
};

}  // namespace ombric_sketch::font::cff
