// The ray's walk across a box's slabs, inlined where a walk tests many boxes.
#pragma once

#include <algorithm>
#include <cmath>

#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::bvh::detail {

// One axis of the walk: narrows [start, end] to the slab lo..hi; false once the interval is empty, ends before
// t_min, or the ray runs parallel to the slab outside it (or meets NaN).
[[gnu::always_inline]] inline bool narrow_by_slab(double o, double d, double lo, double hi, double t_min,
                                                  double& start, double& end) {
  if (std::fabs(d) >= tol::SLAB_PARALLEL) {
    const double t1 = (lo - o) / d;
    const double t2 = (hi - o) / d;
    if (std::isnan(t1) || std::isnan(t2)) return false;
    start = std::max(start, std::min(t1, t2));
    end = std::min(end, std::max(t1, t2));
    return start <= end && !(end < t_min);
  }
  return lo <= o && o <= hi;
}

// The ray's interval across the box's slabs, x then y then z; false when it is empty or ends before t_min. Each
// slab only shrinks the interval, so the walk is left as soon as either holds.
[[gnu::always_inline]] inline bool slab_walk(const math::BBox& box, math::Vec3 origin, math::Vec3 direction,
                                             double t_min, double& start, double& end) {
  start = -INFINITY;
  end = INFINITY;
  return narrow_by_slab(origin.x, direction.x, box.min.x, box.max.x, t_min, start, end) &&
         narrow_by_slab(origin.y, direction.y, box.min.y, box.max.y, t_min, start, end) &&
         narrow_by_slab(origin.z, direction.z, box.min.z, box.max.z, t_min, start, end) && t_min <= end;
}

[[gnu::always_inline]] inline bool slab_crossed(const math::BBox& box, math::Vec3 origin, math::Vec3 direction,
                                                double t_min) {
  double start, end;
  return slab_walk(box, origin, direction, t_min, start, end);
}

}  // namespace cadkernel::bvh::detail
