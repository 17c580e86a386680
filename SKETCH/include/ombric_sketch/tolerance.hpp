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

}  // namespace ombric_sketch::tolerance
