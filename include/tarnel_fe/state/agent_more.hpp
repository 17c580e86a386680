// Number texts of the agent's readouts, shared with the navigator's values.
#pragma once

#include <string>

namespace tarnel_fe::state::agent_more {

// At most 2 decimals, correctly rounded, trailing zeros and a bare point dropped; "-0" stays.
std::string num(double value);

}  // namespace tarnel_fe::state::agent_more
