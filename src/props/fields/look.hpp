// What the field widgets share: their type styles, palette colours as painted, and placing a text or an icon.
#pragma once

#include <string_view>

#include "tarnel_fe/props/fields.hpp"

namespace tarnel_fe::props::fields::look {

inline constexpr theme::TypeStyle BODY{13, 16, 400, theme::Face::Sans};
inline constexpr theme::TypeStyle LABEL{12, 15, 400, theme::Face::Ident};
inline constexpr theme::TypeStyle SMALL{12, 15, 400, theme::Face::Sans};
inline constexpr theme::TypeStyle CHIP{11, 14, 500, theme::Face::Numeric};
inline constexpr theme::TypeStyle VALUE{13, 16, 400, theme::Face::Numeric};
inline constexpr theme::TypeStyle LINK{12, 15, 500, theme::Face::Sans};
inline constexpr theme::TypeStyle LIST{13, 16, 400, theme::Face::Ident};
inline constexpr theme::TypeStyle MARK{10, 12, 500, theme::Face::Sans};
inline constexpr theme::TypeStyle RIGHT{12, 15, 400, theme::Face::Numeric};
inline constexpr theme::TypeStyle WELL_CHIP{12, 15, 500, theme::Face::Ident};
inline constexpr theme::TypeStyle TITLE{11, 14, 600, theme::Face::Numeric};
inline constexpr theme::TypeStyle ACTION{11, 14, 500, theme::Face::Sans};
inline constexpr theme::TypeStyle HUD_VALUE{13, 16, 600, theme::Face::Numeric};
inline constexpr theme::TypeStyle HUD_STEPS{11, 14, 400, theme::Face::Sans};
inline constexpr theme::TypeStyle NOTE{11, 14, 400, theme::Face::Numeric};

// A palette entry premultiplied, at an opacity.
inline Rgba8 ink(viewport::renderer::Colour c) { return viewport::renderer::premultiplied(c); }
inline Rgba8 ink(viewport::renderer::Colour c, float opacity) { return theme::scaled(ink(c), opacity); }

// The theme palette the entries come from.
inline const theme::Palette& theme_of(const Palette& palette) { return palette.theme ? *palette.theme : theme::LIGHT; }

inline float width(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

inline layout::Rect square(float cx, float cy, float side) {
  return {cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
}

// The text from `x`, centred on `cy`.
inline void text_at(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 colour, float x,
                    float cy) {
  if (!text.empty()) painter.text(x, cy - painter.text_size(text, style)[1] / 2, text, style, colour);
}

// The text cut with "…" to `room`, from `x` centred on `cy`; its width.
inline float clipped_at(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 colour, float x,
                        float cy, float room) {
  const theme::Galley g = clipped(painter, text, style, colour, room);
  g.paint(painter, {x, cy - g.size[1] / 2});
  return g.size[0];
}

// A named icon in the square of `side` centred on (cx, cy).
inline void icon_at(Painter& painter, std::string_view name, float cx, float cy, float side, Rgba8 colour,
                    Rgba8 background = {}) {
  painter.icon(name, square(cx, cy, side), colour, background);
}

}  // namespace tarnel_fe::props::fields::look
