// Where a new sketch lies and opening sketch mode on it, re-opening a finished sketch feature, and the
// sketch through a corner: its plane passes through a picked vertex, parallel to a picked datum or sketch.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/placement.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/verb.hpp"

namespace tarnel_fe::sketch {

using ombric_core::selection::item::Item;

// The placement a pick offers for a sketch: a flat face of the last built bodies, a standard plane, or a
// feature whose last rebuild made a plane (not a sketch); none for anything else.
std::optional<ombric_part::feature::Placement> placement_of(const state::AppState& app, const Item& item);
// A viewport pick, feature item or plane feature that offers a placement; standard planes do not count.
bool flat_face(const state::AppState& app, const Item& item);

// Starts a sketch from the picks of the document in front (the first that offers a placement, else the Top
// plane; through a picked vertex parallel to a picked plane feature or sketch) and hosts it: its framing,
// or why it cannot start. None without a design in front.
std::optional<std::expected<SketchFrame, std::string>> start(state::AppState& app);
// Re-opens a sketch feature of the design in front in sketch mode; false (with a notice when the sketch
// cannot open) when it did not.
bool edit(state::AppState& app, std::uint64_t feature);

// While the Sketch command is armed: whether the pick belongs to the through-a-corner setup; taking it
// (true when the picks now hold the corner and the plane it lies parallel to).
bool takes_through_corner(const state::AppState& app, const Item& item);
bool through_corner(state::AppState& app, const Item& item);
// The prompt while a corner is picked; why Done cannot start the sketch through the corner yet.
std::optional<std::string> corner_prompt(const state::AppState& app);
std::optional<std::string> corner_ask(const state::AppState& app);

}  // namespace tarnel_fe::sketch
