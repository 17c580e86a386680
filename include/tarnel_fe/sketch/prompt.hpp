// The prompt line of the open sketch (what it wants next, with the keys that act now), the readout of what
// is picked, and the value rows the inspector offers for picked curves. Computed afresh each time asked.
// GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::sketch {

// One value row for picked curves: a group's count ("Sides", "Instances") with the group's id, a turn (0)
// or a scale (1).
struct ValueRow {
  state::document::SketchValue kind;
  std::uint64_t group = 0;
  double value = 0.0;

  friend bool operator==(const ValueRow&, const ValueRow&) = default;
};

// The longest run of verb keys the selection prompt shows before " · esc clears".
inline constexpr std::size_t SELECTION_PROMPT_MAX = 67;

std::optional<std::string> prompt(const state::AppState& app);
// The runnable verbs' keys and labels ("H Horizontal · ⌫ Delete · esc clears"); none without one.
std::optional<std::string> selection_prompt(const state::AppState& app);
// "Line 3 · Sketch 1", "2 lines, 1 point · Sketch 1", a dimension's reading; none with nothing picked.
std::optional<std::string> picked(const state::AppState& app);
// The count, turn and scale rows for picked curves while nothing is armed; empty otherwise.
std::vector<ValueRow> selection_values(const state::AppState& app);

}  // namespace tarnel_fe::sketch
