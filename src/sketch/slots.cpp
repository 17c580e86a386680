// The armed tool's pick slots as rows, picks by id, tool settings and the dynamic-mirror card.
#include "tarnel_fe/sketch/slots.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/subject.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;

constexpr std::string_view kSlotsDot = " \u00b7 ";
// A kind indexes this table by position, so the order is fixed. Entries from 8 on, X and Y, must
// stay last, because noun prints them without an article.
constexpr std::array<std::string_view, 10> kValueNouns{"Length", "Angle",    "Diameter", "Width", "Height",
                                                  "Radius", "Sweep",    "Distance", "X",     "Y"};

// A curve as a slot or the mirror card names it: its ordinal, else its noun and id.
std::string slot_curve_text(const Editor& editor, const ombric_sketch::idmap::IdMap<std::string>& labels, std::uint64_t id) {
  if (const auto* label = labels.get(id)) return *label;
  // A curve the ordinals don't cover, such as one with id 12, reads as its noun followed by " 12".
  return std::string(editor.sketch.entity_noun(id)) + " " + std::to_string(id);
}

}  // namespace

// Returns no rows without an open sketch or when the editor reports no slots. The rows are copies
// of the editor's state, so they have to be asked for again after a pick changes.
std::vector<SlotRow> pick_slots(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return {};
  const Editor& editor = open->editor;
  const auto slots = editor.pick_slots();
  if (slots.empty()) return {};
  const auto labels = ordinals(editor);
  const std::string_view unit = unit_word();
  std::vector<SlotRow> out;
  out.reserve(slots.size());
  for (const auto& slot : slots) {
    SlotRow row{.picks = {}, .typed = std::nullopt, .name = slot.name, .prompt = slot.prompt,
                .number = slot.number, .active = slot.active};
    for (const auto& item : slot.items) {
      if (const auto* at = std::get_if<ombric_sketch::model::Vec2>(&item.kind)) {
        // A free point has no id to name it by, so it is shown by its coordinates, with the unit
        // word once after the pair.
        row.picks.push_back(number(unit, at->x) + ", " + number(unit, at->y) + " " + std::string(unit));
      } else {
        const auto& pick = std::get<Selection>(item.kind);
        // Entities share their wording with the mirror card through slot_curve_text. Other picks
        // get the sketch's own chip label, scaled by the display factor.
        row.picks.push_back(pick.is_entity() ? slot_curve_text(editor, labels, pick.id)
                                             : editor.sketch.chip_label_in(pick, io::factor()));
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

void slot_command(state::AppState& app, const Command& command) {
  if (auto* open = session_mut(app)) open->editor.command(command);
}

// Command takes the curve out, Shift adds it, and a plain click makes it the only pick. Command is
// tested first, so it wins when both are held. An id the sketch doesn't hold leaves the selection
// alone.
void pick_curve(state::AppState& app, std::uint64_t entity) {
  auto* open = session_mut(app);
  if (open == nullptr || open->editor.sketch.entities.get(entity) == nullptr) return;
  auto& picks = open->editor.selection;
  const Selection pick = Selection::entity(entity);
  const auto at = std::ranges::find(picks, pick);
  if (app.modifiers.command) {
    if (at != picks.end()) picks.erase(at);
  } else if (app.modifiers.shift) {
    // Adding only when absent keeps the selection free of duplicates, so that one Command click is
    // enough to take a curve out again.
    if (at == picks.end()) picks.push_back(pick);
  } else {
    picks = {pick};
  }
}

// The result tells whether a sketch is open, not whether the relation was found: an unknown id
// clears the focus and still returns true.
bool pick_relation(state::AppState& app, std::uint64_t constraint) {
  auto* open = session_mut(app);
  if (open == nullptr) return false;
  auto& editor = open->editor;
  if (editor.sketch.constraints.get(constraint) != nullptr) {
    editor.focus = constraint;
  } else {
    editor.focus.reset();
  }
  return true;
}

// The focus can hold a dimension or an id that is no longer in the sketch. Both give nullopt here,
// so a caller gets only a live relation.
std::optional<std::uint64_t> picked_relation(const Editor& editor) {
  if (!editor.focus) return std::nullopt;
  const auto* c = editor.sketch.constraints.get(*editor.focus);
  if (c == nullptr || c->is_dimension()) return std::nullopt;
  return editor.focus;
}

std::vector<std::uint64_t> selected_curves(std::span<const Selection> picks) {
  std::vector<std::uint64_t> out;
  for (const Selection& s : picks) {
    if (s.is_entity()) out.push_back(s.id);
  }
  return out;
}

std::string_view next_click(Tool tool, std::size_t placed) { return props::tool_step(tool, placed); }

// Gives the word with its article for use inside a sentence: kind 1 gives "an angle", kind 2 "a
// diameter", kind 8 "X". A kind past the table gives an empty string.
std::string noun(std::uint8_t kind) {
  if (kind >= kValueNouns.size()) return {};
  if (kind >= 8) return std::string(kValueNouns[kind]);
  std::string word = std::string(kValueNouns[kind]);
  word.front() = static_cast<char>(word.front() - 'A' + 'a');
  const bool vowel = std::string_view("aeiou").find(word.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + word;
}

std::optional<MirrorCard> dynamic_mirror(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr || !open->editor.dynamic_mirror) return std::nullopt;
  const auto labels = ordinals(open->editor);
  return MirrorCard{.line = slot_curve_text(open->editor, labels, *open->editor.dynamic_mirror)};
}

void set_setting(state::AppState& app, ombric_sketch::editor::settings::SettingId id, double value) {
  // 1.
  const auto* doc = app.front_doc();
  // Read before the command runs, so the message carries the tool that was armed when the value
  // was entered.
  const std::string title = doc != nullptr && doc->armed ? doc->armed->command : std::string("Sketch");
  // 2.
  auto* open = session_mut(app);
  if (open == nullptr) return;
  Editor& editor = open->editor;
  editor.command(Command{Command::SetSetting{.id = id, .value = value}});
  // 3.
  std::optional<std::string> refused;
  if (editor.refusal && editor.refusal->kind == ombric_sketch::editor::RefusalKind::Setting) {
    // Full stops at the end of the reason are stripped below, because the reason lands in the
    // middle of a message joined by dots.
    refused = rejected(editor.status);
    if (refused) {
      while (refused->ends_with('.')) refused->pop_back();
    }
  }
  // 4.
  const auto rows = editor.settings();
  // The rows are read after the command, so the reading is the value the editor now holds, not the
  // one asked for. Without a row for this id there is no label to show, and no message appears.
  const auto row = std::ranges::find(rows, id, &ombric_sketch::editor::settings::SettingRow::id);
  if (row == rows.end()) return;
  const std::string now = setting_reading(*row);
  // 5-6.
  const std::string name(row->label);
  if (!refused) {
    app.flash(title + std::string(kSlotsDot) + name + " " + now);
    return;
  }
  const std::string asked = row->unit.empty() ? number("", value) : reading(row->unit, value);
  app.refuse(title + std::string(kSlotsDot) + name + " " + asked + " rejected" + std::string(kSlotsDot) + *refused +
             std::string(kSlotsDot) + "it stays " + now);
}

std::string setting_reading(const ombric_sketch::editor::settings::SettingRow& setting) {
  const double v = setting.value;
  // Only a finite value within the options names one; a cast of anything else is undefined.
  if (std::isfinite(v) && !setting.options.empty() && v < static_cast<double>(setting.options.size())) {
    // Negative values name the first option, and fractions are cut off: with three options, 1.7
    // gives index 1, while 3.0 fails the test above and prints as a number.
    const auto index = v < 0.0 ? std::size_t{0} : static_cast<std::size_t>(v);
    return std::string(setting.options[index]);
  }
  if (!setting.unit.empty()) return reading(setting.unit, v);
  return number("", v);
}

}  // namespace tarnel_fe::sketch
