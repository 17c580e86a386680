// The agent's readouts: their number text and the parameter line; the verb list of cmds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ombric_agent/proto.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::agent_read {

// At most 4 decimals, correctly rounded, trailing zeros and a bare point dropped; "-0" stays.
std::string num(double value);

// "name = value", and " = expression" when the expression names another parameter.
std::string param_line(const ombric_part::part::Part& part, std::string_view name);

// The verbs of the mode word, one line each ("look", "features", "assembly", "sketch"; none or any other
// word: the verbs without a mode), then the hint lines when no mode word is given, or the mate kinds for
// "assembly".
ombric_agent::proto::Reply cmds(std::optional<std::string_view> mode_word);

}  // namespace tarnel_fe::state::agent_read
