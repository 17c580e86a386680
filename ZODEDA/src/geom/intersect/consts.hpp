// Constants of the intersection methods that no other module uses.
#pragma once

#include "cadkernel/math.hpp"

namespace cadkernel::geom::intersect::k {

using math::PI;
using math::TWO_PI;
// Degenerate centre distance (mm, a millionth of the linear tolerance) or cross product of unit directions
// (a unitless sine) in the planar routines.
inline constexpr double PLANAR_DEGENERATE = 1e-12;
// |axis.x| from which the circle frame takes the y axis as its hint instead of x.
inline constexpr double AUX_SWITCH = 0.9;
// cos 4°: the largest turn allowed between neighbouring tangents when tracing or sampling.
inline constexpr double COS_4_DEG = 0.9975640502598242;
// tan(1°)/2: the largest midpoint deviation per unit chord.
inline constexpr double HALF_TAN_1_DEG = 0.008727532464108793;
// Relative bracket width (unitless) at which root refinement and golden-section search stop.
inline constexpr double BRACKET_REL = 1e-14;
inline constexpr int REFINE_ITERATIONS = 100;
inline constexpr int GOLDEN_ITERATIONS = 80;
// (√5 − 1)/2.
inline constexpr double GOLDEN = 0.6180339887498949;
// 2^-46: relative floor (unitless) of the sign test that tells a crossing contact from a touching one.
inline constexpr double CROSSING_FLOOR = 1.4210854715202004e-14;
// Below this sine the axes of two cylinders count as too close to parallel for the crossing method.
inline constexpr double CROSSING_MIN_SINE = 0.02;
// 1 − cos² of the angle between a plane and a cone along a generator (a squared sine, 0.5²) below which a
// generator is moved onto a plane just off the apex straight along the plane's normal instead of across the
// cone (which moves it at most twice as far).
inline constexpr double CONE_PLANE_CROSSING = 0.25;
// Angle tolerance of the sampled plane section of an extrusion (radians).
inline constexpr double SECTION_ANGLE = 0.05;
// Starting intervals and depth limit of the adaptive sampler.
inline constexpr int SAMPLE_STARTS = 16;
// Start intervals that the enclosed sampler first tests together.
inline constexpr int SAMPLE_START_BLOCK = 4;
inline constexpr int SAMPLE_MAX_DEPTH = 30;
// Fraction of a segment used to probe the direction at its ends.
inline constexpr double SAMPLE_PROBE = 1e-4;
// The marching and crossing step is the box diagonal over this.
inline constexpr double STEPS_PER_DIAGONAL = 24.0;

}  // namespace cadkernel::geom::intersect::k
