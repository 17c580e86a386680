// The relay bridge's marks in the window's chrome.
#pragma once

#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::bridge::ui {

// The relay's state in the terminal dock's header, right-aligned to end at `right` and centred on `cy`;
// returns the left edge of what it drew (`right` while web access is off). Web access stays off until the relay
// runs in the window.
inline float dock_status(viewport::renderer::Painter&, float right, float, const theme::Palette&) { return right; }

}  // namespace tarnel_fe::bridge::ui
