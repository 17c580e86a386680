// The file sheet: the modal card that asks about files (save before closing, which designs to save with an
// assembly, what to call a design). It draws whichever sheet the files state holds, lets the user tick rows,
// edit the name and press buttons, and answers at most once a frame with a Sheet choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/files/choice.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::sheet {

// The glyph of a row's label read as a path: none for ".step" and ".stp", "m-assembly" for ".asm", else
// "m-part" (any case; a dot that starts the name is no extension).
std::optional<std::string> row_glyph(std::string_view label);

// The card's width in a window that wide: min(width − 48, 420).
float card_width(float window_width);

// Where the sheet lies: the window (for the scrim), the working area right of the navigator (the card is
// centred on it) and the toolbar's bottom (the card's top is 8 below).
struct Place {
  layout::Rect window{};
  layout::Rect working{};
  float toolbar_bottom = 0;
};

// What one frame of the sheet drew and answered. `name` is the name text after this frame's edit, when it
// differs from the sheet's.
struct Drawn {
  layout::Rect card{};
  std::optional<state::files::Choice> answer{};
  std::optional<std::string> name{};
  // The default button's choice is the refusal: it is drawn disabled.
  bool refused = false;
};

// Draws the sheet in the current toolkit window (or on the painter alone without one); `enter` is Return
// pressed this frame while the name field has the keyboard.
Drawn draw(theme::Painter& painter, const Place& place, const state::files::Sheet& sheet, bool enter, bool dark);

// Draws the open sheet over the window, writes the edited name back and queues the answer; the card's
// rectangle (empty without a sheet).
layout::Rect show(ImGuiContext& ctx, app::Cx& cx, bool enter);

}  // namespace tarnel_fe::chrome::sheet
