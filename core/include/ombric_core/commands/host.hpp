// How the command host matches names the user typed against the names of things in a design.
#pragma once

#include <string_view>

namespace ombric_core::commands::host {

// Equal after keeping only the letters and digits (Unicode Alphabetic and Numeric) and lower-casing them
// fully: "Base Plate", "base_plate" and "BASE-PLATE" are one name. Texts are UTF-8; bytes that are not
// well formed are dropped.
bool same_name(std::string_view a, std::string_view b);

// Unicode Alphabetic, or a decimal digit, letter number or other number.
bool letter_or_digit(char32_t c);

}  // namespace ombric_core::commands::host
