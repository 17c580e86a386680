// Readout numbers of the inspector: lengths with the decimals of a unit, widened so that a small non-zero
// value never reads 0.
#pragma once

#include <cstdint>
#include <string>

namespace tarnel_fe::props::expr {

// The value with `decimals` decimals, more (at most 12) when it would show as 0 but is not.
std::string readout(std::uint32_t decimals, double value);
// The same with the decimals of the design in front's length unit (mm 2, cm 3, m 5, in 4).
std::string length_digits(double value);

}  // namespace tarnel_fe::props::expr
