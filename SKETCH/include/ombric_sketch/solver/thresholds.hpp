// Fixed numeric thresholds of the solver core; the same in 2D and 3D sketches.
#pragma once

#include <cstddef>

namespace ombric_sketch::solver::thresholds {

// Smallest pivot magnitude the dense and sparse eliminations accept.
inline constexpr double PIVOT_FLOOR = 1e-20;
// Largest cluster solved and analysed with dense matrices; larger ones stay sparse.
inline constexpr std::size_t DENSE_LIMIT = 256;
// Damping of the normal equations: start, floor, cap, and the factors it moves by.
inline constexpr double DAMPING_START = 1e-3;
inline constexpr double DAMPING_FLOOR = 1e-12;
inline constexpr double DAMPING_CAP = 1e16;
inline constexpr double DAMPING_GROW = 10.0;
inline constexpr double DAMPING_SHRINK = 0.3;
// The gradient test stops when max |Jᵀr| falls below this fraction of the residual tolerance.
inline constexpr double GRADIENT_FRACTION = 1e-3;
// Relative step of the central differences: h = step · max(|x|, 1).
inline constexpr double DIFFERENCE_STEP = 1e-6;
// Rows with a norm at most this are not normalised (dense) or dropped (sparse).
inline constexpr double ROW_NORM_FLOOR = 1e-12;
// Smallest magnitude counted as a pivot by the rank-revealing reductions.
inline constexpr double RANK_PIVOT = 1e-7;
// Entries below RANK_PIVOT squared are cleared in the sparse reduction.
inline constexpr double RANK_DROP = RANK_PIVOT * RANK_PIVOT;
// Basis rows with a norm in (0, this) are re-checked by the ambiguity test.
inline constexpr double AMBIGUITY_BAND = 1e-7;

// Residual magnitude (mm) at or below which a relation holds: solves stop there, exports demand it.
inline constexpr double RESIDUAL_TOLERANCE = 1e-7;
// Residual rows divide by at least this (mm, or mm squared for products of lengths).
inline constexpr double DIVISOR_FLOOR = 1e-15;
// Analytic derivatives are refused (left to differences) when a length they divide by is at most this.
inline constexpr double GRADIENT_FLOOR = 1e-15;
// A curve has collapsed in a solve when its size fell to at most this fraction of the length scale.
inline constexpr double COLLAPSE_FRACTION = 1e-6;

// Jacobi eigen-decomposition: sweep limit, and the off-diagonal share of the squares that ends it.
inline constexpr int EIGEN_SWEEPS = 64;
inline constexpr double EIGEN_OFF_DIAGONAL = 1e-24;
// A translation is open when its blocked part squared is at most this per point.
inline constexpr double TRANSLATION_PER_POINT = 1e-12;
// A rotation or resize is open when its blocked part is at most this fraction of the field.
inline constexpr double MOTION_FRACTION = 1e-6;

}  // namespace ombric_sketch::solver::thresholds
