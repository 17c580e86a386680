// Automatic explode: explode steps derived from how the instances are mated and from their boxes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::query {

// Replaces every explode step of the assembly by steps that move each mated instance, with what hangs on
// it, away from the instance it was reached from, deepest first; one undo step. The new steps' ids, or
// the sentence why the edit was refused (the assembly unchanged).
std::expected<std::vector<std::uint64_t>, std::string> auto_explode(assembly::Assembly& assembly,
                                                                    resolve::Library& library);

}  // namespace ombric_assembly::query
