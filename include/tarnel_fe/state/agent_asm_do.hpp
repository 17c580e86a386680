// The agent's do call on an assembly: the gates, the line kinds, the designs that insert and replace lines
// name, the label, the run on the assembly engine and its answer; and the c/m/r/x id reader it hands over.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent_asm {

// Reads c, m and x ids against the assembly as it was when the call began (none: still opening) and r ids
// against the design's minted list.
engine::asm_::agent::Resolver resolver(std::optional<ombric_assembly::assembly::State> assembly,
                                       std::vector<agent::Item> minted);
// "Mate, Fix": each call word without "asm.", dots as spaces, the first letter upper-cased, each once.
std::string label_of(std::span<const agent::Line> lines);
// A do or set call on an assembly, answered at once.
agent::Reply agent_do(AppState& state, const agent::Call& call);

}  // namespace tarnel_fe::state::agent_asm
