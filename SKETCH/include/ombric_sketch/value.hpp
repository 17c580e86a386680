// Lengths written for people: decimals and unit word follow the display unit.
#pragma once

#include <string>

namespace ombric_sketch::value {

// The unit is mm per display unit; 10, 1000 and 25.4 show cm, m and in (the number converted), any
// other unit mm. Decimals: max(ceil(log10(unit) + 2), 0), e.g. "12.50 mm", "1.0000 in".
std::string length_text(double mm, double unit);

// Decimals of coordinates and lengths shown in this unit.
int decimals(double unit);

}  // namespace ombric_sketch::value
