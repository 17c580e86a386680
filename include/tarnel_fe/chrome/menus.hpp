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

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/chrome/kind.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/mode.hpp"
#include "tarnel_fe/state/seams.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::menus {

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
std::vector<Menu> model_for(const state::AppState& app, Kind chrome);

// The keyed verbs of one base mode (Part, Sketch, Assembly, Drawing) as items, each ⇧ twin right after
// its slot; the More slot, empty slots, the slot labelled `leave_out` and verbs the labs gate hides are left
// out. Empty for a mode without a row.
std::vector<Item> mode_items(const state::AppState& app, state::document::Mode mode,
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
std::vector<Item> shown_items(const state::AppState& app, Kind chrome, std::vector<Item> items);

// An Edit entry while sketching: the row of `key` makes it the sketch editor's verb with the row's reason and
// the default's label and shortcut; without such a row the default comes back unchanged.
Item edit_item(std::span<const state::EditRow> rows, std::string_view key, Item fallback);

// The icon shown beside a menu item's label in the command palette: the glyph table ("Undo <step>" as
// "Undo"), the view names, then the icon set's names and aliases; none otherwise.
std::optional<std::string_view> item_glyph(std::string_view label);

// ---- the window's own pop-up lists ----

// Rows of a pop-up list: 28 points for an entry, 9 for a separator.
inline constexpr float POP_ROW = 28.0f;
inline constexpr float POP_SEPARATOR = 9.0f;

struct PopSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const PopSize&, const PopSize&) = default;
};
// The larger of 200 and the widest entry row, plus 8; the rows' heights plus 8.
PopSize pop_size(theme::Painter& painter, std::span<const Item> items);

// Where a list of rows this tall stands in `room`: its height, the arrows' pads, the band the rows show in,
// the offset kept within the content, the first row shown (the first whose top is at or after the offset)
// and the rows hidden below.
struct PopScroll {
  float height = 0;
  float pad = 0;
  float band = 0;
  float offset = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const PopScroll&, const PopScroll&) = default;
};
// `offset` is last frame's; `lit`, when the lit row moved, is scrolled into view; `wheel` points are taken off.
PopScroll pop_scroll(std::span<const float> heights, float room, float offset, std::optional<std::size_t> lit,
                     float wheel);

// One frame of a pop-up list.
struct PopResult {
  std::optional<state::action::Action> chosen;
  // A standard edit command chosen instead: the platform carries it out.
  std::optional<NativeRole> native;
  layout::Rect rect{};
  bool hovered = false;
  std::size_t hovered_row = 0;
};
// Draws the list with its top-left corner at (x, y) in at most `room` points of height on a layer of its own,
// scrolled by the wheel and the lit row, and returns what was chosen by a click or the list keys.
PopResult menu_popover(ImGuiContext& ui, keys::Gui& gui, std::string_view id, std::span<const Item> items,
                       const theme::Palette& palette, float x, float y, float room);
// Forgets the list's scroll offset (and lit row): it opens at its top next time.
void forget_scroll(ImGuiContext& ui, std::string_view id);

// The chrome pop-up: the header's list of hidden tabs, anchored to its overflow button.
std::optional<layout::Rect> open_pop(ImGuiContext& ui);
void toggle_pop(ImGuiContext& ui, const layout::Rect& anchor);
void close_pop(ImGuiContext& ui);
void set_hidden_tabs(ImGuiContext& ui, std::vector<std::size_t> tabs);
// The hidden tabs still open, each fronting its tab; "⌘1" … "⌘8" for the first eight indices.
std::vector<Item> hidden_tab_items(const state::AppState& app, std::span<const std::size_t> tabs);

// The overlay: the chrome pop-up, then the in-window application menu while it is open (the menu's titles in
// a column under the Menus button, the open menu's items beside them); queues what is chosen.
void show_app_menu(ImGuiContext& ui, app::Cx& cx, keys::Gui& gui);
// The index of the menu the application menu shows (kept while it is closed).
std::size_t open_menu(ImGuiContext& ui);
// The open index after one frame's hover and Left / Right steps among `count` menus; unchanged without menus.
std::size_t next_menu(std::size_t open, std::size_t count, std::optional<std::size_t> hovered, int step);

}  // namespace tarnel_fe::chrome::menus
