// STEP writer records: the real and string forms, shared points, placements, and the curve and surface
// entities of edges and faces.
#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/tolerance.hpp"
#include "lists.hpp"

namespace cadkernel::io::step {
namespace {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;

// Knots closer than this to the value of their run join it.
constexpr double KNOT_JOIN = tol::PARAM;
// A surface weight (unitless) further than this from 1 makes the surface rational.
constexpr double UNIT_WEIGHT = 1e-12;

std::string reals(std::span<const double> values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s += ',';
    s += real(values[i]);
  }
  return s;
}

// How far a written intersection curve may stray from either of its surfaces, and the most spans it may take. A
// reader integrates over the curve as written: a thousandth of the linear tolerance keeps volumes read back to
// 1e-9 of the body's.
constexpr double MEETING_GAP = 1e-3 * tol::LINEAR;
constexpr std::size_t MEETING_MAX_SPANS = 4096;
// Surfaces whose unit normals cross by less than this (a sine) touch, and give the meeting no tangent.
constexpr double MEETING_TOUCH = 1e-6;
// Below this sine the tangent from the normals at a point loses digits as the square of the sine (the point's
// rounding across the meeting turns it): there the limit of the tangents from further along is the better one.
constexpr double MEETING_SHALLOW = 1e-3;

struct MeetingNode {
  double t = 0.0;  // on the intersection chain
  Vec3 p;
  Vec3 d;  // unit tangent
};

// The unit tangent of the meeting of a and b at p, on the side of `along`; none where they touch.
std::optional<Vec3> meeting_tangent(const Surface& a, const Surface& b, Vec3 p, Vec3 along,
                                    double floor = MEETING_TOUCH) {
  const auto ga = a.grad(p);
  const auto gb = b.grad(p);
  if (!ga || !gb) return std::nullopt;
  const Vec3 t = ga->cross(*gb);
  const double len = t.length();
  if (!(len > floor * ga->length() * gb->length())) return std::nullopt;
  return t.dot(along) < 0.0 ? -t / len : t / len;
}

// Points of the chain closer than this to the last one kept or to its end are passed over: a span that short has
// handles whose directions the rounding of the points around them already turns.
constexpr double MEETING_MIN_STEP = 1e3 * tol::LINEAR;

// Where the surfaces touch, the meeting's tangent is the limit of its tangents along the meeting: extrapolated
// from four points this fraction of the edge away, where the surfaces cross again.
constexpr double MEETING_LIMIT_STEP = 2e-3;
constexpr int MEETING_LIMIT_POINTS = 4;

// q moved onto both surfaces by Newton steps on their distances, past the residual the chain's projection stops
// at: near a touch that residual turns the meeting's tangent by its ratio to the crossing angle.
Vec3 polished(const Surface& a, const Surface& b, Vec3 q) {
  for (int round = 0; round < 2; ++round) {
    const auto ga = a.grad(q), gb = b.grad(q);
    if (!ga || !gb) break;
    const double fa = a.sdf(q), fb = b.sdf(q), c = ga->dot(*gb), det = 1.0 - c * c;
    if (!(det > 0.0)) break;
    q = q + *ga * ((fb * c - fa) / det) + *gb * ((fa * c - fb) / det);
  }
  return q;
}

// The meeting's tangent at node n as the limit of its tangents at points of the chain at steps towards the
// farther end of [lo, hi], a polynomial in their distances from n (which the chain's parameter, bent at its
// vertices, is not). None where the surfaces touch there as well.
std::optional<Vec3> limit_tangent(const Curve& chain, const Surface& a, const Surface& b, const MeetingNode& n,
                                  double lo, double hi) {
  const double h = MEETING_LIMIT_STEP * (hi - lo) * (hi - n.t >= n.t - lo ? 1.0 : -1.0);
  const double side = h > 0.0 ? 1.0 : -1.0;
  double s[MEETING_LIMIT_POINTS];
  Vec3 d[MEETING_LIMIT_POINTS];
  for (int k = 0; k < MEETING_LIMIT_POINTS; ++k) {
    const Vec3 q = polished(a, b, chain.eval(n.t + (k + 1) * h));
    const auto dk = meeting_tangent(a, b, q, (q - n.p) * side);
    s[k] = q.distance(n.p);
    if (!dk || !(s[k] > (k ? s[k - 1] : 0.0))) return std::nullopt;
    d[k] = *dk;
  }
  // Lagrange extrapolation to distance 0.
  Vec3 e;
  for (int k = 0; k < MEETING_LIMIT_POINTS; ++k) {
    double w = 1.0;
    for (int j = 0; j < MEETING_LIMIT_POINTS; ++j)
      if (j != k) w *= s[j] / (s[j] - s[k]);
    e = e + d[k] * w;
  }
  const double len = e.length();
  if (!(len > 0.5)) return std::nullopt;
  return e / len;
}

// The tangent of the meeting at node n (on the side of `along`): its own where the surfaces cross well, else its
// limit from further along, else its own while they still cross.
std::optional<Vec3> node_tangent(const Curve& chain, const Surface& a, const Surface& b, const MeetingNode& n,
                                 Vec3 along, double lo, double hi) {
  if (const auto d = meeting_tangent(a, b, n.p, along, MEETING_SHALLOW)) return d;
  if (const auto d = limit_tangent(chain, a, b, n, lo, hi)) return d;
  return meeting_tangent(a, b, n.p, along);
}

// The Hermite span between two nodes: its inner Bézier points and its parameter step, three handle lengths (so
// that spans meet with one derivative). The handles are those of the circular arc with the nodes' chord and the
// angle θ between their tangents, chord / (3 cos²(θ/4)), which follow a turning curve far closer than a third of
// the chord does.
struct Handles {
  Vec3 b1;
  Vec3 b2;
  double step = 0.0;
};

Handles hermite_handles(const MeetingNode& a, const MeetingNode& b) {
  const double cos_half = std::sqrt(0.5 * (1.0 + std::clamp(a.d.dot(b.d), -1.0, 1.0)));
  const double h = 2.0 * a.p.distance(b.p) / (3.0 * (1.0 + cos_half));
  return {a.p + a.d * h, b.p - b.d * h, 3.0 * h};
}

struct Meeting {
  const Curve& chain;
  const Surface& a;
  const Surface& b;
  double lo = 0.0;  // the edge's parameters
  double hi = 0.0;
  std::vector<MeetingNode> nodes;

  // The nodes after `from` up to `to`, halving spans that stray from either surface; false when a tangent is
  // missing or the spans would be too many.
  bool refine(const MeetingNode& from, const MeetingNode& to) {
    const auto [b1, b2, step] = hermite_handles(from, to);
    bool off = false;
    for (const double s : {0.25, 0.5, 0.75}) {
      const double r = 1.0 - s;
      const Vec3 q = from.p * (r * r * r) + b1 * (3.0 * r * r * s) + b2 * (3.0 * r * s * s) + to.p * (s * s * s);
      off = off || !(std::abs(a.sdf(q)) <= MEETING_GAP && std::abs(b.sdf(q)) <= MEETING_GAP);
    }
    if (!off) {
      nodes.push_back(to);
      return nodes.size() <= MEETING_MAX_SPANS + 1;
    }
    MeetingNode mid{0.5 * (from.t + to.t), chain.eval(0.5 * (from.t + to.t)), {}};
    if (!(mid.t > from.t && mid.t < to.t)) return false;
    const auto d = node_tangent(chain, a, b, mid, to.p - from.p, lo, hi);
    if (!d) return false;
    mid.d = *d;
    return refine(from, mid) && refine(mid, to);
  }
};

// The intersection chain over the parameters `start` (ascending) as a cubic with double inner knots through
// points of the meeting with the meeting's own tangent at each: Hermite spans, halved wherever a span strays
// from either surface by more than MEETING_GAP. None where the surfaces touch along a span or the spans would be too
// many.
std::optional<NurbsCurve> fitted_meeting(const Curve& c, const Surface& sa, const Surface& sb,
                                         std::span<const double> start) {
  const std::size_t n = start.size();
  if (n < 2) return std::nullopt;
  std::vector<MeetingNode> coarse;
  coarse.reserve(n);
  const Vec3 last = c.eval(start.back());
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p = i + 1 < n ? c.eval(start[i]) : last;
    if (i > 0 && i + 1 < n && (p.distance(coarse.back().p) < MEETING_MIN_STEP || p.distance(last) < MEETING_MIN_STEP))
      continue;
    coarse.push_back({start[i], p, {}});
  }
  const std::size_t m_count = coarse.size();
  for (std::size_t i = 0; i < m_count; ++i) {
    const std::size_t next = std::min(i + 1, m_count - 1), prev = i == 0 ? 0 : i - 1;
    const auto d = node_tangent(c, sa, sb, coarse[i], coarse[next].p - coarse[prev].p, start.front(), start.back());
    if (!d) return std::nullopt;
    coarse[i].d = *d;
  }
  Meeting m{c, sa, sb, start.front(), start.back(), {coarse.front()}};
  for (std::size_t i = 0; i + 1 < m_count; ++i)
    if (!m.refine(coarse[i], coarse[i + 1])) return std::nullopt;
  const auto& nodes = m.nodes;
  double u = start.front();
  std::vector<double> knots(4, u);
  std::vector<Vec3> ctrl{nodes.front().p};
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const auto [b1, b2, step] = hermite_handles(nodes[i], nodes[i + 1]);
    ctrl.push_back(b1);
    ctrl.push_back(b2);
    u += step;
    knots.insert(knots.end(), i + 2 < nodes.size() ? 2 : 4, u);
  }
  ctrl.push_back(nodes.back().p);
  auto out = NurbsCurve::polynomial(3, std::move(knots), std::move(ctrl));
  if (!out) return std::nullopt;
  return std::move(*out);
}

}  // namespace

std::string real(double v) {
  if (!std::isfinite(v)) base::panic("STEP has no text for the non-finite real " + base::display(v));
  std::string s = base::exponent(v);
  const std::size_t e = s.find('e');
  std::string out = s.substr(0, e);
  if (out.find('.') == std::string::npos) out += '.';
  out += 'E';
  out.append(s, e + 1);
  return out;
}

std::string quoted(std::string_view name) {
  std::string s = "'";
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\'') {
      s += "''";
    } else if (c == '\\') {
      s += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      s += fmt::format("\\X2\\00{:02X}\\X0\\", b);
    } else {
      s += c;
    }
  }
  s += '\'';
  return s;
}

Knots compress_knots(std::span<const double> knots) {
  std::vector<std::pair<double, std::size_t>> runs;
  for (const double k : knots) {
    if (!runs.empty() && std::abs(k - runs.back().first) <= KNOT_JOIN) {
      ++runs.back().second;
    } else {
      runs.emplace_back(k, 1);
    }
  }
  Knots out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i) {
      out.multiplicities += ',';
      out.values += ',';
    }
    out.multiplicities += std::to_string(runs[i].second);
    out.values += real(runs[i].first);
  }
  return out;
}

std::size_t Writer::PointHash::operator()(const PointKey& k) const {
  base::Hasher h;
  h.u64(k.x);
  h.u64(k.y);
  h.u64(k.z);
  return static_cast<std::size_t>(h.finish());
}

Writer::Writer(control::Control c, std::uint64_t faces) : control(std::move(c)), total(faces) {}

std::size_t Writer::add(std::string_view entity) {
  ++next;
  fmt::format_to(std::back_inserter(out), "#{}={};\n", next, entity);
  return next;
}

std::string Writer::triple(Vec3 v) { return "(" + real(v.x) + "," + real(v.y) + "," + real(v.z) + ")"; }

std::size_t Writer::point(Vec3 p) {
  const PointKey key{std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
                     std::bit_cast<std::uint64_t>(p.z)};
  if (const auto it = points_.find(key); it != points_.end()) return it->second;
  const std::size_t id = add("CARTESIAN_POINT(''," + triple(p) + ")");
  points_.emplace(key, id);
  return id;
}

std::size_t Writer::dir(Vec3 d) { return add("DIRECTION(''," + triple(d) + ")"); }

std::size_t Writer::axis(const math::Frame& f) {
  const std::size_t o = point(f.o);
  const std::size_t z = dir(f.z);
  const std::size_t x = dir(f.x);
  return add(fmt::format("AXIS2_PLACEMENT_3D('',#{},#{},#{})", o, z, x));
}

std::size_t Writer::curve(const Curve& c, double t0, double t1, double chord) {
  if (const auto* l = c.as<Curve::Line>()) {
    const std::size_t p = point(l->o);
    const std::size_t d = dir(l->d);
    const std::size_t v = add(fmt::format("VECTOR('',#{},1.)", d));
    return add(fmt::format("LINE('',#{},#{})", p, v));
  }
  if (const auto* k = c.as<Curve::Circle>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("CIRCLE('',#{},{})", a, real(k->r)));
  }
  if (const auto* k = c.as<Curve::Ellipse>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("ELLIPSE('',#{},{},{})", a, real(k->a), real(k->b)));
  }
  if (const auto* k = c.as<Curve::Nurbs>()) return bspline_curve(*k->c);
  // A polyline goes out as a degree-1 B-spline through its samples, parameterised by arc length. One that
  // follows the intersection of two surfaces goes out as a cubic fitted to the intersection; when that cannot be
  // fitted, through its own points only: samples between them lie on the intersection, not on its chords, and
  // would read back as another curve.
  const auto* poly = c.as<Curve::Poly>();
  const double within = poly && poly->c->on ? std::numeric_limits<double>::infinity() : chord;
  const std::vector<double> ts = c.sample(t0, t1, within, topo::EDGE_SAMPLE_ANGLE);
  // An intersection goes out as a cubic on both surfaces to the linear tolerance, with its true tangents.
  if (poly && poly->c->on && t1 > t0)
    if (const auto fit = fitted_meeting(c, poly->c->on->first, poly->c->on->second, ts)) return bspline_curve(*fit);
  std::vector<std::size_t> pts;
  pts.reserve(ts.size());
  for (const double t : ts) pts.push_back(point(c.eval(t)));
  std::string mults;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (i) mults += ',';
    mults += (i == 0 || i + 1 == ts.size()) ? '2' : '1';
  }
  return add(fmt::format("B_SPLINE_CURVE_WITH_KNOTS('',1,({}),.POLYLINE_FORM.,.F.,.F.,({}),({}),.UNSPECIFIED.)",
                         ref_list(pts), mults, reals(ts)));
}

std::size_t Writer::bspline_curve(const NurbsCurve& c) {
  std::vector<std::size_t> pts;
  pts.reserve(c.ctrl.size());
  for (const Vec3& p : c.ctrl) pts.push_back(point(p));
  const Knots k = compress_knots(c.knots);
  bool rational = false;
  // Uniform weights of any value describe the same curve as weights 1.
  for (const double w : c.weights) rational = rational || w != c.weights.front();
  if (!rational)
    return add(fmt::format("B_SPLINE_CURVE_WITH_KNOTS('',{},({}),.UNSPECIFIED.,.F.,.F.,({}),({}),.UNSPECIFIED.)",
                           c.degree, ref_list(pts), k.multiplicities, k.values));
  return add(fmt::format(
      "( BOUNDED_CURVE() B_SPLINE_CURVE({},({}),.UNSPECIFIED.,.F.,.F.) B_SPLINE_CURVE_WITH_KNOTS(({}),({}),"
      ".UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_CURVE(({})) REPRESENTATION_ITEM('') )",
      c.degree, ref_list(pts), k.multiplicities, k.values, reals(c.weights)));
}

std::size_t Writer::bspline_surface(const NurbsSurface& s) {
  std::string rows;
  std::vector<std::size_t> row;
  for (std::size_t i = 0; i < s.ctrl().size(); ++i) {
    row.clear();
    for (const Vec3& p : s.ctrl()[i]) row.push_back(point(p));
    if (i) rows += ',';
    rows += '(' + ref_list(row) + ')';
  }
  const Knots ku = compress_knots(s.knots_u());
  const Knots kv = compress_knots(s.knots_v());
  bool rational = false;
  for (const auto& ws : s.weights())
    for (const double w : ws) rational = rational || std::abs(w - 1.0) > UNIT_WEIGHT;
  if (!rational)
    return add(fmt::format(
        "B_SPLINE_SURFACE_WITH_KNOTS('',{},{},({}),.UNSPECIFIED.,.F.,.F.,.F.,({}),({}),({}),({}),.UNSPECIFIED.)",
        s.degree_u(), s.degree_v(), rows, ku.multiplicities, kv.multiplicities, ku.values, kv.values));
  std::string weights;
  for (std::size_t i = 0; i < s.weights().size(); ++i) {
    if (i) weights += ',';
    weights += '(' + reals(s.weights()[i]) + ')';
  }
  return add(fmt::format(
      "( BOUNDED_SURFACE() B_SPLINE_SURFACE({},{},({}),.UNSPECIFIED.,.F.,.F.,.F.) B_SPLINE_SURFACE_WITH_KNOTS(({}),"
      "({}),({}),({}),.UNSPECIFIED.) GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_SURFACE(({})) "
      "REPRESENTATION_ITEM('') SURFACE() )",
      s.degree_u(), s.degree_v(), rows, ku.multiplicities, kv.multiplicities, ku.values, kv.values, weights));
}

std::size_t Writer::surface(const Surface& s) {
  if (const auto* k = s.as<Surface::Plane>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("PLANE('',#{})", a));
  }
  if (const auto* k = s.as<Surface::Cylinder>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("CYLINDRICAL_SURFACE('',#{},{})", a, real(k->r)));
  }
  if (const auto* k = s.as<Surface::Cone>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("CONICAL_SURFACE('',#{},{},{})", a, real(k->r), real(k->a)));
  }
  if (const auto* k = s.as<Surface::Sphere>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("SPHERICAL_SURFACE('',#{},{})", a, real(k->r)));
  }
  if (const auto* k = s.as<Surface::Torus>()) {
    const std::size_t a = axis(k->f);
    return add(fmt::format("TOROIDAL_SURFACE('',#{},{},{})", a, real(k->major), real(k->minor)));
  }
  return bspline_surface(*s.as<Surface::Nurbs>()->s);
}

}  // namespace cadkernel::io::step
