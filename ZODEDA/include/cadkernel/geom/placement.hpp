// Reflections and scalings of points, directions and frames, shared by the curve and surface copies.
#pragma once

#include "cadkernel/math.hpp"

namespace cadkernel::geom::placement {

// The mirror image of point q in the plane through p0 with unit normal n.
inline math::Vec3 reflect_point(math::Vec3 q, math::Vec3 p0, math::Vec3 n) { return q - 2.0 * (q - p0).dot(n) * n; }
// The mirror image of a direction (the plane's position does not matter).
inline math::Vec3 reflect_dir(math::Vec3 d, math::Vec3 n) { return d - 2.0 * d.dot(n) * n; }
// q moved away from c by factor k.
inline math::Vec3 scale_point(math::Vec3 q, math::Vec3 c, double k) { return c + (q - c) * k; }

// Origin reflected, x and z reflected, y reflected and negated, so the frame stays right-handed.
inline math::Frame mirror_frame(const math::Frame& f, math::Vec3 p0, math::Vec3 n) {
  return {reflect_point(f.o, p0, n), reflect_dir(f.x, n), -reflect_dir(f.y, n), reflect_dir(f.z, n)};
}
// Origin scaled about c, axes kept.
inline math::Frame scale_frame(const math::Frame& f, math::Vec3 c, double k) {
  return {scale_point(f.o, c, k), f.x, f.y, f.z};
}

}  // namespace cadkernel::geom::placement
