// The user's preferences as the "prefs" file of the application folder holds them: one "key=value" line
// each, the nine fixed keys in a fixed order, then the terminal dock's size when set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/state/terminal.hpp"
#include "tarnel_fe/state/ui.hpp"
#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::state::prefs {

// When the sketch's constraint badges show.
enum class Badges : std::uint8_t { Selection = 0, Always = 1, Never = 2 };

// The eight preferences the application state holds, with their defaults.
struct Settings {
  theme::ThemeChoice theme = theme::ThemeChoice::System;
  commands::KeysMode keys = commands::KeysMode::Letters;
  ui::MousePreset mouse = ui::MousePreset::Solidworks;
  ui::TrackpadPreset trackpad = ui::TrackpadPreset::Native;
  bool grid = true;
  bool snap = false;
  Badges badges = Badges::Selection;
  bool colour_by_component = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// All eleven: those of the application state and the terminal dock's three of the window state.
struct Prefs {
  Settings settings;
  terminal::DockSide terminal = terminal::DockSide::Right;
  std::optional<float> terminal_width;
  std::optional<float> terminal_height;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// Applies the file's lines over `prefs`: a line without "=" is skipped, keys and values match exactly, a
// value that is not one of its key's values leaves that preference, the last valid line of a key wins. A
// dock size must be a finite number above 0.
void apply(Prefs& prefs, std::string_view text);
// The whole file for these values.
std::string text_of(const Prefs& prefs);

}  // namespace tarnel_fe::state::prefs
