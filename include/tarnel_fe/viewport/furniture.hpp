// The fixed chrome of the central canvas: the mode frame and pill, the view row under the view cube with its
// Display style menu, the lost pill that offers a way back to the model, and the hover tips of the canvas's
// controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::furniture {

// The Display style menu's memory between frames.
struct DisplayMenu {
  bool open = false;
  std::optional<std::size_t> lit;
  // Where it lay last frame, while open.
  std::optional<layout::Rect> box;
};

// The buttons of the row under the view cube.
enum class Button : std::uint8_t { Fit = 0, NormalTo = 1, StandardViews = 2, Section = 3, DisplayStyle = 4 };

struct RowButton {
  std::string_view icon;
  std::string_view label;
  std::string_view key;
  Button index = Button::Fit;
};
// Fit, Normal to, Standard views, Section view (unless hidden) and Display style.
std::vector<RowButton> row_buttons(bool with_section);
// The row under the view cube for a canvas and a count of buttons.
layout::Rect view_row_rect(const layout::Rect& canvas, std::size_t buttons);
// Each button's rectangle: 28 × 24 from the row's left + 2, one point further after the divider before the
// third.
std::vector<layout::Rect> button_rects(const layout::Rect& row, std::size_t buttons);

// The Display style menu's rows: four styles, a separator, "Reference planes".
struct DisplayRow {
  std::string_view label;
  bool separator = false;
};
std::vector<DisplayRow> display_rows();
// Under the row, or above it when it would pass the window's bottom.
cube::MenuPlace display_menu_place(renderer::Painter& painter, const layout::Rect& row, float window_bottom);

struct RowOut {
  std::optional<nav::ViewRequest> request;
  bool standard_views = false;
  bool normal_to = false;
  std::optional<cube::Tip> tip;
};
// Paints the row and the open Display style menu and answers them. `style` is the camera's display style,
// which a style row changes; the window's content rectangle bounds the menu.
RowOut view_row(Region& region, const layout::Rect& canvas, const layout::Rect& window, state::AppState& app,
                nav::DisplayStyle& style, DisplayMenu& menu);

// The mode the frame and pill show: "Repair", "Markup" or the tab's mode name; none without a tab.
std::optional<std::string> mode_name(const state::AppState& app);
// The pill's rectangle, given the upper-case name and subject widths.
layout::Rect pill_rect(const layout::Rect& canvas, float name_width, std::optional<float> subject_width);
// The frame and pill of an editing or review mode; nothing in the other modes. Returns the pill's tip while
// the pointer is over it.
std::optional<cube::Tip> mode_frame(Region& region, const layout::Rect& canvas, const state::AppState& app);

// The section chip under the pill: "Section · {name} · {offset}" while the front tab has a section and no
// Inspect open; none otherwise.
std::optional<std::string> section_text(const state::AppState& app);
struct SectionChip {
  layout::Rect chip;
  layout::Rect close;
  std::string text;
};
// The chip 12 points in from the canvas's top-left corner, 30 lower below the mode pill; none without it.
std::optional<SectionChip> section_chip_layout(renderer::Painter& painter, const layout::Rect& canvas,
                                               const state::AppState& app);
// Paints the chip; a click on its close button takes the section off, elsewhere on it changes the section in
// Inspect. Returns its tip while the pointer is over it.
std::optional<cube::Tip> section_chip(Region& region, const layout::Rect& canvas, state::AppState& app);

// "Lost the model?" with Fit all and Home.
struct LostPill {
  layout::Rect pill;
  layout::Rect fit;
  layout::Rect home;
};
LostPill lost_pill_layout(renderer::Painter& painter, const layout::Rect& canvas);
std::optional<nav::ViewRequest> lost_pill(Region& region, const layout::Rect& canvas,
                                          const renderer::Palette& palette);
// The key badges of the view cube's home button and projection chip, shown while keys are revealed.
void cube_badges(Region& region, const layout::Rect& canvas, const nav::Camera& camera);

// The theme's palette of the region's controls.
const theme::Palette& colours_of(const Region& region);
// The tooltip of the canvas control under the pointer, shown after its rest through the window's tooltips
// (nothing without a GUI toolkit context).
void show_tip(const Region& region, const cube::Tip& tip);

}  // namespace tarnel_fe::viewport::furniture
