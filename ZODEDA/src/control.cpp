// Cancellation support.
#include "cadkernel/control.hpp"

namespace cadkernel::control {

// Takes the text from display(), so the message names the error's kind.
void unstoppable_failed(const Error& e) {
  base::unreachable("an operation without a cancel flag stopped: " + e.display());
}

}  // namespace cadkernel::control
