// Keycaps: the drawn key labels shown beside commands, their bodies, and the dashed rounded outline of an
// empty cap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::widgets {

using theme::Painter;
using theme::Rgba8;

// The text of a key ("⌘K", "esc") and an optional word shown on the cap with it (empty for none).
struct KeyLabel {
  std::string key{};
  std::string word{};
};

// Keycap kinds.
enum class CapKind : std::uint8_t {
  Plain = 0,
  Small = 1,
  Empty = 2,
  OnAccent = 3,
  Highlighted = 4,
  Sunk = 5,
  Selected = 6,
};

struct Stroke {
  float width = 1;
  Rgba8 colour{};
};

// Where `keycap_min` puts a cap: at least `min_width` wide, its left edge at `left`, centred on `centre_y`,
// snapped to physical pixels.
layout::Rect keycap_rect(Painter& painter, const KeyLabel& label, CapKind kind, float left, float centre_y,
                         float min_width);
// Paints a keycap there and returns its rectangle.
layout::Rect keycap_min(Painter& painter, const KeyLabel& label, CapKind kind, const theme::Palette& palette,
                        float left, float centre_y, float min_width);
// A small keycap for the corner of a tile, its right edge at `right`.
layout::Rect corner_cap(Painter& painter, const KeyLabel& label, CapKind kind, const theme::Palette& palette,
                        float right, float top);
// Paints a keycap's body (rim, and a face raised `depth` above its bottom) and returns the label's colour.
Rgba8 cap_face(Painter& painter, const layout::Rect& rect, CapKind kind, const theme::Palette& palette, float radius,
               float depth);
// A premultiplied colour laid over another.
Rgba8 over(Rgba8 top, Rgba8 under);
// The outline of a rounded rectangle (radius clamped to half its width and height) as a closed polyline
// starting on the top edge, each corner a quarter arc of four segments.
std::vector<theme::V2> round_rect_outline(const layout::Rect& rect, float radius);
// A dashed outline of a rounded rectangle, each corner a quarter arc of four segments.
void dashed_round_rect(Painter& painter, const layout::Rect& rect, Stroke stroke, float dash, float gap,
                       float radius);

}  // namespace tarnel_fe::widgets
