// The wording of the panic guard: identifiers turned into words, the failure sentence, and the report of a
// panel that panicked while drawing.
#pragma once

#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::guard {

// "SetPartParam" → "Set part param": underscores become blanks, the first character is upper-cased and
// every later capital becomes a blank and its lower case.
std::string words(std::string_view name);
// "<label> failed: <message> · your design is unchanged".
std::string failed(std::string_view label, std::string_view message);
// "Drawing the <area> failed: …" as a notice, once while an equal one shows.
void drew_badly(AppState& state, std::string_view area, std::string_view message);

}  // namespace tarnel_fe::state::guard
