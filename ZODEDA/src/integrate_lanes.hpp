// How many nodes of an inner line the integrals take at once. Both widths give the same bits; tests pin the
// narrow one against the wide one.
#pragma once

namespace cadkernel::integrate::detail {

// Four nodes at once when the processor has AVX and it is allowed, else two.
bool wide_lanes();
// Allows (the default) or forbids the four-node path for later calls.
void allow_wide_lanes(bool allow);

}  // namespace cadkernel::integrate::detail
