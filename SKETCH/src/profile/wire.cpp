// Closed wires: signed area and centroid by Green's theorem about the wire's first point, orientation,
// reversal, and region keys.
//
// Notation: O is the first point of the wire; the area is ½∮ cross(P − O, dP), the first moments about O
// are Mx = ∮ ½(x − Ox)² dy and My = −∮ ½(y − Oy)² dx.
#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

// Parts per knot span of the spline integrals: rational splines are cut finer.
constexpr std::size_t RATIONAL_PARTS = 8;

std::size_t parts(const spline::BSplineN<Vec2>& s) { return s.weights.empty() ? 1 : RATIONAL_PARTS; }

double area_term(const Curve2& curve, Vec2 o) {
  if (const auto* l = curve.as<Curve2::Line>()) return 0.5 * (l->start - o).cross(l->end - o);
  if (const auto* a = curve.as<Curve2::Arc>()) {
    const double r = a->radius, a0 = a->start_angle, a1 = a0 + a->sweep;
    const Vec2 c = a->centre - o;
    return 0.5 * (r * r * a->sweep + c.x * r * (std::sin(a1) - std::sin(a0)) + c.y * r * (std::cos(a0) - std::cos(a1)));
  }
  const auto& s = curve.as<Curve2::Spline>()->spline;
  const auto integrand = [](const Vec2& p, const Vec2& d, const Vec2&) { return p.cross(d); };
  return 0.5 * s.integrate(parts(s), o, integrand);
}

// Adds the edge's share of (Mx, My).
void add_moments(const Curve2& curve, Vec2 o, double& mx, double& my) {
  if (const auto* l = curve.as<Curve2::Line>()) {
    const Vec2 u = l->start - o, d = l->end - l->start;
    mx += 0.5 * d.y * (u.x * u.x + u.x * d.x + d.x * d.x / 3.0);
    my += -0.5 * d.x * (u.y * u.y + u.y * d.y + d.y * d.y / 3.0);
    return;
  }
  if (const auto* a = curve.as<Curve2::Arc>()) {
    const double r = a->radius, p = a->centre.x - o.x, q = a->centre.y - o.y;
    const auto fx = [&](double t) {
      const double s = std::sin(t);
      return p * p * s + 2.0 * p * r * (t / 2.0 + std::sin(2.0 * t) / 4.0) + r * r * (s - s * s * s / 3.0);
    };
    const auto fy = [&](double t) {
      const double c = std::cos(t);
      return -q * q * c + 2.0 * q * r * (t / 2.0 - std::sin(2.0 * t) / 4.0) + r * r * (c * c * c / 3.0 - c);
    };
    const double a0 = a->start_angle, a1 = a0 + a->sweep;
    mx += 0.5 * r * (fx(a1) - fx(a0));
    my += 0.5 * r * (fy(a1) - fy(a0));
    return;
  }
  const auto& s = curve.as<Curve2::Spline>()->spline;
  const auto x_moment = [](const Vec2& p, const Vec2& d, const Vec2&) { return 0.5 * p.x * p.x * d.y; };
  const auto y_moment = [](const Vec2& p, const Vec2& d, const Vec2&) { return -0.5 * p.y * p.y * d.x; };
  mx += s.integrate(parts(s), o, x_moment);
  my += s.integrate(parts(s), o, y_moment);
}

}  // namespace

double ClosedWire::signed_area() const {
  if (edges.empty()) return 0.0;
  const Vec2 o = edges.front().curve.evaluate(0.0);
  double area = 0.0;
  for (const ProfileEdge& e : edges) area += area_term(e.curve, o);
  return area;
}

Vec2 ClosedWire::centroid() const {
  if (edges.empty()) return {};
  const Vec2 o = edges.front().curve.evaluate(0.0);
  const double area = signed_area();
  if (area == 0.0) return o;
  double mx = 0.0, my = 0.0;
  for (const ProfileEdge& e : edges) add_moments(e.curve, o, mx, my);
  return o + Vec2{mx, my} / area;
}

ClosedWire ClosedWire::oriented(bool counter_clockwise) const {
  const double area = signed_area();
  const bool reverse = counter_clockwise ? area <= 0.0 : area > 0.0;
  return reverse ? reversed() : *this;
}

ClosedWire ClosedWire::reversed() const {
  ClosedWire out;
  out.edges.reserve(edges.size());
  for (auto it = edges.rbegin(); it != edges.rend(); ++it) out.edges.push_back({it->curve.reversed(), it->entity, it->segment});
  return out;
}

RegionKey RegionKey::of(const ClosedWire& wire) {
  RegionKey key;
  key.pairs.reserve(wire.edges.size());
  for (const ProfileEdge& e : wire.edges) key.pairs.emplace_back(e.entity, e.segment);
  std::sort(key.pairs.begin(), key.pairs.end());
  key.pairs.erase(std::unique(key.pairs.begin(), key.pairs.end()), key.pairs.end());
  return key;
}

}  // namespace ombric_sketch::profile
