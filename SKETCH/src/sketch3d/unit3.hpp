// The 3D sketch's one rule for lengths and directions: a vector is made unit only when its components and its
// length are finite and the length exceeds 1e-12; otherwise the direction is the zero vector.
#pragma once

#include <cmath>

#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::sketch3d {

// One turn in radians, written out.
inline constexpr double FULL_TURN = 6.283185307179586;

// Shortest length a direction may have.
inline constexpr double DIRECTION_FLOOR = 1e-12;

inline double norm3(plane::Vec3 v) { return std::hypot(std::hypot(v.x, v.y), v.z); }

inline bool finite3(plane::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline plane::Vec3 unit3(plane::Vec3 v) {
  const double n = norm3(v);
  if (!finite3(v) || !std::isfinite(n) || n <= DIRECTION_FLOOR) return {};
  return v / n;
}

}  // namespace ombric_sketch::sketch3d
