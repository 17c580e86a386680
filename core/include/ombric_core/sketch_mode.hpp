// Settings of the design in front that the interactive side reads on every call, one per thread.
#pragma once

#include "ombric_part/feature/named.hpp"

namespace ombric_core::sketch_mode {

// Length unit of the design in front on this thread; millimetres when none is in front.
inline thread_local ombric_part::feature::LengthUnit LENGTH = ombric_part::feature::LengthUnit::Millimeter;

// The starting length in the unit for a length given in millimetres: unchanged in millimetres, else the
// converted length rounded on a logarithmic scale to the nearest of 1, 2, 2.5, 5 and 10 times a power of
// ten, the smaller on a tie.
double starting_length_in(ombric_part::feature::LengthUnit unit, double mm);

}  // namespace ombric_core::sketch_mode
