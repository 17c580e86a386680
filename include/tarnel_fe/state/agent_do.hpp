// The do command: reading a call's lines (words, a -f file, or set's parameter words), checking each
// before anything runs, running them on a part with the agent's open sketch, and the one-step
// transaction that lands them, dry-runs them or puts the design back.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent {

// The most bytes a -f file of lines may have: 1 MiB.
inline constexpr std::uint64_t MAX_LINES_FILE = 1u << 20;

// The lines of a do or set call, or the finished refusal.
std::expected<std::vector<Line>, Reply> lines_of(std::string_view folder, const Args& words);

// Whether the line makes a feature: a sketch call, a part verb, a schema feature call or feature.sketch3d.
bool makes_feature(std::string_view call);

// The refusal of line `index` of the lines before anything runs ("line i of n: ..."), on the part as it
// is before the call, whose design is named `name`; none when it passes.
std::optional<Reply> check_line(const ombric_part::part::Part& part, std::span<const Line> lines, std::size_t index,
                                std::string_view name);

// Runs the lines on the part, appending one result per line; the agent is the author of every feature at
// or above the watermark. The error reads "line l of n: ...".
std::expected<void, std::string> run_lines(ombric_part::part::Part& part, std::span<const Line> lines,
                                           std::span<const Item> minted, std::vector<LineResult>& results,
                                           std::uint64_t watermark, std::string_view agent);

// The do and set commands on the call's design.
Outcome agent_do(AppState& state, const Call& call);
// Called on the live part once the lines have run, inside the call's one step.
using AfterLines = std::function<void(ombric_part::part::Part&)>;
// The same, with `after_lines` run where a fault of the run would strike.
Outcome agent_do(AppState& state, const Call& call, const AfterLines& after_lines);

}  // namespace tarnel_fe::state::agent
