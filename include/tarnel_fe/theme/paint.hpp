// The painting helpers every panel shares: text laid out in a type style, letter-spaced capitals, layered
// shadows under rounded rectangles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::theme {

using Painter = viewport::renderer::Painter;
using V2 = viewport::renderer::V2;

// Text laid out in a type style: its lines as byte ranges (each drawn `style.line` below the last), the
// widest line and the height of all of them.
struct Galley {
  std::string text;
  // The style with the display rule applied (sans at 24 points or more is face 4).
  TypeStyle style;
  Rgba8 colour;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
  V2 size{0, 0};

  // Paints the text with its top-left corner at `at`.
  void paint(Painter& painter, V2 at) const;
};

// One line, broken only at newlines.
Galley galley(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour);
// Wrapped at `width` points between words (a word wider than the width stands on a line of its own).
Galley galley_wrapped(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour, float width);

// Placement of a rectangle against a point.
struct Anchor {
  HAlign h = HAlign::Left;
  VAlign v = VAlign::Top;
};

// The text in capitals with letters 0.06 × size apart, placed by the anchor at `at`; the rectangle it covers
// (zero wide for an empty text, which paints nothing).
layout::Rect caps(Painter& painter, Anchor anchor, std::string_view text, const TypeStyle& style, Rgba8 colour,
                  V2 at);

// The shadows of one elevation under a rounded rectangle: rings as strokes, the others as blurred fills.
void paint_elevation(Painter& painter, const layout::Rect& rect, std::span<const Shadow> shadows, float radius);

// A rounded rectangle blurred by a Gaussian of σ = blur / 2, as one mesh (a plain fill when blur ≤ 0).
void blurred_rect(Painter& painter, const layout::Rect& rect, float radius, float blur, Rgba8 colour);

}  // namespace tarnel_fe::theme
