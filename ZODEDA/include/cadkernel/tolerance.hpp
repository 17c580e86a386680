// The kernel's named tolerances, defined once and used by every module.
#pragma once

namespace cadkernel::tol {

// Absolute linear tolerance in mm: welding, on-surface tests, tangency and parallelism, box slack.
inline constexpr double LINEAR = 1e-6;
// Ten times LINEAR computed in double precision (9.999999999999999e-6, one ulp below 1e-5):
// edge reuse, gap allowance, root acceptance, query chord floor, touching distance.
inline constexpr double SECOND = 10.0 * LINEAR;
// Groups parameter values; relative to the domain length for knots.
inline constexpr double PARAM = 1e-12;
// Floor of every divisor that could be zero.
inline constexpr double DIVISOR_FLOOR = 1e-300;
// Relative convergence of point refinement: the tolerance is REFINE * max(|p|, 1).
inline constexpr double REFINE = 1e-13;
// Ray and line direction components below this magnitude are parallel to a box slab.
inline constexpr double SLAB_PARALLEL = 1e-12;

}  // namespace cadkernel::tol
