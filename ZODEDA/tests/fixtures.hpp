// Moved to support/bodies.hpp; this forward goes once no test includes it.
#pragma once

#include "support/bodies.hpp"

namespace cadkernel::fixtures {

using support::box;
using support::cylinder;
using support::moved;
using support::named;
using support::pillow;
using support::plate_with_hole;
using support::plate_with_holes;
using support::sphere;
using support::torus;
using support::unit_cube;

}  // namespace cadkernel::fixtures
