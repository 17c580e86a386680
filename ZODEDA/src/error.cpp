// Display texts of the kernel error.
#include "cadkernel/error.hpp"

#include <ostream>

namespace cadkernel {

// Cancelled leaves message_ out and reads "stopped" alone.
std::string Error::display() const {
  switch (kind_) {
    case Kind::InvalidProfile: return "invalid profile: " + message_;
    case Kind::InvalidInput: return "invalid input: " + message_;
    case Kind::Failed: return "operation failed: " + message_;
    case Kind::NonManifold: return "non-manifold result: " + message_;
    case Kind::Cancelled: return "stopped";
  }
  // Reached when kind_ matches none of the cases, so the function still returns a text.
  return "stopped";
}

std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.display(); }

}  // namespace cadkernel
