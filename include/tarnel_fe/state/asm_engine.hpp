// The seams the open assemblies' engines answer: titles, paths, the worker's state, the change count; their
// histories, drags and the prompt's reading. And what the file layer asks of them directly: the edited mark,
// retitling and the recovery entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tarnel_fe/state/seams.hpp"

namespace tarnel_fe::state::asm_ {

void install(Seams& seams);

// The assembly tab's edited state, brought up to date, and its engine's change count; none without an engine.
std::optional<std::pair<bool, std::uint64_t>> asm_edited(AppState& state, DocId id);
// The assembly's engine takes the title.
void asm_retitle(AppState& state, DocId id, const std::string& title);
// Writes the assembly's recovery entry under the id: none when there is nothing to keep, else the failure
// sentence or none.
std::optional<std::optional<std::string>> keep_asm(AppState& state, DocId id, const Path& app,
                                                   const std::string& entry_id, const engine::files::Entry& entry);

}  // namespace tarnel_fe::state::asm_
