// Fillet between two face sets: the sets' surfaces meet along a line (two planes) or turn about one axis,
// which reduces the blend to one section; the ball that touches both sets there gives a three-segment
// profile (arc, two lines round the corner) whose sweep is added to or cut from the solid.
//
// Section coordinates (a, b): planar case O + a·x + b·y, a station c a distance along the common line z;
// axis case (distance from the axis, axial position), a station an angle about the axis.
#include <array>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::surface::Meridian;
using geom::surface::Surface;
using math::Frame;
using math::Transform;
using math::Vec2;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// Stations of the axis case: whole turn in this many equal steps.
constexpr int AXIS_STATIONS = 16;

std::unexpected<Error> refuse(std::string_view reason) {
  return std::unexpected(Error::invalid_input(fmt::format("cannot blend these faces: {}", reason)));
}

constexpr std::string_view UNSUPPORTED = "only planes, cylinders and cones are supported";
constexpr std::string_view PARALLEL = "the faces are parallel";

// X with ua·X = ca and ub·X = cb; none when the lines are parallel.
std::optional<Vec2> meet(Vec2 ua, double ca, Vec2 ub, double cb) {
  const double det = ua.cross(ub);
  if (!(std::abs(det) > tol::LINEAR)) return std::nullopt;
  return Vec2{(ca * ub.y - cb * ua.y) / det, (ua.x * cb - ub.x * ca) / det};
}

// The part of p − c perpendicular to the unit direction d.
Vec3 radial(Vec3 p, Vec3 c, Vec3 d) { return (p - c) - d * (p - c).dot(d); }

// A face's trace in the section: a point on it and its outward unit normal.
struct Line2 {
  Vec2 q;
  Vec2 u;
};

struct FaceSection {
  bool axial = false;
  // Planar: origin on A's boundary, z the common line. Axis: origin on the axis, x radial, y the axis.
  Frame f;

  Vec3 off_axis(Vec3 p) const { return radial(p, f.o, f.y); }

  Result<Line2> line(const topo::Face& face, Vec3 p) const {
    const Vec3 n = face.normal_at(p);
    Vec3 first = f.x;
    if (axial) {
      const Vec3 r = off_axis(p);
      if (r.length() > tol::DIVISOR_FLOOR) first = r.unit();
    }
    Vec2 u{n.dot(first), n.dot(f.y)};
    const double len = u.length();
    if (len < tol::LINEAR) return refuse("a face does not cross the blend's section");
    u = u / len;
    if (!axial) return Line2{{(p - f.o).dot(f.x), (p - f.o).dot(f.y)}, u};
    const auto m = face.surface.meridian(f.o, f.y);
    if (m && std::holds_alternative<Meridian::Circle>(m->kind)) return refuse(UNSUPPORTED);
    if (!m) return refuse("the faces are not around one axis");
    return Line2{{off_axis(p).length(), (p - f.o).dot(f.y)}, u};
  }
};

Result<void> check_set_members(const topo::Solid& solid, std::span<const std::size_t> set) {
  const Surface& first = solid.faces[set[0]].surface;
  for (const std::size_t i : set) {
    if (i >= solid.faces.size()) return refuse("no such face");
    if (!solid.faces[i].surface.same_as(first)) return refuse("a face set's faces are not on one surface");
  }
  return {};
}

// The middle of the first edge of the face's outer loop.
Result<Vec3> boundary_point(const topo::Solid& solid, std::size_t face) {
  const auto& loops = solid.faces[face].loops;
  if (loops.empty() || loops[0].empty()) return refuse("a face has no boundary");
  const topo::Edge& e = solid.edges[loops[0][0].edge];
  return e.curve.eval(0.5 * (e.t0 + e.t1));
}

}  // namespace

std::pair<double, double> extent(const topo::Solid& solid, std::span<const std::size_t> set, Vec3 o, Vec3 d) {
  double lo = INFINITY;
  double hi = -INFINITY;
  for (const std::size_t i : set)
    for (const auto& loop : solid.faces[i].loops)
      for (const topo::Coedge& c : loop) {
        const topo::Edge& e = solid.edges[c.edge];
        const double s = (solid.vertices[c.fwd ? e.v1 : e.v0] - o).dot(d);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
  return {lo, hi};
}

Result<topo::Solid> fillet_faces(const topo::Solid& solid, std::span<const std::size_t> a,
                                 std::span<const std::size_t> b, double radius) {
  if (!(radius > tol::LINEAR) || !std::isfinite(radius)) return refuse("the radius must be positive");
  const std::size_t nf = solid.faces.size();
  if (a.empty()) return refuse("a face set is empty");
  if (a[0] >= nf) return refuse("no such face");
  if (b.empty()) return refuse("a face set is empty");
  if (b[0] >= nf) return refuse("no such face");
  BASE_TRY(check_set_members(solid, a));
  BASE_TRY(check_set_members(solid, b));

  const topo::Face& fa = solid.faces[a[0]];
  const topo::Face& fb = solid.faces[b[0]];
  BASE_ASSIGN_OR_RETURN(const Vec3 pa, boundary_point(solid, a[0]));
  BASE_ASSIGN_OR_RETURN(const Vec3 pb, boundary_point(solid, b[0]));

  FaceSection sec;
  auto axis = fa.surface.axis();
  if (!axis) axis = fb.surface.axis();
  if (axis) {
    const auto [c, d] = *axis;
    const Vec3 ra = radial(pa, c, d);
    const Vec3 rb = radial(pb, c, d);
    const Vec3 r = ra.length() > tol::DIVISOR_FLOOR   ? ra.unit()
                   : rb.length() > tol::DIVISOR_FLOOR ? rb.unit()
                                                      : d.any_perp();
    sec.axial = true;
    sec.f = Frame{c, r, d, r.cross(d)};
  } else {
    const auto* pla = fa.surface.as<Surface::Plane>();
    const auto* plb = fb.surface.as<Surface::Plane>();
    if (!pla || !plb) return refuse(UNSUPPORTED);
    const Vec3 dir = pla->f.z.cross(plb->f.z);
    const double len = dir.length();
    if (len <= tol::DIVISOR_FLOOR) return refuse(PARALLEL);
    const Vec3 z = dir / len;
    sec.f = Frame::new_(pa, z, z.any_perp());
  }

  BASE_ASSIGN_OR_RETURN(const Line2 la, sec.line(fa, pa));
  BASE_ASSIGN_OR_RETURN(const Line2 lb, sec.line(fb, pb));
  const auto corner = meet(la.u, la.u.dot(la.q), lb.u, lb.u.dot(lb.q));
  if (!corner) return refuse(PARALLEL);
  const Vec2 k = *corner;

  // The station map: turns about the axis, or one distance along the common line.
  std::vector<Transform> turns;
  double w = 0.0;
  double x = 0.0;
  if (sec.axial) {
    for (int i = 0; i < AXIS_STATIONS; ++i)
      turns.push_back(Transform::rotation(sec.f.o, sec.f.y, i * (math::TWO_PI / AXIS_STATIONS)));
  } else {
    const auto [a_lo, a_hi] = extent(solid, a, sec.f.o, sec.f.z);
    const auto [b_lo, b_hi] = extent(solid, b, sec.f.o, sec.f.z);
    w = std::max(a_lo, b_lo);
    x = std::min(a_hi, b_hi);
    if (!(x > w + tol::LINEAR)) return refuse("the face sets do not run alongside each other");
    turns.push_back(Transform{.t = sec.f.z * (0.5 * (w + x))});
  }
  const auto place = [&](Vec2 p, const Transform& t) { return t.apply(sec.f.o + sec.f.x * p.x + sec.f.y * p.y); };

  const auto index = query::SolidIndex::new_(solid);
  const auto on_set = [&](Vec3 p, std::span<const std::size_t> set) {
    for (const std::size_t i : set) {
      const topo::Face& face = solid.faces[i];
      if (std::abs(face.surface.sdf(p)) < tol::SECOND &&
          topo::facepoly::locate_in_face(solid, face, index.polys[i], p, tol::LINEAR) != Loc::Out)
        return true;
    }
    return false;
  };

  struct Candidate {
    double sign;
    Vec2 c;
    Vec2 fa;
    Vec2 fb;
  };
  std::optional<Candidate> found;
  for (const double sign : {1.0, -1.0}) {
    const double v = sign * radius;
    const auto c = meet(la.u, la.u.dot(la.q) + v, lb.u, lb.u.dot(lb.q) + v);
    if (!c) continue;
    const Candidate cand{sign, *c, *c - la.u * v, *c - lb.u * v};
    bool touches = true;
    for (const Transform& t : turns)
      if (!on_set(place(cand.fa, t), a) || !on_set(place(cand.fb, t), b)) {
        touches = false;
        break;
      }
    if (!touches) continue;
    if (found) return refuse("the ball could roll on either side");
    found = cand;
  }
  if (!found) return refuse("a ball of this radius cannot touch both");

  const double v = found->sign * radius;
  const Vec2 c = found->c;
  const Vec2 sum = la.u + lb.u;
  const Vec2 bis = sum.length() > tol::LINEAR ? sum / sum.length() : la.u;
  const Vec2 back = k - bis * v;
  const double a1 = std::atan2(found->fa.y - c.y, found->fa.x - c.x);
  const double a2 = std::atan2(found->fb.y - c.y, found->fb.x - c.x);
  const double sweep = math::wrap_angle(a2 - a1);
  const double other = sweep - math::TWO_PI;
  const auto mid_gap = [&](double s) {
    const double m = a1 + 0.5 * s;
    return (c + Vec2{std::cos(m), std::sin(m)} * radius - k).length();
  };
  const double chosen = mid_gap(sweep) < mid_gap(other) ? sweep : other;
  std::vector<profile::Seg2> segs{profile::Seg2::arc(c, radius, a1, chosen), profile::Seg2::line(found->fb, back),
                                  profile::Seg2::line(back, found->fa)};

  const bool convex = found->sign < 0.0;
  topo::Solid tool;
  if (sec.axial) {
    BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(sec.f, std::move(segs), {}));
    BASE_ASSIGN_OR_RETURN(tool, sweep::revolve(profile, 0.0, 0.0, 0.0, 1.0, math::TWO_PI));
  } else {
    double start = w;
    double end = x;
    if (convex) {
      const double m = (found->fa - k).length() + (found->fb - k).length() + radius;
      start -= 2.0 * m;
      end += 2.0 * m;
    }
    Frame f = sec.f;
    f.o = f.o + f.z * start;
    BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(f, std::move(segs), {}));
    BASE_ASSIGN_OR_RETURN(tool, sweep::extrude(profile, end - start));
  }
  return boolean::boolean_with(solid, tool, convex ? boolean::BoolOp::Subtract : boolean::BoolOp::Union,
                               control::Control{});
}

}  // namespace cadkernel::ops::blend
