// The command palette: one flat list of every command the window offers (menus, More lists, shortcuts, the
// open command's extras, sketch tools, features and tree rows), a fuzzy search over it with synonyms and
// spelling folds, and the ⌘K window that lists the best matches and runs the chosen one. Everything here is
// rebuilt from the application state when asked; nothing is cached between calls. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/chrome/kind.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/mode.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::palette {

// One palette row. An entry that can run has an action and no reason; one that can't has no action and, as a
// rule, a reason.
struct Entry {
  std::string name;
  // Where the command lives: "File menu", "Everywhere", "Tree row menu", "Part ▸ All tools", …
  std::string section;
  std::optional<std::string> reason;
  std::optional<state::action::Action> action;
  std::optional<std::string_view> keycap;
  std::optional<std::string_view> icon;
  friend bool operator==(const Entry&, const Entry&) = default;
};

using state::document::Mode;
// A value past the base modes: no mode.
inline constexpr Mode NO_MODE = static_cast<Mode>(255);

// "Part", "Sketch", "Assembly", "Drawing"; "" for any other mode.
std::string_view mode_name(Mode mode);
// The front document's base mode, or NO_MODE without one.
Mode front_mode(const state::AppState& app);

// ---- entries ----

// The names behind the mode's More slot, a leading key chord and space cut off; the Sketch mode adds its nine
// extra names. Empty for a mode without a row.
std::vector<std::string_view> more_names(Mode mode);
// Whether the section belongs to a base mode other than `mode`.
bool elsewhere(std::string_view section, Mode mode);
// The entries standing for the mode's More names, each name once, runnable ones first.
std::vector<Entry> more_rows(std::span<const Entry> entries, Mode mode);
// One entry per feature catalogue row.
std::vector<Entry> feature_entries(const state::AppState& app);
// The 34 sketch tools beyond the bar.
std::vector<Entry> sketch_tool_entries(const state::AppState& app);

// The whole list, de-duplicated and through the labs filter; the chrome kind goes to the menu model.
std::vector<Entry> entries(const state::AppState& app, Kind chrome);
// The labs filter of the list: hidden actions, and with the labs switch off later features, "Ask the Agent…"
// and the navigator page switch.
void labs_filter(const state::AppState& app, std::vector<Entry>& list);

// ---- search and ranking ----

// How a name matches a query, the better the higher: the name is the query; a word of the name, or the
// name, begins with it; anything else.
enum class Tier : std::uint8_t { Other = 0, Begins = 1, Exact = 2 };

// A match: the tier outranks the score; higher is better for both.
struct Rank {
  Tier tier = Tier::Other;
  std::int32_t score = 0;
  friend bool operator==(const Rank&, const Rank&) = default;
};

// Lower-cased, with "center", "color" and "license" folded to "centre", "colour" and "licence".
std::string spelled(std::string_view text);
Tier tier(std::string_view query, std::string_view name);
// How well the query's letters land on the name's word starts and runs; none when they don't.
std::optional<std::int32_t> score(std::string_view query, std::string_view name);
// The best total for placing q[i…] on n from `start` on, after a match at `previous`; none when the rest
// can't be placed. Each state is worked out once: linear in |q| × |n|.
std::optional<std::int32_t> runs_score(std::span<const char32_t> q, std::span<const char32_t> n, std::size_t i,
                                       std::size_t start, std::optional<std::size_t> previous);
// The best (tier, score) over the name, the extra names and the name's synonyms; none when none scores.
std::optional<Rank> rank(std::string_view query, std::string_view name, std::span<const std::string_view> extra);
// At most 7 entries in display order: scored and sorted for a query, the mode's More rows and its runnable
// tools for an empty one.
std::vector<Entry> search(std::span<const Entry> entries, std::string_view query, Mode mode);
// The 44 rows of (synonym, entry name).
std::span<const std::pair<std::string_view, std::string_view>> synonyms();

// ---- window ----

using state::ui::PaletteList;

// The four Export One Part rows of each part of the front design.
std::vector<Entry> export_rows(const state::AppState& app);
// The scoped list of the scope, through the labs filter; none for all commands.
std::optional<std::vector<Entry>> scoped(const state::AppState& app, PaletteList scope);

// What the window lists this frame: its rows and whether the ask-the-agent row follows them.
struct Listing {
  std::vector<Entry> rows;
  bool ask = false;
  bool scoped = false;
  bool more = false;
};
Listing listing(const state::AppState& app, Kind chrome);

// The window's memory from frame to frame: the selection with the query it belongs to, the first visible row.
struct Memory {
  std::size_t selected = 0;
  std::string selected_query;
  std::size_t top = 0;
  std::string top_query;
};

// One frame's input to the window.
struct Input {
  // +1 ↓, −1 ↑, 0 neither (a frame moves one row at most).
  int arrow = 0;
  bool enter = false;
  // Wheel delta in points (positive up).
  float wheel = 0;
  // The row under a moved pointer, the row clicked or released over.
  std::optional<std::size_t> hovered;
  std::optional<std::size_t> clicked;
  // A press outside the window and outside the toolbar's search field.
  bool press_outside = false;
};

// A row as painted.
struct Row {
  std::optional<std::string_view> icon;
  std::optional<std::string_view> keycap;
  std::string name;
  std::string second;
  bool enabled = true;
  bool agent = false;
};
Row row_of(const Entry& entry);
Row ask_row(std::string_view query);

// The window's layout and outcome for one frame.
struct View {
  layout::Rect window{};
  std::size_t visible = 0;
  std::size_t top = 0;
  std::size_t selected = 0;
  // The number of rows plus the ask row.
  std::size_t n = 0;
  std::optional<std::string> message;
  std::optional<std::string> caption;
  // What the frame queues, in order; empty: the field's text goes back as the query.
  std::vector<state::action::Action> actions;
};

// The window's frame on a listing: selection, scrolling, message and caption lines, geometry and outcome.
View step(const Listing& listing, std::string_view query, bool labs, const layout::Rect& content, const Input& input,
          Memory& memory);
// The window's rectangle for a view's row counts.
layout::Rect window_rect(const layout::Rect& content, std::size_t bands, bool below, bool caption);

// Draws the palette for this frame and queues its actions; nothing while it is closed.
void show(ImGuiContext& ctx, app::Cx& cx, keys::Gui& gui);
// Stores the toolbar's search field rectangle for this frame: a press on it keeps the palette open.
void set_search_rect(ImGuiContext& ctx, const layout::Rect& rect);
// Paints one row.
void paint_row(theme::Painter& painter, const layout::Rect& rect, const Row& row, bool selected,
               const theme::Palette& palette);

}  // namespace tarnel_fe::chrome::palette
