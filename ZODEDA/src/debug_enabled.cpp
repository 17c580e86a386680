// The diagnostics flag, read once from the environment.
#include "cadkernel/debug_enabled.hpp"

#include <cstdlib>

namespace cadkernel {

bool debug_enabled() {
  static const bool ON = std::getenv("CADKERNEL_DEBUG") != nullptr;
  return ON;
}

}  // namespace cadkernel
