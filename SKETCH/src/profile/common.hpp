// Angle arithmetic and the subdivision limit shared by the profile algorithms.
#pragma once

#include <cmath>
#include <cstddef>

#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

// Spline subdivision is forced flat at this depth.
inline constexpr std::size_t MAX_DEPTH = 40;

// a modulo 2π, in [0, 2π).
inline double wrap_angle(double a) {
  double r = std::fmod(a, FULL_TURN);
  if (r < 0.0) r += FULL_TURN;
  return r >= FULL_TURN ? 0.0 : r;
}

// +1 or -1 by the sign bit.
inline double sign_of(double v) { return std::signbit(v) ? -1.0 : 1.0; }

// How far round the arc, in its running direction, the position lies from the start: [0, 2π).
inline double angular_offset(const Curve2::Arc& arc, Vec2 position) {
  const Vec2 v = position - arc.centre;
  return wrap_angle((std::atan2(v.y, v.x) - arc.start_angle) * sign_of(arc.sweep));
}

}  // namespace ombric_sketch::profile
