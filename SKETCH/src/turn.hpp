// Angles reduced into one turn, as the corner and offset sweeps compare them.
#pragma once

#include <cmath>

namespace ombric_sketch {

inline constexpr double TWO_PI = 6.283185307179586;
// π / 180, for angles given in degrees.
inline constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// The angle modulo 2π, a negative remainder lifted by 2π (so it can reach 2π by rounding).
inline double wrap_turn(double a) {
  double r = std::fmod(a, TWO_PI);
  if (r < 0.0) r += TWO_PI;
  return r;
}

}  // namespace ombric_sketch
