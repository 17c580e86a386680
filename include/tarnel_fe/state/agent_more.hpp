// Number texts of the agent's readouts, shared with the navigator's values.
#pragma once

#include <string>

namespace tarnel_fe::state::agent_more {

// At most 2 decimals, correctly rounded, trailing zeros and a bare point dropped, "-" for minus, never "-0".
std::string num(double value);

}  // namespace tarnel_fe::state::agent_more
