// The look lines on parts, features and faces, configurations and units: visibility, colours, materials,
// making processes and names, tree moves, configuration edits, the design table and the length unit.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "tarnel_fe/engine/agent.hpp"

namespace tarnel_fe::state::agent_look {

// The line's result when its verb is one of these; none for every other verb.
std::optional<std::expected<std::string, std::string>> part_line(ombric_part::part::Part& part,
                                                                 const engine::agent::Invocation& line,
                                                                 const engine::agent::Resolver& resolve);

}  // namespace tarnel_fe::state::agent_look
