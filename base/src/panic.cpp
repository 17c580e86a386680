// Internal errors.
#include "base/panic.hpp"

namespace base {

void panic(const std::string& message) { throw InternalError(message); }

// An empty message leaves the text ending in the colon and a space.
void unreachable(const std::string& message) {
  throw InternalError("internal error: entered unreachable code: " + message);
}

}  // namespace base
