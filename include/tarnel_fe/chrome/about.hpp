// The about sheet: the program's version with its build, and how designs are kept.
#pragma once

#include <string>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::chrome::about {

// The short commit id the program was built from (eight hexadecimal digits; "00000000" outside a checkout).
std::string build_id();
// The sheet's lines.
std::vector<std::string> lines();
// The sheet's bottom for its top, the usual bottom and the height of its laid-out lines.
float sheet_bottom(float top, float usual_bottom, float lines_height);
// Draws the sheet while the application state has it open; Done queues the close.
void show(ImGuiContext& ctx, state::AppState& app);

}  // namespace tarnel_fe::chrome::about
