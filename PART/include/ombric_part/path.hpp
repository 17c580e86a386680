// Planar sketch curves placed in space as kernel NURBS curves.
#pragma once

#include <expected>
#include <string>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::path {

// The curve on the plane as one NURBS curve running from its start to its end: lines and arcs exactly,
// splines with their knots and weights (1 for each control point of a polynomial spline).
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> nurbs(
    const ombric_sketch::profile::Curve2& curve, const ombric_sketch::plane::SketchPlane& plane);

}  // namespace ombric_part::path
