// The operation bar's cells: one pressable item per slot, the rules and gaps between groups, and the rows the
// bar paints, made from the front tab's bar row every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/bar.hpp"

namespace tarnel_fe::opbar::bar {

// One pressable cell.
struct Item {
  // Why it can't run, or what it does; may be empty.
  std::string tip;
  // Queued when pressed; none for a cell that only explains.
  std::optional<state::action::Action> action;
  std::string key;
  // Shown on the bar (the short label when there is one); `label` is the tooltip's title.
  std::string name;
  std::string label;
  // The F-key cap, only in F-key mode.
  std::optional<std::string> fkey;
  std::optional<std::string> icon;
  std::optional<std::string> family;
  // The slot position 1-10; tall tool cells 100 + their place; fixed chips 0-5; verbs their order.
  std::uint32_t index = 0;
  bool collapsible = false;
  // 1 folds first … 5 last.
  std::uint8_t tier = 0;
  bool on = false;
  bool dimmed = false;
  // An empty slot: only its F-key cap is painted.
  bool keyless = false;
  friend bool operator==(const Item&, const Item&) = default;
};

// What stands between groups: a single rule, a double rule, or the blank gap between F-key groups.
enum class GapKind : std::uint8_t { Single = 0, Double = 1, Blank = 2 };

// The gap a divider's line makes.
constexpr GapKind gap_of(commands::Rule rule) { return rule == commands::Rule::Double ? GapKind::Double : GapKind::Single; }

// A rule or gap between groups.
struct Gap {
  GapKind kind = GapKind::Single;
  friend bool operator==(const Gap&, const Gap&) = default;
};

using Elem = std::variant<Item, Gap>;

inline constexpr std::string_view kNoTwin = "No \u21e7 twin on this slot";
inline constexpr std::string_view kAllTools = "All tools";

// One slot as a cell: `shifted` shows its ⇧ twin, `fkeys` its F-key cap; `twin_has_cell` when the row gives the
// twin a cell of its own.
Item slot_item(const state::AppState& state, bool command_open, const commands::VerbDef& slot, bool shifted,
               bool fkeys, bool twin_has_cell);
// The flat row: the slots with the mode's rules (F-key groups of four, four and two in F-key mode unless
// `own_gaps`), the "/" slot as the all-tools entry, tidied by `collapse`.
std::vector<Elem> stable(const state::AppState& state, const state::BarRow& row, bool shifted, bool fkeys,
                         bool own_gaps);
// The tall row of the front tab's kind: its slots with their families, the added tools in cells of their own
// (a slot whose ⇧ twin has a cell explains that in the ⇧ layer), tidied by `collapse`; other kinds take the
// flat row with the mode's own gaps.
std::vector<Elem> tall_row(const state::AppState& state, const state::BarRow& row, bool shifted, bool fkeys);
// Drops leading gaps, merges runs of gaps (the later kind wins) and trims trailing gaps and bare empty slots.
std::vector<Elem> collapse(std::vector<Elem> elems);

// What the bar's chip stands for.
enum class ChipKind : std::uint8_t { Mode = 0, Command = 1, CmdLayer = 2 };

// Everything the bar shows in one frame.
struct Model {
  std::string title;
  std::string glyph;
  std::string upper;
  std::string help;
  ChipKind chip = ChipKind::Mode;
  // The row shown, and the same cells without the ⇧ layer.
  std::vector<Elem> row;
  std::vector<Elem> plain;
  std::vector<opbar::verbs::Verb> verbs;
  Item keys;
  std::optional<std::string> readout;
  std::string readout_tip;
  bool tall = false;
};

// The ⌘ layer's fixed chips, those the labs gate hides left out (the others keep their indices).
std::vector<Elem> model(const state::AppState& state);
// The Keys item at the bar's right end.
Item keys_item(const state::AppState& state);
// The bar's model for the front tab at a width class (0 widest … 5); none without a bar row.
std::optional<Model> compose(const state::AppState& state, std::uint8_t bar_class);

}  // namespace tarnel_fe::opbar::bar
