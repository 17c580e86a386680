// The menu model's builders: the reasons several menus share and one builder per menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::chrome::menus::build {

inline constexpr std::string_view DEMO_WORDS = "Demo \u2014 not on the kernel yet";

// The front tab's document reason: none for a design on the kernel.
std::optional<std::string> front_reason(const state::AppState& app);
// None while the front document's base mode is `mode`, else "Works in <mode's name>".
std::optional<std::string> mode_reason(const state::AppState& app, state::document::Mode mode);
// An open assembly is in front.
bool assembly_in_front(const state::AppState& app);
// None with an assembly in front, else "Needs an assembly in front".
std::optional<std::string> assembly_reason(const state::AppState& app);
// "Part", "Sketch", "Assembly", "Drawing"; "" for any other mode.
std::string_view mode_name(state::document::Mode mode);
// A command is under way in the front tab.
bool armed(const state::AppState& app);

std::vector<Item> app_menu(const state::AppState& app, Kind chrome);
std::vector<Item> file_menu(const state::AppState& app, Kind chrome);
std::vector<Item> edit_menu(const state::AppState& app, Kind chrome);
std::vector<Item> view_menu(const state::AppState& app);
std::vector<Item> window_menu(const state::AppState& app);
std::vector<Item> sketch_menu(const state::AppState& app);
std::vector<Item> model_menu(const state::AppState& app);
std::vector<Item> assembly_menu(const state::AppState& app);
std::vector<Item> drawing_menu(const state::AppState& app);
std::vector<Item> inspect_menu(const state::AppState& app);
std::vector<Item> review_menu(const state::AppState& app);
std::vector<Item> help_menu(const state::AppState& app, Kind chrome);

}  // namespace tarnel_fe::chrome::menus::build
