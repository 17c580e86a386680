// The number writer of hole callouts and part-library messages.
#pragma once

#include <string>

namespace ombric_part::callout {

// Three decimals, then trailing zeros and a trailing point removed; "-0" is "0" (2.0004 gives "2").
std::string shown(double x);

// The designation of a thread (millimetres) with its depth: "1/4-20 UNC THRU", "1/2 NPT ↧15", "M8×1.25
// THRU"; inch and pipe threads are matched within 0.0005 mm. `length` is written only when `blind`.
std::string designation_in(bool blind, double major, double pitch, double length);

}  // namespace ombric_part::callout
