// The theme installed into the GUI toolkit: its light and dark styles from the palettes, its theme preference,
// and the built-in fonts baked into its atlas. The toolkit keeps one style and no preference of its own; this
// layer keeps the two styles and the preference beside it and copies the effective style in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <imgui.h>

#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::theme {

// A toolkit shadow: whole points, blur and spread up to 255.
struct ToolkitShadow {
  std::int8_t dx = 0, dy = 0;
  std::uint8_t blur = 0, spread = 0;
  Rgba8 colour;
  friend bool operator==(const ToolkitShadow&, const ToolkitShadow&) = default;
};

// The toolkit style derived from a palette: the toolkit's own settings, and those it has no field for.
struct ToolkitStyle {
  ImGuiStyle imgui;
  bool dark = false;
  std::optional<ToolkitShadow> window_shadow, popup_shadow;
  float tooltip_delay = 0.4f;
  float animation_time = 0.15f;
  float interact_size = 24;
  float menu_margin = 4;
  // small, body, button, heading, monospace
  std::array<TypeStyle, 5> text_styles;
};

// Writes the style derived from a palette.
void style(ToolkitStyle& out, const Palette& palette, bool dark);
// The shadow the toolkit takes from an elevation: the first blurred shadow, or a later one blurred more.
std::optional<ToolkitShadow> toolkit_shadow(std::span<const Shadow> shadows);

// Bakes the built-in fonts into the atlas at the content scale, once per atlas, and builds it.
void register_fonts(ImFontAtlas& atlas, float content_scale);
// The baked font to draw a family at a size in points; none when the fonts are not in the current atlas.
ImFont* baked_font(fonts::FontFamily family, float size);
// Changes whenever fonts are baked anew (text measured before measures again).
std::uintptr_t fonts_generation();

// Registers the fonts (unless they are there), installs the two styles and sets the preference.
void install(ImGuiContext& ctx, ThemeChoice choice);
// The toolkit's theme preference, changed without rebuilding the styles.
void set_preference(ThemeChoice choice);
// Whether the effective theme is dark now (System asks the system's appearance); copies the matching style
// into the toolkit when it changed.
bool dark_now();
// Where System reads the system's appearance from: dark, light, or none (no answer, read as light).
void set_system_appearance(std::function<std::optional<bool>()> source);

}  // namespace tarnel_fe::theme
