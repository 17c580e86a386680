// The x direction given to frames whose z is a picked direction, shared by the axis inputs and connectors.
#pragma once

#include "cadkernel/math.hpp"

namespace ombric_part::part {

// A unit vector square to z: z × world X, or z × world Y when z runs within 0.9 of X.
cadkernel::math::Vec3 square_hint(cadkernel::math::Vec3 z);

}  // namespace ombric_part::part
