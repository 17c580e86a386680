// The View and Window menus.
#include <array>
#include <utility>

#include "menus_build.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::chrome::menus::build {

namespace {

namespace ac = state::action;
using Request = viewport::nav::ViewRequest;
using state::prefs::Badges;

// The position is cast to viewport::nav::StandardView in view_menu, so the order must match that
// enum.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kViews = {{
    {"Front", "\u21e71"},
    {"Back", "\u21e72"},
    {"Left", "\u21e73"},
    {"Right", "\u21e74"},
    {"Top", "\u21e75"},
    {"Bottom", "\u21e76"},
    {"Isometric", "\u21e77"},
}};

// Cast by position to viewport::nav::DisplayStyle, so a reordering here would set and tick the
// wrong style.
constexpr std::array<std::string_view, 4> kStyles = {"Shaded with edges", "Shaded", "Hidden Lines Removed",
                                                     "Wireframe"};

// Each row carries its own value, so unlike the two tables above, this order matters only for how
// the menu reads.
constexpr std::array<std::pair<Badges, std::string_view>, 3> kBadges = {{
    {Badges::Selection, "Motion Badges: Selection Only"},
    {Badges::Always, "Motion Badges: Always"},
    {Badges::Never, "Motion Badges: Never"},
}};

// Position in app.tabs picks the key; there are none past the eighth.
constexpr std::array<std::string_view, 8> kTabKeys = {"\u23181", "\u23182", "\u23183", "\u23184",
                                                      "\u23185", "\u23186", "\u23187", "\u23188"};

ac::Action camera(Request::Value value) { return ac::View{Request{value}}; }

// Names what choosing the item will do, not the present state: a shown toolbar gives "Hide
// Toolbar".
std::string shown_or_not(bool shown, std::string_view what) { return (shown ? "Hide " : "Show ") + std::string(what); }

// Returns nullopt when nothing stands against a section: a design is open and is either in Sketch
// mode or in Part mode with nothing armed. In other states of a design the reason comes from
// finish_first.
std::optional<std::string> section_reason(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (state::design::design(app) != nullptr && doc != nullptr) {
    if (doc->mode == state::document::Mode::Sketch) return std::nullopt;
    if (doc->mode == state::document::Mode::Part && !doc->armed) return std::nullopt;
    return state::command::finish_first(app);
  }
  // Without a design, a reason from front_reason takes precedence over the general sentence below.
  if (auto why = front_reason(app)) return why;
  return std::string("Section cuts a design");
}

}  // namespace

std::vector<Item> view_menu(const state::AppState& app) {
  const auto* doc = app.front_doc();
  // A drawing sheet has no camera: those entries are disabled without a reason.
  const bool sheet = doc != nullptr && doc->mode == state::document::Mode::Drawing;
  // Takes the item by value and hands back the changed copy. It dereferences as_command(), so it
  // may be given command items only, not separators or native ones.
  const auto unless_sheet = [sheet](Item item) {
    if (sheet) item.as_command()->enabled = false;
    return item;
  };
  const auto& ui = app.ui;
  const auto& settings = app.settings;
  std::vector<Item> out;
  // Sizes the allocation for the 37 entries below; it is no limit, and adding entries needs no
  // change here for the code to work.
  out.reserve(38);
  out.push_back(Item::command(shown_or_not(ui.toolbar_shown, "Toolbar"), std::nullopt, ac::ToggleToolbar{},
                              "\u2325\u2318T"));
  out.push_back(Item::command(shown_or_not(ui.navigator_shown, "Navigator"), std::nullopt, ac::ToggleNavigator{},
                              "\u2303\u2318S"));
  out.push_back(Item::command("Properties", std::nullopt, ac::FocusCard{}, "\u2303\u2318I"));
  // With labs off the label reads "Show Terminal" even if terminal_open is still set.
  out.push_back(Item::command(shown_or_not(ui.terminal_open && app.labs, "Terminal"), std::nullopt,
                              ac::Terminal{state::terminal::Toggle{}}, "\u2303`"));
  out.push_back(Item::separator());
  out.push_back(Item::command("Model", std::nullopt, ac::SetNavSegment{ac::NavSegment::Model}, "\u2303\u23181",
                              app.nav_segment == ac::NavSegment::Model));
  out.push_back(Item::command("Notes", std::nullopt, ac::SetNavSegment{ac::NavSegment::Notes}, "\u2303\u23183",
                              app.nav_segment == ac::NavSegment::Notes));
  out.push_back(Item::separator());
  {
    const bool fkeys = settings.keys == commands::KeysMode::FKeys;
    // The action carries the mode to change to, while the tick shows the mode in force.
    out.push_back(Item::command("Function-Key Slots", std::nullopt,
                                ac::SetKeys{fkeys ? commands::KeysMode::Letters : commands::KeysMode::FKeys},
                                std::nullopt, fkeys));
  }
  out.push_back(Item::separator());
  out.push_back(Item::command("Fit", std::nullopt, ac::Fit{}, "F"));
  out.push_back(later("Fit Selection", "\u21e7F"));
  out.push_back(unless_sheet(Item::command("Normal To", std::nullopt, camera(Request::NormalTo{}), "N")));
  // The two factors are reciprocals, 1.25 x 0.8 = 1, so a change to one calls for the matching
  // change to the other. Fit and both zooms are not wrapped in unless_sheet and stay enabled on a
  // drawing sheet.
  out.push_back(Item::command("Zoom In", std::nullopt, camera(Request::Zoom{1.25f}), "\u21e7Z"));
  out.push_back(Item::command("Zoom Out", std::nullopt, camera(Request::Zoom{0.8f}), "Z"));
  out.push_back(Item::separator());
  for (std::size_t i = 0; i < kViews.size(); ++i) {
    const auto& [name, key] = kViews[i];
    // Depends on kViews being in enum order; its first row, "Front", becomes value 0.
    const auto view = static_cast<viewport::nav::StandardView>(i);
    out.push_back(unless_sheet(Item::command(std::string(name), std::nullopt, camera(Request::Standard{view}), key)));
  }
  out.push_back(unless_sheet(Item::command("Home View", std::nullopt, camera(Request::Home{}), "\u21e70")));
  // Not wrapped in unless_sheet, since section_reason already gives its own answer for each mode.
  out.push_back(Item::command("Section View", section_reason(app), ac::Section{}, "\u21e7X"));
  out.push_back(Item::separator());
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    const auto style = static_cast<viewport::nav::DisplayStyle>(i);
    // With no document in front no style is ticked, though the entries remain enabled because
    // `sheet` is false.
    const bool ticked = doc != nullptr && doc->camera.style == style;
    out.push_back(unless_sheet(Item::command(std::string(kStyles[i]), std::nullopt,
                                             ac::SetStyle{style}, std::nullopt, ticked)));
  }
  out.push_back(Item::separator());
  for (const auto& [badges, label] : kBadges) {
    out.push_back(
        Item::command(std::string(label), std::nullopt, ac::SetBadges{badges}, std::nullopt, settings.badges == badges));
  }
  // Carries the opposite of the current setting, worked out when the menu is built, so the menu
  // has to be built anew after a change.
  out.push_back(Item::command("Colour by Component", std::nullopt, ac::ColourByComponent{!settings.colour_by_component},
                              std::nullopt, settings.colour_by_component));
  out.push_back(Item::separator());
  out.push_back(Item::command(ui.full_screen ? "Exit Full Screen" : "Enter Full Screen", std::nullopt,
                              ac::Window{ac::WindowCommand::FullScreen}, "\u2303\u2318F"));
  return out;
}

std::vector<Item> window_menu(const state::AppState& app) {
  std::vector<Item> out;
  // Nine fixed entries, separators included, then one per tab.
  out.reserve(9 + app.tabs.size());
  out.push_back(Item::native("Minimize", "\u2318M", NativeRole::Minimize));
  out.push_back(Item::command("Zoom", std::nullopt, ac::Window{ac::WindowCommand::Zoom}));
  out.push_back(Item::separator());
  out.push_back(Item::command("Show Previous Tab", std::nullopt, ac::PreviousTab{}, "\u21e7\u2318["));
  out.push_back(Item::command("Show Next Tab", std::nullopt, ac::NextTab{}, "\u21e7\u2318]"));
  out.push_back(later("Move Tab to New Window"));
  out.push_back(Item::separator());
  out.push_back(later("Job Monitor"));
  out.push_back(Item::separator());
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const std::optional<std::string_view> key = i < kTabKeys.size() ? std::optional(kTabKeys[i]) : std::nullopt;
    // The action holds the tab's position, not its identity, so these items are good only for the
    // tab order they were built from.
    out.push_back(Item::command(app.tabs[i].name, std::nullopt, ac::SelectTab{i}, key, i == app.front));
  }
  return out;
}

}  // namespace tarnel_fe::chrome::menus::build
