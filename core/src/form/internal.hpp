// Helpers shared by the form's sources: the starting length of a millimetre value and the axis planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ombric_part/feature/placement.hpp"

namespace ombric_core::form::detail {

// The millimetre value in the units (any units byte past 3 reads as inch), a positive finite result
// rounded to the nearest of 1, 2, 2.5, 5 and 10 times its power of ten on a logarithmic scale.
double starting_length(double mm, std::uint8_t units);

// The plane square to world axis 0, 1 or 2 as a placement; any other index reads as 2.
ombric_part::feature::Placement axis_plane(std::size_t index);

}  // namespace ombric_core::form::detail
