// The agent's read commands on a part design: find (ids by words, or what one feature made), show (a
// feature, a sketch member, the parts, a parameter, a face, edge, vertex or body), tree (the feature rows,
// narrowed to a feature's users or to what changed since a kept revision) and diff (against the file, N
// steps back, a kept revision, or one step of the log); the readout lines they share; and the refusal of
// an assembly that has no file yet.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/part.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent_read {

// "f12 Extrude 1 10 mm suppressed hidden BROKEN … by Claude".
std::string row(const ombric_part::part::Part& part, std::uint64_t feature);
// "b2.0 part Part 1 · 60x40x10 mm · 24 cm3 · no material · cg 30,20,5": its size from the display mesh
// when one is given (none: from the body's own vertices); none when the last result has no such body.
std::optional<std::string> body_line(const ombric_part::part::Part& part, ombric_part::feature::BodyKey key,
                                     double mm_per_unit, const ombric_part::display::DisplayMesh* mesh = nullptr);
// What changed from one part to the other: "+f4 …", "-f4 …", "~f4 …: …", then "Wall 3 mm -> 4 mm".
std::vector<std::string> diff_lines(const ombric_part::part::Part& before, const ombric_part::part::Part& after);

// The search words of find: the positional words cut at white space, lower-cased.
std::vector<std::string> search_words(std::span<const std::string_view> positional);

agent::Reply find(AppState& state, const agent::Call& call);
agent::Reply show(AppState& state, const agent::Call& call);
agent::Reply tree(AppState& state, const agent::Call& call);
agent::Reply diff(AppState& state, const agent::Call& call);

// The read and write commands on an assembly: its refusal when it has no file yet; none otherwise.
std::optional<agent::Reply> asm_saved(const AppState& state, document::DocId id);

// Find, show, tree and diff on the call's design; none for other command words.
std::optional<agent::Reply> run(AppState& state, const agent::Call& call);

}  // namespace tarnel_fe::state::agent_read

namespace tarnel_fe::state::agent_asm {

// The refusal of a line of the wrong kind: a part or look call on an assembly, or an assembly call on a
// part; (reason, next).
std::pair<std::string, std::string> wrong_kind(std::string_view call, std::string_view name, bool assembly);

// "m3 Bracket concentric to Pin (concentric) suppressed FAILING …".
std::string mate_row(const engine::asm_::MateFact& mate);
// The reads on an open assembly: its placed parts and mates, then "<n> free · @<rev>".
agent::Reply tree(const AppState& state, const engine::asm_::AsmDoc& engine);
// Parts and mates by words, or with --of c2 that part's faces and edges as minted r ids.
agent::Reply find(AppState& state, const engine::asm_::AsmDoc& engine, const agent::Call& call,
                  const std::vector<std::string>& words);
agent::Reply show(const AppState& state, const engine::asm_::AsmDoc& engine, const agent::Call& call);
agent::Reply diff(const AppState& state, const engine::asm_::AsmDoc& engine, const agent::Call& call);
// What changed from one assembly to the other: "+c2 …", "-m3 …", "~c2 …: Position … → …", then the
// configurations and the other sections.
std::vector<std::string> asm_diff_lines(const ombric_assembly::assembly::Assembly& before,
                                        const ombric_assembly::assembly::Assembly& after);

}  // namespace tarnel_fe::state::agent_asm
