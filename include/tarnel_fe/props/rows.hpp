// The rows of the inspector card: 21 kinds of plain value that say what one line (or block of lines) shows
// and which Act each gesture fires, and the renderer that draws one row in the card's columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/act.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::props {

// One entry of a `List` row (and the one entry of a `TextItem`).
struct Item {
  Act act;
  std::string label;
  std::optional<std::string> note;
  std::optional<std::string> aside;
  std::string_view icon;
};

// One option of a `Radio` row (and the option of a `Choice`).
struct Opt {
  Act act;
  std::string label;
  // Rich text under the option.
  std::optional<std::string> note;
  std::optional<std::string_view> key;
  std::optional<std::string_view> fkey;
  bool selected = false;
  fields::Sample sample = fields::Sample::None;
};

// One line of a `Grid` row: its remove mark's Act (no mark when absent), its name, one cell per column.
struct GridRow {
  std::optional<Act> remove;
  std::string label;
  std::vector<fields::ValueSpec> cells;
};

// One swatch of a `Swatches` row; no colour draws the crossed no-colour swatch.
struct Swatch {
  std::string name;
  std::optional<theme::Rgba8> colour;
};

// The key mark of a `Param` row.
enum class KeyMark : std::uint8_t { NotKey = 0, Key = 1, Hidden = 2 };

struct Row {
  struct Field {
    state::document::Target target;
    fields::ValueSpec spec;
  };
  struct Menu {
    std::optional<std::size_t> chosen;
    std::string label;
    std::string shown;
    std::vector<std::string> options;
    std::vector<Act> acts;
    std::optional<std::string_view> key;
    std::optional<std::string_view> fkey;
    bool plain = false;
  };
  struct Button {
    Act act;
    std::string label;
    std::string caption;
    std::optional<std::string_view> icon;
    std::optional<std::string_view> key;
    std::optional<std::string_view> fkey;
    bool on = false;
    bool enabled = true;
  };
  struct Well {
    std::string label;
    std::vector<fields::WellChip> chips;
    std::vector<Act> removes;
    std::vector<std::string_view> hints;
    bool active = false;
  };
  struct Slot {
    Act act;
    std::string label;
    std::vector<fields::WellChip> chips;
    std::vector<Act> removes;
    std::vector<std::string_view> hints;
    bool active = false;
  };
  struct Radio {
    std::string label;
    std::vector<Opt> options;
  };
  struct Check {
    Act act;
    std::string label;
    std::string note;
    std::optional<std::string_view> key;
    std::optional<std::string_view> fkey;
    bool on = false;
    bool enabled = true;
  };
  struct Kv {
    std::string key;
    std::string value;
    std::optional<std::string> unit;
  };
  struct Param {
    std::string name;
    std::string value;
    std::string formula;
    std::string note;
    double number = 0;
    std::optional<expr::Kind> scrub;
    bool editing = false;
    bool selected = false;
    KeyMark key_mark = KeyMark::NotKey;
  };
  struct AddParam {
    bool open = false;
  };
  struct AddConfig {
    bool open = false;
  };
  struct Choice {
    Opt option;
    // The configuration's current name, when it can be changed in place.
    std::optional<std::string> rename;
    bool renaming = false;
  };
  struct List {
    std::vector<Item> items;
  };
  struct Text {
    std::string text;
  };
  struct TextItem {
    Item item;
    std::string text;
  };
  // What a `Name` row renames: the rename the open sketch mode has in progress, or a part.
  struct Renaming {};
  struct PartName {
    std::uint64_t feature = 0;
    std::uint32_t index = 0;
  };
  struct Name {
    std::variant<Renaming, PartName> target;
    std::string label;
    std::string name;
  };
  struct SketchText {
    std::string text;
    std::uint32_t id = 0;
    bool live = false;
  };
  struct Link {
    Act act;
    std::string text;
    std::optional<std::string_view> keys;
  };
  struct ParamTable {
    table::Table table;
  };
  struct Grid {
    std::vector<std::string> columns;
    std::vector<GridRow> rows;
  };
  struct Swatches {
    std::optional<std::size_t> chosen;
    std::string label;
    std::vector<Swatch> swatches;
    std::vector<Act> acts;
  };

  std::variant<Field, Menu, Button, Well, Slot, Radio, Check, Kv, Param, AddParam, AddConfig, Choice, List, Text,
               TextItem, Name, SketchText, Link, ParamTable, Grid, Swatches>
      kind;

  // A key and a value, with no unit; and with an optional unit.
  static Row kv(std::string_view key, std::string_view value);
  static Row kv(std::string_view key, std::string value, std::optional<std::string> unit);
};

// The card's column geometry for its rows.
struct Columns {
  float left = 0;
  float right = 0;
  float label_width = 0;
  // A key column at the right for key hints.
  bool keys = false;

  float value_left() const { return left + label_width + 8; }
  float value_right() const { return keys ? right - 24 : right; }
};

// What a row draws with: the painter and key router of the card's body, the window's state, the palette.
struct RowUi {
  fields::Ui& ui;
  const state::AppState& app;
  const fields::Palette& palette;
};

// Draws the row from `top` and appends the Acts its gestures fire; the row's bottom.
float draw_row(RowUi& ui, const Row& row, std::string_view id, const Columns& columns, Mem& mem,
               std::vector<Act>& acts, float top);

// ---- measured pieces of the rows ----

// The label a row shows in the label column and its width (0 for kinds without one).
float row_label_width(fields::Painter& painter, const Row& row);
// Whether the row shows a key cap: a Menu, Button or Check with a key, or a Radio with a keyed option.
bool row_has_key(const Row& row);

// How a grid is laid out in its room.
struct GridPlan {
  // The width of one column; whether the grid is drawn in columns (else stacked).
  float column = 0;
  bool columns = false;
};
GridPlan grid_plan(fields::Painter& painter, const Row::Grid& grid, const Columns& columns);

// The Act of the entry at `index`, or Nothing when the list has none there.
const Act& act_at(std::span<const Act> acts, std::size_t index);

// Who reads a value typed in the card: the front part design, else the front model's parameters.
fields::Scope front_scope(const state::AppState& app);
// Who reads a value typed into a row with that target: a mate's offset reads in the front assembly, with the
// mates the Mate command edits; every other target as `front_scope`.
fields::Scope row_scope(const state::AppState& app, const state::document::Target& target);

// What a one-line text box did this frame.
struct BoxOut {
  bool changed = false;
  bool lost = false;
  bool focused = false;
};
// A framed one-line text box editing `text`; `fresh` gives it the keyboard with the caret after the text.
BoxOut typed_box(RowUi& ui, const layout::Rect& rect, std::string_view id, std::string& text, bool error, bool fresh);

// The Act that applies a field's report to its target.
Act value_act(const state::document::Target& target, const fields::FieldOut& out);

// A list of items, one 28-point line each from `top`; the bottom.
float list_rows(RowUi& ui, std::span<const Item> items, std::string_view id, std::vector<Act>& acts, float left,
                float right, float top);
// The remove mark of a grid row in the 24-point square ending at `right`.
void grid_remove(RowUi& ui, std::string_view id, std::size_t index, const std::optional<Act>& act,
                 std::vector<Act>& acts, float top, float right);

}  // namespace tarnel_fe::props
