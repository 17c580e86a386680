// The front end's dimension operations on the open sketch: the suggested dimensions and keeping one, the
// baseline and chain verbs on picked points, what a dimension measures to on an arc, renaming, the news of
// a driven toggle, the canvas menu of the focused relation; and a dimension of a finished sketch set from
// the model view as one window step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/sketch/verb.hpp"

namespace tarnel_fe::sketch::dims {

// The four verbs on two or more picked points, in the order they are offered.
inline constexpr std::string_view HORIZONTAL_BASELINE = "Horizontal baseline";
inline constexpr std::string_view VERTICAL_BASELINE = "Vertical baseline";
inline constexpr std::string_view HORIZONTAL_CHAIN = "Horizontal chain";
inline constexpr std::string_view VERTICAL_CHAIN = "Vertical chain";

// The open sketch's suggested dimensions, asked of the editor once per change; empty without a session.
std::vector<ombric_sketch::editor::view::DimensionPreview> suggestions(state::AppState& app);
// Keeps the suggestion at the index as one step and says how many more are offered; past the end nothing.
void accept(state::AppState& app, std::size_t index);

// The point ids of two or more picks that are all points, in pick order; none otherwise.
std::optional<std::vector<std::uint64_t>> picked_points(std::span<const ombric_sketch::editor::Selection> picks);
// The four baseline and chain verbs when the picks are two or more points; none otherwise.
std::vector<SketchVerb> verbs(const ombric_sketch::editor::Editor& editor);
// Runs one of the four verbs as one named step; other labels do nothing.
void run(state::AppState& app, std::string_view label);

// One arc end of the focused dimension: its label, the curve, and the choice (0 centre, 1 near, 2 far edge).
struct ArcRow {
  std::string label;
  std::uint64_t entity = 0;
  std::uint8_t choice = 0;

  friend bool operator==(const ArcRow&, const ArcRow&) = default;
};
struct ArcRows {
  std::uint64_t dimension = 0;
  std::vector<ArcRow> rows;

  friend bool operator==(const ArcRows&, const ArcRows&) = default;
};
// The choice labels in choice order.
inline constexpr std::string_view ARC_CHOICES[] = {"Centre", "Near edge", "Far edge"};

// The arc ends of the focused dimension with nothing picked; none otherwise.
std::optional<ArcRows> arc_conditions(const state::AppState& app);
// Makes the dimension measure to the choice on that curve (2 or more reads as the far edge) as one step;
// the choice it already has does nothing.
void set_arc_condition(state::AppState& app, std::uint64_t dimension, std::uint64_t entity, unsigned choice);

}  // namespace tarnel_fe::sketch::dims

namespace tarnel_fe::sketch {

// Confirms (a name) or cancels (none) the pending rename of a dimension of the front document's sketch; a
// refused name keeps the rename pending.
void rename_dimension(state::AppState& app, std::optional<std::string> name);
// The news after the dimension's driven/driving toggle; none without a display name or a reading.
std::optional<std::string> driven_news(const ombric_sketch::editor::Editor& editor, std::uint64_t dimension);
// The canvas menu's entries for the focused relation: "Delete {relation}", else a focused dimension's verbs.
std::vector<navigator::menu::Entry> dimension_rows(const state::AppState& app);
// Sets a dimension of a finished sketch feature of the front design (a formula, else the value) as one
// window step labelled "{feature} · {quantity} {reading}"; a refusal is a notice and the design stays.
void set_finished_dimension(state::AppState& app, std::uint64_t feature, std::uint64_t dimension,
                            std::optional<std::string> formula, double value);

}  // namespace tarnel_fe::sketch
