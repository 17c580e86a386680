// The window's navigator: docked beside the canvas in wide windows; in narrower ones a rail of Model, Notes and
// Search buttons with a floating drawer that shows the model tree or the Notes page. A press elsewhere in the
// window closes the drawer and takes the keyboard from the tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::navigator {

struct RailEntry {
  std::string_view icon;
  std::string_view label;
  std::string_view shortcut;
  // The navigator segment it opens; none for Search, which opens the command palette.
  std::optional<state::action::NavSegment> segment;
};

inline constexpr std::array<RailEntry, 3> RAIL{{
    {"t-tree", "Model", "\u2303\u23181", state::action::NavSegment::Model},
    {"t-notes", "Notes", "\u2303\u23183", state::action::NavSegment::Notes},
    {"t-search", "Search", "\u2318K", std::nullopt},
}};

inline constexpr float DRAWER_WIDTH = 256.0f;

// The rail's entries as shown: their indices in `RAIL`, Model and Notes unless the labs gate hides them.
struct Shown {
  std::array<std::size_t, 3> entries{};
  std::size_t count = 0;
};
Shown rail_entries(const state::AppState& app);
// The button of the i-th shown entry: 32 × 32 on the rail's centre line, its top 8 + 36·i below the rail's.
layout::Rect rail_button(const layout::Rect& rail, std::size_t i);
// The drawer beside the rail: one point right of it, 256 wide, as tall as the rail.
layout::Rect drawer_rect(const layout::Rect& rail);

// A press this frame and where it landed.
struct Press {
  float x = 0, y = 0;
  // On the window's background panels, not on a floating area, pop-up or tooltip.
  bool base_layer = false;
};
// What a press elsewhere does.
struct Elsewhere {
  bool blur = false;
  bool close = false;
  friend bool operator==(const Elsewhere&, const Elsewhere&) = default;
};
// The press counts outside the navigator's rectangle and area, on a base layer, and (while the drawer shows)
// not within the drawer; it blurs a focused tree and closes an open drawer unless it lies on the toolbar's
// navigator toggle.
Elsewhere press_elsewhere(const Press& press, const layout::Rect& navigator, const layout::Rect& nav_area,
                          const std::optional<layout::Rect>& drawer, const std::optional<layout::Rect>& toggle,
                          bool drawer_open, bool tree_focused);

// The navigator in its rectangle for this frame; everything it does is queued.
void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui);

}  // namespace tarnel_fe::navigator
