// The fixed-point number text shared by every library, beside the shortest forms of numtext.hpp.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// Fixed-point form with exactly `decimals` digits after the point (no point for none), correctly rounded
// from the double's exact value, an exact tie to the even digit: fixed(2.675, 2) is "2.67", fixed(0.125, 2)
// "0.12", fixed(-0.001, 2) "-0.00"; "NaN", "inf", "-inf" as in the display form.
std::string fixed(double v, std::uint32_t decimals);
void append_fixed(std::string& out, double v, std::uint32_t decimals);

}  // namespace base
