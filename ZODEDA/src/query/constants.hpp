// Fixed numbers of the spatial queries, named once; lengths in mm, angles in radians.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cadkernel::query::consts {

// Relative and absolute widening of the search radius around a nearest point in the outside test, so
// the triangle that gave the nearest point is always a candidate.
inline constexpr double OUTSIDE_RADIUS_SCALE = 1.000000001;
inline constexpr double OUTSIDE_RADIUS_FLOOR = 1e-12;
// Sampling chord of picked faces as a fraction of the solid's vertex-box diagonal.
inline constexpr double SAMPLE_CHORD_FRACTION = 0.01;
// Angle tolerance of picked-face meshing.
inline constexpr double SAMPLE_ANGLE = 0.35;
// Index tolerance as a fraction of the solid's vertex-box diagonal.
inline constexpr double INDEX_TOL_FRACTION = 0.001;
// A ray is grazing when |normal · direction| falls below this.
inline constexpr double GRAZING_COS = 0.001;
// Coarse candidates that reach the exact distance stage.
inline constexpr std::size_t REFINED_CANDIDATES = 8;
// Damped least squares: start damping, step factor and iteration limit.
inline constexpr double LM_LAMBDA = 0.001;
inline constexpr double LM_LAMBDA_STEP = 10.0;
inline constexpr int LM_ITERATIONS = 50;
// Salt of the tags of the box that cuts a solid at a plane, so its cut faces get tags of their own.
inline constexpr std::uint64_t HALF_SPACE_SALT = 0x5EC710;
// Deepest hierarchy a search walks with its fixed stack; median splits stay far below it.
inline constexpr std::size_t SEARCH_STACK = 128;

}  // namespace cadkernel::query::consts
