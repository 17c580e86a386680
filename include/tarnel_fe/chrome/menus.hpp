// The menu model: every menu of the application as plain data, rebuilt from the application state whenever a
// surface asks (the in-window application menu, the command palette, a native menu bar). Building it changes
// nothing; choosing a command item queues its action. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/seams.hpp"

namespace tarnel_fe::state {
class AppState;
}  // namespace tarnel_fe::state

namespace tarnel_fe::chrome::menus {

// The window's chrome kind: 0 native menu bar, 1 menus drawn in the window, 2 painted window buttons. Only
// kind 1 changes the model.
inline constexpr std::uint8_t IN_WINDOW = 1;

// The operating system's standard command a native item stands for. Roles 0 to 3 exist only in a native menu
// bar.
enum class NativeRole : std::uint8_t {
  Hide = 0,
  HideOthers = 1,
  Quit = 2,
  Minimize = 3,
  Cut = 4,
  Copy = 5,
  Paste = 6,
  SelectAll = 7,
};

// One entry of a menu. A command item is enabled exactly when it has no reason, except while a sheet is open
// (every command is disabled then, reasons kept); a disabled item still carries its action, never run.
struct Item {
  struct Command {
    std::string label;
    std::optional<std::string> reason;
    state::action::Action action;
    // The key text shown beside the label.
    std::optional<std::string_view> shortcut;
    bool enabled = true;
    bool ticked = false;
    friend bool operator==(const Command&, const Command&) = default;
  };
  struct Native {
    std::string_view label;
    std::string_view shortcut;
    NativeRole role = NativeRole::Cut;
    friend bool operator==(const Native&, const Native&) = default;
  };
  struct Separator {
    friend bool operator==(const Separator&, const Separator&) = default;
  };
  std::variant<Command, Native, Separator> value;

  // A command enabled when the reason is absent, not ticked.
  static Item command(std::string label, std::optional<std::string> reason, state::action::Action action,
                      std::optional<std::string_view> shortcut = std::nullopt, bool ticked = false);
  static Item native(std::string_view label, std::string_view shortcut, NativeRole role) {
    return Item{Native{label, shortcut, role}};
  }
  static Item separator() { return Item{Separator{}}; }

  const Command* as_command() const { return std::get_if<Command>(&value); }
  Command* as_command() { return std::get_if<Command>(&value); }
  const Native* as_native() const { return std::get_if<Native>(&value); }
  bool is_separator() const { return std::holds_alternative<Separator>(value); }
  friend bool operator==(const Item&, const Item&) = default;
};

// One top-level menu: its title and entries in display order.
struct Menu {
  std::vector<Item> items;
  std::string_view title;
  friend bool operator==(const Menu&, const Menu&) = default;
};

// A configuration entry: the action, its label and why it can't be chosen now.
struct ConfigEntry {
  state::action::Action action;
  std::string_view label;
  std::optional<std::string> reason;
  friend bool operator==(const ConfigEntry&, const ConfigEntry&) = default;
};

// The whole model for a window of that chrome kind, filtered: the application menu, "File", "Edit", "View",
// "Sketch", "Model", "Assembly", "Drawing", "Inspect", "Review", "Window", "Help", less those the labs switch
// leaves out and those left empty.
std::vector<Menu> model_for(const state::AppState& app, std::uint8_t chrome);

// The keyed verbs of one base mode (0 Part, 1 Sketch, 2 Assembly, 3 Drawing) as items, each ⇧ twin right after
// its slot; the More slot, empty slots, the slot labelled `leave_out` and verbs the labs gate hides are left
// out. Empty for a mode without a row.
std::vector<Item> mode_items(const state::AppState& app, std::uint8_t mode,
                             std::optional<std::string_view> leave_out = std::nullopt);

// Why features can't be added now: the front design's reason, else "Works in Part" outside the Part mode.
std::optional<std::string> features_why(const state::AppState& app);

// "Add Configuration…" and "Design Table…", sharing one reason.
std::vector<ConfigEntry> config_entries(const state::AppState& app);

// The disabled item of a feature that comes in a later build: the full label, the reason "<label> is coming in
// a later build" with every trailing ellipsis stripped, the unfinished-feature action.
Item later(std::string_view label, std::optional<std::string_view> shortcut = std::nullopt);

// The filter every menu goes through: natives and commands a surface of this kind or the labs gate leaves
// out, shortcuts the operation bar takes, and separators cleaned up (none first, last or twice in a row).
std::vector<Item> shown_items(const state::AppState& app, std::uint8_t chrome, std::vector<Item> items);

// An Edit entry while sketching: the row of `key` makes it the sketch editor's verb with the row's reason and
// the default's label and shortcut; without such a row the default comes back unchanged.
Item edit_item(std::span<const state::EditRow> rows, std::string_view key, Item fallback);

// The icon shown beside a menu item's label in the command palette: the glyph table ("Undo <step>" as
// "Undo"), the view names, then the icon set's names and aliases; none otherwise.
std::optional<std::string_view> item_glyph(std::string_view label);

}  // namespace tarnel_fe::chrome::menus
