// Fixed numeric thresholds of the solver core; the same in 2D and 3D sketches.
#pragma once

#include <cstddef>

namespace ombric_sketch::solver::thresholds {

// Smallest pivot magnitude the dense and sparse eliminations accept.
inline constexpr double pivot_floor = 1e-20;
// Largest cluster solved and analysed with dense matrices; larger ones stay sparse.
inline constexpr std::size_t dense_limit = 256;
// Damping of the normal equations: start, floor, cap, and the factors it moves by.
inline constexpr double damping_start = 1e-3;
inline constexpr double damping_floor = 1e-12;
inline constexpr double damping_cap = 1e16;
inline constexpr double damping_grow = 10.0;
inline constexpr double damping_shrink = 0.3;
// The gradient test stops when max |Jᵀr| falls below this fraction of the residual tolerance.
inline constexpr double gradient_fraction = 1e-3;
// Relative step of the central differences: h = step · max(|x|, 1).
inline constexpr double difference_step = 1e-6;
// Rows with a norm at most this are not normalised (dense) or dropped (sparse).
inline constexpr double row_norm_floor = 1e-12;
// Smallest magnitude counted as a pivot by the rank-revealing reductions.
inline constexpr double rank_pivot = 1e-7;
// Entries below rank_pivot squared are cleared in the sparse reduction.
inline constexpr double rank_drop = rank_pivot * rank_pivot;
// Basis rows with a norm in (0, this) are re-checked by the ambiguity test.
inline constexpr double ambiguity_band = 1e-7;

// Residual magnitude (mm) at or below which a relation holds: solves stop there, exports demand it.
inline constexpr double residual_tolerance = 1e-7;
// Residual rows divide by at least this (mm, or mm squared for products of lengths).
inline constexpr double divisor_floor = 1e-15;
// Analytic derivatives are refused (left to differences) when a length they divide by is at most this.
inline constexpr double gradient_floor = 1e-15;
// A curve has collapsed in a solve when its size fell to at most this fraction of the length scale.
inline constexpr double collapse_fraction = 1e-6;

// Jacobi eigen-decomposition: sweep limit, and the off-diagonal share of the squares that ends it.
inline constexpr int eigen_sweeps = 64;
inline constexpr double eigen_off_diagonal = 1e-24;
// A translation is open when its blocked part squared is at most this per point.
inline constexpr double translation_per_point = 1e-12;
// A rotation or resize is open when its blocked part is at most this fraction of the field.
inline constexpr double motion_fraction = 1e-6;

}  // namespace ombric_sketch::solver::thresholds
