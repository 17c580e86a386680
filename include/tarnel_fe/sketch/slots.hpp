// The armed tool's pick slots as rows the bar, the inspector and the card show, and the small operations
// behind them: picking a curve or a relation by id, a slot's editor command, a tool setting and how it reads,
// the dynamic-mirror card, the next click's prompt and the words for a value being typed. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/editor/settings.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// One slot of the armed tool: a text per pick it holds, what is typed into it, its name and prompt, its
// position from 1, and whether it takes the next pick.
struct SlotRow {
  std::vector<std::string> picks;
  std::optional<std::string> typed;
  std::string_view name;
  std::string_view prompt;
  std::uint64_t number = 1;
  bool active = false;

  friend bool operator==(const SlotRow&, const SlotRow&) = default;
};

// The rows of the open sketch's armed tool; empty without one or outside sketch mode.
std::vector<SlotRow> pick_slots(const state::AppState& app);
// Runs the command on the open sketch's editor; nothing without one.
void slot_command(state::AppState& app, const ombric_sketch::editor::host::Command& command);
// Picks the curve of the open sketch by the current modifiers (⌘ drops it when picked, ⇧ adds, else it
// replaces the picks); an id the sketch lacks does nothing.
void pick_curve(state::AppState& app, std::uint64_t entity);
// Focuses the relation when the sketch holds it, else clears the focus; false without an open sketch.
bool pick_relation(state::AppState& app, std::uint64_t constraint);
// The focused constraint when the sketch holds it and it is a relation rather than a dimension.
std::optional<std::uint64_t> picked_relation(const ombric_sketch::editor::Editor& editor);
// The curves among the picks, in pick order.
std::vector<std::uint64_t> selected_curves(std::span<const ombric_sketch::editor::Selection> picks);

// What the next click of the tool does, by whether exactly one click is placed.
std::string_view next_click(ombric_sketch::editor::Tool tool, std::size_t placed);
// The value kind's word with its article ("a length", "an angle"); "X" and "Y" alone.
std::string noun(std::uint8_t kind);

// The card shown while dynamic mirror is on.
struct MirrorCard {
  std::string line;
  std::string_view heading = "On about";
  std::string_view sentence = "what you draw is mirrored, Symmetric";
  std::string_view button = "Turn off";

  friend bool operator==(const MirrorCard&, const MirrorCard&) = default;
};
std::optional<MirrorCard> dynamic_mirror(const state::AppState& app);

// Sets a setting of the armed tool, saying the new value on the status note or the refusal as a notice.
void set_setting(state::AppState& app, ombric_sketch::editor::settings::SettingId id, double value);
// The setting's option at its value, else its value as a reading in its unit, else the bare number.
std::string setting_reading(const ombric_sketch::editor::settings::SettingRow& setting);

}  // namespace tarnel_fe::sketch
