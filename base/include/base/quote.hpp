// The debugging form of a text: between double quotes, with escapes for quotes, backslashes and controls.
#pragma once

#include <string>
#include <string_view>

namespace base {

// "\"a\\nb\"" for a, line feed, b: \" \\ \n \r \t \0 by name; other C0 controls, DEL and the C1 controls
// as \u{hex}; everything else as it is.
std::string debug_quoted(std::string_view text);

}  // namespace base
