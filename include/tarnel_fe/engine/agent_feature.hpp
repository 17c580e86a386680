// The agent's schema feature calls: "feature.<key>" for the kinds without a verb of their own, filled from
// key=value words, and "feature.sketch3d", a 3D polyline sketch through given points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/engine/agent.hpp"

namespace tarnel_fe::engine::agent_feature {

// Runs a "feature." call on the part, committing the new feature.
agent::Outcome apply(ombric_part::part::Part& part, const agent::Invocation& line, const agent::Resolver& resolve);

// The usage line of a table call or of "feature.sketch3d": "feature.thread edge [pitch] [length]".
std::optional<std::string> line(std::string_view call);

// The help of a table call or of "feature.sketch3d", from the kind's schema row: title and description,
// picks, values, choices, toggles and an example, at most twelve lines; none for other words.
std::optional<std::string> help(std::string_view call);

// Rebuilds the part when fewer features have current results than are in force.
void up_to_date(ombric_part::part::Part& part);

}  // namespace tarnel_fe::engine::agent_feature
