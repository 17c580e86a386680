// Number texts of the agent's assembly, check and sketch readouts.
#pragma once

#include <string>

namespace tarnel_fe::state::agent_asm {

// At most 3 decimals, correctly rounded, trailing zeros and a bare point dropped, never "-0".
std::string num(double value);

}  // namespace tarnel_fe::state::agent_asm
