// The relations and dimensions that already set what an edit would set: shared by adding a relation and
// committing a typed dimension value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

// Suspects: the blamed ids, then the constraints connected to `added`, each once, `leave_out` and ids
// that are no constraints dropped, driving dimensions first; of the first 16, those whose removal alone
// makes the edit fine.
std::vector<std::uint64_t> over_definition_culprits(const model::Sketch& sketch,
                                                    const std::vector<std::uint64_t>& blamed,
                                                    const model::Constraint& added,
                                                    std::optional<std::uint64_t> leave_out,
                                                    const Editor::SketchEdit& edit, bool check_freedom);

}  // namespace ombric_sketch::editor
