// What the inspector card shows of the open 2D sketch each frame: its chip, the line saying what to do next,
// what can still move and how, the dimension rows, the relations of the picks and the armed tool. The card's
// sketch panel lays it out; this only decides the content and the words. Reads only; GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/editor/settings.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "ombric_sketch/freedom.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/summary.hpp"

namespace tarnel_fe::sketch::props {

// One geometry that can still move.
struct Move {
  std::string label;
  std::string motion;
  std::string icon;
  std::uint64_t entity = 0;
  std::size_t free = 0;

  friend bool operator==(const Move&, const Move&) = default;
};

// One relation of the picks: the names of what it ties, its icon and name.
struct Relation {
  std::string ties;
  std::string icon;
  std::string name;
  std::uint64_t id = 0;
  bool hovered = false;

  friend bool operator==(const Relation&, const Relation&) = default;
};

struct Subject {
  // Keys between "**" pairs are shown bold.
  std::string hint;
  std::vector<Move> moves;
  std::vector<Dimension> dimensions;
  std::vector<Relation> relations;
  std::optional<Chip> chip;
  // The armed verb's name (empty with none armed) and the tool's settings (none without any).
  std::string armed;
  std::optional<std::vector<ombric_sketch::editor::settings::SettingRow>> settings;
  std::size_t degrees_of_freedom = 0;
  bool fully_defined = false;

  friend bool operator==(const Subject&, const Subject&) = default;
};

// None when the front document has no open 2D sketch.
std::optional<Subject> subject(const state::AppState& app);

// How a geometry labelled `label` with `free` degrees of freedom left moves: "can move" with no word; one
// translation's own words; else the short forms joined with ", " and " and " (slides, turns and stretches).
std::string motion_text(std::string_view label, std::size_t free, std::span<const ombric_sketch::freedom::Motion> motions);
// The icon of a geometry by how its label begins: "i02-line", "i04-circle", "i05-arc", "i07-spline",
// else "i14-relation".
std::string_view move_icon(std::string_view label);
// The icon of a relation by its marker kind.
std::string_view relation_icon(std::uint8_t kind);
// What a drawing tool asks for once `placed` (at least one) points of its gesture are placed.
std::string_view tool_step(ombric_sketch::editor::Tool tool, std::size_t placed);
// The relation or dimension under the editor's pointer (a badge, else the nearest dimension label); none
// while the pointer is away.
std::optional<std::uint64_t> pointed_constraint(const ombric_sketch::editor::Editor& editor);

// What sketch mode fills in once it has them: the armed curve tool's how-to line and the picture
// calibration prompt. Empty ones give no line.
struct HintSources {
  std::function<std::optional<std::string>(const state::AppState&)> tool_how;
  std::function<std::optional<std::string>(const ombric_sketch::editor::Editor&)> calibrate_prompt;
};
HintSources& hint_sources();

}  // namespace tarnel_fe::sketch::props
