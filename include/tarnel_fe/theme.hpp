// The look of the window: the theme choice, the light and dark palettes with their shadow lists, the type
// styles every panel lays text out in, and colour blending.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ombric_core/tokens.hpp"
#include "tarnel_fe/theme/fonts.hpp"

namespace tarnel_fe::theme {

using ombric_core::tokens::Rgba8;

// Follow the system's light or dark setting, or force one.
enum class ThemeChoice : std::uint8_t { System = 0, Light = 1, Dark = 2 };

// Where a box sits against a point: by its left edge, centre or right edge; by its top, middle or bottom.
enum class HAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };
enum class VAlign : std::uint8_t { Top = 0, Middle = 1, Bottom = 2 };

// One shadow of an elevation, in points; the colour is premultiplied. Offset and blur both zero make a ring.
struct Shadow {
  float dx = 0, dy = 0;
  float blur = 0;
  float spread = 0;
  Rgba8 colour;
};

// Palette slots (1-based) of the roles with a fixed use; the other slots keep their numbers.
enum class Role : std::uint8_t {
  panel = 1, faint = 2, field = 3, card = 4, hover = 5, press = 6, line = 7, line_strong = 8,
  hud = 11, scrim = 12, cap_face = 13, cap_text = 14, cap_edge = 15,
  text = 17, text_muted = 18, text_faint = 19, on_accent = 20, accent = 21, accent_fill = 22, selection = 23,
  focus = 25, progress = 27, error = 28, error_line = 29, on_error = 30, warning = 32, warning_fill = 33,
  on_warning = 34, ok = 36, stale = 37, under = 38, on_agent = 95, agent = 96,
  segment_track = 118, segment_face = 119, segment_shadow = 120, weak_fill = 121,
};

inline constexpr std::size_t ROLE_COUNT = 128;

struct Palette {
  std::uint32_t version = 4;
  // Elevations 1 to 4, lowest first.
  std::array<std::span<const Shadow>, 4> elevations;
  // Premultiplied colours of slots 1 … 128.
  std::array<Rgba8, ROLE_COUNT> roles;

  // Slot 1 … 128; any other slot panics.
  Rgba8 slot(std::size_t slot) const;
  Rgba8 operator[](Role role) const { return roles[static_cast<std::size_t>(role) - 1]; }
  // Elevation 1 … 4; anything else an empty list.
  std::span<const Shadow> elevation(int level) const;
};

extern const Palette LIGHT;
extern const Palette DARK;

// Blends premultiplied colours: t = 1 gives a, t = 0 gives b; channels stay in 0 … 255 and a t that is not
// finite counts as 0.
Rgba8 mix(Rgba8 a, Rgba8 b, float t);
// A premultiplied colour with every channel (alpha too) times k, rounded and kept in 0 … 255; a k that is not
// finite counts as 0.
Rgba8 scaled(Rgba8 colour, float k);

// A run of text for the toolkit's rich-text labels: text, family, size and line height; colour the caller's.
struct RichText {
  std::string text;
  fonts::FontFamily family;
  float size = 13;
  float line = 16;
};

using fonts::Face;

// Size / line height in points, weight, face.
struct TypeStyle {
  float size = 13;
  float line = 16;
  std::uint16_t weight = 400;
  Face face = Face::Sans;

  // The face text in this style is laid out in: sans at 24 points or more is display.
  Face laid_face() const { return face == Face::Sans && size >= 24.0f ? Face::Display : face; }
  fonts::FontFamily family() const { return fonts::family(laid_face(), weight); }
  RichText rich(std::string_view text) const;
  friend bool operator==(const TypeStyle&, const TypeStyle&) = default;
};

// The front end's type styles, named size_line_weight by face.
inline constexpr TypeStyle SANS_8_5_8_500{8.5f, 8, 500, Face::Sans};
inline constexpr TypeStyle NUM_9_11_600{9, 11, 600, Face::Numeric};
inline constexpr TypeStyle SANS_10_12_500{10, 12, 500, Face::Sans};
inline constexpr TypeStyle SANS_10_12_600{10, 12, 600, Face::Sans};
inline constexpr TypeStyle NUM_10_12_600{10, 12, 600, Face::Numeric};
inline constexpr TypeStyle SANS_11_12_600{11, 12, 600, Face::Sans};
inline constexpr TypeStyle SANS_11_14_400{11, 14, 400, Face::Sans};
inline constexpr TypeStyle SANS_11_14_500{11, 14, 500, Face::Sans};
inline constexpr TypeStyle SANS_11_14_600{11, 14, 600, Face::Sans};
inline constexpr TypeStyle NUM_11_14_600{11, 14, 600, Face::Numeric};
inline constexpr TypeStyle NUM_11_14_500{11, 14, 500, Face::Numeric};
inline constexpr TypeStyle SANS_12_15_400{12, 15, 400, Face::Sans};
inline constexpr TypeStyle NUM_12_15_400{12, 15, 400, Face::Numeric};
inline constexpr TypeStyle IDENT_12_15_500{12, 15, 500, Face::Ident};
inline constexpr TypeStyle SANS_12_15_500{12, 15, 500, Face::Sans};
inline constexpr TypeStyle MONO_12_16_400{12, 16, 400, Face::Mono};
inline constexpr TypeStyle SANS_13_16_400{13, 16, 400, Face::Sans};
inline constexpr TypeStyle NUM_13_16_400{13, 16, 400, Face::Numeric};
inline constexpr TypeStyle SANS_13_16_500{13, 16, 500, Face::Sans};
inline constexpr TypeStyle SANS_13_16_600{13, 16, 600, Face::Sans};
inline constexpr TypeStyle NUM_13_16_600{13, 16, 600, Face::Numeric};
inline constexpr TypeStyle SANS_13_18_400{13, 18, 400, Face::Sans};
inline constexpr TypeStyle SANS_15_20_600{15, 20, 600, Face::Sans};
inline constexpr TypeStyle SANS_17_22_400{17, 22, 400, Face::Sans};

inline constexpr TypeStyle TYPE_STYLES[] = {
    SANS_8_5_8_500, NUM_9_11_600,   SANS_10_12_500, SANS_10_12_600, NUM_10_12_600,  SANS_11_12_600,
    SANS_11_14_400, SANS_11_14_500, SANS_11_14_600, NUM_11_14_600,  NUM_11_14_500,  SANS_12_15_400,
    NUM_12_15_400,  IDENT_12_15_500, SANS_12_15_500, MONO_12_16_400, SANS_13_16_400, NUM_13_16_400,
    SANS_13_16_500, SANS_13_16_600, NUM_13_16_600,  SANS_13_18_400, SANS_15_20_600, SANS_17_22_400,
};

// The toolkit's named text styles: small, body, button, heading, monospace.
inline constexpr TypeStyle TEXT_SMALL{11, 14, 400, Face::Sans};
inline constexpr TypeStyle TEXT_BODY{13, 16, 400, Face::Sans};
inline constexpr TypeStyle TEXT_BUTTON{13, 16, 500, Face::Sans};
inline constexpr TypeStyle TEXT_HEADING{15, 20, 600, Face::Sans};
inline constexpr TypeStyle TEXT_MONOSPACE{12, 16, 400, Face::Mono};

}  // namespace tarnel_fe::theme
