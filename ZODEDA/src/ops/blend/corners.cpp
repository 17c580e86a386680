// Spherical corners: where three filleted edges between planes meet at a convex vertex, the cell between
// the vertex and the centre of a ball touching the three planes, less the ball.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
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

}  // namespace cadkernel::ops::blend
