// Every value sketch mode shows: a number with the decimals of the current length unit, the number with
// its unit word, and a named dimension of a sketch with its value. Values are already in the current unit
// (`ombric_core::sketch_mode::LENGTH`); nothing here scales them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// The word of the current length unit: "mm", "cm", "m" or "in".
std::string_view unit_word();

// The value with 1 decimal for "°", else the current unit's (mm 2, cm 3, m 5, in 4), trailing zeros and
// point dropped; "-0" reads "0".
std::string number(std::string_view unit, double value);
// The number and its unit: "30°", "25.4 mm"; the unit "mm" stands for the current unit's word.
std::string reading(std::string_view unit, double value);
// "{name} {prefix}{reading}" of a dimension of the editor's sketch ("Width 25.4 mm", "D2 ⌀12 mm", angles
// in positive degrees); none for a relation that is no dimension or an id that is not in the sketch.
std::optional<std::string> reading_named(const ombric_sketch::editor::Editor& editor, std::uint64_t relation,
                                         std::string name);

}  // namespace tarnel_fe::sketch
