// The look lines on parts, features and faces, configurations and units: visibility, colours, materials,
// making processes and names, tree moves, configuration edits, the design table and the length unit.
#pragma once

#include <expected>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/engine/agent.hpp"

namespace tarnel_fe::state::agent_look {

// "f" and a feature's number ("+" allowed after the f), on the part; else why not.
std::expected<std::uint64_t, std::string> feature_of(const ombric_part::part::Part& part, std::string_view word);

// The line's result when its verb is one of these; none for every other verb.
std::optional<std::expected<std::string, std::string>> part_line(ombric_part::part::Part& part,
                                                                 const engine::agent::Invocation& line,
                                                                 const engine::agent::Resolver& resolve);

}  // namespace tarnel_fe::state::agent_look
