// The header row under the toolbar: the Model / Notes switch over the navigator and the document tabs with
// the Demo chip, the overflow button, the "+" button and the tab menu. It only queues actions; between frames
// it keeps the open tab menu and the "+" button's rectangle in the toolkit's memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::header {

// The tab title's style and the Demo chip's long label.
inline constexpr theme::TypeStyle TAB_TITLE = theme::IDENT_12_15_500;
inline constexpr std::string_view DEMO_LONG = "Demo \u2014 not on the kernel yet";

// A tab's natural width: its title's width + 64, + 12 when edited, kept within 120 … 200.
float tab_width(theme::Painter& painter, std::string_view title, bool edited);

// Which tabs show and which hide for the room. Every tab when their widths fit; else the active one (when it
// is a tab) and the tabs in order until the first that no longer fits beside it and the overflow button.
struct Fit {
  std::vector<std::size_t> shown;
  std::vector<std::size_t> hidden;
  friend bool operator==(const Fit&, const Fit&) = default;
};
Fit fit(std::span<const float> widths, std::size_t active, float room);

// The switch's segments that the gate (the labs gate's `hides_action`) leaves, with the view byte of each.
struct SwitchSegment {
  std::string label;
  std::string key;
  state::action::NavSegment value;
};
std::vector<SwitchSegment> switch_segments(const std::function<bool(const state::action::Action&)>& hides);

// The Demo chip's label for a strip this wide, the active tab this wide (none when there is no active tab).
std::string_view demo_label(theme::Painter& painter, float strip_width, std::optional<float> active_width);

// The tab menu's entries for tab `index` (which must be a tab).
std::vector<navigator::menu::Entry> tab_menu(const state::AppState& app, std::size_t index);

// Draws the switch over the navigator and the tab strip; queues the actions of their clicks.
void show(ImGuiContext& ui, app::Cx& cx, keys::Gui& gui);
// Draws the tab strip in `strip` and handles its gestures and the tab menu; the overflow button opens the
// chrome pop-up of the hidden tabs.
void tabs(ImGuiContext& ui, const layout::Rect& strip, app::Cx& cx, keys::Gui& gui);

// What the header keeps in the toolkit's memory.
struct Kept {
  struct Menu {
    std::size_t index = 0;
    float x = 0, y = 0;
    // The row the list keys light.
    std::optional<std::size_t> lit;
  };
  // "tn-tab-menu": the open tab menu.
  std::optional<Menu> menu;
  // "tn-tab-add": the "+" button's rectangle this frame.
  std::optional<layout::Rect> add;
  // The tabs hidden this frame, ascending.
  std::vector<std::size_t> hidden;
};
Kept& kept(ImGuiContext& ui);

}  // namespace tarnel_fe::chrome::header
