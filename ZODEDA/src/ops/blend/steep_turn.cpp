// Chamfered chains on a plane turning round a convex edge between an upright wall and one leaning further than a
// boss's draft (a wall crossing a chamfer's edge at a shallow angle, a sloped end): turn_places does not take these
// as turns (a fillet's ball pivots over such an edge), and each chamfer's tool is cut flush with the other wall.
// Between the two flush ends, beyond both walls, the chamfer planes run on until they meet, as round a boss's
// corner: the piece filling that notch, joined after the tools.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::facepoly::Loc;

namespace steep {

// The chamfer plane of distance d along the edge between the plane (outward normal up) and a wall (outward normal
// n) through the vertex: through the point d off the edge on the plane and the one d along the wall, each square
// to the edge; a point of it and its normal away from the edge.
std::pair<Vec3, Vec3> bevel(Vec3 vertex, Vec3 up, Vec3 n, double d) {
  const Vec3 along = up.cross(n).unit();
  const Vec3 on_plane = (n - up * n.dot(up)).unit();
  const Vec3 on_wall = (up - n * up.dot(n)).unit();
  Vec3 normal = along.cross(on_plane - on_wall).unit();
  if (normal.dot(on_plane) < 0.0) normal = -normal;
  return {vertex + on_plane * d, normal};
}

// The notch at vertex v of the chain c0, c1 turning round the unlisted edge `turn`, when it is such a place: the
// part of space beyond both walls, over the plane and under both chamfer planes.
// The solid's index is made when a place first passes the plain tests.
Result<std::optional<topo::Solid>> notch_at(const topo::Solid& solid, std::optional<query::SolidIndex>& indexed,
                                            const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t v,
                                            std::size_t c0, std::size_t c1, std::size_t turn, double d) {
  const std::optional<topo::Solid> none;
  for (const std::size_t e : {c0, c1, turn})
    if (!solid.edges[e].curve.as<Curve::Line>() || uses[e].size() != 2) return none;
  // The face both chain edges lie on, and the wall of each; the edge turned round lies between the walls.
  std::optional<std::size_t> plane;
  for (const auto& a : uses[c0])
    for (const auto& b : uses[c1])
      if (a.face == b.face) plane = a.face;
  if (!plane) return none;
  const auto other = [&](std::size_t e) { return uses[e][0].face == *plane ? uses[e][1].face : uses[e][0].face; };
  const std::size_t wall_a = other(c0), wall_b = other(c1);
  if (wall_a == wall_b || wall_a == *plane || wall_b == *plane) return none;
  const std::size_t t0 = uses[turn][0].face, t1 = uses[turn][1].face;
  if (!((t0 == wall_a && t1 == wall_b) || (t0 == wall_b && t1 == wall_a))) return none;
  const auto nt = plane_normal(solid.faces[*plane]);
  const auto na = plane_normal(solid.faces[wall_a]);
  const auto nb = plane_normal(solid.faces[wall_b]);
  if (!nt || !na || !nb) return none;

  // The convex edge rises from the vertex, leaning; one wall upright, the other leaning past a boss's draft.
  const Vec3 vp = solid.vertices[v];
  const topo::Edge& te = solid.edges[turn];
  const Vec3 rise = solid.vertices[te.v0 == v ? te.v1 : te.v0] - vp;
  const double height = rise.length();
  if (!(height > tol::LINEAR) || !(rise.dot(*nt) > 0.0) || !(rise.cross(*nt).length() > TURN_SQUARE_SINE * height))
    return none;
  const double lean_a = std::abs(na->dot(*nt)), lean_b = std::abs(nb->dot(*nt));
  if (!(std::min(lean_a, lean_b) <= TURN_SQUARE_SINE) || !(std::max(lean_a, lean_b) > TURN_DRAFT_SINE)) return none;
  if (!(na->cross(*nb).length() > TURN_SQUARE_SINE)) return none;
  const Vec3 bisector = *na + *nb;
  if (!(bisector.length() > tol::LINEAR)) return none;

  // Probes a small step off the vertex, just over the plane (a wall leaning in far would put a point up the
  // walls' bisector past it): air outside both walls, material inside; each chain edge concave.
  const double step = std::min({d, height, edge_length(solid, c0), edge_length(solid, c1)}) / 8.0;
  if (!indexed) indexed = query::SolidIndex::new_(solid);
  const query::SolidIndex& index = *indexed;
  const Vec3 lift = vp + *nt * (step / 16.0);
  const Vec3 level = bisector - *nt * bisector.dot(*nt);
  if (!(level.length() > tol::LINEAR)) return none;
  const Vec3 b = level.unit();
  if (index.classify(lift + b * step) != Loc::Out || index.classify(lift - b * step) != Loc::In) return none;
  for (const auto& [e, n] : {std::pair{c0, *na}, std::pair{c1, *nb}}) {
    const topo::Edge& ce = solid.edges[e];
    const Vec3 p = (solid.vertices[ce.v0] + solid.vertices[ce.v1]) * 0.5 + *nt * step;
    if (index.classify(p - n * step) != Loc::In || index.classify(p + n * step) != Loc::Out) return none;
  }

  // Beyond both walls and over the plane (each kept side's outward normal the half-space's inward one negated),
  // under both chamfer planes: within the kite whose far corner lies d / cos(φ/2) from the vertex.
  const double half = 0.5 * std::acos(std::clamp(na->dot(*nb), -1.0, 1.0));
  const double reach = 4.0 * (d / std::max(std::cos(half), 1e-3) + d);
  const Vec3 h{reach, reach, reach};
  BASE_ASSIGN_OR_RETURN(auto piece, primitives::make_box(vp - h, vp + h));
  const std::array<std::pair<Vec3, Vec3>, 5> cuts{{
      {vp, -*na},
      {vp, -*nb},
      {vp, -*nt},
      bevel(vp, *nt, *na, d),
      bevel(vp, *nt, *nb, d),
  }};
  for (const auto& [at, out] : cuts) {
    BASE_ASSIGN_OR_RETURN(piece, below(piece, Frame::new_(at, out, out.any_perp())));
  }
  std::array<std::uint64_t, 3> tags{solid.faces[*plane].tag, solid.faces[wall_a].tag, solid.faces[wall_b].tag};
  std::sort(tags.begin(), tags.end());
  const std::uint64_t m = topo::naming::salted_tag(
      TURN_KIND, topo::naming::salted_tag(tags[2], topo::naming::salted_tag(tags[1], tags[0])));
  return std::optional<topo::Solid>{topo::naming::tag_solid(piece, m)};
}

}  // namespace steep

Result<std::vector<SteepNotch>> steep_chamfer_notches(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                      double d) {
  std::vector<SteepNotch> out;
  if (edges.size() < 2) return out;
  std::vector<bool> listed(solid.edges.size(), false);
  for (const std::size_t e : edges) listed[e] = true;
  // The edges at each vertex, the first three, and their count.
  std::vector<std::array<std::size_t, 3>> at(solid.vertices.size());
  std::vector<int> count(solid.vertices.size(), 0);
  for (std::size_t e = 0; e < solid.edges.size(); ++e) {
    if (solid.edges[e].v0 == solid.edges[e].v1) continue;
    for (const std::size_t v : {solid.edges[e].v0, solid.edges[e].v1}) {
      if (count[v] < 3) at[v][count[v]] = e;
      ++count[v];
    }
  }
  const auto uses = solid.edge_faces();
  std::optional<query::SolidIndex> index;
  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    if (count[v] != 3) continue;
    std::array<std::size_t, 2> chain{};
    std::size_t n = 0;
    std::optional<std::size_t> turn;
    for (const std::size_t e : at[v]) {
      if (!listed[e]) turn = e;
      else if (n < 2) chain[n++] = e;
    }
    if (n != 2 || !turn) continue;
    BASE_ASSIGN_OR_RETURN(auto piece, steep::notch_at(solid, index, uses, v, chain[0], chain[1], *turn, d));
    if (piece) out.push_back({chain, std::move(*piece)});
  }
  return out;
}

Result<topo::Solid> fill_steep_notches(topo::Solid body, std::span<const SteepNotch> notches) {
  const control::Control plain{};
  for (const SteepNotch& n : notches) {
    auto joined = boolean::boolean_with(body, n.piece, boolean::BoolOp::Union, plain);
    if (!joined) {
      if (joined.error().is_cancelled()) return joined;
      return std::unexpected(Error::failed(fmt::format(
          "cannot chamfer edges {} and {}: the corner where they turn round an edge leaning past a draft could not "
          "be filled ({})",
          n.edges[0], n.edges[1], joined.error().message())));
    }
    body = std::move(*joined);
  }
  return body;
}

}  // namespace cadkernel::ops::blend
