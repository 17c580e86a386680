// Glyph decoding into a caller's outline, shared by outline_at and layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "font/read.hpp"
#include "ombric_sketch/font.hpp"

namespace ombric_sketch::font::outline {

// Work done for one outline so far, against the limits in read.hpp.
struct Budget {
  std::size_t components = 0;
  std::size_t points = 0;
};

// Appends the contours of a glyph (TrueType or CFF) to `out`; on error `out` may hold partial contours.
read::Result<void> append(const Font& font, std::uint16_t glyph, unsigned depth, Outline& out, Budget& budget);

// Appends the contours of a CFF glyph.
read::Result<void> append_cff(const Font& font, std::uint16_t glyph, Outline& out);

}  // namespace ombric_sketch::font::outline
