// The tall bar's rows by document mode: mode slots by number, the rules between groups and the added tools
// that stand in cells of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/chrome/kind.hpp"
#include "tarnel_fe/chrome/tools.hpp"
#include "tarnel_fe/opbar/look.hpp"
#include "tarnel_fe/opbar/paint.hpp"

namespace tarnel_fe::opbar::tall {

struct Cell {
  enum class Kind : std::uint8_t { Slot = 0, Rule = 1, Tool = 2 };
  Kind kind = Kind::Slot;
  // The slot's number 1-10, or the rule's kind (0 single "│", 1 double "‖").
  std::uint8_t n = 0;
  const chrome::tools::Added* tool = nullptr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The tall row of a document mode (Part, Sketch, Assembly); empty for any other mode.
std::span<const Cell> layout(state::document::Mode mode);

// The cells of a row that stay on the bar in a form: all but the collapsible ones of the form's tier or below.
std::vector<bar::Elem> shown(std::span<const bar::Elem> row, const bar::Look& look);
// The widths of what `shown` keeps of the row: rules 13, blank gaps and empty slots nothing, tiles at least 56
// (68 for a key of two or more characters) and as wide as their label needs.
std::vector<float> widths(theme::Painter& painter, std::span<const bar::Elem> row, const bar::Look& look);
// The family menu's record ("tn-tall-menu"): open, and the index of the cell it belongs to.
struct Menu {
  bool open = false;
  std::uint32_t index = 0;
  friend bool operator==(const Menu&, const Menu&) = default;
};
void set_menu(ImGuiContext& ctx, bool open, std::uint32_t index);
// None until first written.
std::optional<Menu> open_menu(ImGuiContext& ctx);

// The tall row from x between the bar's top and bottom: its tiles (48 high, the key in a corner cap, a chevron
// corner on tiles with a family), the folded names and the "/" tile's rectangle for the all-tools sheet, and
// the family menu above the tile it belongs to. The x after the row.
float paint_row(bar::Painting& paint, tarnel_fe::keys::Gui& gui, const state::AppState& app, chrome::Kind chrome,
                std::span<const bar::Elem> row, std::span<const bar::Elem> plain, float top, float bottom, float x);

// The names of the tools a form folds away, lowest tier first, then by name, as the all-tools sheet lists them.
std::vector<std::string> folded(std::span<const bar::Elem> row, const bar::Look& look);

}  // namespace tarnel_fe::opbar::tall
