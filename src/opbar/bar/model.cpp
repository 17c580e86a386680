// The bar's model: which state it shows (mode, ⇧ layer, ⌘ layer, open command) with its chip, the ⌘ layer's
// fixed chips and the Keys item.
#include <array>
#include <string>

#include <fmt/format.h>
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar/bar.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::opbar::bar {

namespace {

namespace ac = state::action;

// A fixed ⌘ layer entry. The views point at string literals, and `model` copies them into each
// item.
struct FixedChip {
  std::string_view key;
  std::string_view label;
  std::optional<std::string_view> icon;
};
constexpr std::array<FixedChip, 6> kFixedChips = {{
    {"\u2318S", "Save", std::nullopt},
    {"\u2318Z", "Undo", "t-undo"},
    {"\u2318K", "Search", "t-search"},
    {"\u21e7\u2318M", "Markup", "n-pen"},
    {"\u2325\u2318R", "Review", "n-review"},
    {"\u2325\u2318E", "Repair", "n-repair"},
}};

// Indexed by the numeric value of the document mode, so the order must follow that enum. `compose`
// also looks up the mode's commands by these names.
constexpr std::array<std::string_view, 4> kKindNames = {"Part", "Sketch", "Assembly", "Drawing"};

// The action the chord binding table binds to a key text.
std::optional<ac::Action> model_bound(std::string_view key) {
  // The first matching row wins, and its action is returned by value, so the caller can move it
  // into an item.
  for (const auto& row : tarnel_fe::keys::bound()) {
    if (row.text == key) return row.action;
  }
  return std::nullopt;
}

}  // namespace

std::vector<Elem> model(const state::AppState& state) {
  std::vector<Elem> out;
  out.reserve(kFixedChips.size());
  for (std::size_t i = 0; i < kFixedChips.size(); ++i) {
    const FixedChip& chip = kFixedChips[i];
    // A chord without a binding still gets a chip, with a `NotYet` action carrying its label.
    ac::Action action = model_bound(chip.key).value_or(ac::Action{ac::NotYet{chip.label}});
    // The check needs the resolved action, so it comes after the lookup and before the action is
    // moved into the item.
    if (state.hides_action(action)) continue;
    Item item;
    item.key = std::string(chip.key);
    item.name = std::string(chip.label);
    item.label = item.name;
    if (chip.icon) item.icon = std::string(*chip.icon);
    // The index is the place in the fixed table, not in the result: if Undo is hidden, Search
    // still has index 2.
    item.index = static_cast<std::uint32_t>(i);
    item.action = std::move(action);
    out.emplace_back(std::move(item));
  }
  return out;
}

Item keys_item(const state::AppState& state) {
  Item item;
  item.key = "?";
  item.name = "Keys";
  item.label = "Keys for this mode";
  item.tip = "Every key here, with the ones you've used tinted";
  // The binding table is asked first, so a rebound "?" is followed; the key sheet toggle is only
  // the fallback.
  item.action = model_bound("?").value_or(ac::Action{ac::ToggleKeySheet{}});
  item.on = state.ui.key_sheet;
  return item;
}

// Builds everything the bar needs for one state, or nothing when the state has no bar. The ⌘ layer
// is tested first, then an open command, then the plain mode, so holding ⌘ during a command shows
// the layer if the class allows it.
std::optional<Model> compose(const state::AppState& state, std::uint8_t bar_class) {
  const auto row = state.bar();
  if (!row) return std::nullopt;
  const auto* doc = state.front_doc();
  // With no document in front the bar behaves as for a part.
  const state::document::Mode kind = doc != nullptr ? doc->mode : state::document::Mode::Part;
  // A mode value beyond the table gives an empty name instead of reading past its end.
  const std::string_view kind_name =
      std::to_underlying(kind) < kKindNames.size() ? kKindNames[std::to_underlying(kind)] : "";
  const std::optional<std::string> armed =
      doc != nullptr && doc->armed ? std::optional<std::string>(doc->armed->command) : std::nullopt;
  const bool fkeys = state.settings.keys == commands::KeysMode::FKeys;

  Model m;
  // Must be settled before the ⌘ test below, which reads it. Drawings, open commands and classes
  // from 4 up use the flat form.
  m.tall = !row->command_row && bar_class < 4 && kind != state::document::Mode::Drawing;
  m.glyph = row->symbol;
  m.upper = row->title;
  // In class 3 the layer shows only on a tall bar: a part with no command open gets it, while a
  // drawing keeps its ordinary row.
  if (state.cmd_layer && (bar_class < 3 || m.tall)) {
    m.title = "\u2318 layer";
    m.glyph = "\u2318";
    m.upper = "LAYER";
    m.help = "Release \u2318 to return to the bar";
    m.chip = ChipKind::CmdLayer;
    m.row = model(state);
    m.plain = m.row;
  } else if (row->command_row) {
    m.title = armed.value_or("");
    // The chip takes the glyph of the slot whose label equals the armed command; when none
    // matches, the row's own symbol set earlier stays.
    if (const auto* own = commands::mode(kind_name); own != nullptr && armed) {
      for (const auto& slot : own->slots) {
        if (slot.label == *armed && slot.verb) {
          m.glyph = *slot.verb;
          break;
        }
      }
    }
    m.help = "A command is open: its options replace the bar";
    m.chip = ChipKind::Command;
    m.row = stable(state, *row, false, fkeys, false);
    m.plain = m.row;
  } else {
    m.title = fmt::format("{} mode", kind_name);
    // The flat form shows the ⇧ layer in both rows; only the tall bar keeps a plain one apart.
    if (m.tall) {
      m.row = tall_row(state, *row, state.shift_twins, fkeys);
      // The unshifted row is built separately only while ⇧ twins are shown. `idle_width` measures
      // this one, which keeps the tall form steady.
      m.plain = state.shift_twins ? tall_row(state, *row, false, fkeys) : m.row;
    } else {
      m.row = stable(state, *row, state.shift_twins, fkeys, false);
      m.plain = m.row;
    }
  }
  // Verbs, Keys item and readout are filled in whichever of the three states was chosen.
  m.verbs = verbs::selection_verbs(state);
  m.keys = keys_item(state);
  m.readout = verbs::readout(state);
  m.readout_tip = state::readout::selection_readout(state);
  return m;
}

}  // namespace tarnel_fe::opbar::bar
