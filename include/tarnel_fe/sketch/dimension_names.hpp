// What the inspector says about a sketch: the display names of its dimensions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch::props {

// (dimension id, name) for the ids in order: a stored name the user gave is kept; every other dimension
// is named by what it measures, the first of a word by the word, later ones by the word, a blank and
// the count (Width, Width 2). An id with neither a kept name nor a dimension in the sketch is left out.
// The dimension being placed, when given, comes last, without an id.
std::vector<std::pair<std::optional<std::uint64_t>, std::string>> names_in(
    const ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> ids,
    const ombric_sketch::model::Constraint* placed = nullptr);

}  // namespace tarnel_fe::sketch::props
