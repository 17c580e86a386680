// The bar's cells from the bar row's slots: lit and dimmed states, tips, ⇧ twins and the flat row's groups.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include "tarnel_fe/chrome/tools.hpp"
#include "tarnel_fe/opbar/bar.hpp"
#include "tarnel_fe/opbar/tall.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::opbar::bar {

namespace {

namespace ac = state::action;

// What a slot does, for its tip, when nothing stops it.
std::string rows_tip(const commands::VerbDef& slot) {
  // Sources are tried in order: fixed words for the label, the slot's list of further tools, its
  // prompt, then its inputs. With none of them the tip is empty.
  const std::string label = slot.label.value_or("");
  if (const auto words = verbs::slot_words(label)) return std::string(*words);
  if (!slot.more.empty()) {
    // At most four names are listed and the ellipsis always follows, so a list of six shows its
    // first four.
    const std::size_t n = std::min<std::size_t>(4, slot.more.size());
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) list += " \u00b7 ";
      list += slot.more[i];
    }
    return fmt::format("The rest, searchable: {} \u2026", list);
  }
  if (slot.prompt && !slot.prompt->empty()) return *slot.prompt;
  if (slot.inputs && !slot.inputs->empty()) {
    std::string uses = *slot.inputs;
    // The search resumes 4 past the match because " or " is one character longer than the 3 it
    // replaces. "a | b | c" becomes "a or b or c".
    for (std::size_t at = uses.find(" | "); at != std::string::npos; at = uses.find(" | ", at + 4)) {
      uses.replace(at, 3, " or ");
    }
    return fmt::format("Uses {}", uses);
  }
  return {};
}

// The cell shows the slot's ⇧ twin in its place.
void rows_as_twin(Item& item, const commands::VerbDef& slot, bool fkeys) {
  item.key = slot.twin_key.value_or("");
  item.keyless = !slot.twin_key;
  item.name = slot.twin_label.value_or("");
  item.label = item.name;
  // A twin without an F key of its own keeps the slot's. Index, action, tip and dimming are left
  // alone, so a caller that needs the twin's must set them itself.
  if (fkeys) item.fkey = slot.twin_fkey ? *slot.twin_fkey : slot.fkey;
  item.icon = slot.twin_verb ? slot.twin_verb : slot.verb;
}

}  // namespace

// Builds the cell as the plain slot first, then lets an armed twin or the ⇧ layer replace parts of
// it. twin_has_cell means the twin is already drawn elsewhere on the bar, so this cell must not
// take its place.
Item slot_item(const state::AppState& state, bool command_open, const commands::VerbDef& slot, bool shifted,
               bool fkeys, bool twin_has_cell) {
  Item item;
  const std::string label = slot.label.value_or("");
  const auto* doc = state.front_doc();
  const std::optional<std::string> armed =
      doc != nullptr && doc->armed ? std::optional<std::string>(doc->armed->command) : std::nullopt;

  // Unshifted: the slot itself.
  item.key = slot.key.value_or("");
  item.keyless = !slot.key;
  item.name = slot.compact.value_or(label);
  item.label = label;
  if (fkeys) item.fkey = slot.fkey;
  item.icon = slot.verb;
  item.index = slot.slot;
  // Set even when the slot is unavailable. A dimmed cell therefore still passes the press on, and
  // its tip gives the reason.
  item.action = ac::Action{ac::PressSlot{slot.slot}};
  const auto reason = verbs::unavailable(state, slot);
  item.dimmed = reason.has_value();
  item.tip = reason ? *reason : rows_tip(slot);

  // Slots without a label are kept out of the overlay lookup, which goes by label.
  const bool overlay = !label.empty() && state::analysis::overlay_on(state, label);
  // An overlay that is showing lights its slot whatever command is armed.
  if (!armed || overlay) {
    item.on = overlay;
  } else if (command_open) {
    // While a command's own row is open, a lit cell means a chosen option, matched by slot number
    // instead of by label.
    item.on = doc->armed && std::ranges::find(doc->armed->options, slot.slot) != doc->armed->options.end();
  } else if (*armed == label) {
    item.on = true;
  } else if (!twin_has_cell && slot.twin_label && *slot.twin_label == *armed && !shifted) {
    // The twin is running though ⇧ is up, so the cell shows the twin to keep the armed command
    // visible. Its action remains the slot's own press.
    rows_as_twin(item, slot, fkeys);
    item.on = true;
  }
  // A slot without a key stays as it is under ⇧ too, even if it has a twin.
  if (!shifted || item.keyless) return item;

  // The ⇧ layer: the twin, or why there is none here.
  const auto explains = [&](std::string tip) {
    // The cell keeps the slot's name and key but can't be clicked, so the ⇧ layer explains itself
    // without the row changing shape.
    item.tip = std::move(tip);
    item.action.reset();
    item.dimmed = true;
    item.on = false;
  };
  if (!slot.twin_key) {
    explains(std::string(kNoTwin));
  } else if (twin_has_cell) {
    explains(fmt::format("{} is {}, on the bar", *slot.twin_key, slot.twin_label.value_or("")));
  } else {
    rows_as_twin(item, slot, fkeys);
    const auto why = verbs::unavailable_shift(state, slot);
    item.dimmed = why.has_value();
    item.tip = why.value_or("");
    // item.label is the twin's by now, so this lights the cell for the twin and not for the slot.
    item.on = armed && *armed == item.label;
    item.action = verbs::shift_action(state, slot);
  }
  return item;
}

// Makes the flat row: a cell for each visible slot, with gaps from the row's dividers or, for F
// keys without own_gaps, from fixed groups.
std::vector<Elem> stable(const state::AppState& state, const state::BarRow& row, bool shifted, bool fkeys,
                         bool own_gaps) {
  std::vector<Elem> out;
  out.reserve(row.slots.size() * 2);
  const auto* doc = state.front_doc();
  const bool drawing = doc != nullptr && doc->mode == state::document::Mode::Drawing;
  for (const auto& slot : row.slots) {
    if (fkeys && !own_gaps) {
      // Blank gaps before slots 5 and 9 split the F keys into fours: 1 to 4, 5 to 8, then the
      // rest.
      if (slot.slot == 5 || slot.slot == 9) out.emplace_back(Gap{GapKind::Blank});
    } else {
      for (const auto& [after, kind] : row.dividers) {
        // A divider names the slot it follows, so one after 3 is added before slot 4. This comes
        // before the hidden-slot test so that hiding slot 4 doesn't lose the divider; collapse
        // removes doubles.
        if (slot.slot == after + 1) out.emplace_back(Gap{gap_of(kind)});
      }
    }
    if (state.hides_slot(slot)) continue;
    Item item = slot_item(state, row.command_row, slot, shifted, fkeys, false);
    // On an ordinary row "/" opens the full tool list, so it is lit by the open filter instead of
    // an armed command. Command rows and drawings keep the slot's own wording.
    if (slot.key == "/" && !row.command_row && !drawing) {
      item.name = std::string(kAllTools);
      item.label = item.name;
      item.tip = "Every tool here by group, and a filter";
      item.on = state.ui.all_tools_filter.has_value();
    }
    out.emplace_back(std::move(item));
  }
  return collapse(std::move(out));
}

std::vector<Elem> tall_row(const state::AppState& state, const state::BarRow& row, bool shifted, bool fkeys) {
  const auto* doc = state.front_doc();
  const state::document::Mode kind = doc != nullptr ? doc->mode : state::document::Mode::Part;
  const auto cells = tall::layout(kind);
  // A mode with no tile layout falls back to the flat row with its own dividers.
  if (cells.empty()) return stable(state, row, shifted, fkeys, true);
  const std::optional<std::string> armed =
      doc != nullptr && doc->armed ? std::optional<std::string>(doc->armed->command) : std::nullopt;
  std::vector<Elem> out;
  out.reserve(cells.size());
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const tall::Cell& cell = cells[c];
    if (cell.kind == tall::Cell::Kind::Rule) {
      // For a rule, n holds the gap kind; for a slot it holds the slot number.
      out.emplace_back(Gap{static_cast<GapKind>(cell.n)});
      continue;
    }
    if (cell.kind == tall::Cell::Kind::Slot) {
      const auto slot = std::ranges::find(row.slots, cell.n, &commands::VerbDef::slot);
      // A tile whose slot is missing or hidden is skipped, and collapse tidies the gaps left
      // around it.
      if (slot == row.slots.end() || state.hides_slot(*slot)) continue;
      const bool twin_has_cell = std::ranges::any_of(cells, [&](const tall::Cell& other) {
        return other.tool != nullptr && other.tool->kind == chrome::tools::Added::Kind::Twin && other.tool->slot == cell.n;
      });
      Item item = slot_item(state, false, *slot, shifted, fkeys, twin_has_cell);
      // No family is set while ⇧ makes this tile stand for its twin, because the family belongs to
      // the slot's own tool.
      if (!(shifted && !twin_has_cell) && !chrome::tools::family(kind, chrome::tools::Cell{cell.n}).empty()) {
        item.family = item.label;
      }
      if (slot->key == "/" && kind != state::document::Mode::Drawing) {
        item.name = std::string(kAllTools);
        item.label = item.name;
        item.tip = "Every tool here by group, and a filter";
        item.on = state.ui.all_tools_filter.has_value();
      }
      out.emplace_back(std::move(item));
      continue;
    }
    const chrome::tools::Added& tool = *cell.tool;
    Item item;
    item.key = std::string(tool.key);
    item.name = std::string(tool.name);
    item.label = item.name;
    item.icon = std::string(tool.icon);
    if (!chrome::tools::family(kind, chrome::tools::Cell{cell.tool}).empty()) item.family = item.label;
    // Added tools count from 100 by position in the layout, so the cell at position 7 gets 107,
    // well apart from small slot numbers.
    item.index = static_cast<std::uint32_t>(100 + c);
    item.collapsible = tool.collapsible;
    item.tier = tool.tier;
    if (auto acts = tool.action(state)) {
      item.action = std::move(*acts);
      item.on = armed && *armed == item.label;
    } else {
      // Tools marked as coming later are left out unless labs is on. Other failures stay on the
      // bar, dimmed.
      if (!state.labs && state::labs::is_later(acts.error())) continue;
      item.dimmed = true;
      item.tip = acts.error();
      // Clicking the dimmed tile sends the reason as an action, which works because paint_item
      // passes on a dimmed cell's action.
      item.action = ac::Action{ac::Refuse{fmt::format("{} \u00b7 {}", item.label, acts.error())}};
    }
    // Under ⇧ only tools whose key itself starts with ⇧ stay live. This runs last so that it also
    // overrides the lit state and the refusal set above.
    if (shifted && !item.key.starts_with("\u21e7")) {
      item.tip = std::string(kNoTwin);
      item.action.reset();
      item.dimmed = true;
      item.on = false;
    }
    out.emplace_back(std::move(item));
  }
  return collapse(std::move(out));
}

// Drops leading gaps, keeps the last of several in a run, and trims the end. Gap, A, Single,
// Double, B, Gap becomes A, Double, B.
std::vector<Elem> collapse(std::vector<Elem> elems) {
  std::vector<Elem> out;
  out.reserve(elems.size());
  for (auto& elem : elems) {
    if (std::holds_alternative<Gap>(elem)) {
      if (out.empty()) continue;
      if (std::holds_alternative<Gap>(out.back())) {
        out.back() = elem;
        continue;
      }
    }
    out.push_back(std::move(elem));
  }
  while (!out.empty()) {
    const auto* item = std::get_if<Item>(&out.back());
    // Cells with neither key nor F key are trimmed only at the end; inside the row they stay and
    // hold their position. Removing one may expose a gap, which the next pass removes as well.
    if (item != nullptr && !(item->keyless && !item->fkey)) break;
    out.pop_back();
  }
  return out;
}

}  // namespace tarnel_fe::opbar::bar
