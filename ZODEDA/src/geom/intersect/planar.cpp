// Planar closed forms (two circles, two meridians) and the touching points of spheres, cylinders and cones.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "consts.hpp"

namespace cadkernel::geom::intersect {

using math::Vec2;
using math::Vec3;
using surface::Meridian;
using surface::Surface;

std::vector<Vec2> circle_circle(double x1, double y1, double r1, double x2, double y2, double r2) {
  const Vec2 c1{x1, y1};
  const Vec2 c2{x2, y2};
  const double dist = (c2 - c1).length();
  if (dist < k::PLANAR_DEGENERATE || dist > r1 + r2 + tol::LINEAR || dist < std::abs(r1 - r2) - tol::LINEAR) {
    return {};
  }
  const Vec2 u = (c2 - c1) / dist;
  const double a = std::clamp((r1 * r1 + dist * dist - r2 * r2) / (2.0 * dist), -r1, r1);
  const Vec2 foot = c1 + u * a;
  if (dist < std::abs(r1 - r2) + tol::LINEAR || dist > r1 + r2 - tol::LINEAR) return {foot};
  const double h2 = r1 * r1 - a * a;
  const double floor = std::max(r1, 1.0) * tol::LINEAR;
  if (h2 <= floor * floor) return {foot};
  const double h = std::sqrt(h2);
  return {foot + Vec2{-u.y, u.x} * h, foot + Vec2{u.y, -u.x} * h};
}

std::vector<Vec2> meridian_points(const Meridian& m1, const Meridian& m2) {
  const auto* l1 = std::get_if<Meridian::Line>(&m1.kind);
  const auto* l2 = std::get_if<Meridian::Line>(&m2.kind);
  const auto* c1 = std::get_if<Meridian::Circle>(&m1.kind);
  const auto* c2 = std::get_if<Meridian::Circle>(&m2.kind);
  if (l1 && l2) {
    const double cross = l1->d.cross(l2->d);
    if (std::abs(cross) < k::PLANAR_DEGENERATE) return {};
    const Vec2 w = l2->p - l1->p;
    const double s = (l2->d.y * w.x - l2->d.x * w.y) / cross;
    return {l1->p + l1->d * s};
  }
  if (c1 && c2) return circle_circle(c1->c.x, c1->c.y, c1->r, c2->c.x, c2->c.y, c2->r);
  const Meridian::Line& l = l1 ? *l1 : *l2;
  const Meridian::Circle& c = c1 ? *c1 : *c2;
  const double len = l.d.length();
  if (len <= tol::DIVISOR_FLOOR) return {};
  const Vec2 d = l.d / len;
  const Vec2 foot = l.p + d * (c.c - l.p).dot(d);
  const double dist = (foot - c.c).length();
  if (dist > c.r + tol::LINEAR) return {};
  if (dist > c.r - tol::LINEAR) return {foot};
  const double h = std::sqrt(c.r * c.r - dist * dist);
  return {foot - d * h, foot + d * h};
}

namespace {

// A cone or cylinder: frame, radius at v = 0 and half-angle (0 for a cylinder).
struct Ruled {
  math::Frame f;
  double r = 0.0;
  double a = 0.0;
};

std::optional<Ruled> ruled_revolution(const Surface& s) {
  if (const auto* c = s.as<Surface::Cone>()) return Ruled{c->f, c->r, c->a};
  if (const auto* c = s.as<Surface::Cylinder>()) return Ruled{c->f, c->r, 0.0};
  return std::nullopt;
}

// Points where two cones (or a cone and a cylinder) with non-parallel axes touch. A common normal n has n·z
// fixed by each half-angle up to the side, which leaves at most two directions per choice of sides; each
// surface touches its tangent plane across n along one ruling, and the two rulings must cross.
void cone_touches(const Ruled& p, const Ruled& q, const Surface& a, const Surface& b, std::vector<Vec3>& out) {
  const Vec3 z1 = p.f.z;
  const Vec3 z2 = q.f.z;
  const Vec3 cross = z1.cross(z2);
  if (cross.length() < tol::LINEAR) return;
  const double sine2 = cross.dot(cross);
  const double c = z1.dot(z2);
  // The ruling of s along which its normal (cos a·radial − sin a·z) is side·n: a point and the direction.
  const auto ruling = [](const Ruled& s, Vec3 n, double side) {
    const Vec3 e = (n - s.f.z * n.dot(s.f.z)) * (side / std::cos(s.a));
    return std::pair{s.f.o + e * s.r, e * std::tan(s.a) + s.f.z};
  };
  for (const double side : {1.0, -1.0}) {
    const double h1 = -std::sin(p.a);
    const double h2 = -side * std::sin(q.a);
    // n = λ·z1 + μ·z2 + ν·(z1 × z2) with n·z1 = h1 and n·z2 = h2.
    const Vec3 base = z1 * ((h1 - c * h2) / sine2) + z2 * ((h2 - c * h1) / sine2);
    const double nu2 = (1.0 - base.dot(base)) / sine2;
    if (nu2 < -tol::LINEAR) continue;
    const double nu = std::sqrt(std::max(nu2, 0.0));
    for (const double turn : {1.0, -1.0}) {
      const Vec3 n = base + cross * (turn * nu);
      const auto [g1, d1] = ruling(p, n, 1.0);
      const auto [g2, d2] = ruling(q, n, side);
      // Closest points of the two rulings.
      const Vec3 w = g1 - g2;
      const double aa = d1.dot(d1), bb = d1.dot(d2), cc = d2.dot(d2), dd = d1.dot(w), ee = d2.dot(w);
      const double den = aa * cc - bb * bb;
      if (!(den > tol::LINEAR * aa * cc)) continue;
      const Vec3 x1 = g1 + d1 * ((bb * ee - cc * dd) / den);
      const Vec3 x2 = g2 + d2 * ((aa * ee - bb * dd) / den);
      const Vec3 t = (x1 + x2) * 0.5;
      if (x1.distance(x2) < tol::LINEAR && std::abs(a.sdf(t)) < tol::LINEAR && std::abs(b.sdf(t)) < tol::LINEAR &&
          std::none_of(out.begin(), out.end(), [&](Vec3 o) { return o.distance(t) < tol::LINEAR; }))
        out.push_back(t);
      if (nu == 0.0) break;
    }
  }
}

}  // namespace

std::vector<Vec3> touch_points(const Surface& a, const Surface& b) {
  std::vector<Vec3> out;
  const auto keep_on = [&](const Surface& s, Vec3 p) {
    if (std::abs(s.sdf(p)) < tol::LINEAR) out.push_back(p);
  };
  const auto* ca = a.as<Surface::Cylinder>();
  const auto* cb = b.as<Surface::Cylinder>();
  const auto* sa = a.as<Surface::Sphere>();
  const auto* sb = b.as<Surface::Sphere>();
  if ((sa && cb) || (ca && sb)) {
    const auto& sph = sa ? *sa : *sb;
    const auto& cyl = ca ? *ca : *cb;
    const Surface& cyl_surface = ca ? a : b;
    const Vec3 rel = sph.f.o - cyl.f.o;
    const Vec3 off = rel - cyl.f.z * rel.dot(cyl.f.z);
    const double len = off.length();
    if (len < tol::LINEAR) return out;
    const Vec3 m = off / len;
    keep_on(cyl_surface, sph.f.o + m * sph.r);
    keep_on(cyl_surface, sph.f.o - m * sph.r);
  } else if (ca && cb) {
    const Vec3 za = ca->f.z;
    const Vec3 zb = cb->f.z;
    const Vec3 cross = za.cross(zb);
    if (cross.length() < tol::LINEAR) return out;
    const Vec3 w = ca->f.o - cb->f.o;
    const double ab = za.dot(zb);
    const Vec3 p = ca->f.o + za * ((ab * zb.dot(w) - za.dot(w)) / (1.0 - ab * ab));
    const Vec3 m = cross.unit();
    keep_on(b, p + m * ca->r);
    keep_on(b, p - m * ca->r);
  } else if (const auto ra = ruled_revolution(a), rb = ruled_revolution(b); ra && rb) {
    cone_touches(*ra, *rb, a, b, out);
  }
  return out;
}

}  // namespace cadkernel::geom::intersect
