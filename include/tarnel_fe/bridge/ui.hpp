// The relay bridge's item in the terminal dock's header.
#pragma once

#include <string>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::bridge::ui {

// The relay's state right-aligned to end at `right` and centred on `middle`: a dot and a short text, its
// tooltip the status sentence, a click opening Settings. Returns the right edge for the dock's next item
// (`right` itself when not paired or web access is off).
float dock_status(viewport::renderer::Painter& painter, state::AppState& app, const theme::Palette& palette,
                  float right, float middle);
// The dot's colour and the text the item shows; an empty text when it shows nothing.
struct DockItem {
  std::string text;
  theme::Rgba8 dot;
};
DockItem dock_item(const state::AppState& app, const theme::Palette& palette);

}  // namespace tarnel_fe::bridge::ui
