// Sketch curves placed on their plane as kernel NURBS curves.
#include "ombric_part/path.hpp"

#include <algorithm>

#include "ombric_part/bridge.hpp"

namespace ombric_part::path {

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;

// Turns flat sketch curves into kernel NURBS curves in space and measures how large such a curve
// is. Points go through this mapping, origin plus x and y along the plane's two axes, so lines and
// splines are built from points already in space. Arcs instead get a frame made of the same axes
// and keep their radius and angles. Kernel failures are passed back to the caller as they are.
Vec3 placed_on(const ombric_sketch::plane::SketchPlane& plane, ombric_sketch::profile::Vec2 p) {
  return {plane.origin.x + p.x * plane.x_axis.x + p.y * plane.y_axis.x,
          plane.origin.y + p.x * plane.x_axis.y + p.y * plane.y_axis.y,
          plane.origin.z + p.x * plane.x_axis.z + p.y * plane.y_axis.z};
}

Vec3 kernel_vec(ombric_sketch::plane::Vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

std::expected<NurbsCurve, std::string> nurbs(const ombric_sketch::profile::Curve2& curve,
                                             const ombric_sketch::plane::SketchPlane& plane) {
  using C = ombric_sketch::profile::Curve2;
  if (const auto* line = curve.as<C::Line>())
    return NurbsCurve::from_line(placed_on(plane, line->start), placed_on(plane, line->end));
  if (const auto* arc = curve.as<C::Arc>()) {
    cadkernel::math::Frame frame;
    frame.o = placed_on(plane, arc->centre);
    frame.x = kernel_vec(plane.x_axis);
    frame.y = kernel_vec(plane.y_axis);
    frame.z = kernel_vec(plane.normal);
    const double start = arc->start_angle;
    const double end = arc->start_angle + arc->sweep;
    // A clockwise arc is built from its lower angle up to its higher one and then reversed. With a
    // start of 90° and a sweep of -90°, the kernel arc runs from 0° to 90°, and reversing it makes
    // it start at 90° again.
    if (arc->sweep > 0.0) return NurbsCurve::from_circle_arc(frame, arc->radius, start, end);
    auto backwards = NurbsCurve::from_circle_arc(frame, arc->radius, end, start);
    if (!backwards) return backwards;
    return backwards->reverse();
  }
  // With lines and arcs handled above, the curve must be a spline here, as the pointer is used
  // without a test.
  const auto& s = curve.as<C::Spline>()->spline;
  std::vector<Vec3> ctrl;
  ctrl.reserve(s.control_points.size());
  for (const auto& p : s.control_points) ctrl.push_back(placed_on(plane, p));
  return NurbsCurve::new_(s.degree, s.knots, std::move(ctrl), bridge::weights(s));
}

// The diagonal of the box around the control points, not around the curve itself, so it is a cheap
// measure of size and can exceed the curve's real extent.
double control_diagonal(const cadkernel::geom::nurbs::curve::NurbsCurve& curve) {
  if (curve.ctrl.empty()) return 0.0;
  cadkernel::math::Vec3 lo = curve.ctrl.front(), hi = lo;
  for (const auto& c : curve.ctrl) {
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
  }
  return (hi - lo).length();
}

}  // namespace ombric_part::path
