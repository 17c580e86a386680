// The agent's readouts: their number text and the parameter line.
#pragma once

#include <string>
#include <string_view>

#include "ombric_part/part.hpp"

namespace tarnel_fe::state::agent_read {

// At most 4 decimals, correctly rounded, trailing zeros and a bare point dropped; "-0" stays.
std::string num(double value);

// "name = value", and " = expression" when the expression names another parameter.
std::string param_line(const ombric_part::part::Part& part, std::string_view name);

}  // namespace tarnel_fe::state::agent_read
