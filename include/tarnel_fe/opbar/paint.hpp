// The operation bar's frame entry and its painters: the chip, the cells with their flash and tooltips, the
// rules between groups, the readout, the verbs and the Keys cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar/keys.hpp"
#include "tarnel_fe/opbar/look.hpp"

struct ImGuiContext;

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
};

// The chip at the bar's left; the x where the row starts.
float paint_chip(Painting& paint, const layout::Rect& bar, const Model& model);
// One cell from x between top and bottom; the x after it.
float paint_item(Painting& paint, float x, float top, float bottom, const Item& item, CellRole role);
// A row of cells and gaps from x; the x after it.
float paint_stable(Painting& paint, float x, float top, float bottom, std::span<const Elem> row);

// The bar's frame entry, in the bar's area: the top rule, the bar's rectangle for key routing, the heard keys,
// the model in the form that fits, and the actions of this frame's presses queued on the state.
void show(ImGuiContext& ctx, const layout::Rect& area, app::Cx& cx, tarnel_fe::keys::Gui& gui);

}  // namespace tarnel_fe::opbar::bar
