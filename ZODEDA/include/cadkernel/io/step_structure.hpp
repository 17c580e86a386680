// STEP import of product structure: assemblies, occurrences and their placements over the instance table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadkernel/error.hpp"

namespace cadkernel::io::step_read {
struct Reader;
}

namespace cadkernel::io::step_structure {

// The reference in argument index of the instance's first part.
Result<std::uint64_t> ref_arg(const step_read::Reader& r, std::uint64_t id, std::size_t index);

}  // namespace cadkernel::io::step_structure
