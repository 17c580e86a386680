// The opening through the wall over a curved face of revolution (a fillet's cylinder, cone, torus or sphere):
// the face's span of meridian, swept along its outward normal, turned through the face's span of angle; a side
// over a sloping neighbour lies on that neighbour's surface.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::surface::Surface;
using math::Vec2;
using math::Vec3;
using profile::Seg2;
using topo::Solid;

namespace {

// Largest |cosine| between the axis and the normal of a plane that runs along it.
constexpr double ALONG_AXIS = 1e-9;
// Normals closer than this (length of their cross product) make a tangent join.
constexpr double TURN_TANGENT = 1e-6;
// Largest |n_face · n_neighbour| of a neighbour standing square to the face along their edge.
constexpr double TURN_SQUARE = 1e-9;
// Points checked along each edge.
constexpr int SAMPLES = 5;
// Largest spread of the fixed parameter along an edge that runs along a parameter line.
constexpr double ON_LINE = 1e-9;
// Halvings of the reach past the wall while the swept side would cross the axis or a centre of curvature.
constexpr int REACH_HALVINGS = 40;
// An edge's parameter span within this of 2π closes a circle.
constexpr double WHOLE_TURN = 1e-9;

// The axis frame of a surface of revolution; none for planes and freeform surfaces.
std::optional<math::Frame> axis_frame(const Surface& s) {
  if (const auto* c = s.as<Surface::Cylinder>()) return c->f;
  if (const auto* c = s.as<Surface::Cone>()) return c->f;
  if (const auto* c = s.as<Surface::Torus>()) return c->f;
  if (const auto* c = s.as<Surface::Sphere>()) return c->f;
  return std::nullopt;
}

// Whether the meridian (a line of constant angle) is a circle: about the tube's centre on a torus, about the
// centre on a sphere.
std::optional<Vec3> meridian_centre(const Surface& s, double u) {
  if (const auto* t = s.as<Surface::Torus>()) return t->f.o + t->major * (std::cos(u) * t->f.x + std::sin(u) * t->f.y);
  if (const auto* sp = s.as<Surface::Sphere>()) return sp->f.o;
  return std::nullopt;
}

Vec3 point_along(const topo::Edge& e, double s) { return e.curve.eval(e.t0 + (e.t1 - e.t0) * s); }

std::size_t face_across(const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t e, std::size_t face) {
  for (const auto& u : uses[e])
    if (u.face != face) return u.face;
  return face;
}

}  // namespace

Result<Solid> turned_opening(const Solid& inner, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
                             double thickness) {
  const topo::Face& face = inner.faces[f];
  const auto axis = axis_frame(face.surface);
  if (!axis)
    return std::unexpected(
        fail("a freeform face beside a tangent face cannot be opened: the wall there needs an "
             "exact end over the face, which only planes and surfaces of revolution give"));
  // The face's window of parameters, from its edges; each edge must run along a parallel or a meridian, so that
  // the face is its window and the opening's sides, swept along the face's normal, end the tangent or square
  // neighbours' walls.
  double u0 = std::numeric_limits<double>::infinity(), u1 = -u0, v0 = u0, v1 = -u0;
  bool full = false;  // a seam or a whole circle among the edges
  // Edges whose neighbour slopes: along a parallel (at v) or a meridian (at u), and the neighbour.
  struct Slope {
    bool parallel;
    double at;
    std::size_t g;
  };
  std::vector<Slope> slopes;
  struct Cut {
    double lo, hi;
    std::size_t g;
  };
  std::vector<Cut> cut_ends;
  bool sloping = false;
  for (const auto& loop : face.loops)
    for (const topo::Coedge ce : loop) {
      const topo::Edge& e = inner.edges[ce.edge];
      const double inf = std::numeric_limits<double>::infinity();
      double lo_u = inf, hi_u = -inf, lo_v = inf, hi_v = -inf;
      const std::size_t g = face_across(uses, ce.edge, f);
      full = full || g == f ||
             (e.curve.as<geom::curve::Curve::Circle>() && std::abs(e.t1 - e.t0) > math::TWO_PI - WHOLE_TURN);
      for (int i = 0; i < SAMPLES; ++i) {
        const Vec3 p = point_along(e, static_cast<double>(i) / (SAMPLES - 1));
        const auto [u, v] = face.surface.uv(p);
        const Vec2 w = face.unwrapped(u, v);
        // On the axis (a pole) the angle is anything.
        const Vec3 d = p - axis->o;
        if ((d - axis->z * d.dot(axis->z)).length() > tol::LINEAR)
          lo_u = std::min(lo_u, w.x), hi_u = std::max(hi_u, w.x);
        lo_v = std::min(lo_v, w.y), hi_v = std::max(hi_v, w.y);
        if (g == f) continue;
        const Vec3 n = face.normal_at(p), m = inner.faces[g].normal_at(p);
        if (!(n.cross(m).length() < TURN_TANGENT || std::abs(n.dot(m)) <= TURN_SQUARE)) sloping = true;
      }
      if (hi_u - lo_u > ON_LINE && hi_v - lo_v > ON_LINE) {
        // An end cut by a plane along the axis but off it (an end wall moved in): the opening turns over the
        // whole cut and its cap there goes onto the plane.
        const auto* cut = g == f ? nullptr : inner.faces[g].surface.as<Surface::Plane>();
        if (!cut || !(std::abs(cut->f.z.dot(axis->z)) <= ALONG_AXIS))
          return std::unexpected(
              fail("a curved face beside a tangent face opens only where its edges run along its "
                   "parallels and meridians, which an opening turned from one meridian follows"));
        cut_ends.push_back({lo_u, hi_u, g});
        u0 = std::min(u0, lo_u), u1 = std::max(u1, hi_u), v0 = std::min(v0, lo_v), v1 = std::max(v1, hi_v);
        sloping = false;
        continue;
      }
      if (sloping) slopes.push_back({hi_v - lo_v <= ON_LINE, hi_v - lo_v <= ON_LINE ? lo_v : lo_u, g});
      sloping = false;
      u0 = std::min(u0, lo_u), u1 = std::max(u1, hi_u), v0 = std::min(v0, lo_v), v1 = std::max(v1, hi_v);
    }
  for (const Cut& c : cut_ends) slopes.push_back({false, c.lo - u0 < u1 - c.hi ? u0 : u1, c.g});
  // The half-plane at angle u0: x radial, y along the axis.
  const Vec3 radial = std::cos(u0) * axis->x + std::sin(u0) * axis->y;
  const math::Frame plane{axis->o, radial, axis->z, radial.cross(axis->z)};
  const auto local = [&](Vec3 p) {
    const Vec3 d = p - plane.o;
    return Vec2{d.dot(plane.x), d.dot(plane.y)};
  };
  const Vec3 P0 = face.surface.eval(u0, v0), P1 = face.surface.eval(u0, v1);
  const Vec3 n0 = face.normal_at(P0), n1 = face.normal_at(P1);
  const auto centre3 = meridian_centre(face.surface, u0);
  // Out past the wall by up to t more, short of the axis and of the meridian's centre on a concave face.
  double reach = 2 * thickness;
  // An end on the axis (a dome's pole) moves along it.
  const auto off_axis = [&](Vec3 p, Vec3 q) {
    return local(q).x > tol::LINEAR || (std::abs(local(p).x) <= tol::LINEAR && std::abs(local(q).x) <= tol::LINEAR);
  };
  const auto clear = [&](double d) {
    if (!(off_axis(P0, P0 + d * n0) && off_axis(P1, P1 + d * n1))) return false;
    if (!centre3) return true;
    return (P0 + d * n0 - *centre3).length() > tol::LINEAR && (P0 + d * n0 - *centre3).dot(P0 - *centre3) > 0.0;
  };
  for (int k = 0; k < REACH_HALVINGS && !clear(reach); ++k) reach = thickness + (reach - thickness) / 2;
  if (!clear(reach)) return std::unexpected(fail("the opening of a curved face reaches its axis"));
  const Vec2 p0 = local(P0), p1 = local(P1), q0 = local(P0 + reach * n0), q1 = local(P1 + reach * n1);
  std::vector<Seg2> loop;
  if (centre3) {
    const Vec2 c = local(*centre3);
    const double a0 = std::atan2(p0.y - c.y, p0.x - c.x);
    double sweep = v1 - v0;
    // The meridian's sense in the half-plane: its middle must lie on the arc.
    const Vec2 mid = local(face.surface.eval(u0, 0.5 * (v0 + v1)));
    const double r = (p0 - c).length();
    const Vec2 ahead{c.x + r * std::cos(a0 + 0.5 * sweep), c.y + r * std::sin(a0 + 0.5 * sweep)};
    if ((ahead - mid).length() > (p0 - p1).length() * 0.25 + tol::LINEAR) sweep = -sweep;
    loop.push_back(Seg2::arc(c, r, a0, sweep));
    loop.push_back(Seg2::line(p1, q1));
    loop.push_back(Seg2::arc(c, (q0 - c).length(), a0 + sweep, -sweep));
    loop.push_back(Seg2::line(q0, p0));
  } else {
    loop = {Seg2::line(p0, p1), Seg2::line(p1, q1), Seg2::line(q1, q0), Seg2::line(q0, p0)};
  }
  auto region = profile::Profile::new_(plane, std::move(loop), {});
  if (!region) return std::unexpected(std::move(region).error());
  auto turned = sweep::revolve(*region, 0.0, 0.0, 0.0, 1.0, full ? math::TWO_PI : u1 - u0);
  if (!turned || slopes.empty()) return turned;
  // Each side over a sloping neighbour goes onto that neighbour's surface, so that the opening follows its inside:
  // the ends of the meridian (segments 1 and 3 of the loop) at v1 and v0, the caps at u0 and u1.
  const auto& tags = region->tags[0];
  const auto tag_of = [&](std::size_t i) { return tags[region->reversed[0] ? tags.size() - 1 - i : i]; };
  std::vector<Surface> surfaces;
  for (topo::Face& side : turned->faces) {
    surfaces.push_back(side.surface);
    const bool at_v1 = side.tag == tag_of(1), at_v0 = side.tag == tag_of(3);
    const bool at_u0 = side.tag == region->start_cap_tag, at_u1 = side.tag == region->end_cap_tag;
    for (const Slope& sl : slopes) {
      const bool here = sl.parallel ? (at_v0 && std::abs(sl.at - v0) <= ON_LINE) || (at_v1 && std::abs(sl.at - v1) <= ON_LINE)
                                    : (at_u0 && std::abs(sl.at - u0) <= ON_LINE) || (at_u1 && std::abs(sl.at - u1) <= ON_LINE);
      if (!here) continue;
      surfaces.back() = inner.faces[sl.g].surface;
      side.reversed = inner.faces[sl.g].reversed;
      // The new surface's parameters about the side's middle, where its loop unwraps.
      Vec3 middle;
      for (const topo::Coedge c : side.loops[0]) middle += turned->vertex(turned->edges[c.edge].v0);
      middle = middle / static_cast<double>(side.loops[0].size());
      for (const topo::Coedge c : side.loops[0])
        if (!turned->edges[c.edge].curve.as<geom::curve::Curve::Line>()) middle = point_along(turned->edges[c.edge], 0.5);
      const auto [u, v] = surfaces.back().uv(middle);
      side.uv_center = {u, v};
    }
  }
  return rebuild(*turned, surfaces, std::vector<double>(turned->faces.size(), 0.0),
                 std::vector<bool>(turned->edges.size(), false));
}

}  // namespace cadkernel::ops::offset
