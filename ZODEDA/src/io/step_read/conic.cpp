// Bounded parabola and hyperbola arcs as exact rational quadratic B-splines: the kernel has no such curves.
//
// Hyperbola: o + a·cosh t·x + b·sinh t·y; parabola: o + f·t²·x + 2f·t·y, both in the placement's x-y plane.
#include <cmath>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/io/step_read.hpp"

namespace cadkernel::io::step_read {

Result<geom::curve::Curve> conic_arc(std::string_view name, const math::Frame& placement, math::Vec3 p0,
                                     math::Vec3 p1, double first, double second) {
  using math::Vec3;
  const Vec3 o = placement.o, x = placement.x, y = placement.y;
  std::vector<Vec3> ctrl;
  std::vector<double> weights;
  if (name == "HYPERBOLA") {
    const double a = first, b = second;
    const auto at = [&](double t) { return o + a * std::cosh(t) * x + b * std::sinh(t) * y; };
    const double t0 = std::asinh((p0 - o).dot(y) / b), t1 = std::asinh((p1 - o).dot(y) / b);
    const double m = 0.5 * (t0 + t1), h = 0.5 * (t1 - t0);
    ctrl = {at(t0), o + a * (std::cosh(m) / std::cosh(h)) * x + b * (std::sinh(m) / std::cosh(h)) * y, at(t1)};
    weights = {1.0, std::cosh(h), 1.0};
  } else {
    const double f = first;
    const auto at = [&](double t) { return o + f * t * t * x + 2.0 * f * t * y; };
    const double t0 = (p0 - o).dot(y) / (2.0 * f), t1 = (p1 - o).dot(y) / (2.0 * f);
    ctrl = {at(t0), o + f * t0 * t1 * x + f * (t0 + t1) * y, at(t1)};
    weights = {1.0, 1.0, 1.0};
  }
  auto c = geom::nurbs::curve::NurbsCurve::new_(2, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}, std::move(ctrl), std::move(weights));
  if (!c) return std::unexpected(err("{}: {}", name, c.error()));
  return geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(*c))};
}

}  // namespace cadkernel::io::step_read
