// Numbers of the selection's readouts.
#pragma once

#include <string>

namespace ombric_core::selection::readout {

// The value with two decimals, trailing zeros and then a trailing point removed: "12.5", "12", "0".
std::string length(double value);

}  // namespace ombric_core::selection::readout
