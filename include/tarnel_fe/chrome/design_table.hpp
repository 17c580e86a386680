// The design table sheet: the open design's table as text (a row per configuration, a column per
// parameter), edited in place and applied with ⌘⏎ or Apply.
#pragma once

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::chrome::design_table {

// Draws the sheet while the state holds a design-table text; ⌘⏎ or Apply queues the apply with a copy of the
// text, Cancel the close.
void show(ImGuiContext& ctx, state::AppState& app);

}  // namespace tarnel_fe::chrome::design_table
