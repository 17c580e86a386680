// Sketch curves as the kernel's profile segments and profiles, and 3D sketch paths as the kernel's curves in
// space: the one place where the sketch library's curve types become the kernel's. Kernel errors are passed
// on unchanged.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/sketch3d/path.hpp"

namespace ombric_part::bridge {

// One vector in the kernel's type and in the sketch library's.
inline cadkernel::math::Vec3 kernel_vec(ombric_sketch::plane::Vec3 v) { return {v.x, v.y, v.z}; }
inline ombric_sketch::plane::Vec3 sketch_vec(cadkernel::math::Vec3 v) { return {v.x, v.y, v.z}; }

// The sketch plane as the kernel's frame: origin, X, Y and the normal as Z.
cadkernel::math::Frame frame_of(const ombric_sketch::plane::SketchPlane& plane);
// A frame as the sketch plane it records: origin, X, Y, and Z as the normal.
ombric_sketch::plane::SketchPlane plane_of(const cadkernel::math::Frame& frame);

// One curve as a segment: lines and arcs field by field, splines through the kernel's spline check.
cadkernel::Result<cadkernel::profile::Seg2> seg(const ombric_sketch::profile::Curve2& curve);
// The wire's segments in edge order; the first error ends it.
cadkernel::Result<std::vector<cadkernel::profile::Seg2>> segments(
    std::span<const ombric_sketch::profile::ProfileEdge> wire);
// A profile on the plane with the kernel's default tags (segments from 10, caps 1 and 2).
cadkernel::Result<cadkernel::profile::Profile> to_kernel_profile(
    const ombric_sketch::plane::SketchPlane& plane, std::span<const ombric_sketch::profile::ProfileEdge> outer,
    std::span<const ombric_sketch::profile::ClosedWire> holes);

// One 3D sketch curve as its exact NURBS curve, or the NURBS constructor's message.
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> curve3(
    const ombric_sketch::sketch3d::path::Curve3& curve);
// A 3D sketch path as one curve: its curves converted in order and joined end to end; the first message
// ends it.
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> path3(
    const ombric_sketch::sketch3d::path::Path3& path);

// The spline's weights, or 1 for each control point of a polynomial spline.
std::vector<double> weights(const ombric_sketch::spline::BSplineN<ombric_sketch::profile::Vec2>& spline);

}  // namespace ombric_part::bridge
