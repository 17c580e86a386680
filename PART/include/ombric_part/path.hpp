// Planar sketch curves placed in space as kernel NURBS curves, and put in path order.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"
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
// The same, started from the free end (any end when the curves close) that lies nearest to `near` once placed
// on the plane; among equally near ends the earliest in input order, forward before reversed.
std::expected<std::vector<ombric_sketch::profile::ProfileEdge>, std::string> ordered(
    std::span<const ombric_sketch::profile::ProfileEdge> curves, const ombric_sketch::plane::SketchPlane& plane,
    const cadkernel::math::Vec3& near);

// The curves in path order from the end nearest `near`, joined into one NURBS curve in space.
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> chain(
    std::span<const ombric_sketch::profile::ProfileEdge> curves, const ombric_sketch::plane::SketchPlane& plane,
    const cadkernel::math::Vec3& near);
// The curves in path order as one kernel chain on the plane, each segment tagged as `region::side_tag` tags it.
std::expected<cadkernel::profile::Chain, std::string> kernel_chain(
    std::span<const ombric_sketch::profile::ProfileEdge> curves, const ombric_sketch::plane::SketchPlane& plane);

// The diagonal of the box of the curve's control points; 0 without any.
double control_diagonal(const cadkernel::geom::nurbs::curve::NurbsCurve& curve);

}  // namespace ombric_part::path
