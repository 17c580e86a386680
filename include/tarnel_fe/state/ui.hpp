// The interface state the shell reads and writes, and one notice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/terminal.hpp"

namespace tarnel_fe::state::ui {

// Which CAD program's mouse buttons the viewport follows.
enum class MousePreset : std::uint8_t { Solidworks = 0, Fusion = 1, Onshape = 2 };
// Two-finger scrolling orbits and pans (native) or zooms.
enum class TrackpadPreset : std::uint8_t { Native = 0, ScrollZooms = 1 };

struct Ui {
  // None: the command palette is closed; open with an empty query.
  std::optional<std::string> palette_query;
  std::optional<std::string> all_tools_filter;
  // While present (with the inspector's own), Quit waits for the typing to end.
  std::optional<std::string> pending_entry;
  std::optional<std::string> last_text;
  // The dock's width on the right and height at the bottom; none for its own default size.
  std::optional<float> terminal_width;
  std::optional<float> terminal_height;
  std::optional<double> flash_time;
  bool terminal_open = false;
  terminal::DockSide terminal_side = terminal::DockSide::Right;
  bool navigator_shown = true;
  bool card_open = false;
  bool toolbar_shown = true;
  // Written every frame: the window is narrower than 1200 points.
  bool narrow = false;
  bool palette_more = false;
  bool key_sheet = false;
  bool settings = false;
  bool document_properties = false;
  bool app_menu = false;
  bool start_card = true;
  bool full_screen = false;
  bool licences_sheet = false;
  bool about_sheet = false;
  PaletteList palette_list_kind = PaletteList::All;
};

struct Toast {
  // The front document when it was raised; none when there was no tab.
  std::optional<document::DocId> document;
  // Cleaned: no backticks, "Ø" shown as "⌀".
  std::string text;
  std::optional<std::pair<std::string, action::Action>> button;
  std::uint64_t id = 0;
  double time = 0;
  // Expires 6 seconds after its time.
  bool transient = false;
};

}  // namespace tarnel_fe::state::ui
