// Proofs that no face of one solid passes through a face of another: support bounds of faces along
// directions, the coincident-plane and standing-cylinder cases, and coaxial cylinders.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/numtext.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "search.hpp"

namespace cadkernel::query {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;

namespace {

// Lowest d·x over the arc o + α' cos t + β' sin t for t in [t0, t1], where (α, β) are the direction's
// components scaled by the radii; +∞ when the arc misses the lowest point of its full curve.
double arc_low(double d_o, double alpha, double beta, double t0, double t1) {
  // The sum α cos t + β sin t equals hypot(α, β)·cos(t − atan2(β, α)), so it is lowest half a turn
  // past atan2(β, α).
  const double theta = std::atan2(beta, alpha) + std::numbers::pi;
  const double g = math::turn_remainder(theta - t0);
  // An arc that stops at or before that angle has its lowest point at one of its ends, which
  // face_lower_bound adds from the vertices, so +∞ loses nothing. With α = 2, β = 0 and the arc
  // [0, π/2], the lowest angle π is not reached and the answer is +∞; over [0, 3π/2] it is d_o −
  // 2.
  if (t1 <= t0 + g) return INFINITY;
  return d_o - std::hypot(alpha, beta);
}

// Smallest d·P over the points; +∞ for none.
template <class Points>
double lowest(const Points& pts, Vec3 d) {
  double low = INFINITY;
  for (const Vec3& p : pts) low = std::fmin(low, d.dot(p));
  return low;
}

// The curve-kind term of one edge, or none for a polyline.
std::optional<double> edge_term(const topo::Edge& e, Vec3 d) {
  // Along a line d·x is lowest at an end, and face_lower_bound takes both end vertices itself. +∞
  // therefore means "adds nothing", while an empty answer means "no bound known" and makes the
  // whole face's bound fail.
  if (e.curve.as<Curve::Line>()) return INFINITY;
  if (const auto* c = e.curve.as<Curve::Circle>()) {
    return arc_low(d.dot(c->f.o), c->r * d.dot(c->f.x), c->r * d.dot(c->f.y), e.t0, e.t1);
  }
  if (const auto* c = e.curve.as<Curve::Ellipse>()) {
    return arc_low(d.dot(c->f.o), c->a * d.dot(c->f.x), c->b * d.dot(c->f.y), e.t0, e.t1);
  }
  // With positive weights the curve stays in the hull of its control points, so the lowest of them
  // is a lower bound. It may lie below the curve, which can cost a proof but not make a false one.
  if (const auto* c = e.curve.as<Curve::Nurbs>()) return lowest(c->c->ctrl, d);
  return std::nullopt;
}

// What the inside of a face can add below its boundary: +∞ where d·x has no lowest point away from
// the edges, empty where no bound is given. The direction must have unit length, since radii are
// subtracted unscaled.
std::optional<double> surface_term(const Surface& s, Vec3 d) {
  if (s.as<Surface::Plane>()) return INFINITY;
  if (const auto* c = s.as<Surface::Cylinder>()) {
    // When d leans along the axis, sliding along a ruling keeps lowering d·x until an edge stops
    // it, so the edges decide. Only a direction square to the axis has a lowest ruling inside, at
    // d·o − r: for an axis through the origin and r = 5 that is −5.
    return std::fabs(d.dot(c->f.z)) < tol::LINEAR ? d.dot(c->f.o) - c->r : INFINITY;
  }
  if (const auto* c = s.as<Surface::Cone>()) {
    // With a as the half angle, d·x is level along a ruling only where d is parallel to the
    // surface normal there, which needs |d·z| = |sin a|. Close to that no bound is offered.
    if (std::fabs(std::fabs(d.dot(c->f.z)) - std::fabs(std::sin(c->a))) < tol::LINEAR) return std::nullopt;
    return INFINITY;
  }
  // This bounds the full sphere, whichever part of it the face covers, so a small cap may get a
  // lower value than it reaches.
  if (const auto* c = s.as<Surface::Sphere>()) return d.dot(c->f.o) - c->r;
  if (const auto* t = s.as<Surface::Torus>()) {
    const Vec3 z = t->f.z;
    // The centre circle reaches major times the part of d square to the axis, and the tube adds
    // minor in every direction. Along the axis the bound is d·o − minor; square to it, d·o − major
    // − minor.
    return d.dot(t->f.o) - t->major * (d - z * d.dot(z)).length() - t->minor;
  }
  if (const auto* n = s.as<Surface::Nurbs>()) {
    double low = INFINITY;
    for (const auto& row : n->s->ctrl()) low = std::fmin(low, lowest(row, d));
    return low;
  }
  return std::nullopt;
}

// The normal pointing out of the solid: a reversed face uses its surface against the frame's z.
Vec3 plane_normal(const Surface::Plane& p, bool reversed) { return reversed ? -p.f.z : p.f.z; }

// Face q of solid sq cannot cross planar face p of solid sp: q stays on p's outer side.
bool plane_test(const topo::Solid& sp, std::size_t p, const topo::Solid& sq, std::size_t q, double margin) {
  const topo::Face& fp = sp.face(p);
  const auto* pl = fp.surface.as<Surface::Plane>();
  if (!pl) return false;
  const Vec3 np = plane_normal(*pl, fp.reversed);
  const double dp = np.dot(pl->f.o);
  const topo::Face& fq = sq.face(q);
  if (const auto* ql = fq.surface.as<Surface::Plane>()) {
    const Vec3 nq = plane_normal(*ql, fq.reversed);
    // For coincident planes facing each other nq·o is −dp, so the sum vanishes: np = +z at height
    // 3 gives 3, nq = −z there gives −3. Planes through the origin also sum to zero when they face
    // the same way, so the sign of np·nq decides.
    if (np.cross(nq).length() < margin && std::fabs(dp + nq.dot(ql->f.o)) < margin) return np.dot(nq) < 0.0;
  }
  // Otherwise q's lowest reach along np may dip under the plane by no more than the margin. A
  // missing bound proves nothing and counts as failure.
  const auto lb = face_lower_bound(sq, q, np);
  return lb && *lb >= dp - margin;
}

// Distance from x to an edge of the plane face in the standing-cylinder test.
double edge_reach(const SolidIndex& index, std::size_t e, Vec3 x) {
  const topo::Edge& edge = index.solid->edge(e);
  if (edge.curve.as<Curve::Line>()) {
    return (detail::closest_on_segment(x, index.solid->vertex(edge.v0), index.solid->vertex(edge.v1)) - x).length();
  }
  if (edge.curve.as<Curve::Circle>()) {
    const double t = edge.curve.param_in(x, edge.t0, edge.t1);
    double d = (edge.curve.eval(t) - x).length();
    // The arc's ends are measured as well, so the result never exceeds the distance to either of
    // them.
    d = std::fmin(d, (edge.curve.eval(edge.t0) - x).length());
    return std::fmin(d, (edge.curve.eval(edge.t1) - x).length());
  }
  // Other curves are measured by their box, which is no farther away than the curve inside it, so
  // an error here can only withhold the proof.
  return box_distance(index.edge_boxes[e], x);
}

// Cylinder face c of ic stands on plane face p of ip with its axis outside p and no edge of p reaching in.
bool cylinder_plane_test(const SolidIndex& ic, std::size_t c, const SolidIndex& ip, std::size_t p, double margin) {
  const auto* cyl = ic.solid->face(c).surface.as<Surface::Cylinder>();
  const topo::Face& fp = ip.solid->face(p);
  const auto* pl = fp.surface.as<Surface::Plane>();
  if (!cyl || !pl) return false;
  const Vec3 z = cyl->f.z;
  const Vec3 np = pl->f.z;
  // Written as a negated comparison so that a NaN also fails the test.
  if (!(z.cross(np).length() < margin)) return false;
  // The point where the axis pierces the plane. The axis is nearly parallel to the normal here, so
  // the divisor is near ±1, and its sign cancels: from o at z = 2 to a plane at z = 5 the step is
  // 3 either way.
  const Vec3 x = cyl->f.o + z * (np.dot(pl->f.o - cyl->f.o) / z.dot(np));
  if (topo::facepoly::locate_in_face(*ip.solid, fp, ip.polys[p], x, tol::LINEAR) != topo::facepoly::Loc::Out) {
    return false;
  }
  for (const auto& loop : fp.loops) {
    for (const topo::Coedge& ce : loop) {
      // The cylinder cuts the plane in a circle of radius r about x. As x is outside the face, the
      // face could enter that disc only by bringing an edge into it. With r = 5 and a margin of
      // 0.01, an edge 4.995 away passes and one 4.9 away fails.
      if (edge_reach(ip, ce.edge, x) < cyl->r - margin) return false;
    }
  }
  return true;
}

// face j of b lies beyond face i of a along n, overlapping by at most the margin.
bool beyond(const topo::Solid& a, std::size_t i, const topo::Solid& b, std::size_t j, Vec3 n, double margin) {
  const auto lb = face_lower_bound(b, j, n);
  if (!lb) return false;
  // The lowest reach of a along −n, negated, is its highest along n. If a tops out at 2, la is −2
  // and b must start at 2 − margin or higher.
  const auto la = face_lower_bound(a, i, -n);
  return la && *lb >= -*la - margin;
}

std::optional<Vec3> axis_of(const Surface& s) {
  if (const auto* c = s.as<Surface::Cylinder>()) return c->f.z;
  if (const auto* c = s.as<Surface::Cone>()) return c->f.z;
  if (const auto* c = s.as<Surface::Torus>()) return c->f.z;
  return std::nullopt;
}

// Looks for one direction along which the two faces occupy separate ranges. One is enough for a
// proof; finding none says nothing about whether they cross.
bool separated(const SolidIndex& ia, std::size_t i, const SolidIndex& ib, std::size_t j, double margin) {
  const topo::Solid& a = *ia.solid;
  const topo::Solid& b = *ib.solid;
  // Room for one axis from each face and the three coordinate axes.
  std::array<Vec3, 5> dirs;
  std::size_t n = 0;
  if (const auto z = axis_of(a.face(i).surface)) dirs[n++] = *z;
  if (const auto z = axis_of(b.face(j).surface)) dirs[n++] = *z;
  dirs[n++] = {1, 0, 0};
  dirs[n++] = {0, 1, 0};
  dirs[n++] = {0, 0, 1};
  for (std::size_t k = 0; k < n; ++k) {
    // beyond asks only whether j lies past i, so the opposite sign covers i lying past j.
    if (beyond(a, i, b, j, dirs[k], margin) || beyond(a, i, b, j, -dirs[k], margin)) return true;
  }
  const auto centre = [](const math::BBox& box) { return (box.min + box.max) * 0.5; };
  const Vec3 c = centre(ib.face_boxes[j]) - centre(ia.face_boxes[i]);
  const double len = c.length();
  // The direction between the box centres already points from i to j, so one sign is tried. Boxes
  // with a shared centre give no direction and would divide by zero.
  return len > tol::DIVISOR_FLOOR && beyond(a, i, b, j, c / len, margin);
}

bool coaxial_cylinders(const topo::Face& fa, const topo::Face& fb, double margin) {
  const auto* ca = fa.surface.as<Surface::Cylinder>();
  const auto* cb = fb.surface.as<Surface::Cylinder>();
  if (!ca || !cb) return false;
  const Vec3 za = ca->f.z;
  // The first product checks that the axes are parallel, the second that they coincide, its length
  // being the distance of one origin from the other axis.
  if (!(za.cross(cb->f.z).length() < margin) || !(za.cross(cb->f.o - ca->f.o).length() < margin)) return false;
  // Coaxial walls whose radii differ by more than the margin never meet. Equal radii pass only
  // with opposite orientation, as for a pin filling its hole.
  return std::fabs(ca->r - cb->r) > margin || fa.reversed != fb.reversed;
}

std::string frame_debug(const math::Frame& f) {
  return "Frame { o: " + f.o.debug() + ", x: " + f.x.debug() + ", y: " + f.y.debug() + ", z: " + f.z.debug() + " }";
}

// Debug form of a surface for the diagnostics line.
std::string surface_debug(const Surface& s) {
  const auto num = [](double v) { return base::debug(v); };
  if (const auto* p = s.as<Surface::Plane>()) return "Plane { f: " + frame_debug(p->f) + " }";
  if (const auto* c = s.as<Surface::Cylinder>()) {
    return "Cylinder { f: " + frame_debug(c->f) + ", r: " + num(c->r) + " }";
  }
  if (const auto* c = s.as<Surface::Cone>()) {
    return "Cone { f: " + frame_debug(c->f) + ", r: " + num(c->r) + ", a: " + num(c->a) + " }";
  }
  if (const auto* c = s.as<Surface::Sphere>()) return "Sphere { f: " + frame_debug(c->f) + ", r: " + num(c->r) + " }";
  if (const auto* t = s.as<Surface::Torus>()) {
    return "Torus { f: " + frame_debug(t->f) + ", major: " + num(t->major) + ", minor: " + num(t->minor) + " }";
  }
  return "Nurbs { .. }";
}

}  // namespace

// Takes the least of the end vertices, the edge curves and the surface inside, each covering what
// the others leave out. A face without loops has the surface term alone.
std::optional<double> face_lower_bound(const topo::Solid& solid, std::size_t face, Vec3 d) {
  const topo::Face& f = solid.face(face);
  double bound = INFINITY;
  for (const auto& loop : f.loops) {
    for (const topo::Coedge& ce : loop) {
      const topo::Edge& e = solid.edge(ce.edge);
      const auto term = edge_term(e, d);
      if (!term) return std::nullopt;
      bound = std::fmin(bound, std::fmin(d.dot(solid.vertex(e.v0)), d.dot(solid.vertex(e.v1))));
      bound = std::fmin(bound, *term);
    }
  }
  const auto term = surface_term(f.surface, d);
  if (!term) return std::nullopt;
  return std::fmin(bound, *term);
}

// True means that each face pair whose boxes come within the margin has a proof; false means only
// that one pair has none, not that the solids cross.
bool faces_cannot_cross(const SolidIndex& a, const SolidIndex& b, double margin) {
  for (const auto& [i, j] : a.faces.pairs(a.face_boxes, b.faces, b.face_boxes, margin)) {
    const topo::Face& fa = a.solid->face(i);
    const topo::Face& fb = b.solid->face(j);
    // This test and the cylinder one treat their two faces differently, so both are tried with the
    // roles swapped.
    if (plane_test(*a.solid, i, *b.solid, j, margin) || plane_test(*b.solid, j, *a.solid, i, margin)) continue;
    if (separated(a, i, b, j, margin)) continue;
    if (cylinder_plane_test(a, i, b, j, margin) || cylinder_plane_test(b, j, a, i, margin)) continue;
    if (coaxial_cylinders(fa, fb, margin)) continue;
    if (debug_enabled()) {
      std::fprintf(stderr, "touching not proved: faces A%zu and B%zu might cross (%s / %s)\n", i, j,
                   surface_debug(fa.surface).c_str(), surface_debug(fb.surface).c_str());
    }
    return false;
  }
  return true;
}

}  // namespace cadkernel::query
