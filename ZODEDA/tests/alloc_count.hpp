// Counts heap allocations made by the current thread, for tests of allocation-free paths.
#pragma once

#include <cstddef>

namespace testing_alloc {

// Allocations by this thread since the program started.
std::size_t count();

}  // namespace testing_alloc
