// How many nodes of an inner line the integrals take at once. Every width gives the same bits; tests pin the
// narrower ones against the widest.
#pragma once

#include <cstddef>

namespace cadkernel::integrate::detail {

// 8 when the processor has AVX-512, 4 with AVX, else 2; never above the limit.
std::size_t lane_count();
// Limits the lanes of later calls (SIZE_MAX: no limit, the default).
void limit_lanes(std::size_t most);

}  // namespace cadkernel::integrate::detail
