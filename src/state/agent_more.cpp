// Number texts of the agent's readouts.
#include "tarnel_fe/state/agent_more.hpp"

#include "base/fixed.hpp"

namespace tarnel_fe::state::agent_more {

// Cuts a two-decimal text to its shortest form: 2.50 gives 2.5, 3.00 gives 3, and -0.001 gives 0
// rather than -0.
std::string num(double value) {
  std::string out = base::fixed(value, 2);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

}  // namespace tarnel_fe::state::agent_more
