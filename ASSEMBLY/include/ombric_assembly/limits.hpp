// Limits the assembly model holds every document to.
#pragma once

#include <cstdint>

namespace ombric_assembly::resolve {

// Most copies one pattern may make; more fail the pattern.
inline constexpr std::uint64_t MAX_PATTERN_COPIES = 100000;

}  // namespace ombric_assembly::resolve
