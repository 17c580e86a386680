// The analytic surfaces swept by a revolved line or circle, and the side of an axis a planar spline's
// control hull lies on.
#include <algorithm>
#include <cmath>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::ops::sweep {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;

namespace {
// A line leaning off the axis (or off its normal) by less than the linear tolerance, and by less than that much
// per unit of its length, is snapped to a cylinder (or plane): short pieces of small profiles keep their cones.
double line_snap_of(Vec3 p0, Vec3 p1) { return tol::LINEAR * std::min(1.0, (p1 - p0).length()); }
}  // namespace

std::optional<std::vector<double>> hull_sides(const NurbsCurve& curve, Vec2 axis_point, Vec2 axis_dir, int depth) {
  std::vector<double> sides;
  sides.reserve(curve.ctrl.size());
  bool above = false;
  bool below = false;
  for (const Vec3& c : curve.ctrl) {
    const double s = axis_dir.x * (c.y - axis_point.y) - axis_dir.y * (c.x - axis_point.x);
    above = above || s > tol::LINEAR;
    below = below || s < -tol::LINEAR;
    sides.push_back(s);
  }
  if (!(above && below)) return sides;
  if (depth <= 0) return std::nullopt;
  const auto halves = curve.split(0.5 * (curve.t0() + curve.t1()));
  if (!halves) return std::nullopt;
  auto first = hull_sides(halves->first, axis_point, axis_dir, depth - 1);
  if (!first) return std::nullopt;
  auto second = hull_sides(halves->second, axis_point, axis_dir, depth - 1);
  if (!second) return std::nullopt;
  first->insert(first->end(), second->begin(), second->end());
  return first;
}

std::optional<Surface> line_revolution(Vec3 p0, Vec3 p1, Vec3 P, Vec3 D) {
  const double u0 = (p0 - P).dot(D);
  const double u1 = (p1 - P).dot(D);
  const Vec3 g0 = (p0 - P) - u0 * D;
  const Vec3 g1 = (p1 - P) - u1 * D;
  const double r0 = g0.length();
  const double r1 = g1.length();
  Vec3 ref;
  if (r0 > tol::DIVISOR_FLOOR) {
    ref = g0 / r0;
  } else if (r1 > tol::DIVISOR_FLOOR) {
    ref = g1 / r1;
  } else {
    return std::nullopt;
  }
  if (r0 < tol::LINEAR && r1 < tol::LINEAR) return std::nullopt;
  const Vec3 B = P + u0 * D;
  const double snap = line_snap_of(p0, p1);
  if (std::abs(r0 - r1) < snap) return Surface::Cylinder{Frame::new_(B, D, ref), r0};
  if (std::abs(u0 - u1) < snap) return Surface::Plane{Frame::new_(B, D, ref)};
  const double eps = (u1 - u0) * (r1 - r0) < 0.0 ? -1.0 : 1.0;
  return Surface::Cone{Frame::new_(B, eps * D, ref), r0, std::atan(std::abs(r1 - r0) / std::abs(u1 - u0))};
}

Surface circle_revolution(const Curve::Circle& circle, Vec3 P, Vec3 D, double rho) {
  const Vec3 c = circle.f.o;
  const Vec3 F = P + (c - P).dot(D) * D;
  const double d = (c - F).length();
  const Frame f = Frame::new_(F, D, d > tol::DIVISOR_FLOOR ? (c - F) / d : D.any_perp());
  if (d < tol::LINEAR) return Surface::Sphere{f, rho};
  return Surface::Torus{f, d, rho};
}

}  // namespace cadkernel::ops::sweep
