// The number writer of hole callouts and part-library messages.
#pragma once

#include <string>

namespace ombric_part::callout {

// Three decimals, then trailing zeros and a trailing point removed; "-0" is "0" (2.0004 gives "2").
std::string shown(double x);

}  // namespace ombric_part::callout
