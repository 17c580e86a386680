// Moved to support/checks.hpp; this forward goes once no test includes it.
#pragma once

#include "support/checks.hpp"

namespace body_checks {

using cadkernel::support::expect_valid;
using cadkernel::support::expect_watertight;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::support::watertight;

}  // namespace body_checks
