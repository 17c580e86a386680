// Planar sketch curves placed in space as kernel NURBS curves, and put in path order.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::path {

// The curve on the plane as one NURBS curve running from its start to its end: lines and arcs exactly,
// splines with their knots and weights (1 for each control point of a polynomial spline).
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> nurbs(
    const ombric_sketch::profile::Curve2& curve, const ombric_sketch::plane::SketchPlane& plane);

// The curves end to end, each turned to start where the one before it ends: from the first free end in
// input order (curve 0 forward when the curves close), then each time the first remaining curve that meets.
// "the sketch has no curves", or why the curves do not make one chain (a branch, or pieces left over).
std::expected<std::vector<ombric_sketch::profile::ProfileEdge>, std::string> ordered(
    std::span<const ombric_sketch::profile::ProfileEdge> curves);

}  // namespace ombric_part::path
