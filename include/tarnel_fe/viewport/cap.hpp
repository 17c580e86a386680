// The middle of a preview body's far end along a direction, where the viewport seats the command's arrow.
#pragma once

#include <optional>

#include "cadkernel/math.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::viewport::cap {

// The first preview scene with a triangle (else the second): among its triangles whose corners all lie within
// 0.001 of the farthest along `direction`, the area-weighted centroid when it lies on one of them, else the
// centroid of the largest; none without such a triangle.
std::optional<cadkernel::math::Vec3> far_cap(const ombric_core::scene::Scene& first,
                                             const ombric_core::scene::Scene& second, cadkernel::math::Vec3 direction);

}  // namespace tarnel_fe::viewport::cap
