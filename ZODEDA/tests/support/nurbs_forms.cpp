// Exact NURBS forms of analytic test bodies: planes as bilinear patches over the face's extent,
// surfaces of revolution as rational revolves of their meridian, lines and arcs as NURBS curves.
#include "support/nurbs_forms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::support {

namespace {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;

// Share of the parameter extent by which a patch overhangs its face on each side.
constexpr double OVERHANG = 0.01;

// Starts inside out, so the first point taken in sets all four bounds.
struct UvBox {
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
};

// The face's extent in its own (unwrapped) parameters, grown by the overhang.
UvBox extent(const topo::Solid& s, const topo::Face& f) {
  // The tolerance scales with the body but has a floor: size 50 gives 0.005, and sizes below 1
  // give 1e-4.
  const auto fp = topo::facepoly::FacePoly::of_loops(s, f, f.loops, 1e-4 * std::max(s.size(), 1.0));
  UvBox b;
  for (const auto& loop : fp.loops)
    for (const math::Vec2 q : loop) {
      b.u0 = std::min(b.u0, q.x);
      b.u1 = std::max(b.u1, q.x);
      b.v0 = std::min(b.v0, q.y);
      b.v1 = std::max(b.v1, q.y);
    }
  // An extent of 0 to 10 becomes -0.1 to 10.1, so the face's boundary lies inside the patch
  // instead of on its rim.
  const double mu = OVERHANG * (b.u1 - b.u0), mv = OVERHANG * (b.v1 - b.v0);
  return {b.u0 - mu, b.u1 + mu, b.v0 - mv, b.v1 + mv};
}

// The sweep starts where the meridian already lies, so callers must place it at the face's first
// angle. A failed revolve panics, leaving callers no error to handle.
NurbsSurface revolved(const NurbsCurve& meridian, const Frame& f, double sweep) {
  auto s = NurbsSurface::revolve(meridian, f.o, f.z, sweep);
  if (!s) base::panic("nurbs_form: " + s.error());
  return std::move(*s);
}

// Builds the patch only over the face's grown extent, not over the whole analytic surface. The
// parameters of the result are its own, so points must be found on it again by inversion, as
// nurbs_form does.
NurbsSurface surface_form(const topo::Solid& s, const topo::Face& face) {
  const Surface& g = face.surface;
  const UvBox b = extent(s, face);
  if (g.as<Surface::Plane>()) {
    // A plane's point is linear in u and v, so four corners reproduce it exactly.
    return bilinear(g.eval(b.u0, b.v0), g.eval(b.u1, b.v0), g.eval(b.u0, b.v1), g.eval(b.u1, b.v1));
  }
  // Surfaces of revolution: the meridian at u0 turned about the axis through the face's angular extent.
  const auto turned = [&](const Frame& f, const NurbsCurve& meridian) { return revolved(meridian, f, b.u1 - b.u0); };
  // Cylinders and cones both have a straight meridian, so two points at u0 fix it.
  if (const auto* c = g.as<Surface::Cylinder>())
    return turned(c->f, NurbsCurve::from_line(g.eval(b.u0, b.v0), g.eval(b.u0, b.v1)));
  if (const auto* c = g.as<Surface::Cone>())
    return turned(c->f, NurbsCurve::from_line(g.eval(b.u0, b.v0), g.eval(b.u0, b.v1)));
  if (const auto* sp = g.as<Surface::Sphere>()) {
    const Vec3 radial = std::cos(b.u0) * sp->f.x + std::sin(b.u0) * sp->f.y;
    // With x pointing radially and y along the sphere's axis, the arc's angle is the latitude, and
    // v can be passed on unchanged.
    const Frame plane{sp->f.o, radial, sp->f.z, radial.cross(sp->f.z)};
    // The overhang can carry v past a pole, where the meridian would run down the far side and
    // cover the sphere twice. A face from 0 to π/2 grows to about 1.587 and is cut back to 1.571.
    const double v0 = std::max(b.v0, -std::numbers::pi / 2), v1 = std::min(b.v1, std::numbers::pi / 2);
    auto arc = NurbsCurve::from_circle_arc(plane, sp->r, v0, v1);
    if (!arc) base::panic("nurbs_form: " + arc.error());
    return turned(sp->f, *arc);
  }
  if (const auto* t = g.as<Surface::Torus>()) {
    const Vec3 radial = std::cos(b.u0) * t->f.x + std::sin(b.u0) * t->f.y;
    // The tube circle's centre lies the major radius out from the axis, and its angle is v. There
    // is no pole here, so v needs no clamp.
    const Frame tube{t->f.o + radial * t->major, radial, t->f.z, radial.cross(t->f.z)};
    auto arc = NurbsCurve::from_circle_arc(tube, t->minor, b.v0, b.v1);
    if (!arc) base::panic("nurbs_form: " + arc.error());
    return turned(t->f, *arc);
  }
  base::panic("nurbs_form: no NURBS form for this surface kind");
}

// The new curve runs from the point at t0 to the point at t1, so the edge's end vertices and the
// coedge directions still fit. Kinds other than line and circle come back unchanged.
Curve curve_form(const topo::Edge& e) {
  if (e.curve.as<Curve::Line>())
    return Curve::Nurbs{std::make_shared<const NurbsCurve>(NurbsCurve::from_line(e.curve.eval(e.t0), e.curve.eval(e.t1)))};
  if (const auto* c = e.curve.as<Curve::Circle>()) {
    auto arc = NurbsCurve::from_circle_arc(c->f, c->r, e.t0, e.t1);
    if (!arc) base::panic("nurbs_form: " + arc.error());
    return Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(*arc))};
  }
  return e.curve;
}

}  // namespace

// The outer index of the control net runs along u, hence p00 and p01 in the first row. Unit
// weights make the patch polynomial.
NurbsSurface bilinear(Vec3 p00, Vec3 p10, Vec3 p01, Vec3 p11) {
  auto s = NurbsSurface::new_(1, 1, {0.0, 0.0, 1.0, 1.0}, {0.0, 0.0, 1.0, 1.0}, {{p00, p01}, {p10, p11}},
                              {{1.0, 1.0}, {1.0, 1.0}});
  if (!s) base::panic("bilinear: " + s.error());
  return std::move(*s);
}

// hi must exceed lo on every axis: a zero extent flattens patches, and a single negative one turns
// all six normals inward.
topo::Solid nurbs_box(Vec3 lo, Vec3 hi) {
  const Vec3 d = hi - lo;
  const Vec3 X{d.x, 0.0, 0.0}, Y{0.0, d.y, 0.0}, Z{0.0, 0.0, d.z};
  // Corner and the two sides along u and v, u × v pointing out of the box.
  const std::pair<Vec3, std::pair<Vec3, Vec3>> sides[] = {
      {lo, {Y, X}}, {lo, {X, Z}}, {lo + Z, {X, Y}}, {lo + X, {Y, Z}}, {lo + Y, {Z, X}}, {lo, {Z, Y}},
  };
  std::vector<topo::Solid> sheets;
  std::uint64_t tag = 1;
  for (const auto& [o, uv] : sides) {
    const auto [a, b] = uv;
    auto sheet = ops::bodies::sheet_from_surface(bilinear(o, o + a, o + b, o + a + b));
    if (!sheet) base::panic("nurbs_box: " + sheet.error().display());
    // Tags go on before sewing, while each sheet still has its one face at index 0; they follow
    // the table, so -z gets 1 and +z gets 3.
    sheet->faces[0].tag = tag++;
    sheets.push_back(std::move(*sheet));
  }
  auto box = ops::bodies::sew(sheets);
  if (!box) base::panic("nurbs_box: " + box.error().display());
  return std::move(*box);
}

// Works on a copy and swaps geometry only, so all indices stay valid. Extents and normals are read
// from the untouched input, not from the half-converted copy.
topo::Solid nurbs_form(const topo::Solid& solid, bool tori) {
  topo::Solid out = solid;
  for (std::size_t i = 0; i < solid.faces.size(); ++i) {
    const topo::Face& face = solid.faces[i];
    if (face.surface.as<Surface::Nurbs>() || (!tori && face.surface.as<Surface::Torus>())) continue;
    auto nurbs = std::make_shared<const NurbsSurface>(surface_form(solid, face));
    // Outward normals compared at the middle of the first boundary edge.
    const topo::Edge& e = solid.edge(face.loops.at(0).at(0).edge);
    // The middle of the edge keeps the probe away from its end vertices, where a cone's apex, for
    // one, has no normal. The face needs a non-empty first loop, or at() throws.
    const Vec3 q = e.curve.eval(0.5 * (e.t0 + e.t1));
    const auto [u, v] = nurbs->closest_point(q);
    const auto n = nurbs->normal(u, v);
    if (!n) base::panic("nurbs_form: no normal on the new surface");
    topo::Face& f = out.faces[i];
    f.surface = Surface::Nurbs{std::move(nurbs)};
    // A patch normal of +z on a face whose normal is -z gives a dot product of -1, so the face is
    // marked reversed.
    f.reversed = n->dot(face.normal_at(q)) < 0.0;
    // The old centre was given in the analytic surface's parameters, which do not apply to the new
    // patch.
    f.uv_center = {0.0, 0.0};
  }
  for (auto& e : out.edges) {
    if (e.curve.as<Curve::Nurbs>()) continue;
    Curve c = curve_form(e);
    if (const auto* n = c.as<Curve::Nurbs>()) {
      // curve_form has already used the old range, so it can be replaced now: a half circle's π to
      // 2π gives way to the new curve's own range.
      e.t0 = n->c->t0();
      e.t1 = n->c->t1();
    }
    // Moved last, because n points into c.
    e.curve = std::move(c);
  }
  return out;
}

}  // namespace cadkernel::support
