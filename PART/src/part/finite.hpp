// Finiteness of the numbers the document's setters store: the design file cannot hold NaN or infinity.
#pragma once

#include <cmath>
#include <optional>

#include "cadkernel/math.hpp"

namespace ombric_part::part::finite {

inline bool point(const cadkernel::math::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// No hint, or a finite one.
inline bool hint(const std::optional<cadkernel::math::Vec3>& h) { return !h || point(*h); }

}  // namespace ombric_part::part::finite
