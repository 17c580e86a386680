// Arithmetic on single-precision points of the viewport scene.
#pragma once

#include <array>
#include <cmath>

namespace tarnel_fe::viewport::f3 {

using F3 = std::array<float, 3>;

inline F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline F3 add(F3 a, F3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline F3 mul(F3 a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
// The order of the arguments sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), swapped it gives
// (0,0,-1).
inline F3 cross(F3 a, F3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float dot(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Zero for a zero vector, so test it before dividing; components beyond about 1.8e19 overflow when
// squared and give infinity.
inline float len(F3 a) { return std::sqrt(dot(a, a)); }

}  // namespace tarnel_fe::viewport::f3
