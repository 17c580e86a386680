// The operation bar's frame entry and its painters: the chip, the cells with their flash and tooltips, the
// rules between groups, the readout, the verbs and the Keys cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar/keys.hpp"
#include "tarnel_fe/opbar/look.hpp"

namespace tarnel_fe::opbar::bar {

enum class CellRole : std::uint8_t { Slot = 0, Verb = 1, Keys = 2 };

// What the painters share in one frame: where they paint, the form, the heard keys and what presses queued.
struct Painting {
  ImGuiContext& ctx;
  theme::Painter& painter;
  const theme::Palette& palette;
  Look look;
  keys::Heard heard;
  double now = 0;
  std::vector<state::action::Action> actions;
  // Cells painted without their name, for the ⌘ label strip.
  std::vector<std::pair<layout::Rect, std::string>> labels;
  // Seconds until a fade needs the next frame.
  std::optional<double> repaint_after;
};

// How much of a cell's hover fill shows: 1 while hovered, then down to 0 over 0.1 s (kept per widget id in the
// toolkit's window storage); asks for the next frame while it fades.
float hover_fade(Painting& paint, unsigned id, bool hovered);

// The ⌘ label strip: a 24-point band directly above the bar with a 1-point divider along its top and each name
// centred over its cell.
void paint_label_strip(theme::Painter& painter, const layout::Rect& bar,
                       std::span<const std::pair<layout::Rect, std::string>> labels, const theme::Palette& palette);

// The chip at the bar's left; the x where the row starts.
float paint_chip(Painting& paint, const layout::Rect& bar, const Model& model);
// One cell from x between top and bottom; the x after it.
float paint_item(Painting& paint, float x, float top, float bottom, const Item& item, CellRole role);
// A row of cells and gaps from x; the x after it.
float paint_stable(Painting& paint, float x, float top, float bottom, std::span<const Elem> row);

// The "+N" chip of the hidden verbs from x, `height` high and centred on cy, with its list ("tn-more-pop")
// above it while open; a row chosen by pointer or key appends its verb's action. The chip's rectangle.
layout::Rect more_chip(Painting& paint, tarnel_fe::keys::Gui& gui, float x, float cy, float height,
                       std::span<const verbs::Verb> hidden);
// The same chip, 24 high, on a painter of its own over the current toolkit window; a chosen verb's action is
// appended to `actions`.
chrome::controls::Response more_chip_at(ImGuiContext& ctx, tarnel_fe::keys::Gui& gui, float x, float cy,
                                        std::span<const verbs::Verb> hidden, const theme::Palette& palette,
                                        std::vector<state::action::Action>& actions);
// Where the list stands: 28 a row + 8 high, at least 200 wide, its bottom 4 above the chip, its right edge
// kept 4 inside `right`.
layout::Rect more_list_rect(theme::Painter& painter, std::span<const verbs::Verb> hidden, const layout::Rect& chip,
                            float right);
// The list is open ("tn-more-open"); closing it.
bool more_open(ImGuiContext& ctx);
void close_more(ImGuiContext& ctx);
// Two transparent areas over the window's content above and below the bar's rectangle that take the clicks
// meant for what lies under a pop-up of the bar; nothing while the bar's rectangle is unknown.
void backdrop(const tarnel_fe::keys::Gui& gui);

// Begins a toolkit area over `rect` in front of the window's panels; the caller ends it.
void front_area(const char* id, const layout::Rect& rect);

// What the bar leaves the all-tools sheet: the names of the tools folded away ("tn-all-tools-folded") and the
// rectangle of the "/" cell painted this frame or the last ("tn-all-tools-button").
void set_folded(ImGuiContext& ctx, std::vector<std::string> names);
std::span<const std::string> folded(ImGuiContext& ctx);
void set_all_tools_button(ImGuiContext& ctx, const layout::Rect& rect);
std::optional<layout::Rect> all_tools_button(ImGuiContext& ctx);

// The bar's frame entry, in the bar's area: the top rule, the bar's rectangle for key routing, the heard keys,
// the model in the form that fits, and the actions of this frame's presses queued on the state.
void show(ImGuiContext& ctx, const layout::Rect& area, app::Cx& cx, tarnel_fe::keys::Gui& gui);

}  // namespace tarnel_fe::opbar::bar
