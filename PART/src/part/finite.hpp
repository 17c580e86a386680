// Finiteness of the numbers the document's setters store: the design file cannot hold NaN or infinity.
#pragma once

#include <cmath>
#include <optional>

#include "cadkernel/math.hpp"

namespace ombric_part::part {

inline bool finite_point(const cadkernel::math::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// No hint, or a finite one.
inline bool finite_hint(const std::optional<cadkernel::math::Vec3>& hint) { return !hint || finite_point(*hint); }

}  // namespace ombric_part::part
