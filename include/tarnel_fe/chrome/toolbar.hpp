// The toolbar across the top of the window: the leading area by chrome kind (the Menus button, painted
// window buttons or the window's drag area), the navigator toggle, the front document's name or its naming
// field, the search control that opens the command palette, the agent chip and Cancel and Done of the open
// command. Presses become queued actions; between frames it keeps only what it painted, the commit group's
// fade and the naming field's kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/chrome/kind.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::toolbar {

// What one frame's layout depends on.
struct Facts {
  Kind chrome = Kind::Native;
  // The window's width band, 0 … 4.
  std::uint8_t band = 0;
  bool command = false;
  bool labs = false;
  std::string_view title;
  // The front document's place line, without its "— ".
  std::string_view place;
  // The naming field's hint while a naming request is pending: the field stands in place of the name.
  std::optional<std::string_view> hint;
};

// Where everything goes, from the toolbar's left edge L, right edge W and middle.
struct Plan {
  float mid = 0;
  std::optional<layout::Rect> menus;
  layout::Rect navigator{};
  // Cancel and Done's place, kept while it is laid out (a command is open, or bands 1 to 4).
  std::optional<layout::Rect> commit;
  std::optional<layout::Rect> agent;
  bool divider = false;
  // The middle region's end E and the name's room A.
  float end = 0;
  float room = 0;
  // The name area (or the naming field's whole span); the title's and the place line's room (0: no place).
  std::optional<layout::Rect> design;
  float title_room = 0;
  float place_room = 0;
  float title_width = 0;
  float place_width = 0;
  // The naming field: its hint's room and width, and its box.
  float hint_room = 0;
  float hint_width = 0;
  std::optional<layout::Rect> box;
  // The search field (wide) or button.
  std::optional<layout::Rect> search;
  bool wide_search = false;
};
Plan plan(theme::Painter& painter, const layout::Rect& rect, const Facts& facts);
// The ⌘-layer badge of a control: 18 × 18, centred on the control across and on the bar's middle.
layout::Rect badge_at(const layout::Rect& control, float mid);

// The naming field's hint for a request of that kind: "Rename <title>", "Save As", "Name the new assembly".
std::string hint_of(state::files::TitleMode kind, std::string_view title);

// Draws the toolbar into `rect`, queues the pressed actions and stores the painted control list.
void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui);

// A painted control: "menus", "navigator", "commit", "agent", "design" or "search", and its rectangle.
struct Painted {
  std::string name;
  layout::Rect rect{};
  friend bool operator==(const Painted&, const Painted&) = default;
};
// What the toolbar painted in the last frame it was drawn; empty before that or once it is no longer drawn.
std::vector<Painted> painted(ImGuiContext& ui);

}  // namespace tarnel_fe::chrome::toolbar
