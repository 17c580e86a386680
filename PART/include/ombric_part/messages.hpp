// Pieces of readable failure texts that need no part: the unit word, a field's current value, and the
// plain explanation of a hole seat that cannot be cut.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ombric_part/feature/named.hpp"

namespace ombric_part::feature {
struct Feature;
}

namespace ombric_part::messages {

// "mm", "cm", "m" or "in".
std::string_view unit_word(feature::LengthUnit unit);

// Degrees as messages write an angle: "90°", "12.5°".
std::string angle_text(double degrees);

// " (30°)", " (2 mm)" or " (4)" for the feature's numeric field of that name; nothing when it has none.
std::optional<std::string> field_value(feature::LengthUnit unit, const feature::Feature& feature,
                                       std::string_view field);

// Why a hole's counterbore or countersink cannot be cut, for holes only; nothing when the seat looks fine
// or the hole has both a counterbore and a countersink.
std::optional<std::string> hole_seat(feature::LengthUnit unit, const feature::Feature& feature);

}  // namespace ombric_part::messages
