// The offset of a developable ruled NURBS surface (a loft between two sections whose tangents along each
// ruling lie in one plane: oblique cylinders and cones between parallel circles, planar strips). Its normal
// is constant along each ruling, so its offset is again ruled: the rulings moved along that normal. Only
// the two moved end curves are approximated, by quintic Hermite pieces through their exact points and
// first two derivatives, halved where the error exceeds a tolerance tied to the surface's size.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"
#include "hermite.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::Net;
using geom::nurbs::surface::NurbsSurface;
using geom::nurbs::surface::WeightNet;
using math::Vec3;

namespace ruled_fit {
namespace {

using hermite_fit::FIT;
using hermite_fit::Jet;
using hermite_fit::Jets;

// A normal shorter than this share of the net's extent squared is taken as vanishing (an apex).
constexpr double VANISHING = 1e-9;
// A ruling meeting a plane at a sine below this is taken as running along it.
constexpr double GRAZING = 1e-6;

// The two rows of a ruled surface (degree 1 across, two rows of equal weights) as curves.
struct Rows {
  NurbsCurve c0, c1;
  double extent = 0.0;  // the control net's box diagonal
  std::vector<double> breaks;  // the distinct knots over the domain
  std::vector<double> knots_v;
  bool across_u = false;
};

std::optional<Rows> rows_of(const NurbsSurface& surface) {
  Rows r;
  r.across_u = surface.degree_v() != 1;
  const NurbsSurface s = r.across_u ? surface.transposed() : surface;
  if (s.degree_v() != 1 || s.knots_v().size() != 4) return std::nullopt;
  const Net& ctrl = s.ctrl();
  const WeightNet& w = s.weights();
  std::vector<Vec3> p0, p1, all;
  std::vector<double> weights;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    if (ctrl[i].size() != 2 || w[i][0] != w[i][1]) return std::nullopt;
    p0.push_back(ctrl[i][0]);
    p1.push_back(ctrl[i][1]);
    all.push_back(ctrl[i][0]);
    all.push_back(ctrl[i][1]);
    weights.push_back(w[i][0]);
  }
  const math::BBox box = math::BBox::of_points(all);
  r.extent = (box.max - box.min).length();
  if (!(r.extent > tol::LINEAR)) return std::nullopt;
  auto c0 = NurbsCurve::new_(s.degree_u(), s.knots_u(), std::move(p0), weights);
  auto c1 = NurbsCurve::new_(s.degree_u(), s.knots_u(), std::move(p1), std::move(weights));
  if (!c0 || !c1) return std::nullopt;
  r.c0 = std::move(*c0);
  r.c1 = std::move(*c1);
  const auto& ku = s.knots_u();
  for (std::size_t i = s.degree_u(); i + s.degree_u() < ku.size(); ++i)
    if (r.breaks.empty() || ku[i] > r.breaks.back()) r.breaks.push_back(ku[i]);
  if (r.breaks.size() < 2) return std::nullopt;
  r.knots_v = s.knots_v();
  return r;
}

// The offset rows' jets at u (moved by a·sign along the normal), none where the surface twists along its
// ruling by more than the fit allows or its normal vanishes.
std::optional<Jets<2>> offset_jets(const Rows& r, double a, double u) {
  const auto p = r.c0.derivs(3, u), q = r.c1.derivs(3, u);
  // m = (C0' + C1') × (C1 − C0), the normal's direction along the whole ruling when the surface is developable.
  const Vec3 t0 = p[1] + q[1], t1 = p[2] + q[2], t2 = p[3] + q[3];
  const Vec3 d0 = q[0] - p[0], d1 = q[1] - p[1], d2 = q[2] - p[2];
  const Vec3 m = t0.cross(d0);
  const Vec3 m1 = t1.cross(d0) + t0.cross(d1);
  const Vec3 m2 = t2.cross(d0) + t1.cross(d1) * 2.0 + t0.cross(d2);
  const double floor = VANISHING * r.extent * r.extent;
  const double len = m.length();
  if (!(len > floor)) return std::nullopt;
  const Vec3 n = m / len;
  // The two ends' normals C0' × d and C1' × d must agree: their crossing moves the offset by up to |a|·sine.
  const Vec3 e0 = p[1].cross(d0), e1 = q[1].cross(d0);
  const double l0 = e0.length(), l1 = e1.length();
  if (l0 > floor && l1 > floor &&
      (!(e0.dot(e1) > 0.0) || e0.cross(e1).length() / (l0 * l1) * std::abs(a) > FIT * r.extent))
    return std::nullopt;
  // n = m / L with L = |m|: L' = n·m', L'' = (|m'|² + m·m'' − L'²) / L.
  const double dl = n.dot(m1);
  const double ddl = (m1.dot(m1) + m.dot(m2) - dl * dl) / len;
  const Vec3 n1 = (m1 - n * dl) / len;
  const Vec3 n2 = m2 / len - m1 * (2.0 * dl / (len * len)) - m * (ddl / (len * len)) +
                  m * (2.0 * dl * dl / (len * len * len));
  return Jets<2>{Jet{p[0] + n * a, p[1] + n1 * a, p[2] + n2 * a}, Jet{q[0] + n * a, q[1] + n1 * a, q[2] + n2 * a}};
}

}  // namespace
}  // namespace ruled_fit

std::optional<NurbsSurface> ruled_offset(const NurbsSurface& surface, double a) {
  if (!std::isfinite(a)) return std::nullopt;
  const auto r = ruled_fit::rows_of(surface);
  if (!r) return std::nullopt;
  // The surface's own normal picks the side.
  const double um = (r->breaks.front() + r->breaks.back()) * 0.5;
  const auto own = surface.normal(r->across_u ? (r->knots_v[1] + r->knots_v[2]) * 0.5 : um,
                                  r->across_u ? um : (r->knots_v[1] + r->knots_v[2]) * 0.5);
  const auto p = r->c0.derivs(1, um), q = r->c1.derivs(1, um);
  const double side = (p[1] + q[1]).cross(q[0] - p[0]).dot(own.value_or(Vec3{}));
  if (!(std::abs(side) > 0.0)) return std::nullopt;
  const double moved = side > 0.0 ? a : -a;
  auto fitted = hermite_fit::hermite<2>(r->breaks, hermite_fit::FIT * r->extent,
                                      [&](double u) { return ruled_fit::offset_jets(*r, moved, u); });
  if (!fitted) return std::nullopt;
  auto& [ctrl, knots] = *fitted;
  Net net(ctrl[0].size());
  for (std::size_t i = 0; i < net.size(); ++i) net[i] = {ctrl[0][i], ctrl[1][i]};
  WeightNet ones(net.size(), std::vector<double>(2, 1.0));
  auto out = NurbsSurface::new_(5, 1, std::move(knots), r->knots_v, std::move(net), std::move(ones));
  if (!out) return std::nullopt;
  return r->across_u ? out->transposed() : *out;
}

std::optional<NurbsCurve> plane_ruled_section(const math::Frame& plane, const NurbsSurface& surface) {
  const auto r = ruled_fit::rows_of(surface);
  if (!r) return std::nullopt;
  const Vec3 n = plane.z;
  const double c = n.dot(plane.o);
  // P = D0 + v·E, E = D1 − D0, v = f / (f − g), f = n·D0 − c, g = n·D1 − c; derivatives by the quotient rule.
  const auto jets_at = [&](double u) -> std::optional<hermite_fit::Jets<1>> {
    const auto p = r->c0.derivs(2, u), q = r->c1.derivs(2, u);
    const Vec3 e0 = q[0] - p[0], e1 = q[1] - p[1], e2 = q[2] - p[2];
    const double h = -n.dot(e0), h1 = -n.dot(e1), h2 = -n.dot(e2);
    if (!(std::abs(h) > ruled_fit::GRAZING * e0.length())) return std::nullopt;
    const double f = n.dot(p[0]) - c, f1 = n.dot(p[1]), f2 = n.dot(p[2]);
    const double v = f / h, v1 = (f1 - v * h1) / h, v2 = (f2 - 2.0 * v1 * h1 - v * h2) / h;
    if (!(v > -1.0 && v < 2.0)) return std::nullopt;  // far off the surface
    return hermite_fit::Jets<1>{hermite_fit::Jet{p[0] + e0 * v, p[1] + e0 * v1 + e1 * v, p[2] + e0 * v2 + e1 * (2.0 * v1) + e2 * v}};
  };
  auto fitted = hermite_fit::hermite<1>(r->breaks, hermite_fit::FIT * r->extent, jets_at);
  if (!fitted) return std::nullopt;
  auto& [ctrl, knots] = *fitted;
  auto out = NurbsCurve::polynomial(5, std::move(knots), std::move(ctrl[0]));
  if (!out) return std::nullopt;
  return std::move(*out);
}

}  // namespace cadkernel::ops::offset
