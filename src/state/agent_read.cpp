// The agent's readouts: their number text and the parameter line.
#include "tarnel_fe/state/agent_read.hpp"

#include <algorithm>

#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent_read {

std::string num(double value) { return agent::fixed_trimmed(value, 4); }

std::string param_line(const ombric_part::part::Part& part, std::string_view name) {
  std::string out = std::string(name) + " = " + engine::params::value_text(part, name).value_or("");
  const auto& params = *part.state.params;
  const auto stored = params.find(name);
  if (stored != params.end()) {
    const std::vector<std::string> read = ombric_part::params::names(stored->second);
    const bool other = std::any_of(read.begin(), read.end(), [&](const std::string& n) { return n != name; });
    if (other) out += " = " + stored->second;
  }
  return out;
}

}  // namespace tarnel_fe::state::agent_read
