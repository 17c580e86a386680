// NURBS constructors fed from text: whatever they accept must evaluate to finite points inside the box
// of its control points, with finite derivatives, tangents and length.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "drivers.hpp"
#include "tokens.hpp"

namespace fuzz {
namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::Net;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::nurbs::surface::WeightNet;
using cadkernel::math::Vec3;

// Builds a failure message such as "point not finite at 0.500000"; to_string keeps six decimals,
// so very small parameters print as zero.
std::string at(const char* what, double t) { return std::string(what) + " at " + std::to_string(t); }

// The control points' box with room for rounding.
struct Box {
  // Starts inside out, so the first added point sets both corners without a special case.
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  void add(Vec3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // Largest coordinate magnitude. hi needs no abs: where it is negative, lo lies at least as far
  // from zero, as with lo.x -5 and hi.x -2, which give 5.
  double size() const { return std::max({std::abs(lo.x), std::abs(lo.y), std::abs(lo.z), hi.x, hi.y, hi.z}); }
  bool holds(Vec3 p) const {
    // The slack grows with the coordinates, as their rounding does: a box reaching 1000 allows
    // 1e-6. A NaN coordinate fails the comparisons below.
    const double slack = 1e-9 * size();
    return p.x >= lo.x - slack && p.y >= lo.y - slack && p.z >= lo.z - slack && p.x <= hi.x + slack &&
           p.y <= hi.y + slack && p.z <= hi.z + slack;
  }
};

// The domain ends, its middle and a few points between.
std::vector<double> params(double a, double b) {
  // The ends go in as given, not computed, so rounding cannot push them outside the domain. For 0
  // to 1 the loop adds 0.125 up to 0.875.
  std::vector<double> out{a, b};
  for (int i = 1; i < 8; ++i) out.push_back(a + (b - a) * i / 8.0);
  return out;
}

// Takes a count, then that many numbers. Past MAX_LIST the surplus stays in the input and is read
// as the next fields.
std::vector<double> read_list(Tokens& in) {
  std::vector<double> v(in.list());
  for (double& x : v) x = in.real();
  return v;
}

std::vector<Vec3> read_points(Tokens& in, std::size_t n) {
  std::vector<Vec3> v(n);
  // Braces evaluate left to right, which keeps x, y, z in text order.
  for (Vec3& p : v) p = {in.real(), in.real(), in.real()};
  return v;
}

}  // namespace

std::string check_curve(const NurbsCurve& c) {
  Box box;
  for (Vec3 p : c.ctrl) box.add(p);
  const double a = c.t0(), b = c.t1();
  auto ts = params(a, b);
  // Spans meet at the knots, so these are tested too; the cap bounds the work on a long knot
  // vector.
  for (std::size_t i = 0; i < c.knots.size() && i < 64; ++i) ts.push_back(c.knots[i]);
  for (double t : ts) {
    const Vec3 p = c.point(t);
    if (!finite(p)) return at("point not finite", t);
    if (!box.holds(p)) return at("point outside the control box", t);
    for (Vec3 d : c.derivs(2, t))
      if (!finite(d)) return at("derivative not finite", t);
    // A curve may report no tangent, which passes. The negated comparison also catches a NaN
    // length.
    if (const auto tan = c.tangent(t); tan && !(std::abs(tan->length() - 1.0) < 1e-9)) return at("tangent not unit", t);
  }
  const double len = c.length(a, b), chord = c.point(a).distance(c.point(b));
  if (!std::isfinite(len) || len < 0.0) return "length " + std::to_string(len);
  // No path is shorter than its chord. The box size is part of the slack because a short chord far
  // from the origin still carries the rounding of large coordinates.
  if (len < chord - 1e-9 * (chord + box.size())) return "length " + std::to_string(len) + " below the chord " + std::to_string(chord);
  const double u = c.closest_param(c.point(0.5 * (a + b)));
  // Only the range is checked: a curve that crosses itself can reach the same point at another
  // parameter.
  if (!(u >= a && u <= b)) return "closest parameter " + std::to_string(u) + " outside the domain";
  return {};
}

std::string check_surface(const NurbsSurface& s) {
  Box box;
  for (const auto& row : s.ctrl())
    for (Vec3 p : row) box.add(p);
  const auto d = s.domain();
  for (double u : params(d.u.first, d.u.second)) {
    for (double v : params(d.v.first, d.v.second)) {
      const Vec3 p = s.eval(u, v);
      if (!finite(p)) return at("point not finite", u) + ", " + std::to_string(v);
      if (!box.holds(p)) return at("point outside the control box", u) + ", " + std::to_string(v);
      const auto ds = s.derivs(u, v);
      if (!finite(ds.point) || !finite(ds.du) || !finite(ds.dv)) return at("derivative not finite", u);
      if (const auto n = s.normal(u, v); n && !(std::abs(n->length() - 1.0) < 1e-9)) return at("normal not unit", u);
    }
  }
  return {};
}

std::string nurbs_text(std::span<const std::uint8_t> data) {
  Tokens in(data);
  const std::string kind = in.word();
  if (kind == "curve") {
    // The degree is not capped, so huge values reach the constructor, which has to refuse them.
    const std::size_t degree = in.count();
    std::vector<double> knots = read_list(in);
    std::vector<Vec3> ctrl = read_points(in, in.list());
    std::vector<double> weights = read_list(in);
    const auto c = NurbsCurve::new_(degree, std::move(knots), std::move(ctrl), std::move(weights));
    return c ? check_curve(*c) : std::string();
  }
  if (kind == "surface") {
    const std::size_t du = in.count(), dv = in.count();
    std::vector<double> ku = read_list(in), kv = read_list(in);
    const std::size_t rows = in.list(), cols = in.list();
    // Each factor is at most 4096, so the product cannot overflow; 64 by 64 passes and 65 by 64
    // stops here.
    if (rows * cols > MAX_LIST) return {};
    Net ctrl(rows);
    for (auto& row : ctrl) row = read_points(in, cols);
    // The text holds no weight count: the weights take the shape of the net.
    WeightNet weights(rows, std::vector<double>(cols));
    for (auto& row : weights)
      for (double& w : row) w = in.real();
    const auto s = NurbsSurface::new_(du, dv, std::move(ku), std::move(kv), std::move(ctrl), std::move(weights));
    return s ? check_surface(*s) : std::string();
  }
  return {};
}

}  // namespace fuzz
