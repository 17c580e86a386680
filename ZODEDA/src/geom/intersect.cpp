// Closed-form surface-surface intersections: coaxial surfaces of revolution by their meridians, the
// non-coaxial analytic pairs with a known closed form, touching points, and plane sections of extrusions.
#include "cadkernel/geom/intersect.hpp"

#include <algorithm>
#include <cmath>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "intersect/consts.hpp"
#include "intersect/common.hpp"

namespace cadkernel::geom::intersect {

using curve::Curve;
using math::Frame;
using math::Vec2;
using math::Vec3;
using surface::Meridian;
using surface::Surface;

namespace {

struct Axis {
  Vec3 o;
  Vec3 d;
};

// The axes along which the pair might share a meridian plane, in the order they are tried.
std::vector<Axis> candidate_axes(const Surface& a, const Surface& b) {
  std::vector<Axis> axes;
  const auto own_axis = [&](const Surface& s) {
    if (const auto* c = s.as<Surface::Cylinder>()) axes.push_back({c->f.o, c->f.z});
    if (const auto* c = s.as<Surface::Cone>()) axes.push_back({c->f.o, c->f.z});
    if (const auto* t = s.as<Surface::Torus>()) axes.push_back({t->f.o, t->f.z});
  };
  own_axis(a);
  own_axis(b);
  const auto* sa = a.as<Surface::Sphere>();
  const auto* sb = b.as<Surface::Sphere>();
  if (sa && b.as<Surface::Plane>()) axes.push_back({sa->f.o, b.as<Surface::Plane>()->f.z});
  if (sb && a.as<Surface::Plane>()) axes.push_back({sb->f.o, a.as<Surface::Plane>()->f.z});
  if (sa && sb) {
    const Vec3 d = sb->f.o - sa->f.o;
    const double len = d.length();
    if (len > tol::DIVISOR_FLOOR) axes.push_back({sa->f.o, d / len});
  }
  return axes;
}

std::optional<std::vector<Curve>> common_axis(const Surface& a, const Surface& b) {
  for (const Axis& ax : candidate_axes(a, b)) {
    const auto ma = a.meridian(ax.o, ax.d);
    if (!ma) continue;
    const auto mb = b.meridian(ax.o, ax.d);
    if (!mb) continue;
    const Vec3 aux = std::abs(ax.d.x) < k::AUX_SWITCH ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
    const Vec3 ref = ax.d.cross(aux).unit();
    std::vector<Curve> circles;
    for (const Vec2 p : meridian_points(*ma, *mb)) {
      if (p.x > tol::LINEAR) circles.push_back(Curve{Curve::Circle{Frame::new_(ax.o + ax.d * p.y, ax.d, ref), p.x}});
    }
    return circles;
  }
  return std::nullopt;
}

Curve line(Vec3 o, Vec3 d) { return Curve{Curve::Line{o, d}}; }

std::optional<std::vector<Curve>> plane_plane(const Frame& pa, const Frame& pb) {
  const Vec3 na = pa.z;
  const Vec3 nb = pb.z;
  const Vec3 u = na.cross(nb);
  if (u.length() < tol::LINEAR) return std::vector<Curve>{};
  // Cramer's rule on the rows na, nb, u.
  const double det = na.dot(nb.cross(u));
  if (std::abs(det) < tol::DIVISOR_FLOOR) return std::nullopt;
  const Vec3 p = (na.dot(pa.o) * nb.cross(u) + nb.dot(pb.o) * u.cross(na) + u.dot(pa.o) * na.cross(nb)) / det;
  return std::vector<Curve>{line(p, u.unit())};
}

std::vector<Curve> plane_cylinder(const Frame& pl, const Surface::Cylinder& cy) {
  const Vec3 n = pl.z;
  const Vec3 z = cy.f.z;
  const double c = n.dot(z);
  const double s = n.dot(cy.f.o - pl.o);
  if (std::abs(c) >= tol::LINEAR) {
    const Vec3 centre = cy.f.o - z * (s / c);
    const Frame f = Frame::new_(centre, n, n.cross(z.cross(n).unit()));
    return {Curve{Curve::Ellipse{f, cy.r / std::abs(c), cy.r}}};
  }
  if (std::abs(s) > cy.r + tol::LINEAR) return {};
  const Vec3 foot = cy.f.o - n * s;
  if (std::abs(s) > cy.r - tol::LINEAR) return {line(foot, z)};
  const Vec3 side = n.cross(z).unit();
  const double w = std::sqrt(cy.r * cy.r - s * s);
  return {line(foot + side * w, z), line(foot - side * w, z)};
}

std::optional<std::vector<Curve>> plane_cone(const Frame& pl, const Surface::Cone& co) {
  const Frame& f = co.f;
  const Vec3 apex = f.o - f.z * (co.r / std::tan(co.a));
  // Written so that a NaN apex (a cone with no apex) gives no answer.
  if (!(std::abs(pl.z.dot(apex - pl.o)) <= tol::LINEAR)) return std::nullopt;
  const double sa = std::sin(co.a);
  const double ca = std::cos(co.a);
  // A plane passing the apex within the tolerance cuts the cone along lines in the plane: each generator in the
  // plane's direction moved onto the plane across the cone's tangent plane along it (straight onto the plane
  // where the plane touches the cone there), which leaves it on the cone to far below the tolerance wherever
  // the cone is wider than the move, and on the plane's face, not beside it.
  const double off = pl.z.dot(apex - pl.o);
  std::vector<Curve> lines;
  for (double t : math::solve_trig(sa * pl.z.dot(f.x), sa * pl.z.dot(f.y), ca * pl.z.dot(f.z))) {
    const Vec3 radial = std::cos(t) * f.x + std::sin(t) * f.y;
    const Vec3 normal = ca * radial - sa * f.z;
    const double c = pl.z.dot(normal);
    const Vec3 across = 1.0 - c * c > k::CONE_PLANE_CROSSING ? (pl.z - normal * c) / (1.0 - c * c) : pl.z;
    lines.push_back(line(apex - across * off, ca * f.z + sa * radial));
  }
  return lines;
}

std::optional<std::vector<Curve>> plane_torus(const Frame& pl, const Surface::Torus& to) {
  const Vec3 n = pl.z;
  if (std::abs(n.dot(to.f.z)) >= tol::LINEAR || std::abs(n.dot(to.f.o - pl.o)) >= tol::LINEAR) return std::nullopt;
  const Vec3 side = n.cross(to.f.z).unit();
  std::vector<Curve> circles;
  // Centred on the plane: one passing the axis within the tolerance cuts the tube along circles in it.
  for (const Vec3 c : {to.f.o + side * to.major, to.f.o - side * to.major}) {
    circles.push_back(Curve{Curve::Circle{Frame::new_(c - n * n.dot(c - pl.o), n, side), to.minor}});
  }
  return circles;
}

std::optional<std::vector<Curve>> cylinder_cylinder(const Surface::Cylinder& a, const Surface::Cylinder& b) {
  const Vec3 za = a.f.z;
  if (!za.is_parallel(b.f.z)) return std::nullopt;
  const Vec3 off = b.f.o - a.f.o;
  const Vec3 v = off - za * off.dot(za);
  const double dist = v.length();
  if (dist <= tol::DIVISOR_FLOOR) return std::nullopt;
  const Vec3 ex = v / dist;
  const Vec3 ey = za.cross(ex);
  std::vector<Curve> lines;
  for (const Vec2 p : circle_circle(0.0, 0.0, a.r, dist, 0.0, b.r)) lines.push_back(line(a.f.o + ex * p.x + ey * p.y, za));
  return lines;
}

std::optional<std::vector<Curve>> by_kinds(const Surface& a, const Surface& b) {
  if (const auto* pa = a.as<Surface::Plane>()) {
    if (const auto* pb = b.as<Surface::Plane>()) return plane_plane(pa->f, pb->f);
    if (const auto* cy = b.as<Surface::Cylinder>()) return plane_cylinder(pa->f, *cy);
    if (const auto* co = b.as<Surface::Cone>()) return plane_cone(pa->f, *co);
    if (const auto* to = b.as<Surface::Torus>()) return plane_torus(pa->f, *to);
    return std::nullopt;
  }
  const auto* ca = a.as<Surface::Cylinder>();
  const auto* cb = b.as<Surface::Cylinder>();
  if (ca && cb) return cylinder_cylinder(*ca, *cb);
  return std::nullopt;
}

// The pairs the table knows only with the plane first.
bool known_swapped(const Surface& a, const Surface& b) {
  return b.as<Surface::Plane>() &&
         (a.as<Surface::Cylinder>() || a.as<Surface::Cone>() || a.as<Surface::Torus>());
}

}  // namespace

SsiAnswer analytic_ssi(const Surface& a, const Surface& b) {
  if (auto curves = common_axis(a, b)) return {std::move(curves), false};
  if (auto curves = by_kinds(a, b)) return {std::move(curves), false};
  return {std::nullopt, known_swapped(a, b)};
}

namespace {

// The extrusion vector when the surface is a straight extrusion along u, degree 1 with two rows.
std::optional<Vec3> extrusion_along_u(const nurbs::surface::NurbsSurface& s) {
  const auto& rows = s.ctrl();
  const auto& w = s.weights();
  if (rows.size() != 2 || s.degree_u() != 1 || rows[0].empty()) return std::nullopt;
  const Vec3 d = rows[1][0] - rows[0][0];
  const double len = d.length();
  if (!(len > tol::DIVISOR_FLOOR)) return std::nullopt;
  const Vec3 dn = d / len;
  if (rows[1].size() != rows[0].size()) return std::nullopt;
  for (std::size_t j = 0; j < rows[0].size(); ++j) {
    if (!(std::abs((rows[0][j] - rows[0][0]).dot(dn)) <= tol::LINEAR)) return std::nullopt;
    if (!(rows[1][j].distance(rows[0][j] + d) <= tol::LINEAR)) return std::nullopt;
  }
  if (w.size() != 2 || w[0] != w[1]) return std::nullopt;
  return d;
}

}  // namespace

std::optional<std::vector<Curve>> extrusion_section(const Frame& plane, const surface::NurbsPtr& s) {
  std::optional<nurbs::surface::NurbsSurface> transposed;
  const nurbs::surface::NurbsSurface* ext = s.get();
  auto d = extrusion_along_u(*ext);
  if (!d) {
    transposed = s->transposed();
    ext = &*transposed;
    d = extrusion_along_u(*ext);
    if (!d) return std::nullopt;
  }
  const Vec3 n = plane.z;
  if (d->cross(n).length() > d->length() * tol::LINEAR * n.length()) return std::nullopt;
  const auto& rows = ext->ctrl();
  const double h0 = n.dot(rows[0][0] - plane.o);
  const double h1 = n.dot(rows[1][0] - plane.o);
  if (std::abs(h0) < tol::LINEAR || std::abs(h1) < tol::LINEAR) return std::nullopt;
  const double t = h0 / (h0 - h1);
  if (!(t >= 0.0 && t <= 1.0)) return std::vector<Curve>{};
  const auto& ku = ext->knots_u();
  const double u = ku[1] + std::min(t, 1.0) * (ku[2] - ku[1]);
  const Curve iso{Curve::Nurbs{std::make_shared<const nurbs::curve::NurbsCurve>(ext->iso_u(u))}};
  const auto dom = iso.domain();
  std::vector<Vec3> pts;
  for (double p : iso.sample(dom->first, dom->second, INFINITY, k::SECTION_ANGLE)) {
    const Vec3 q = iso.eval(p);
    if (!(std::abs(n.dot(q - plane.o)) < tol::LINEAR)) return std::nullopt;
    pts.push_back(q);
  }
  return std::vector<Curve>{
      poly_on(std::move(pts), false, Surface{Surface::Plane{plane}}, Surface{Surface::Nurbs{s}})};
}

Curve poly_on(std::vector<Vec3> pts, bool closed, const Surface& a, const Surface& b) {
  return Curve{Curve::Poly{
      std::make_shared<const curve::PolyCurve>(curve::PolyCurve::new_(std::move(pts), closed, std::pair{a, b}))}};
}

double box_scale(const math::BBox& box) {
  const double d = box.is_empty() ? tol::SECOND : (box.max - box.min).length();
  return std::max(d, tol::SECOND);
}

}  // namespace cadkernel::geom::intersect
