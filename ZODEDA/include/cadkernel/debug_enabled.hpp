// The process-wide diagnostics flag: on when CADKERNEL_DEBUG is set, to any value.
#pragma once

namespace cadkernel {

// Fixed on first use for the life of the process.
bool debug_enabled();

}  // namespace cadkernel
