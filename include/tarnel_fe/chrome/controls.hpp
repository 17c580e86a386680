// The hand-drawn controls every panel uses: push buttons, square tool buttons, pop-up menu rows, segmented
// controls, key badges revealed over controls, text elision, the sheen over a button and colour brightness.
// Each control registers its rectangle with the GUI toolkit under an id from the caller's salt, paints its
// state and returns the toolkit's response.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::controls {

using theme::Painter;
using theme::Rgba8;

// What the toolkit says of a control this frame.
struct Response {
  std::uint32_t id = 0;
  layout::Rect rect{};
  bool hovered = false;
  // Hovered now and not in the frame before: the pointer came onto it.
  bool entered = false;
  // The primary button is held down on it.
  bool held = false;
  // A primary click (press and release on it), a primary press beginning on it, a long press.
  bool clicked = false;
  bool press_began = false;
  bool long_pressed = false;
};

// Begins a toolkit window over the whole of the window's content without padding, border or background (the
// caller ends it with `ImGui::End`); `flags` adds the toolkit's window flags. Returns the content rectangle.
layout::Rect begin_layer(const char* id, int flags);

// Asks for a click on the control with that id (a response's `id`), as an accessibility interface does: the
// control reports it clicked when it is next drawn, in this frame or the next.
void request_click(std::uint32_t id);

// The toolkit's response for a rectangle under an id salt in the current window; a disabled control hovers
// but never holds or clicks. A requested click counts as a click.
Response interact(const layout::Rect& rect, std::string_view salt, bool enabled = true);

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A push button: plain (`field` body with a sheen and outline) or accent; disabled when `disabled_against`
// names the surface it sits on. A key text is drawn as a keycap after the label.
Response push_button(Painter& painter, const layout::Rect& rect, std::string_view salt, std::string_view label,
                     std::optional<std::string_view> key, bool accent, std::optional<Rgba8> disabled_against,
                     const theme::Palette& palette);
// The size a push button needs: its label in 13 / 16 / 500 sans, the keycap and a 6-point gap, 20 more; 20 high.
Size push_width(Painter& painter, std::string_view label, std::optional<std::string_view> key);

// A square icon button; `on` tints it as hovered.
Response tool_button(Painter& painter, const layout::Rect& rect, std::string_view salt, std::string_view icon, bool on,
                     const theme::Palette& palette);

// One row of a pop-up menu.
struct PopRow {
  std::string label{};
  std::optional<std::string> shortcut{};
  std::optional<std::string> icon{};
  bool enabled = true;
  bool checked = false;
  bool submenu = false;
  bool checkable = false;
};
Response pop_row(Painter& painter, const layout::Rect& rect, std::string_view salt, const PopRow& row,
                 bool highlighted, const theme::Palette& palette);
struct PopRowWidth {
  float width = 0;
  float arrow = 0;
  float label = 0;
  float check = 40;
  friend bool operator==(const PopRowWidth&, const PopRowWidth&) = default;
};
// The label column (label width + 40), the width with the shortcut (+ 24) and the arrow column (36 or 0).
PopRowWidth pop_row_width(Painter& painter, const PopRow& row);

// One segment of a segmented control.
struct Segment {
  std::string label{};
  std::optional<std::string> icon{};
  std::optional<std::string> key{};
};
struct Chosen {
  bool clicked = false;
  std::size_t index = 0;
};
// The segments' rectangles in a track: equal shares 2 points apart and 2 in from the track's edges, or sized
// by their content; none without segments or room.
std::vector<layout::Rect> segment_rects(Painter& painter, const layout::Rect& track, std::span<const Segment> segments,
                                        bool by_content);
// A segmented control; the index of the segment clicked this frame.
Chosen segments(Painter& painter, const layout::Rect& track, std::string_view salt, std::span<const Segment> segments,
                std::optional<std::size_t> chosen, bool by_content, bool reveal_keys, const theme::Palette& palette);

// A control's rectangle and the key text its badge shows.
struct RevealItem {
  layout::Rect rect{};
  std::string key{};
};
// The badges' rectangles, in the items' order: right edge 6 right of the control's, top 18 above it but not
// above `content_top`, a badge moved left to stay 2 points clear of the one to its right.
std::vector<layout::Rect> badge_rects(Painter& painter, std::span<const RevealItem> items, float content_top);
// Paints the badges on the toolkit's foreground (on the painter without a toolkit), inverted against the window.
void reveal_badges(Painter& painter, std::span<const RevealItem> items, const theme::Palette& palette);
// The same badges where each item's rectangle is already the badge's own.
void paint_badges(Painter& painter, std::span<const RevealItem> badges, const theme::Palette& palette);

// One line cut to the width with "…"; the cut falls between words unless `break_anywhere` (or one word is
// all there is).
theme::Galley elide(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 colour,
                    bool break_anywhere, float width);
// One line shortened in its middle so that its last " word" (or, without a space, its last ".…") stays.
theme::Galley elided_keeping_end(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 colour,
                                 float width);

// A top-lit gradient over a rounded rectangle: full colour at the top, none from `fraction` of the height.
void sheen(Painter& painter, const layout::Rect& rect, Rgba8 colour, float radius, float fraction);
// Straight red, green and blue times the factor (rounded, in 0 … 255), alpha kept; transparent stays.
Rgba8 brightness(Rgba8 colour, float factor);
// A keycap for accent fills, in the given colour; returns its rectangle.
layout::Rect accent_cap(Painter& painter, std::string_view key, Rgba8 colour, float left, float centre_y);

}  // namespace tarnel_fe::chrome::controls
