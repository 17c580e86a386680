// The sketch verbs the picks allow and running them: the list the operation bar, the keys and the prompt read
// (computed once per state of the picks), the tools beyond the bar with why they cannot start, the one-shot
// edits, the Edit menu's rows, and `run_verb`, where every chosen verb ends. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "ombric_sketch/model/constraint.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/verb.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::sketch {

// The 19 relations the editor weighs for the picks, in its order, by their labels.
inline constexpr std::array<std::string_view, 19> RELATION_LABELS{
    "Horizontal", "Vertical", "Coincident", "Fix",        "Parallel", "Perpendicular", "Equal",
    "Tangent",    "Curvature", "Collinear", "Coradial",   "Concentric", "On line",     "On circle",
    "Angle",      "Arc length", "Midpoint", "Symmetric",  "To origin"};

// A tool the all-tools sheet, the palette and the menus arm by name, with the editor tool it stands for.
struct NamedTool {
  std::string_view label;
  ombric_sketch::editor::Tool tool = ombric_sketch::editor::Tool::Select;
};
std::span<const NamedTool> named_tools();

// An edit that runs one editor command at once.
struct OneShot {
  std::string_view label;
  ombric_sketch::editor::host::Command command;
};
std::span<const OneShot> one_shots();
std::optional<OneShot> one_shot(std::string_view label);

// One entry of the relation verbs matched against the editor's catalogue: the verb, the command it stands
// for, and whether the picks don't fit the relation at all.
struct Keymapped {
  SketchVerb verb;
  std::optional<ombric_sketch::editor::host::Command> command;
  bool hidden = false;
};
std::vector<Keymapped> keymapped(const ombric_sketch::editor::Editor& editor);

// For "H", "V" and "E": one relation for each of many picked curves ("Horizontal" on three lines, "Equal"
// from the first of three circles to each other); none for two curves, points or mixed kinds.
std::optional<std::pair<std::string_view, std::vector<ombric_sketch::model::Constraint>>> many(
    const ombric_sketch::editor::Editor& editor, std::string_view key);
// The relations that take freedom away when added one by one to a copy of the sketch, or why one can't be.
std::expected<std::vector<ombric_sketch::model::Constraint>, std::string> adding(
    const ombric_sketch::model::Sketch& sketch, std::span<const ombric_sketch::model::Constraint> relations);

// The verbs for the editor's picks, computed afresh.
std::vector<SketchVerb> find_verbs(const ombric_sketch::editor::Editor& editor);
// The verbs for the open 2D sketch of the front document, from the cache while its key holds; empty
// without an open sketch.
std::vector<SketchVerb> verbs(const state::AppState& app);

// What choosing a tool by name beyond the bar does: nothing (not such a tool), the refusal, or the action.
using More = std::variant<std::monostate, std::string, state::action::Action>;
More more(const state::AppState& app, std::string_view label);

// The Edit menu's five rows in sketch mode; none unless the front tab is sketching.
std::optional<std::vector<state::EditRow>> edit_rows(const state::AppState& app);

// Carries out the verb of that label on the open sketch, telling what happened.
void run_verb(state::AppState& app, std::string_view label);

// The editor command that turns (degrees) or scales the picked curves about the centre of their points'
// box; none with no curve picked.
std::optional<ombric_sketch::editor::host::Command> transform(const ombric_sketch::editor::Editor& editor, bool turn,
                                                              double value);
// The label before its first " (" and then its first " / ".
std::string_view verb_word(std::string_view label);
// The message trimmed, without trailing full stops, and without a leading "{label}: ".
std::string own_words(std::string_view label, std::string_view message);

// The label as a static text (the bar's actions carry labels as views).
std::string_view kept_label(std::string_view label);

}  // namespace tarnel_fe::sketch
