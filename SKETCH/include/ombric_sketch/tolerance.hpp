// Fixed thresholds of the sketch library, named once.
#pragma once

namespace ombric_sketch::tolerance {

// Floor (in mm or unit-vector length) below which a plane direction counts as zero, and the
// allowed drift of a stored frame from orthonormal.
inline constexpr double PLANE_EPS = 1e-12;
// Floor in mm below which a length (a picture's width, a block's offset) counts as zero.
inline constexpr double ZERO_LENGTH = 1e-9;
// Smallest text height in mm; below it the lettering collapses.
inline constexpr double MIN_TEXT_HEIGHT = 1e-9;
// Size (mm) at or below which a curve has collapsed: solved sketches and exported curves stay above it.
inline constexpr double MIN_SIZE = 1e-9;
// Distance (mm) within which geometry edits take two places to be the same: cuts, picks, ends, overlaps.
inline constexpr double SAME_PLACE = 1e-6;
// Largest distance (mm) of an ellipse's spline from the ellipse.
inline constexpr double ELLIPSE_FIT = 1e-6;
// Cross product of two unit directions (a unitless sine) at or below which they are parallel.
inline constexpr double PARALLEL_SINE = 1e-12;
// Distance of an angle from a whole number of quarter turns, in quarter turns, within which it is that many.
inline constexpr double QUARTER_TURN = 1e-12;
// Smallest scale factor (unitless) a transform may apply.
inline constexpr double MIN_SCALE = 1e-9;
// Share of a length (unitless) within which a line counts as horizontal or vertical, or a point as on a line.
inline constexpr double STRAIGHT_SHARE = 1e-6;
// Distance of a conic's rho (unitless) from 1/2 within which the conic is a parabola.
inline constexpr double PARABOLA_RHO = 1e-9;
// Share of the coordinates' size (unitless) left for rounding in a side test.
inline constexpr double ROUNDING_SHARE = 1e-9;
// Distance (mm per unit) within which a length unit is one of the named ones.
inline constexpr double UNIT_MATCH = 1e-9;
// Share of a decade (unitless) left for rounding when a unit's decimals are counted from its logarithm.
inline constexpr double DECADE_ROUNDING = 1e-9;
// Difference (mm) of the two end radii of an arc within which they are one radius.
inline constexpr double EQUAL_RADII = 1e-7;
// Largest distance of a glyph's flattened cubic outline from the curve, as a share of the em (unitless).
inline constexpr double GLYPH_FIT = 1e-4;

}  // namespace ombric_sketch::tolerance
