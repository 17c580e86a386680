// Scheme tables and the palette and role styles derived from them.
#include "ombric_render/style.hpp"

#include <algorithm>
#include <cmath>

namespace ombric_render {

namespace {
using C = ombric_core::tokens::Rgba8;

// The given alpha replaces that of c, and is stored as it is.
Rgbaf with_alpha(C c, float alpha) {
  Rgbaf l = linear(c);
  l[3] = alpha;
  return l;
}

// round(a × 128/255 + b × 127/255), at most 255.
std::uint8_t mix_byte(std::uint8_t a, std::uint8_t b) {
  // The weights add up to 1. For the light scheme's ghost edge, red mixes 115 and 243: 57.73 +
  // 121.02 = 178.75, stored as 179.
  const double v = std::round(a * 0.5019607843137255 + b * 0.4980392156862745);
  return static_cast<std::uint8_t>(std::min(v, 255.0));
}
}  // namespace

// Colours are sRGB bytes with alpha in the fourth place; linear() converts them before they go to
// the GPU.
const Scheme LIGHT{
    .surface = {243, 244, 246, 255},
    .ghost_fill = {226, 229, 233, 255},
    .preview_halo = {255, 255, 255, 255},
    .edge = {68, 71, 73, 255},
    .reference = {115, 125, 138, 255},
    .highlight_shadow = {61, 42, 0, 255},
    .highlight = {255, 194, 51, 255},
    .select_fill = {255, 191, 46, 115},
    .hover_fill = {255, 191, 46, 38},
    .xray_warm = {201, 58, 12, 255},
    .xray_warm_faint = {201, 58, 12, 128},
    .xray_cool = {6, 87, 74, 255},
    .preview_fill = {11, 122, 104, 140},
    .preview_line = {6, 87, 74, 255},
    .reference_fill = {226, 229, 233, 102},
};

// The edge, highlight, select, hover and preview fill colours are the same as in LIGHT, so a
// change to one of them has to be made in both tables.
const Scheme DARK{
    .surface = {30, 33, 38, 255},
    .ghost_fill = {43, 47, 53, 255},
    .preview_halo = {22, 25, 30, 255},
    .edge = {68, 71, 73, 255},
    .reference = {154, 164, 179, 255},
    .highlight_shadow = {61, 42, 0, 255},
    .highlight = {255, 194, 51, 255},
    .select_fill = {255, 191, 46, 115},
    .hover_fill = {255, 191, 46, 38},
    .xray_warm = {255, 116, 72, 255},
    .xray_warm_faint = {255, 116, 72, 128},
    .xray_cool = {94, 234, 212, 255},
    .preview_fill = {11, 122, 104, 140},
    .preview_line = {94, 234, 212, 255},
    .reference_fill = {43, 47, 53, 102},
};

// Alpha is a plain share and skips the sRGB curve: 102 becomes 0.4.
Rgbaf linear(C c) {
  using ombric_core::tokens::linear_of;
  return {static_cast<float>(linear_of(c.r)), static_cast<float>(linear_of(c.g)), static_cast<float>(linear_of(c.b)),
          static_cast<float>(c.a / 255.0)};
}

ViewPalette ViewPalette::canon(const Scheme& s) {
  const double ref_fill_alpha = s.reference_fill.a / 255.0;
  // Mixed as sRGB bytes and made linear afterwards; the other order would give a different colour.
  const C ghost_edge{mix_byte(s.reference.r, s.surface.r), mix_byte(s.reference.g, s.surface.g),
                     mix_byte(s.reference.b, s.surface.b), 255};
  // Readers go by position: uniform_block takes entries 0, 1, 6 and 7, and the colour slots start
  // at entry 2. Entries 4 and 5 are entries 2 and 3 at 0.35 of their alpha: 0.35 × 0.4 = 0.14 and
  // 0.35 × 0.6 = 0.21.
  return {{
      linear(s.surface),
      linear(s.edge),
      linear(s.reference_fill),
      with_alpha(s.reference, 0.6f),
      with_alpha(s.reference_fill, static_cast<float>(0.35 * ref_fill_alpha)),
      with_alpha(s.reference, 0.21f),
      linear(s.ghost_fill),
      linear(ghost_edge),
  }};
}

// role is the index used for Renderer::roles and MASK_CODES, so the three must keep one order.
// Role 6 and any higher number take the default.
RoleStyle RoleStyle::canon(std::uint8_t role, const Scheme& s) {
  const Rgbaf none{};
  switch (role) {
    case 0: return {linear(s.hover_fill), linear(s.highlight), linear(s.highlight_shadow), {0, 0}};
    case 1: return {linear(s.select_fill), linear(s.highlight), linear(s.highlight_shadow), {0, 0}};
    case 2: return {none, linear(s.xray_warm), none, {6, 4}};
    case 3: return {none, linear(s.xray_warm_faint), none, {6, 4}};
    case 4: return {none, linear(s.xray_cool), none, {4, 3}};
    case 5: return {linear(s.preview_fill), linear(s.preview_line), linear(s.preview_halo), {0, 0}};
    default: return {linear(s.edge), linear(s.edge), none, {4, 3}};
  }
}

}  // namespace ombric_render
