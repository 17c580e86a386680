// Sketch curves and wires converted into kernel segments and profiles, 3D sketch paths into kernel curves.
#include "ombric_part/bridge.hpp"

#include <utility>

namespace ombric_part::bridge {

namespace {

cadkernel::math::Vec2 kernel_point(const ombric_sketch::profile::Vec2& p) { return {p.x, p.y}; }

}  // namespace

// Field order matters here: the frame is filled by position as origin, x, y and normal, and
// plane_of reads o, x, y and z back in that same order. Change both together or a round trip swaps
// axes.
cadkernel::math::Frame frame_of(const ombric_sketch::plane::SketchPlane& plane) {
  return {kernel_vec(plane.origin), kernel_vec(plane.x_axis), kernel_vec(plane.y_axis), kernel_vec(plane.normal)};
}

ombric_sketch::plane::SketchPlane plane_of(const cadkernel::math::Frame& frame) {
  return {sketch_vec(frame.o), sketch_vec(frame.x), sketch_vec(frame.y), sketch_vec(frame.z)};
}

// An empty weight list means a non-rational spline, so a weight of 1.0 is made for each control
// point: four points give {1, 1, 1, 1}. A list that is present goes through as it is, without its
// length being compared with the points.
std::vector<double> weights(const ombric_sketch::spline::BSplineN<ombric_sketch::profile::Vec2>& spline) {
  if (!spline.weights.empty()) return spline.weights;
  return std::vector<double>(spline.control_points.size(), 1.0);
}

// Lines and arcs are copied field by field and cannot fail here; a spline goes through the
// kernel's checked constructor, whose error is handed to the caller.
cadkernel::Result<cadkernel::profile::Seg2> seg(const ombric_sketch::profile::Curve2& curve) {
  using cadkernel::profile::Seg2;
  using ombric_sketch::profile::Curve2;
  if (const auto* line = curve.as<Curve2::Line>())
    return Seg2::line(kernel_point(line->start), kernel_point(line->end));
  if (const auto* arc = curve.as<Curve2::Arc>())
    return Seg2::arc(kernel_point(arc->centre), arc->radius, arc->start_angle, arc->sweep);
  // Whatever is neither line nor arc is taken to be a spline. A further curve kind needs its own
  // branch above, or std::get throws here.
  const auto& s = std::get<Curve2::Spline>(curve.kind).spline;
  std::vector<cadkernel::math::Vec2> ctrl;
  ctrl.reserve(s.control_points.size());
  for (const auto& p : s.control_points) ctrl.push_back(kernel_point(p));
  auto made = cadkernel::profile::Spline2::new_(s.degree, s.knots, ctrl, weights(s));
  if (!made) return std::unexpected(std::move(made.error()));
  return Seg2::spline(std::move(*made));
}

// The segments keep the wire's order, and the first curve that fails ends the conversion. An empty
// wire gives an empty list, not an error.
cadkernel::Result<std::vector<cadkernel::profile::Seg2>> segments(
    std::span<const ombric_sketch::profile::ProfileEdge> wire) {
  std::vector<cadkernel::profile::Seg2> out;
  out.reserve(wire.size());
  for (const auto& edge : wire) {
    auto s = seg(edge.curve);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

// The outer wire is converted before the holes, so its error is the one reported when both fail.
// Closure and nesting are not checked here; the segments go to Profile::new_ as they come.
cadkernel::Result<cadkernel::profile::Profile> to_kernel_profile(
    const ombric_sketch::plane::SketchPlane& plane, std::span<const ombric_sketch::profile::ProfileEdge> outer,
    std::span<const ombric_sketch::profile::ClosedWire> holes) {
  auto outer_segments = segments(outer);
  if (!outer_segments) return std::unexpected(std::move(outer_segments.error()));
  std::vector<std::vector<cadkernel::profile::Seg2>> hole_segments;
  hole_segments.reserve(holes.size());
  for (const auto& hole : holes) {
    auto h = segments(hole.edges);
    if (!h) return std::unexpected(std::move(h.error()));
    hole_segments.push_back(std::move(*h));
  }
  return cadkernel::profile::Profile::new_(frame_of(plane), std::move(*outer_segments), std::move(hole_segments));
}

std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> curve3(
    const ombric_sketch::sketch3d::path::Curve3& curve) {
  const auto form = curve.to_nurbs();
  std::vector<cadkernel::math::Vec3> ctrl;
  ctrl.reserve(form.control_points.size());
  for (const auto& p : form.control_points) ctrl.push_back(kernel_vec(p));
  // The size of ctrl must be read before the next line moves the list away; filled afterwards, the
  // unit weights could come out too few.
  std::vector<double> w = form.weights.empty() ? std::vector<double>(ctrl.size(), 1.0) : form.weights;
  return cadkernel::geom::nurbs::curve::NurbsCurve::new_(form.degree, form.knots, std::move(ctrl), std::move(w));
}

// Each curve becomes a NURBS piece in path order, and one failing piece fails the whole path. An
// empty path reaches join with no pieces.
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> path3(
    const ombric_sketch::sketch3d::path::Path3& path) {
  std::vector<cadkernel::geom::nurbs::curve::NurbsCurve> pieces;
  pieces.reserve(path.curves.size());
  for (const auto& c : path.curves) {
    auto piece = curve3(c);
    if (!piece) return std::unexpected(std::move(piece.error()));
    pieces.push_back(std::move(*piece));
  }
  return cadkernel::geom::nurbs::curve::NurbsCurve::join(pieces);
}

}  // namespace ombric_part::bridge
