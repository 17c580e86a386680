// The offset of a freeform surface of revolution (a loft through coaxial circles): every row of its net across
// the circles is the first row scaled about the axis and moved along it, so the surface is a circle swept
// along a meridian curve, and its offset is the same circle swept along the meridian moved in its own plane.
// Only that moved meridian is approximated, by quintic Hermite pieces through its exact points and first two
// derivatives.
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

namespace {

// Points of each span of the first row checked on its circle: more than the degree-4 polynomial its
// squared distance from the centre (times the squared weight) can vanish at without vanishing everywhere.
constexpr int CIRCLE_PROBES = 7;
// Weights of one row that differ by less than this share are taken as equal.
constexpr double SAME_WEIGHT = 1e-12;
// A meridian slower than this share of the net's extent per unit of parameter has no normal.
constexpr double STILL = 1e-9;
// Halvings of a fitted piece before its radius is decided by its control points.
constexpr int AXIS_HALVINGS = 30;
// Axes within this sine of each other are parallel.
constexpr double SQUARE = 1e-9;
// A meridian runs on past an end by at most this share of its end span, in this many steps, each crossing
// of a height found by this many halvings.
constexpr double RUN_ON_SHARE = 0.5;
constexpr int RUN_ON_STEPS = 256;
constexpr int RUN_ON_HALVINGS = 60;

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

// How far the meridian moves along its normal (z', −x') for the surface to move by a along its own normal,
// none where the two cannot be told apart.
std::optional<double> meridian_move(const NurbsSurface& s, const Turned& t, double a) {
  const auto dom = s.domain();
  const double um = (dom.u.first + dom.u.second) * 0.5, vm = (dom.v.first + dom.v.second) * 0.5;
  const auto own = s.normal(um, vm);
  if (!own) return std::nullopt;
  const auto mid = t.meridian.derivs(1, vm);
  const Vec3 radial = (s.eval(um, vm) - t.o - t.n * mid[0].z) / mid[0].x;
  const double side = (radial * mid[1].z - t.n * mid[1].x).dot(*own);
  if (!(std::abs(side) > 0.0)) return std::nullopt;
  return side > 0.0 ? a : -a;
}

// The point of curve m moved by `moved` along its normal (z', −x') at v and its first two derivatives, none
// where m is slower than `floor`.
std::optional<hermite_fit::Jet> moved_jet(const NurbsCurve& m, double v, double moved, double floor) {
  const auto p = m.derivs(3, v);
  const Vec3 d{p[1].z, 0.0, -p[1].x}, d1{p[2].z, 0.0, -p[2].x}, d2{p[3].z, 0.0, -p[3].x};
  const double len = d.length();
  if (!(len > floor)) return std::nullopt;
  // n = d / L with L = |d|: L' = n·d', L'' = (|d'|² + d·d'' − L'²) / L.
  const Vec3 n = d / len;
  const double dl = n.dot(d1);
  const double ddl = (d1.dot(d1) + d.dot(d2) - dl * dl) / len;
  const Vec3 n1 = (d1 - n * dl) / len;
  const Vec3 n2 = d2 / len - d1 * (2.0 * dl / (len * len)) - d * (ddl / (len * len)) +
                  d * (2.0 * dl * dl / (len * len * len));
  return hermite_fit::Jet{p[0] + n * moved, p[1] + n1 * moved, p[2] + n2 * moved};
}

// Whether the radius x of a quintic Bezier piece stays above the linear tolerance over it: its control
// points' radii all do, or each half's does, halved until the piece is decided by its ends' points.
bool off_axis(const std::array<double, 6>& x, int depth) {
  if (std::all_of(x.begin(), x.end(), [](double r) { return r > tol::LINEAR; })) return true;
  if (!(x[0] > tol::LINEAR && x[5] > tol::LINEAR) || depth == 0) return false;
  std::array<double, 6> lo{}, hi{}, w = x;
  for (int k = 0; k < 6; ++k) {
    lo[k] = w[0];
    hi[5 - k] = w[5 - k];
    for (int i = 0; i + k < 5; ++i) w[i] = (w[i] + w[i + 1]) * 0.5;
  }
  return off_axis(lo, depth - 1) && off_axis(hi, depth - 1);
}

// Result of the moved meridian's fit: the moved surface, none where s is no such surface, or the moved
// meridian reaching the axis.
enum class Moved { Fitted, Other, ReachesAxis };

std::pair<Moved, std::optional<NurbsSurface>> turned_offset_along_u(const NurbsSurface& s, double a) {
  constexpr std::pair<Moved, std::optional<NurbsSurface>> other{Moved::Other, std::nullopt};
  const auto t = turned_form(s);
  if (!t) return other;
  // The surface's own normal picks the side: the meridian's normal (z', −x') turned about the axis at u.
  const auto by = meridian_move(s, *t, a);
  if (!by) return other;
  const double moved = *by;
  const auto dom = s.domain();
  const double floor = STILL * t->extent / (dom.v.second - dom.v.first);
  bool crossed = false;
  const auto jets_at = [&](double v) -> std::optional<hermite_fit::Jets<1>> {
    const auto jet = moved_jet(t->meridian, v, moved, floor);
    if (!jet) return std::nullopt;
    // Moved across the axis the circle turns inside out.
    if (!((*jet)[0].x > tol::LINEAR)) {
      crossed = true;
      return std::nullopt;
    }
    return hermite_fit::Jets<1>{*jet};
  };
  std::vector<double> breaks;
  const auto& kv = s.knots_v();
  for (std::size_t i = s.degree_v(); i + s.degree_v() < kv.size(); ++i)
    if (breaks.empty() || kv[i] > breaks.back()) breaks.push_back(kv[i]);
  if (breaks.size() < 2) return other;
  auto fitted = hermite_fit::hermite<1>(breaks, hermite_fit::FIT * t->extent, jets_at);
  if (!fitted) return {crossed ? Moved::ReachesAxis : Moved::Other, std::nullopt};
  const auto& [ctrl, knots] = *fitted;
  // Between the fitted points the moved meridian may still dip across the axis (a waist thinner than the
  // move): each piece's radius is checked whole.
  for (std::size_t k = 0; k + 5 < ctrl[0].size(); k += 5) {
    std::array<double, 6> x{};
    for (std::size_t i = 0; i < 6; ++i) x[i] = ctrl[0][k + i].x;
    if (!off_axis(x, AXIS_HALVINGS)) return {Moved::ReachesAxis, std::nullopt};
  }
  const std::size_t rows = t->q.size();
  Net net(rows, std::vector<Vec3>(ctrl[0].size()));
  WeightNet weights(rows, std::vector<double>(ctrl[0].size()));
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < ctrl[0].size(); ++j) {
      net[i][j] = t->o + t->n * ctrl[0][j].z + t->q[i] * ctrl[0][j].x;
      weights[i][j] = s.weights()[i][0];
    }
  auto out = NurbsSurface::new_(s.degree_u(), 5, s.knots_u(), knots, std::move(net), std::move(weights));
  if (!out) return other;
  return {Moved::Fitted, std::move(*out)};
}

}  // namespace

std::optional<Result<NurbsSurface>> turned_offset(const NurbsSurface& s, double a) {
  if (!std::isfinite(a)) return std::nullopt;
  // Circles along v: the transposed surface's normal is the other way round.
  for (const bool across : {false, true}) {
    auto [how, out] = across ? turned_offset_along_u(s.transposed(), -a) : turned_offset_along_u(s, a);
    if (how == Moved::ReachesAxis) return std::unexpected(collapses());
    if (out) return across ? out->transposed() : std::move(*out);
  }
  return std::nullopt;
}

std::optional<TurnedPast> turned_past(const NurbsSurface& s, double a, bool at_end, const math::Frame& plane,
                                      double past) {
  const auto t = turned_form(s);
  if (!t || !std::isfinite(a) || !(plane.z.cross(t->n).length() < SQUARE)) return std::nullopt;
  const auto by = meridian_move(s, *t, a);
  if (!by) return std::nullopt;
  const NurbsCurve& m = t->meridian;
  const double end = at_end ? m.t1() : m.t0();
  const double level = (plane.o - t->o).dot(t->n);
  const auto ends = m.derivs(1, end);
  if (!(std::abs(ends[0].z - level) <= tol::LINEAR)) return std::nullopt;
  // Heights past the plane count outward, the way the meridian leaves the face there.
  const double out = (at_end ? 1.0 : -1.0) * ends[1].z;
  const double sign = out > 0.0 ? 1.0 : -1.0;
  const double floor = STILL * t->extent / (m.t1() - m.t0());
  if (!(std::abs(out) > floor)) return std::nullopt;
  double inner = at_end ? m.t0() : m.t1();  // the end span's other knot
  for (const double k : m.knots) {
    if (at_end && k < end) inner = std::max(inner, k);
    if (!at_end && k > end) inner = std::min(inner, k);
  }
  const double most = RUN_ON_SHARE * std::abs(end - inner);
  const auto longer = carried_on(m, at_end ? 0.0 : most, at_end ? most : 0.0);
  if (!longer) return std::nullopt;
  // Marched outward from the end: the moved point's height past the plane while it keeps off the axis and
  // runs the meridian's way.
  const auto height = [&](double x) -> std::optional<double> {
    const double v = at_end ? end + x : end - x;
    const auto jet = moved_jet(*longer, v, *by, floor);
    if (!jet || !((*jet)[0].x > tol::LINEAR) || !(longer->derivs(1, v)[1].dot((*jet)[1]) > 0.0)) return std::nullopt;
    return sign * ((*jet)[0].z - level);
  };
  TurnedPast result{-INFINITY, std::nullopt};
  double before = 0.0;
  bool stopped = false;
  for (int k = 0; k <= RUN_ON_STEPS; ++k) {
    const double x = most * static_cast<double>(k) / RUN_ON_STEPS;
    const auto h = height(x);
    if (!h) {
      stopped = true;
      break;
    }
    result.room = std::max(result.room, *h);
    if (!result.added && *h >= past) {
      // The height rises along the march: halved down to where it stands `past` out.
      double lo = before, hi = x;
      for (int i = 0; i < RUN_ON_HALVINGS; ++i) {
        const double mid = (lo + hi) * 0.5;
        const auto hm = height(mid);
        (hm && *hm < past ? lo : hi) = mid;
      }
      result.added = hi;
    }
    if (*h >= ROOM_WALLS * std::abs(a)) break;
    before = x;
  }
  // Run on as far as its end span allows without getting past, it tells nothing.
  if (!stopped && !(result.room > 0.0)) return std::nullopt;
  return result;
}

}  // namespace cadkernel::ops::offset
