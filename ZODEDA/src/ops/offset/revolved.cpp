// The offset of a freeform surface of revolution (a loft through coaxial circles): every row of its net across
// the circles is the first row scaled about the axis and moved along it, so the surface is a circle swept
// along a meridian curve, and its offset is the same circle swept along the meridian moved in its own plane.
// Only that moved meridian is approximated, by quintic Hermite pieces through its exact points and first two
// derivatives.
#include <algorithm>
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

namespace {

// Points of each span of the first row checked on its circle: more than the degree-4 polynomial its
// squared distance from the centre (times the squared weight) can vanish at without vanishing everywhere.
constexpr int CIRCLE_PROBES = 7;
// Weights of one row that differ by less than this share are taken as equal.
constexpr double SAME_WEIGHT = 1e-12;
// A meridian slower than this share of the net's extent per unit of parameter has no normal.
constexpr double STILL = 1e-9;

// The surface as a circle swept along a meridian: the first row's circle (centre o, axis n, radius 1 as
// points Q_i with the row's weights), and row j of the net the points o + n·z_j + Q_i·r_j.
struct Turned {
  Vec3 o, n;
  std::vector<Vec3> q;
  NurbsCurve meridian;  // x the radius, z the height along n
  double extent = 0.0;
};

// The circle through three points: its centre and unit axis, none when they lie on one line.
std::optional<std::pair<Vec3, Vec3>> circle_through(Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 u = b - a, v = c - a, w = u.cross(v);
  const double wl = w.length();
  if (!(wl > tol::DIVISOR_FLOOR)) return std::nullopt;
  return std::pair{a + (v * u.dot(u) - u * v.dot(v)).cross(w) / (2.0 * wl * wl), w / wl};
}

// The surface's form as a circle swept along a meridian with circles along u, none when it has another.
std::optional<Turned> turned_form(const NurbsSurface& s) {
  const Net& ctrl = s.ctrl();
  const WeightNet& w = s.weights();
  if (ctrl.empty() || ctrl[0].size() < 2) return std::nullopt;
  std::vector<Vec3> all;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    if (ctrl[i].size() != ctrl[0].size()) return std::nullopt;
    for (std::size_t j = 0; j < ctrl[i].size(); ++j) {
      if (!(std::abs(w[i][j] - w[i][0]) <= SAME_WEIGHT * w[i][0])) return std::nullopt;
      all.push_back(ctrl[i][j]);
    }
  }
  const math::BBox box = math::BBox::of_points(all);
  Turned t;
  t.extent = (box.max - box.min).length();
  if (!(t.extent > tol::LINEAR)) return std::nullopt;
  const double near = hermite_fit::FIT * t.extent;
  std::vector<Vec3> first;
  std::vector<double> weights;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    first.push_back(ctrl[i][0]);
    weights.push_back(w[i][0]);
  }
  auto row = NurbsCurve::new_(s.degree_u(), s.knots_u(), first, weights);
  if (!row) return std::nullopt;
  const double u0 = row->t0(), u1 = row->t1();
  const auto circle =
      circle_through(row->point(u0), row->point(u0 + (u1 - u0) / 3.0), row->point(u0 + 2.0 * (u1 - u0) / 3.0));
  if (!circle) return std::nullopt;
  t.o = circle->first;
  t.n = circle->second;
  const double radius = row->point(u0).distance(t.o);
  if (!(radius > near)) return std::nullopt;
  const auto& ku = s.knots_u();
  for (std::size_t k = s.degree_u(); k + s.degree_u() + 1 < ku.size(); ++k) {
    if (!(ku[k + 1] > ku[k])) continue;
    for (int i = 0; i <= CIRCLE_PROBES; ++i) {
      const Vec3 d = row->point(ku[k] + (ku[k + 1] - ku[k]) * static_cast<double>(i) / CIRCLE_PROBES) - t.o;
      if (!(std::abs(d.length() - radius) <= near && std::abs(d.dot(t.n)) <= near)) return std::nullopt;
    }
  }
  std::size_t widest = 0;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    t.q.push_back((ctrl[i][0] - t.o) / radius);
    if (t.q[i].length() > t.q[widest].length()) widest = i;
  }
  std::vector<Vec3> meridian;
  for (std::size_t j = 0; j < ctrl[0].size(); ++j) {
    const Vec3 d = ctrl[widest][j] - t.o;
    const double z = d.dot(t.n);
    const double r = (d - t.n * z).dot(t.q[widest]) / t.q[widest].dot(t.q[widest]);
    for (std::size_t i = 0; i < ctrl.size(); ++i)
      if (!(ctrl[i][j].distance(t.o + t.n * z + t.q[i] * r) <= near)) return std::nullopt;
    meridian.push_back({r, 0.0, z});
  }
  auto m = NurbsCurve::polynomial(s.degree_v(), s.knots_v(), std::move(meridian));
  if (!m) return std::nullopt;
  t.meridian = std::move(*m);
  return t;
}

std::optional<NurbsSurface> turned_offset_along_u(const NurbsSurface& s, double a) {
  const auto t = turned_form(s);
  if (!t) return std::nullopt;
  // The surface's own normal picks the side: the meridian's normal (z', −x') turned about the axis at u.
  const auto dom = s.domain();
  const double um = (dom.u.first + dom.u.second) * 0.5, vm = (dom.v.first + dom.v.second) * 0.5;
  const auto own = s.normal(um, vm);
  if (!own) return std::nullopt;
  const auto mid = t->meridian.derivs(1, vm);
  const Vec3 radial = (s.eval(um, vm) - t->o - t->n * mid[0].z) / mid[0].x;
  const double side = (radial * mid[1].z - t->n * mid[1].x).dot(*own);
  if (!(std::abs(side) > 0.0)) return std::nullopt;
  const double moved = side > 0.0 ? a : -a;
  const double floor = STILL * t->extent / (dom.v.second - dom.v.first);
  const auto jets_at = [&](double v) -> std::optional<hermite_fit::Jets<1>> {
    const auto p = t->meridian.derivs(3, v);
    const Vec3 m{p[1].z, 0.0, -p[1].x}, m1{p[2].z, 0.0, -p[2].x}, m2{p[3].z, 0.0, -p[3].x};
    const double len = m.length();
    if (!(len > floor)) return std::nullopt;
    // n = m / L with L = |m|: L' = n·m', L'' = (|m'|² + m·m'' − L'²) / L.
    const Vec3 n = m / len;
    const double dl = n.dot(m1);
    const double ddl = (m1.dot(m1) + m.dot(m2) - dl * dl) / len;
    const Vec3 n1 = (m1 - n * dl) / len;
    const Vec3 n2 = m2 / len - m1 * (2.0 * dl / (len * len)) - m * (ddl / (len * len)) +
                    m * (2.0 * dl * dl / (len * len * len));
    const Vec3 q = p[0] + n * moved;
    // Moved across the axis the circle turns inside out.
    if (!(q.x > tol::LINEAR)) return std::nullopt;
    return hermite_fit::Jets<1>{hermite_fit::Jet{q, p[1] + n1 * moved, p[2] + n2 * moved}};
  };
  std::vector<double> breaks;
  const auto& kv = s.knots_v();
  for (std::size_t i = s.degree_v(); i + s.degree_v() < kv.size(); ++i)
    if (breaks.empty() || kv[i] > breaks.back()) breaks.push_back(kv[i]);
  if (breaks.size() < 2) return std::nullopt;
  auto fitted = hermite_fit::hermite<1>(breaks, hermite_fit::FIT * t->extent, jets_at);
  if (!fitted) return std::nullopt;
  const auto& [ctrl, knots] = *fitted;
  const std::size_t rows = t->q.size();
  Net net(rows, std::vector<Vec3>(ctrl[0].size()));
  WeightNet weights(rows, std::vector<double>(ctrl[0].size()));
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < ctrl[0].size(); ++j) {
      net[i][j] = t->o + t->n * ctrl[0][j].z + t->q[i] * ctrl[0][j].x;
      weights[i][j] = s.weights()[i][0];
    }
  auto out = NurbsSurface::new_(s.degree_u(), 5, s.knots_u(), knots, std::move(net), std::move(weights));
  if (!out) return std::nullopt;
  return std::move(*out);
}

}  // namespace

std::optional<NurbsSurface> turned_offset(const NurbsSurface& s, double a) {
  if (!std::isfinite(a)) return std::nullopt;
  if (auto out = turned_offset_along_u(s, a)) return out;
  // Circles along v: the transposed surface's normal is the other way round.
  if (auto out = turned_offset_along_u(s.transposed(), -a)) return out->transposed();
  return std::nullopt;
}

}  // namespace cadkernel::ops::offset
