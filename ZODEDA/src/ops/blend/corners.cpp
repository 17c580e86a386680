// Spherical corners: where three filleted edges between planes meet at a convex vertex, the cell between
// the vertex and the centre of a ball touching the three planes, less the ball. And the corners where a convex
// chain turns round a concave edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// Off-axis slack of a unit face normal still taken as an axis (a unitless component).
constexpr double AXIS_SLACK = 1e-12;

// The frame at o with z along z and x from the usual hint.
Frame cut_frame(Vec3 o, Vec3 z) {
  return Frame::new_(o, z, std::abs(z.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0});
}

// Index of the axis n lies along, when it is a unit axis up to rounding.
std::optional<int> axis_of(Vec3 n) {
  const std::array<double, 3> v{n.x, n.y, n.z};
  for (int j = 0; j < 3; ++j)
    if (std::abs(std::abs(v[j]) - 1.0) <= AXIS_SLACK && std::abs(v[(j + 1) % 3]) <= AXIS_SLACK &&
        std::abs(v[(j + 2) % 3]) <= AXIS_SLACK)
      return j;
  return std::nullopt;
}

double coord(Vec3 p, int j) { return j == 0 ? p.x : j == 1 ? p.y : p.z; }

// The cell between the ball centre c and the corner vp, a quarter radius past each face: a box cut by the
// three planes through c across the edges and the three faces moved out. Faces along the axes give an
// axis-aligned box straight away.
Result<topo::Solid> corner_cell(Vec3 c, Vec3 vp, const std::array<Vec3, 3>& n, const std::array<Vec3, 3>& dir,
                                double r) {
  std::array<std::optional<int>, 3> axes{axis_of(n[0]), axis_of(n[1]), axis_of(n[2])};
  if (axes[0] && axes[1] && axes[2] && *axes[0] != *axes[1] && *axes[1] != *axes[2] && *axes[0] != *axes[2]) {
    std::array<double, 3> lo{}, hi{};
    for (int k = 0; k < 3; ++k) {
      const int j = *axes[k];
      const double a = coord(c, j);
      const double b = coord(vp + n[k] * (r / 4.0), j);
      lo[j] = std::min(a, b);
      hi[j] = std::max(a, b);
    }
    return primitives::make_box({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
  }
  const double h = 2.0 * (vp - c).length();
  BASE_ASSIGN_OR_RETURN(auto cell, primitives::make_box(c - Vec3{h, h, h}, c + Vec3{h, h, h}));
  for (int k = 0; k < 3; ++k) {
    BASE_ASSIGN_OR_RETURN(cell, below(cell, cut_frame(c, dir[k])));
  }
  for (int k = 0; k < 3; ++k) {
    BASE_ASSIGN_OR_RETURN(cell, below(cell, cut_frame(vp + n[k] * (r / 4.0), n[k])));
  }
  return cell;
}

}  // namespace

Result<topo::Solid> below(const topo::Solid& solid, const Frame& f) { return features::split_part(solid, f, false); }

std::vector<CornerPlace> corner_places(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  std::vector<CornerPlace> out;
  const auto uses = solid.edge_faces();
  const auto index = query::SolidIndex::new_(solid);
  const auto listed = [&](std::size_t e) { return std::find(edges.begin(), edges.end(), e) != edges.end(); };

  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    std::vector<std::size_t> incident;
    for (std::size_t e = 0; e < solid.edges.size(); ++e)
      if (solid.edges[e].v0 == v || solid.edges[e].v1 == v) incident.push_back(e);
    if (incident.size() != 3 || !std::all_of(incident.begin(), incident.end(), listed)) continue;

    std::vector<std::size_t> faces;
    for (const std::size_t e : incident)
      for (const auto& u : uses[e]) faces.push_back(u.face);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    if (faces.size() != 3) continue;

    std::array<Vec3, 3> n;
    bool planar = true;
    for (int k = 0; k < 3; ++k) {
      const auto& face = solid.faces[faces[k]];
      const auto* pl = face.surface.as<Surface::Plane>();
      if (!pl) {
        planar = false;
        break;
      }
      n[k] = face.reversed ? -pl->f.z : pl->f.z;
    }
    if (!planar) continue;

    std::array<Vec3, 3> dir;
    for (int k = 0; k < 3; ++k) {
      dir[k] = n[(k + 1) % 3].cross(n[(k + 2) % 3]).unit();
      if (!(dir[k].dot(n[k]) < 0.0)) dir[k] = -dir[k];
    }

    const Vec3 vp = solid.vertices[v];
    bool convex = true;
    for (int k = 0; k < 3 && convex; ++k) {
      const int a = (k + 1) % 3;
      const int b = (k + 2) % 3;
      const Vec3 p = vp + (dir[a] + dir[b]) * (r / 4.0);
      // At an acute corner the face is narrow near the vertex: the probes stay within half the distance
      // to the other two planes, so that they test this face and not a neighbour.
      const double room = std::min(std::abs(n[a].dot(p - vp)), std::abs(n[b].dot(p - vp)));
      const double depth = std::min(r / 8.0, room / 2.0);
      convex = index.classify(p + n[k] * depth) == Loc::Out && index.classify(p - n[k] * depth) == Loc::In;
    }
    if (!convex) continue;

    const double det = n[0].dot(n[1].cross(n[2]));
    if (!(std::abs(det) >= tol::DIVISOR_FLOOR)) continue;
    std::array<double, 3> d;
    for (int k = 0; k < 3; ++k) d[k] = n[k].dot(vp) - r;
    const Vec3 c = (n[1].cross(n[2]) * d[0] + n[2].cross(n[0]) * d[1] + n[0].cross(n[1]) * d[2]) / det;

    std::array<std::uint64_t, 3> tags{solid.faces[faces[0]].tag, solid.faces[faces[1]].tag, solid.faces[faces[2]].tag};
    std::sort(tags.begin(), tags.end());
    const std::uint64_t m = topo::naming::salted_tag(
        CORNER_KIND, topo::naming::salted_tag(tags[2], topo::naming::salted_tag(tags[1], tags[0])));
    out.push_back(CornerPlace{c, vp, n, dir, {incident[0], incident[1], incident[2]}, m});
  }
  return out;
}

namespace {

// The rolling ball of a corner with its poles and seam off the corner's patch, which lies about the mean m of the
// faces' normals: the axis runs across m (along the difference of two normals, which no point of the patch
// has), and the seam is the meridian opposite m. A ball about the world z axis would put a pole on the
// patch of every corner facing up or down.
Result<topo::Solid> corner_ball(const CornerPlace& p, double r) {
  const Vec3 m = p.normals[0] + p.normals[1] + p.normals[2];
  const Vec3 across = p.normals[0] - p.normals[1];
  if (!(m.length() > tol::LINEAR) || !(across.length() > tol::LINEAR)) return primitives::make_sphere(p.centre, r);
  const Frame f = Frame::new_(p.centre, across.unit(), -m.unit());
  return primitives::revolve_about_z(
      f, {profile::Seg2::arc({0.0, 0.0}, r, -math::PI / 2, math::PI), profile::Seg2::line({0.0, r}, {0.0, -r})});
}

}  // namespace

Result<std::vector<Corner>> corner_tools(std::span<const CornerPlace> places, double r) {
  std::vector<Corner> out;
  out.reserve(places.size());
  for (const CornerPlace& p : places) {
    BASE_ASSIGN_OR_RETURN(auto cell, corner_cell(p.centre, p.vertex, p.normals, p.dirs, r));
    BASE_ASSIGN_OR_RETURN(const auto ball, corner_ball(p, r));
    BASE_ASSIGN_OR_RETURN(auto tool, boolean::boolean_with(cell, ball, boolean::BoolOp::Subtract, control::Control{}));
    out.push_back(Corner{p.centre, p.vertex, p.edges, std::make_shared<const topo::Solid>(topo::naming::tag_solid(tool, p.tag))});
  }
  return out;
}

Result<std::vector<Corner>> corners(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  return corner_tools(corner_places(solid, edges, r), r);
}

// Convex corners where a chain of filleted edges on one plane turns round a concave edge square to that plane (the
// inner rim of a pocket or a shelled box): the ball rolling in the material on the plane and the two walls swings
// round the concave edge, its centre on a circle of radius r about it a radius under the plane, and the piece it
// cuts is the fillet's spandrel revolved about that edge, bounded by a horn torus (major radius = minor radius = r).
using geom::curve::Curve;

namespace {

// Sine of the angle within which the concave edge is taken as square to the plane (and the walls as upright).
constexpr double RIM_SQUARE_SINE = 1e-9;
// Kind value folded into the names of the pieces' faces.
constexpr std::uint64_t RIM_TURN_KIND = 0x7B1A70;

std::optional<Vec3> outward_plane_normal(const topo::Face& face) {
  const auto* pl = face.surface.as<Surface::Plane>();
  if (!pl) return std::nullopt;
  return face.reversed ? -pl->f.z : pl->f.z;
}

// The rim turn at vertex v of the chain c0, c1 (listed straight edges on one plane) round the unlisted straight
// edge `turn`, when the walls are upright planes, the chain edges convex and the edge turned round concave.
std::optional<RimTurn> rim_turn_at(const topo::Solid& solid, std::size_t v, std::size_t c0, std::size_t c1,
                                   std::size_t turn, double r, const std::vector<std::vector<topo::EdgeUse>>& uses,
                                   std::optional<query::SolidIndex>& index) {
  for (const std::size_t e : {c0, c1, turn})
    if (!solid.edges[e].curve.as<Curve::Line>() || uses[e].size() != 2) return std::nullopt;
  std::optional<std::size_t> plane;
  for (const auto& a : uses[c0])
    for (const auto& b : uses[c1])
      if (a.face == b.face) plane = a.face;
  if (!plane) return std::nullopt;
  const auto other = [&](std::size_t e) { return uses[e][0].face == *plane ? uses[e][1].face : uses[e][0].face; };
  const std::size_t wall_a = other(c0), wall_b = other(c1);
  if (wall_a == wall_b || wall_a == *plane || wall_b == *plane) return std::nullopt;
  const std::size_t t0 = uses[turn][0].face, t1 = uses[turn][1].face;
  if (!((t0 == wall_a && t1 == wall_b) || (t0 == wall_b && t1 == wall_a))) return std::nullopt;
  const auto up = outward_plane_normal(solid.faces[*plane]);
  const auto na = outward_plane_normal(solid.faces[wall_a]);
  const auto nb = outward_plane_normal(solid.faces[wall_b]);
  if (!up || !na || !nb) return std::nullopt;
  if (!(std::abs(na->dot(*up)) <= RIM_SQUARE_SINE) || !(std::abs(nb->dot(*up)) <= RIM_SQUARE_SINE)) return std::nullopt;
  if (!(na->cross(*nb).length() > RIM_SQUARE_SINE)) return std::nullopt;

  // The edge turned round runs from the vertex down from the plane, square to it.
  const Vec3 vp = solid.vertices[v];
  const topo::Edge& te = solid.edges[turn];
  const Vec3 down = solid.vertices[te.v0 == v ? te.v1 : te.v0] - vp;
  const double height = down.length();
  if (!(height > tol::LINEAR) || !(down.cross(*up).length() <= RIM_SQUARE_SINE * height) || !(down.dot(*up) < 0.0))
    return std::nullopt;
  const Vec3 bisector = *na + *nb;
  if (!(bisector.length() > tol::LINEAR)) return std::nullopt;

  // Probes a small step under the plane: air between the walls, material behind both and behind each alone (the
  // edge is concave), and the chain edges convex (air over the plane and off the wall, material under the plane
  // behind it).
  const auto len = [&](std::size_t e) {
    return solid.vertices[solid.edges[e].v0].distance(solid.vertices[solid.edges[e].v1]);
  };
  const double step = std::min({r, height, len(c0), len(c1)}) / 8.0;
  if (!index) index = query::SolidIndex::new_(solid);
  const Vec3 sink = vp - *up * step;
  const Vec3 b = bisector.unit();
  if (index->classify(sink + b * step) != Loc::Out || index->classify(sink - b * step) != Loc::In ||
      index->classify(sink + (*na - *nb) * step) != Loc::In || index->classify(sink + (*nb - *na) * step) != Loc::In)
    return std::nullopt;
  const std::array<std::size_t, 2> chain{c0, c1};
  for (int k = 0; k < 2; ++k) {
    const topo::Edge& ce = solid.edges[chain[k]];
    const Vec3 mid = (solid.vertices[ce.v0] + solid.vertices[ce.v1]) * 0.5;
    const Vec3 n = k == 0 ? *na : *nb;
    if (index->classify(mid - (*up + n) * step) != Loc::In || index->classify(mid + (*up + n) * step) != Loc::Out)
      return std::nullopt;
  }

  std::array<std::uint64_t, 3> tags{solid.faces[*plane].tag, solid.faces[wall_a].tag, solid.faces[wall_b].tag};
  std::sort(tags.begin(), tags.end());
  const std::uint64_t m = topo::naming::salted_tag(
      RIM_TURN_KIND, topo::naming::salted_tag(tags[2], topo::naming::salted_tag(tags[1], tags[0])));
  return RimTurn{vp, *up, *na, *nb, std::acos(std::clamp(na->dot(*nb), -1.0, 1.0)), {c0, c1}, m};
}

}  // namespace

std::vector<RimTurn> rim_turns(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  std::vector<RimTurn> out;
  if (edges.size() < 2) return out;
  std::vector<bool> listed(solid.edges.size(), false);
  for (const std::size_t e : edges)
    if (e < listed.size()) listed[e] = true;
  // The edges at each vertex (the first three) and their count.
  std::vector<std::array<std::size_t, 3>> at(solid.vertices.size());
  std::vector<int> count(solid.vertices.size(), 0);
  for (std::size_t e = 0; e < solid.edges.size(); ++e)
    for (const std::size_t v : {solid.edges[e].v0, solid.edges[e].v1}) {
      if (solid.edges[e].v0 == solid.edges[e].v1) continue;
      if (count[v] < 3) at[v][count[v]] = e;
      ++count[v];
    }
  const auto uses = solid.edge_faces();
  std::optional<query::SolidIndex> index;
  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    if (count[v] != 3) continue;
    std::array<std::size_t, 2> chain{};
    std::size_t n = 0;
    std::optional<std::size_t> turn;
    for (const std::size_t e : at[v]) {
      if (listed[e] && n < 2)
        chain[n++] = e;
      else if (!listed[e])
        turn = e;
    }
    if (n != 2 || !turn) continue;
    if (auto p = rim_turn_at(solid, v, chain[0], chain[1], *turn, r, uses, index)) out.push_back(*p);
  }
  return out;
}

std::array<CornerStop, 2> rim_turn_stops(const RimTurn& p, double r) {
  // Held as a turn's stop: the tool blended first lengthens the other edge past the vertex. The backs stay in
  // the air over the edge, as a convex section's.
  return {CornerStop{p.vertex - (p.up + p.from) * r, p.vertex, true, (p.up + p.from).unit() * r},
          CornerStop{p.vertex - (p.up + p.to) * r, p.vertex, true, (p.up + p.to).unit() * r}};
}

Result<topo::Solid> rim_turn_tool(const RimTurn& p, double r) {
  // Section coordinates: x away from the start wall into its material, y along the plane's normal, the concave
  // edge on x = 0. Turned about the plane's normal from behind the one wall to behind the other.
  const bool forward = p.up.dot(p.from.cross(p.to)) >= 0.0;
  const Vec3 start = -(forward ? p.from : p.to);
  const Frame g = Frame::new_(p.vertex, start.cross(p.up), start);
  // The spandrel between the plane, the axis and the ball's arc, closed over the plane in the air.
  std::vector<profile::Seg2> segs{profile::Seg2::arc({r, -r}, r, math::PI / 2, math::PI / 2),
                                  profile::Seg2::line({0.0, -r}, {0.0, r}), profile::Seg2::line({0.0, r}, {r, 0.0})};
  BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(g, std::move(segs), {}));
  BASE_ASSIGN_OR_RETURN(auto tool, sweep::revolve(profile, 0.0, 0.0, 0.0, 1.0, p.angle));
  return topo::naming::tag_solid(tool, p.tag);
}

}  // namespace cadkernel::ops::blend
