// The Insert popover above the operation bar: the segments saying where to look, the search field, up to
// five rows of designs and the keys that move and choose; and the drop target over the view. Both keep
// nothing: each frame they are drawn from the application state and queue actions.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::chrome::insert {

// What the popover shows this frame.
struct Plan {
  layout::Rect window{};
  layout::Rect segments{};
  layout::Rect search{};
  float rows_top = 0;
  // The segments shown with their labels; the current one's position among them.
  std::vector<state::asm_insert::Segment> shown;
  std::vector<std::string> labels;
  std::optional<std::size_t> current;
  std::vector<state::asm_insert::InsertRow> rows;
  // The rows laid out: from `first`, `visible` of them; the highlight is always among them.
  std::size_t first = 0;
  std::size_t visible = 0;
  std::size_t highlight = 0;
  std::optional<std::string> empty_line;
  std::string query;
};

// The popover for the front tab over the operation bar's rectangle; none while Insert's list is not open.
std::optional<Plan> plan(const state::AppState& app, const layout::Rect& bar);
// Return, ↑, ↓ and Escape without modifiers, taken from the input, as the popover's actions in that order.
std::vector<state::action::Action> take_keys(keys::Input& input, const Plan& plan);
void show(ImGuiContext& ctx, app::Cx& cx, keys::Gui& gui);

}  // namespace tarnel_fe::chrome::insert

namespace tarnel_fe::chrome::drop {

// An item dragged over the window: its file path when it has one, else its media type.
struct Hovering {
  std::optional<std::string> path;
  std::string media;
};

// The actions of the files dropped this frame, in drop order: inserts into the assembly in front, else one
// notice per file.
std::vector<state::action::Action> dropped(const state::AppState& app, std::span<const std::optional<std::string>> paths);
// The chip's text of what hovers: the first item's file name, else its media type.
std::optional<std::string> chip_text(std::span<const Hovering> hovering);
// The hover outline and chip over the view rectangle, at the pointer (none: the view's centre) + (14, 14).
void paint(theme::Painter& painter, const layout::Rect& view, std::span<const Hovering> hovering,
           std::optional<std::pair<float, float>> pointer, const theme::Palette& p,
           const viewport::renderer::Palette& chips);
void show(ImGuiContext& ctx, app::Cx& cx);

}  // namespace tarnel_fe::chrome::drop
