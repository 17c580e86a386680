// STEP writer records: the real and string forms, shared points, placements, and the curve and surface
// entities of edges and faces.
#include <algorithm>
#include <limits>
#include <bit>
#include <cmath>
#include <iterator>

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
// An intersection curve goes out as cubic pieces lying this close to the intersection (mm), so that what a
// reader integrates over the faces (their volume) keeps to a part in 1e9; far from the origin, plus ten times
// what the projection onto the intersection resolves there.
constexpr double FIT_TOLERANCE = 1e-9;
constexpr double FIT_RESOLVED = 10.0 * tol::REFINE;
// Halvings of one piece, and pieces of one curve, before the fit gives up and the curve goes out through its
// points as a polyline.
constexpr int FIT_DEPTH = 24;
constexpr std::size_t FIT_PIECES = 1u << 14;
// Where the cross product of the surfaces' unit normals is shorter than this they touch: no common tangent.
constexpr double TANGENT_FLOOR = 1e-6;
// Tangents turning less than this (radians) between a piece's ends: the piece is taken as straight.
constexpr double ARC_TURN_FLOOR = 1e-9;
// Where a piece's distance from the intersection is checked, as fractions of it.
constexpr double FIT_CHECKS[] = {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};

// A point of an intersection curve with its unit tangent, at chain parameter t.
struct OnPoint {
  double t;
  Vec3 p;
  Vec3 d;
};

// Cubic pieces between points of the intersection of two surfaces, each within the fit tolerance of it.
struct IntersectionFit {
  const Curve& c;
  const Surface& a;
  const Surface& b;
  std::vector<OnPoint> points;

  // The point at t with the surfaces' common tangent, oriented along the chain; `on` moves it onto the
  // intersection (the ends stay the edge's vertices).
  std::optional<OnPoint> at(double t, bool on) const {
    Vec3 p = c.eval(t);
    if (on) {
      const auto q = geom::surface::project_to_intersection(a, b, p);
      if (!q) return std::nullopt;
      p = *q;
    }
    const auto ga = a.grad(p), gb = b.grad(p);
    if (!ga || !gb) return std::nullopt;
    Vec3 w = ga->cross(*gb);
    const double len = w.length();
    if (!(len > TANGENT_FLOOR)) return std::nullopt;
    w = w / len;
    if (w.dot(c.deriv(t)) < 0.0) w = -w;
    return OnPoint{t, p, w};
  }

  // The handle length of the cubic from u to v: the one that fits a circular arc between the two tangents, so
  // pieces on curves that bend like arcs stay few.
  static double handle(const OnPoint& u, const OnPoint& v) {
    const double chord = (v.p - u.p).length();
    const double turn = std::acos(std::clamp(u.d.dot(v.d), -1.0, 1.0));
    if (!(turn > ARC_TURN_FLOOR)) return chord / 3.0;
    return 4.0 / 3.0 * std::tan(turn / 4.0) * chord / (2.0 * std::sin(turn / 2.0));
  }

  static Vec3 bezier(const OnPoint& u, const OnPoint& v, double l, double s) {
    const double r = 1.0 - s;
    return u.p * (r * r * r) + (u.p + u.d * l) * (3 * r * r * s) + (v.p - v.d * l) * (3 * r * s * s) +
           v.p * (s * s * s);
  }

  // Appends the points after u up to v, halving the piece until it lies on the intersection.
  bool piece(const OnPoint& u, const OnPoint& v, int depth) {
    bool close = true;
    const double l = handle(u, v);
    for (const double s : FIT_CHECKS) {
      const Vec3 h = bezier(u, v, l, s);
      const auto q = geom::surface::project_to_intersection(a, b, h);
      if (!q) return false;
      if (!((*q - h).length() <= FIT_TOLERANCE + FIT_RESOLVED * std::max(h.length(), 1.0))) {
        close = false;
        break;
      }
    }
    if (close) {
      if (points.size() >= FIT_PIECES) return false;
      points.push_back(v);
      return true;
    }
    if (depth == FIT_DEPTH) return false;
    const auto m = at((u.t + v.t) * 0.5, true);
    return m && piece(u, *m, depth + 1) && piece(*m, v, depth + 1);
  }

  // Through the chain's own points ts (ends first and last).
  bool fit(std::span<const double> ts) {
    if (ts.size() < 2) return false;
    const auto first = at(ts.front(), false);
    if (!first) return false;
    points.push_back(*first);
    for (std::size_t i = 1; i < ts.size(); ++i) {
      const auto next = at(ts[i], i + 1 < ts.size());
      if (!next || !(next->t > points.back().t) || !piece(points.back(), *next, 0)) return false;
    }
    return true;
  }
};

std::string reals(std::span<const double> values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s += ',';
    s += real(values[i]);
  }
  return s;
}

// Bezier pieces in one cubic B-spline: knots at the points, three times inside, four at the ends.
std::size_t intersection_spline(Writer& w, std::span<const OnPoint> points) {
  std::vector<std::size_t> pts;
  pts.reserve(3 * points.size());
  std::string mults, knots;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const OnPoint& q = points[i];
    if (i > 0) {
      const OnPoint& u = points[i - 1];
      const double l = IntersectionFit::handle(u, q);
      pts.push_back(w.point(u.p + u.d * l));
      pts.push_back(w.point(q.p - q.d * l));
      mults += ',';
      knots += ',';
    }
    pts.push_back(w.point(q.p));
    mults += (i == 0 || i + 1 == points.size()) ? '4' : '3';
    knots += real(q.t);
  }
  return w.add(fmt::format("B_SPLINE_CURVE_WITH_KNOTS('',3,({}),.UNSPECIFIED.,.F.,.F.,({}),({}),.UNSPECIFIED.)",
                         ref_list(pts), mults, knots));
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
  // follows the intersection of two surfaces goes out as the intersection itself: cubic pieces through points
  // on it with its true tangents, within the fit tolerance of it; where no such fit is found, through its own
  // points only (samples between them lie on the intersection, not on its chords).
  const auto* poly = c.as<Curve::Poly>();
  const double within = poly && poly->c->on ? std::numeric_limits<double>::infinity() : chord;
  const std::vector<double> ts = c.sample(t0, t1, within, topo::EDGE_SAMPLE_ANGLE);
  if (poly && poly->c->on) {
    IntersectionFit f{c, poly->c->on->first, poly->c->on->second, {}};
    if (f.fit(ts)) return intersection_spline(*this, f.points);
  }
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
