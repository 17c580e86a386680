// Shells past fillets: convex blends no thicker than the walls are deleted before the inner offset (the
// inner corner is sharp), and an open face that meets a tangent face is opened by its inner face swept
// out through the wall, so the tangent wall ends square at the opening; beside a sloping neighbour the
// opening's side of a flat face follows that neighbour's inside.
#include "openings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/delete.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/naming.hpp"

namespace cadkernel::ops::offset {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec2;
using math::Vec3;
using profile::Seg2;
using topo::Face;
using topo::Solid;

namespace {

// Mixed with an open face's tag to name the walls of its opening.
constexpr std::uint64_t OPENING_KIND = 0x0BE41E;
// Normals closer than this (length of their cross product) make a tangent join.
constexpr double TANGENT_JOIN = 1e-6;
// Largest |n_face · n_neighbour| of a neighbour standing square to an open face along their edge.
constexpr double SQUARE_JOIN = 1e-9;
// Points checked along an edge for a square neighbour.
constexpr int SQUARE_SAMPLES = 5;

bool collapses_inward(const Face& face, double thickness) {
  const auto s = offset_surface(face.surface, -thickness, face.reversed ? -1.0 : 1.0);
  return !s && s.error().message() == collapses().message();
}

// Whether face f shares an edge with one of the open faces.
bool borders(const Solid& s, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
             std::span<const std::size_t> open) {
  for (const auto& loop : s.faces[f].loops)
    for (const topo::Coedge ce : loop)
      for (const auto& u : uses[ce.edge])
        if (u.face != f && std::find(open.begin(), open.end(), u.face) != open.end()) return true;
  return false;
}

// Whether closed face f, not beside an opening, would leave a tube thinner than SLIVER_TUBE inside the wall: its
// inner corner is taken sharp.
bool sliver_inward(const Solid& s, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
                   std::span<const std::size_t> open, double thickness) {
  if (std::find(open.begin(), open.end(), f) != open.end()) return false;
  const auto r = shrunk_radius(s.faces[f]);
  return r && *r - thickness > 0.0 && *r - thickness < SLIVER_TUBE && !borders(s, uses, f, open);
}

// The face using edge e on the other side from `face`, or `face` itself on a seam.
std::size_t across(const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t e, std::size_t face) {
  for (const auto& u : uses[e])
    if (u.face != face) return u.face;
  return face;
}

Vec3 edge_point(const topo::Edge& e, double s) { return e.curve.eval(e.t0 + (e.t1 - e.t0) * s); }

// Whether open face f meets a closed face tangentially; an edge between two open faces (the halves of a split
// side) ends no wall.
bool meets_tangent(const Solid& s, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
                   const std::vector<std::size_t>& open) {
  for (const auto& loop : s.faces[f].loops)
    for (const topo::Coedge ce : loop) {
      const std::size_t g = across(uses, ce.edge, f);
      if (g == f || std::find(open.begin(), open.end(), g) != open.end()) continue;
      const Vec3 m = edge_point(s.edges[ce.edge], 0.5);
      if (s.faces[f].normal_at(m).cross(s.faces[g].normal_at(m)).length() < TANGENT_JOIN) return true;
    }
  return false;
}

// Whether g stands square to f all along their edge e.
bool square_along(const Solid& s, const topo::Edge& e, std::size_t f, std::size_t g) {
  const Vec3 n = s.faces[f].normal_at(edge_point(e, 0.5));
  for (int i = 0; i < SQUARE_SAMPLES; ++i) {
    const Vec3 p = edge_point(e, static_cast<double>(i) / (SQUARE_SAMPLES - 1));
    if (!(std::abs(n.dot(s.faces[g].normal_at(p))) <= SQUARE_JOIN)) return false;
  }
  return true;
}

// The region of planar face f as a profile on a frame whose z axis is the face's outward normal, and the
// face's edge under each of the profile's segment tags.
struct Region {
  profile::Profile profile;
  std::unordered_map<std::uint64_t, std::size_t> edge_of_tag;
};
Result<Region> face_region(const Solid& s, std::size_t f) {
  const Face& face = s.faces[f];
  const math::Frame& p = face.surface.as<Surface::Plane>()->f;
  const math::Frame frame = face.reversed ? math::Frame{p.o, p.x, -p.y, -p.z} : p;
  const auto local = [&](Vec3 q) {
    const Vec3 d = q - frame.o;
    return Vec2{d.dot(frame.x), d.dot(frame.y)};
  };
  std::vector<std::vector<Seg2>> loops;
  for (const auto& loop : face.loops) {
    std::vector<Seg2> segs;
    for (const topo::Coedge ce : loop) {
      const topo::Edge& e = s.edges[ce.edge];
      const Vec2 a = local(s.vertex(ce.fwd ? e.v0 : e.v1));
      const Vec2 b = local(s.vertex(ce.fwd ? e.v1 : e.v0));
      if (e.curve.as<Curve::Line>()) {
        segs.push_back(Seg2::line(a, b));
      } else if (const auto* c = e.curve.as<Curve::Circle>(); c && std::abs(c->f.z.dot(frame.z)) > 1 - 1e-12) {
        const Vec2 centre = local(c->f.o);
        const double sweep = (e.t1 - e.t0) * (ce.fwd ? 1.0 : -1.0) * (c->f.z.dot(frame.z) > 0 ? 1.0 : -1.0);
        segs.push_back(Seg2::arc(centre, c->r, std::atan2(a.y - centre.y, a.x - centre.x), sweep));
      } else {
        return std::unexpected(fail("an open face beside a tangent face has an edge that is neither a line nor a circle"));
      }
    }
    loops.push_back(std::move(segs));
  }
  std::size_t outer = 0;
  double most = -1.0;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const double area = std::abs(profile::signed_area(profile::loop_polygon(loops[k])));
    if (area > most) most = area, outer = k;
  }
  std::vector<std::size_t> order{outer};  // face loops in the profile's order
  std::vector<std::vector<Seg2>> holes;
  for (std::size_t k = 0; k < loops.size(); ++k)
    if (k != outer) holes.push_back(std::move(loops[k])), order.push_back(k);
  auto made = profile::Profile::new_(frame, std::move(loops[outer]), std::move(holes));
  if (!made) return std::unexpected(std::move(made).error());
  Region region{std::move(*made), {}};
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto& loop = face.loops[order[k]];
    const auto& tags = region.profile.tags[k];
    const std::size_t n = std::min(loop.size(), tags.size());
    // A reversed loop's segments and tags run backwards from the face's coedges.
    for (std::size_t i = 0; i < n; ++i)
      region.edge_of_tag.emplace(tags[region.profile.reversed[k] ? n - 1 - i : i], loop[i].edge);
  }
  return region;
}

// The opening through the wall over planar face f of the inner body: f's region swept out by 2t, its sides
// standing square to f where the neighbour is tangent to f (the wall there ends square) or square to it, and
// on the neighbour's own surface elsewhere, so that the opening follows a sloping wall's inside.
Result<Solid> opening(const Solid& inner, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
                      double thickness) {
  auto region = face_region(inner, f);
  if (!region) return std::unexpected(std::move(region).error());
  auto prism = sweep::extrude(region->profile, 2 * thickness);
  if (!prism) return prism;
  std::vector<Surface> surfaces;
  surfaces.reserve(prism->faces.size());
  bool sloping = false;
  for (Face& side : prism->faces) {
    surfaces.push_back(side.surface);
    const auto it = region->edge_of_tag.find(side.tag);
    if (it == region->edge_of_tag.end()) continue;  // a cap
    const topo::Edge& e = inner.edges[it->second];
    const std::size_t g = across(uses, it->second, f);
    if (g == f) continue;
    const Vec3 m = edge_point(e, 0.5);
    if (inner.faces[f].normal_at(m).cross(inner.faces[g].normal_at(m)).length() < TANGENT_JOIN) continue;
    if (square_along(inner, e, f, g)) continue;
    surfaces.back() = inner.faces[g].surface;
    side.reversed = inner.faces[g].reversed;
    // The new surface's parameters about the side's middle, where its loop unwraps: the middle of an arc of the
    // side, or of its corners when it has none.
    Vec3 middle;
    for (const topo::Coedge c : side.loops[0]) middle += prism->vertex(prism->edges[c.edge].v0);
    middle = middle / static_cast<double>(side.loops[0].size());
    for (const topo::Coedge c : side.loops[0])
      if (!prism->edges[c.edge].curve.as<Curve::Line>()) middle = edge_point(prism->edges[c.edge], 0.5);
    const auto [u, v] = surfaces.back().uv(middle);
    side.uv_center = {u, v};
    sloping = true;
  }
  if (!sloping) return prism;
  return rebuild(*prism, surfaces, std::vector<double>(prism->faces.size(), 0.0),
                 std::vector<bool>(prism->edges.size(), false));
}

}  // namespace

std::optional<double> shrunk_radius(const Face& face) {
  if (face.reversed) return std::nullopt;
  if (const auto* c = face.surface.as<Surface::Cylinder>()) return c->r;
  if (const auto* c = face.surface.as<Surface::Sphere>()) return c->r;
  if (const auto* c = face.surface.as<Surface::Torus>()) return c->minor;
  return std::nullopt;
}

bool sliver_fillets(const Solid& solid, std::span<const std::size_t> open, double thickness) {
  const auto uses = solid.edge_faces();
  for (std::size_t f = 0; f < solid.faces.size(); ++f)
    if (sliver_inward(solid, uses, f, open, thickness)) return true;
  return false;
}

std::optional<double> radius_near_wall(const Solid& solid, std::span<const std::size_t> open, double thickness,
                                       double within) {
  std::optional<double> best;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    if (std::find(open.begin(), open.end(), f) != open.end()) continue;
    const auto r = shrunk_radius(solid.faces[f]);
    if (r && std::abs(*r - thickness) <= within && (!best || std::abs(*r - thickness) < std::abs(*best - thickness)))
      best = *r;
  }
  return best;
}

std::optional<Result<Solid>> rounded_after_hollowing(const Solid& solid, std::span<const std::size_t> open,
                                                     double thickness, double radius) {
  std::vector<std::size_t> blends;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto r = shrunk_radius(solid.faces[f]);
    if (!r || *r != radius) continue;
    if (std::find(open.begin(), open.end(), f) != open.end()) return std::nullopt;
    blends.push_back(f);
  }
  if (blends.empty() || !(radius < thickness)) return std::nullopt;
  auto sharp = delete_::without_blends(solid, blends);
  if (!sharp) return std::nullopt;
  // The open faces by tag, all pieces of a face open or none; the edges to round, as the tags of the faces
  // each blend joined.
  std::vector<std::size_t> faces;
  for (const std::size_t f : open) {
    if (f >= solid.faces.size()) return std::nullopt;
    for (const std::size_t g : sharp->faces_with_tag(solid.faces[f].tag))
      if (std::find(faces.begin(), faces.end(), g) == faces.end()) faces.push_back(g);
  }
  const auto uses = solid.edge_faces();
  std::set<std::pair<std::uint64_t, std::uint64_t>> joined;
  for (const std::size_t f : blends) {
    std::vector<std::uint64_t> beside;
    for (const auto& loop : solid.faces[f].loops)
      for (const topo::Coedge ce : loop) {
        const std::size_t g = across(uses, ce.edge, f);
        if (std::find(blends.begin(), blends.end(), g) == blends.end()) beside.push_back(solid.faces[g].tag);
      }
    for (std::size_t i = 0; i < beside.size(); ++i)
      for (std::size_t j = 0; j < beside.size(); ++j)
        if (beside[i] != beside[j]) joined.emplace(beside[i], beside[j]);
  }
  auto hollow = shell(*sharp, faces, thickness);
  if (!hollow) return std::nullopt;
  const auto hollow_uses = hollow->edge_faces();
  std::vector<std::size_t> edges;
  for (std::size_t e = 0; e < hollow->edges.size(); ++e)
    if (hollow_uses[e].size() == 2 &&
        joined.contains({hollow->faces[hollow_uses[e][0].face].tag, hollow->faces[hollow_uses[e][1].face].tag}))
      edges.push_back(e);
  if (edges.empty()) return std::nullopt;
  auto rounded = blend::fillet(*hollow, edges, radius);
  if (!rounded) return std::nullopt;
  // Every closed face of the solid is back on its own surface, the blends among them.
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    if (std::find(open.begin(), open.end(), f) != open.end()) continue;
    const bool kept = std::any_of(rounded->faces.begin(), rounded->faces.end(), [&](const Face& g) {
      return g.reversed == solid.faces[f].reversed && g.surface.same_as(solid.faces[f].surface).value_or(false);
    });
    if (!kept) return std::nullopt;
  }
  return rounded;
}

std::optional<Result<Solid>> opened_inner_body(const Solid& solid, std::span<const std::size_t> open,
                                               double thickness, bool sharpen_slivers) {
  std::vector<std::size_t> opened;
  for (const std::size_t f : open)
    if (f < solid.faces.size() && std::find(opened.begin(), opened.end(), f) == opened.end()) opened.push_back(f);
  std::vector<std::size_t> thin;
  const auto solid_uses = solid.edge_faces();
  for (std::size_t f = 0; f < solid.faces.size(); ++f)
    if (collapses_inward(solid.faces[f], thickness) ||
        (sharpen_slivers && sliver_inward(solid, solid_uses, f, opened, thickness)))
      thin.push_back(f);
  for (const std::size_t f : opened)
    if (std::find(thin.begin(), thin.end(), f) != thin.end()) return std::nullopt;

  // A convex fillet whose radius the walls swallow leaves the same inner body as the sharp edge it rounds.
  Solid sharp;
  if (!thin.empty()) {
    auto d = delete_::without_blends(solid, thin);
    if (!d) return std::nullopt;
    sharp = std::move(*d);
  }
  const Solid& body = thin.empty() ? solid : sharp;
  std::vector<std::size_t> faces;  // the open faces in `body`
  if (thin.empty()) faces = opened;
  for (const std::size_t f : thin.empty() ? std::vector<std::size_t>{} : opened) {
    // Pieces of one face (a turned face's halves) share its tag: all of them open, or the tag names none.
    const auto before = solid.faces_with_tag(solid.faces[f].tag);
    const auto same = body.faces_with_tag(solid.faces[f].tag);
    if (same.size() != before.size() || !std::all_of(before.begin(), before.end(), [&](std::size_t g) {
          return std::find(opened.begin(), opened.end(), g) != opened.end();
        }))
      return std::nullopt;
    for (const std::size_t g : same)
      if (std::find(faces.begin(), faces.end(), g) == faces.end()) faces.push_back(g);
  }
  const auto uses = body.edge_faces();
  const bool tangent =
      std::any_of(faces.begin(), faces.end(), [&](std::size_t f) { return meets_tangent(body, uses, f, faces); });
  if (!tangent && thin.empty()) return std::nullopt;
  if (!tangent) {
    auto inner = offset_faces(body, [&](std::size_t f) {
      return std::find(faces.begin(), faces.end(), f) != faces.end() ? thickness : -thickness;
    });
    if (!inner) return inner;
    return topo::naming::inside_of(std::move(*inner));
  }
  auto inner = offset_faces(body, [&](std::size_t) { return -thickness; });
  if (!inner) return inner;
  const auto inner_uses = inner->edge_faces();
  std::vector<Solid> openings;
  for (const std::size_t f : faces) {
    auto hole = inner->faces[f].surface.as<Surface::Plane>() ? opening(*inner, inner_uses, f, thickness)
                                                              : turned_opening(*inner, inner_uses, f, thickness);
    if (!hole) return hole;
    openings.push_back(std::move(*hole));
  }
  Solid cavity = topo::naming::inside_of(std::move(*inner));
  for (std::size_t k = 0; k < faces.size(); ++k) {
    auto joined = boolean::union_(
        cavity, topo::naming::tag_solid(openings[k], topo::naming::salted_tag(body.faces[faces[k]].tag, OPENING_KIND)));
    if (!joined) return joined;
    cavity = std::move(*joined);
  }
  return cavity;
}

}  // namespace cadkernel::ops::offset
