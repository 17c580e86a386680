// The start page: a card over the bottom-left corner of the 3D view with the ways to begin, the recent files,
// the kept designs, the three examples with their thumbnails, the move-around lessons and the first-use
// choices of mouse scheme and operation-bar keys. Everything it does is queued as actions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::navigator::start {

// (name, description).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> EXAMPLES{{
    {"Planter shelf", "One design, four parts to print \u00b7 opens a copy"},
    {"Enclosure", "Base and lid in one design \u00b7 opens a copy"},
    {"Robot", "Seven parts and their mates \u00b7 opens a copy"},
}};

// The lessons: a title, then the gesture words on a trackpad and with mouse schemes 0, 1 and 2.
struct Lesson {
  std::string_view title;
  std::array<std::string_view, 4> words;
};
inline constexpr std::array<Lesson, 3> LESSONS{{
    {"Orbit", {"two-finger swipe", "middle-drag", "\u21e7 middle-drag", "right-drag"}},
    {"Pan", {"\u21e7 swipe", "\u2318 middle-drag", "middle-drag", "middle-drag"}},
    {"Zoom", {"pinch", "scroll wheel", "scroll wheel", "scroll wheel"}},
}};

// An option of a choice pop-up: its name and what it means.
struct Option {
  std::string_view name;
  std::string_view description;
};
inline constexpr std::array<Option, 3> MOUSE_SCHEMES{{
    {"SOLIDWORKS", "Left-drag box-selects. Middle-drag (or \u2325-drag) orbits, \u2318 middle-drag pans."},
    {"Fusion", "Left-drag box-selects. \u21e7 middle-drag (or \u2325\u21e7-drag) orbits, middle-drag pans."},
    {"Onshape", "Left-drag box-selects. Right-drag orbits, middle-drag (or \u2325-drag) pans."},
}};
inline constexpr std::array<Option, 2> KEY_MODES{{
    {"Letters", "One letter per verb: S Sketch, E Extrude."},
    {"Letters + F1\u2013F10", "F1\u2013F10 press slots 1\u201310. Letters keep working."},
}};
inline constexpr std::string_view KEYS_NOTE =
    "Some keyboards give the top row to brightness and sound. Hold fn, or turn on the Fn lock, so that "
    "F1\u2013F10 reach OMBRIC.";

// The gesture words of a lesson: the trackpad's unless a mouse was seen last, then the scheme's (any scheme
// past 1 reads as 2).
std::string_view gesture(std::size_t lesson, bool mouse, std::uint8_t scheme);
std::string_view mouse_name(std::uint8_t scheme);
std::string_view keys_name(std::uint8_t keys);

// ---- the card's geometry ----

// 320 points in width band 2, else 340.
float card_width(std::uint8_t band);
// What the card's height depends on.
struct Sizes {
  std::size_t recent = 0;  // listed, at most 3
  std::size_t kept = 0;
  float kept_note = 0;  // the kept note's height wrapped to the card width − 28
  bool assembly = true;  // the "New Assembly" row shows
};
float card_height(const Sizes& sizes);
// The start-page flag is on and the front tab is idle in Part or Assembly mode.
bool would_show(const state::AppState& app);
// The card in a viewport of width band `band`: none when the viewport is narrower than the card + 32.
std::optional<layout::Rect> card_rect(const layout::Rect& view, std::uint8_t band, float height);
// The choice pop-up over the card: 300 wide, its bottom 34 above the card's, the keys one 112 further right.
layout::Rect popup_rect(const layout::Rect& card, bool keys, float height);

// The highlighted example after a frame's ↓ and ↑ presses: one step whatever the count, none when both or
// neither came.
std::optional<unsigned> arrow_target(unsigned highlighted, int downs, int ups);

// ---- controls ----

// A dropdown button 24 high centred on `centre_y` from `x`, as wide as the label + 22, with its chevron.
chrome::controls::Response dropdown(ImGuiContext& ui, theme::Painter& painter, std::string_view label, bool open,
                                    const theme::Palette& palette, float x, float centre_y);
// A text link right-aligned at `right`, centred on `centre_y`; true when activated this frame.
bool link(ImGuiContext& ui, theme::Painter& painter, std::string_view text, std::string_view id,
          const theme::Palette& palette, float right, float centre_y);

// The toolkit window the card's controls live in (a floating area, so presses on it never reach the scene).
inline constexpr const char* CARD_WINDOW = "tn-start-card";
// The choice pop-up's area.
inline constexpr const char* POP_WINDOW = "start-pop";

// The card over the viewport, for this frame; the canvas memory gives the learning record and records a mouse
// when a mouse scheme is chosen.
void show(ImGuiContext& ui, const layout::Rect& view, app::Cx& cx, viewport::CanvasMemory& canvas);
// Takes this frame's ↑ and ↓ while the card would show, nothing is selected and no field or tree has the keys.
void arrows(ImGuiContext& ui, app::Cx& cx, keys::Input& input);

}  // namespace tarnel_fe::navigator::start
