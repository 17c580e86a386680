// The terminal dock: its space beside the canvas with the splitter, who has the keyboard, the header with Hide,
// the dock side, the session tabs, New Terminal and the agent's target picker and menu, and the shown
// session's view.
#pragma once

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"

namespace tarnel_fe::terminal::dock {

inline constexpr float HEADER = 36;

// The view's rectangle inside the dock.
layout::Rect content(const layout::Rect& dock);

// Once a frame while the layout gives the dock space; only queues actions.
void show(app::Cx& cx, keys::Gui& gui);

}  // namespace tarnel_fe::terminal::dock
