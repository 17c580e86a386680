// A floating area in front of every other toolkit window: pop-ups, drawers and lists drawn over the window.
#pragma once

#include "tarnel_fe/layout.hpp"

namespace tarnel_fe::chrome::controls {

// Begins a toolkit window over `rect` (at least a point each way) in front of every other window, without
// padding, border or background; `flags` adds the toolkit's window flags. The caller ends it with `ImGui::End`.
void begin_front(const char* id, const layout::Rect& rect, int flags);

}  // namespace tarnel_fe::chrome::controls
