// The model tree on screen: the view with its failures badge, filter field, scroll area of rows and the two
// menus (a row's context menu and the delete confirmation); the row painter with the row layout, fills,
// readouts and chips, title fitting, the flash of a new row, hint rows and the rollback bar; and, in the same
// pass, the rows' input: hover, clicks and the ⌘/⇧ selection, double and secondary clicks, ↑/↓, dragging a
// feature or the rollback bar, the row controls, the row tooltip and the rename field. Everything the rows do
// is queued as actions; only the filter text and the rename text are edited in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::navigator::tree {

using ombric_core::selection::item::Item;
using theme::Painter;
using theme::Rgba8;

// ---- layout ----

inline constexpr float HEADER_HEIGHT = 32.0f;
// 12 for the rollback bar, 64 for a hint, 24 for every other row.
float row_height(RowKind kind);
// The rows' heights, 2 above the first and 8 below the last (10 without rows).
float content_height(std::span<const Row> rows);

// ---- the failures badge ----

struct Failures {
  std::size_t failed = 0;
  std::size_t warned = 0;
};
// The front design's failed and warning features (by their tree rows' status), else the model rows'.
Failures failures(const state::AppState& app);

struct Badge {
  std::string number;
  std::string_view icon;
  // Failures are counted; else only warnings.
  bool error = false;
};
// None without failures or warnings.
std::optional<Badge> badge_of(Failures failures);

// ---- text ----

// A run of a row's label: its text, type style and colour.
struct Run {
  std::string text;
  theme::TypeStyle style;
  Rgba8 colour;
};

// How far an italic line leans: the horizontal shift per point of height.
inline constexpr float ITALIC_SLANT = 0.2f;

// Runs laid out on one line; each run after the first is preceded by a space a quarter of its size wide.
struct Line {
  struct Piece {
    std::string text;
    theme::TypeStyle style;
    Rgba8 colour;
    float x = 0;
  };
  std::vector<Piece> pieces;
  theme::V2 size{0, 0};
  // Text was left out and the line ends in "…".
  bool cut = false;
  // Painted slanted.
  bool italic = false;

  void paint(Painter& painter, theme::V2 at) const;
};

// The runs on one line no wider than `max_width` (at least 0), cut anywhere and ended with "…" when they do
// not fit.
Line line(Painter& painter, std::span<const Run> runs, bool italic, float max_width);
// The first run's first `n` characters of `head`, "…" and `tail`, then the other runs, at unlimited width.
Line fitted(Painter& painter, std::span<const Run> runs, std::string_view head, std::string_view tail, std::size_t n,
            bool italic);
// The label in `width`: whole when it fits; else, when the title's last word (after its last space) is
// shorter than 8 characters, shortened in its middle keeping " word"; else cut at the end.
Line title_line(Painter& painter, std::span<const Run> runs, bool italic, float width);

// ---- the flash of a new row ----

inline constexpr double FLASH_SECONDS = 0.6;
// The opacity `elapsed` seconds into a flash: rising over the first 3 %, full until 36 %, then fading; none
// outside the flash.
std::optional<float> flash_opacity(double elapsed);

// ---- rows and what they stand for ----

// The item a row shows for a selected or hovered item: a face or edge pick as the body it lies on, else the
// item itself.
Item row_pick(const state::AppState& app, const Item& item);
// What the row of a pick stands for in the 3D view; none when nothing.
std::optional<Item> match_key(const state::AppState& app, const Item& pick);

// The actions of a click on `clicked` among the rows' picks (in row order): ⌘ toggles it, ⇧ spans from the
// anchor (a plain click without an anchor among the picks), else it alone is selected.
std::vector<state::action::Action> select_actions(std::span<const Item> picks, const std::optional<Item>& anchor,
                                                  const Item& clicked, bool command, bool shift);
// The pick ↓ (+1) or ↑ (−1) moves to from the most recently selected one; none without picks.
std::optional<std::size_t> step_target(std::span<const Item> picks, std::span<const Item> selection, int delta);

// ---- row controls ----

// A row's visibility eye: what a click queues, whether the thing shows now and whether the tooltip names the
// key "Y"; none on rows whose visibility no action sets.
struct Eye {
  state::action::Action action;
  bool visible = true;
  bool key = true;
};
std::optional<Eye> eye_of(const state::AppState& app, const Row& row);

// ---- dragging ----

// A row that takes part in a drop: its folder (a folder row's own name), its band, how many features it stands
// for, and whether it is a folder row.
struct DropRecord {
  std::optional<std::string> folder;
  layout::Rect band;
  std::uint64_t count = 0;
  bool folder_row = false;
};

// Where a drop at y lands: the index in the feature order, the folder, the indicator line's y, and the folder
// row outlined instead of a line.
struct DropPlace {
  std::size_t index = 0;
  std::optional<std::string> folder;
  float line = 0;
  std::optional<std::size_t> onto;
  friend bool operator==(const DropPlace&, const DropPlace&) = default;
};
// None without records.
std::optional<DropPlace> drop_place(std::span<const DropRecord> records, float y);
// The refusal tooltip's text: the feature's display name (else the part's label of it) and "can't go there".
std::string cant_go_there(const ombric_part::part::Part& part, std::uint64_t id);
// The features above y: the counts of the records whose band centre is above it.
std::size_t bar_position(std::span<const DropRecord> records, float y);

// ---- drawing ----

// Paints the rows into the content rectangle (reserved by the view, clipped to the visible rectangle) and
// queues what the pointer and keys did on them. Only while a document is open.
void paint_rows(ImGuiContext& ui, Painter& painter, const layout::Rect& content, const layout::Rect& view,
                std::span<const Row> rows, app::Cx& cx, keys::Gui& gui);

// The model tree of the front tab in the rectangle: header, rows, context menu and delete confirmation.
void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui);

}  // namespace tarnel_fe::navigator::tree
