// Pieces shared by the fitting and the recognition pass.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::ops::analytic::detail {

// Sampling and fit tolerances relative to the diagonal of a box.
inline constexpr double BOX_TOL_RATIO = 0.001;

// BOX_TOL_RATIO × the box diagonal, at least the linear tolerance (which an empty box gets).
double tolerance_of_box(const math::BBox& box);
// Kåsa fit of a circle to points on the frame's x-y plane, about their centroid: (centre, radius); none when the
// points lie on a line.
std::optional<std::pair<math::Vec3, double>> plane_circle(std::span<const math::Vec3> points, const math::Frame& plane);
// best_fit with the face's box already at hand; memo holds the boundary samples taken for that box, if any.
std::optional<AnalyticFit> fit_face(const topo::Solid& solid, std::size_t face, const math::BBox& box,
                                    topo::facepoly::SampleMemo* memo = nullptr);

}  // namespace cadkernel::ops::analytic::detail
