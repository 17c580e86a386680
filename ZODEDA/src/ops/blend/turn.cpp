// Concave corners where a chain of filleted edges on one plane turns round a convex edge square to that plane:
// the ball rolling on the plane and the two walls turns about the convex edge, and the piece it leaves is the
// fillet's section revolved about that edge, bounded by a horn torus (major radius = minor radius = r).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/blend/roll_over.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// Halvings of the piece's depth below the plane before it is left flat on the plane.
constexpr int DEPTH_HALVINGS = 12;

// The plane two chain edges lie on and the wall of each, when the edge turned round lies between those walls.
struct ChainFaces {
  std::size_t plane, wall_a, wall_b;
  // The name of a piece at the corner: `kind` salted with the three faces' tags in order.
  std::uint64_t tag(const topo::Solid& solid, std::uint64_t kind) const {
    std::array<std::uint64_t, 3> tags{solid.faces[plane].tag, solid.faces[wall_a].tag, solid.faces[wall_b].tag};
    std::sort(tags.begin(), tags.end());
    return topo::naming::salted_tag(kind,
                                    topo::naming::salted_tag(tags[2], topo::naming::salted_tag(tags[1], tags[0])));
  }
};

std::optional<ChainFaces> chain_faces(const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t c0,
                                      std::size_t c1, std::size_t turn) {
  std::optional<std::size_t> plane;
  for (const auto& a : uses[c0])
    for (const auto& b : uses[c1])
      if (a.face == b.face) plane = a.face;
  if (!plane) return std::nullopt;
  const auto other = [&](std::size_t e) { return uses[e][0].face == *plane ? uses[e][1].face : uses[e][0].face; };
  const std::size_t wall_a = other(c0);
  const std::size_t wall_b = other(c1);
  if (wall_a == wall_b || wall_a == *plane || wall_b == *plane) return std::nullopt;
  const std::size_t t0 = uses[turn][0].face, t1 = uses[turn][1].face;
  if (!((t0 == wall_a && t1 == wall_b) || (t0 == wall_b && t1 == wall_a))) return std::nullopt;
  return ChainFaces{*plane, wall_a, wall_b};
}

// Where the plane (face `plane`, outward normal up) ends near the turn at vertex v of the chain c0, c1: the face's
// convex straight edges into planar faces that end a chain edge or lie within `reach` of the vertex, each as a point
// of the face beyond and its outward normal, and the largest radius r0 for which the ball turning there keeps its
// contact on the face (the contact sweeps the arc of radius r0 about the vertex from ka to kb, unit along the plane;
// round a leaning edge, `lean`'s arc of the ball of unit radius scaled by r0; infinite where no end bounds it).
struct PlaneEnds {
  std::vector<std::pair<Vec3, Vec3>> planes;
  double on_face = INFINITY;
};
PlaneEnds plane_ends(const topo::Solid& solid, std::size_t plane, std::size_t v, std::size_t c0, std::size_t c1, Vec3 up,
                     Vec3 ka, Vec3 kb, double reach, const std::optional<LeaningPath>& lean,
                     const std::vector<std::vector<topo::EdgeUse>>& uses) {
  const Vec3 vp = solid.vertices[v];
  const auto far_end = [&](std::size_t e) { return solid.edges[e].v0 == v ? solid.edges[e].v1 : solid.edges[e].v0; };
  const std::size_t end0 = far_end(c0), end1 = far_end(c1);
  // The largest component along m of a unit direction on the arc from ka to kb (less than a half turn).
  const double spin = ka.cross(kb).dot(up);
  const auto most_along = [&](Vec3 m) {
    if (lean) {
      // The floor contact runs on an ellipse about its centre, o + a cos t x + b sin t y less r up: the component
      // peaks where (a cos t, b sin t) lines up with m's, else at an end of the arc.
      const auto& el = lean->ellipse;
      const double base = (el.f.o - up * lean->r - vp).dot(m), ca = el.a * el.f.x.dot(m), sb = el.b * el.f.y.dot(m);
      const auto at = [&](double t) { return base + ca * std::cos(t) + sb * std::sin(t); };
      double most = std::max(at(lean->t0), at(lean->t1));
      const double peak = std::atan2(sb, ca);
      if (peak + 2.0 * math::PI * std::ceil((lean->t0 - peak) / (2.0 * math::PI)) <= lean->t1)
        most = std::max(most, base + std::hypot(ca, sb));
      return most / lean->r;
    }
    const Vec3 level = m - up * m.dot(up);
    const bool between = ka.cross(level).dot(up) * spin >= 0.0 && level.cross(kb).dot(up) * spin >= 0.0 &&
                         level.dot(ka + kb) > 0.0;
    return between ? level.length() : std::max(ka.dot(m), kb.dot(m));
  };
  PlaneEnds out;
  for (const auto& loop : solid.faces[plane].loops)
    for (const topo::Coedge& ce : loop) {
      const std::size_t e = ce.edge;
      const topo::Edge& edge = solid.edges[e];
      const auto* line = edge.curve.as<Curve::Line>();
      if (e == c0 || e == c1 || !line || uses[e].size() != 2) continue;
      const std::size_t beyond = uses[e][0].face == plane ? uses[e][1].face : uses[e][0].face;
      const auto n = plane_normal(solid.faces[beyond]);
      if (beyond == plane || !n || !(n->cross(up).length() > TURN_SQUARE_SINE)) continue;
      // Convex: the face beyond turns away from the plane's side of the edge (left of the loop's run).
      const Vec3 run = ce.fwd ? line->d : -line->d;
      if (!(n->dot(up.cross(run)) < -TURN_SQUARE_SINE)) continue;
      const bool ends_chain = edge.v0 == end0 || edge.v1 == end0 || edge.v0 == end1 || edge.v1 == end1;
      if (!ends_chain && !(edge.dist(vp) < reach)) continue;
      // A plane the vertex lies beyond bounds the face elsewhere.
      const Vec3 at = solid.vertices[edge.v0];
      const double behind = (at - vp).dot(*n);
      if (!(behind > -tol::LINEAR) || !(behind < reach)) continue;
      out.planes.emplace_back(at, *n);
      // The contact a distance s along u from the vertex lies past the face's plane when s u · n exceeds the
      // vertex's distance behind it.
      const double most = most_along(*n);
      if (most > 0.0) out.on_face = std::min(out.on_face, std::max(behind, 0.0) / most);
    }
  return out;
}

// The turn at vertex v of the chain c0, c1 (listed concave straight edges on one plane) round the straight edge
// `turn` (convex, square to the plane), when they are such; uses the solid's edge uses.
std::optional<TurnPlace> turn_at(const topo::Solid& solid, std::size_t v, std::size_t c0, std::size_t c1,
                                 std::size_t turn, double r, const std::vector<std::vector<topo::EdgeUse>>& uses,
                                 std::optional<query::SolidIndex>& index) {
  const auto straight = [&](std::size_t e) { return solid.edges[e].curve.as<Curve::Line>() != nullptr; };
  const auto circular = [&](std::size_t e) { return solid.edges[e].curve.as<Curve::Circle>() != nullptr; };
  if (!(straight(c0) || circular(c0)) || !(straight(c1) || circular(c1)) || !straight(turn)) return std::nullopt;
  if (uses[c0].size() != 2 || uses[c1].size() != 2 || uses[turn].size() != 2) return std::nullopt;
  // The plane both chain edges lie on, and the wall of each.
  const auto faces = chain_faces(uses, c0, c1, turn);
  if (!faces) return std::nullopt;
  const std::size_t plane = faces->plane, wall_a = faces->wall_a, wall_b = faces->wall_b;
  const Vec3 vp = solid.vertices[v];
  const auto nt = plane_normal(solid.faces[plane]);
  if (!nt) return std::nullopt;
  // A wall is a plane, or a cylinder about an axis square to the plane (its normal taken at the vertex).
  const auto wall_normal = [&](std::size_t f) -> std::optional<Vec3> {
    if (const auto* cy = solid.faces[f].surface.as<Surface::Cylinder>()) {
      if (!(cy->f.z.cross(*nt).length() <= TURN_SQUARE_SINE)) return std::nullopt;
      return solid.faces[f].normal_at(vp);
    }
    return plane_normal(solid.faces[f]);
  };
  const auto na = wall_normal(wall_a);
  const auto nb = wall_normal(wall_b);
  if (!na || !nb) return std::nullopt;
  const bool curved = circular(c0) || circular(c1);

  // The convex edge runs from the vertex out of the plane, square to it.
  const topo::Edge& te = solid.edges[turn];
  const Vec3 far = solid.vertices[te.v0 == v ? te.v1 : te.v0];
  const Vec3 up = far - vp;
  const double height = up.length();
  if (!(height > tol::LINEAR) || !(up.dot(*nt) > 0.0)) return std::nullopt;
  // Not square to the plane: a leaning turn (a drafted boss). Beside an upright wall the other wall leans by no
  // more than a draft; leaning further, the convex edge is the rim of a face the chain runs over.
  const bool leaning = !(up.cross(*nt).length() <= TURN_SQUARE_SINE * height);
  const double lean_a = na->dot(*nt), lean_b = nb->dot(*nt);
  if (leaning && (std::abs(lean_a) <= TURN_SQUARE_SINE || std::abs(lean_b) <= TURN_SQUARE_SINE) &&
      !(std::max(std::abs(lean_a), std::abs(lean_b)) <= TURN_DRAFT_SINE))
    return std::nullopt;
  // Walls running on smoothly (a line into the arc of a rounded edge) do not turn.
  if (!(na->cross(*nb).length() > TURN_SQUARE_SINE) && na->dot(*nb) > 0.0) return std::nullopt;
  const double cos_turn = std::clamp(na->dot(*nb), -1.0, 1.0);
  const Vec3 bisector = *na + *nb;
  if (!(bisector.length() > tol::LINEAR)) return std::nullopt;

  // Probes a small step off the vertex: the walls' outer side is air above the plane, their inner side
  // material, and the chain edges are concave (material above the plane behind each wall).
  const auto len = [&](std::size_t e) { return edge_length(solid, e); };
  const double step = std::min({r, height, len(c0), len(c1)}) / 8.0;
  if (!index) index = query::SolidIndex::new_(solid);
  const Vec3 lift = vp + *nt * step;
  const Vec3 b = bisector.unit();
  if (index->classify(lift + b * step) != Loc::Out || index->classify(lift - b * step) != Loc::In) return std::nullopt;
  bool concave = true;
  const std::array<std::size_t, 2> chain{c0, c1};
  for (int k = 0; k < 2 && concave; ++k) {
    const topo::Edge& ce = solid.edges[chain[k]];
    Vec3 p = solid.vertices[ce.v0] + (solid.vertices[ce.v1] - solid.vertices[ce.v0]) * 0.5;
    Vec3 n = k == 0 ? *na : *nb;
    if (ce.curve.as<Curve::Circle>()) {
      p = ce.curve.eval(0.5 * (ce.t0 + ce.t1));
      n = solid.faces[k == 0 ? wall_a : wall_b].normal_at(p);
    }
    p = p + *nt * step;
    concave = index->classify(p - n * step) == Loc::In && index->classify(p + n * step) == Loc::Out;
  }
  if (!concave) return std::nullopt;

  // Depth of the piece below the plane: as deep as the straight tools' backs, halved until it lies in the
  // material (a thin plate under the plane), else none.
  double depth = (std::sqrt(2.0) - 1.0) * r;
  // Along the plane between the walls: round a leaning edge the walls' bisector rises off the plane.
  const Vec3 level = leaning ? (b - *nt * b.dot(*nt)).unit() : b;
  const auto in_material = [&](double d) {
    const Vec3 mid = level * (r / 2.0);
    return index->classify(vp - *nt * d) == Loc::In && index->classify(vp + mid - *nt * (d / 2.0)) == Loc::In;
  };
  int halvings = 0;
  while (halvings < DEPTH_HALVINGS && !in_material(depth)) {
    depth *= 0.5;
    ++halvings;
  }
  if (halvings == DEPTH_HALVINGS) depth = 0.0;

  const std::uint64_t m = faces->tag(solid, TURN_KIND);
  TurnPlace out{vp, *nt, *na, *nb, std::acos(cos_turn), depth, {c0, c1}, m};
  out.leaning = leaning;
  out.curved = curved;
  out.faces = {solid.faces[plane].tag, solid.faces[wall_a].tag, solid.faces[wall_b].tag};
  {
    const Vec3 ka = (*na - *nt * na->dot(*nt)).unit(), kb = (*nb - *nt * nb->dot(*nt)).unit();
    // Round a leaning edge the contact sweeps the ball's ellipse, reaching further along a leaning wall than r.
    const auto lean = leaning ? leaning_path(vp, *nt, *na, *nb, 1.0) : std::nullopt;
    auto ends = plane_ends(solid, plane, v, c0, c1, *nt, ka, kb, 2.0 * r, lean, uses);
    out.on_face = ends.on_face;
    out.ends = std::move(ends.planes);
  }
  const Vec3 rise = up / height;
  if (leaning) {
    // The ball touching the plane, a straight chain edge's wall and the turned edge, where that edge's fillet
    // ends: r (1 - n·up) / (rise·up) up the turned edge and r along the wall's normal n from the vertex, so that
    // its centre stands r lead back along the chain edge; the radius at which it reaches the far end.
    for (int k = 0; k < 2; ++k) {
      const std::size_t e = k == 0 ? c0 : c1;
      if (!straight(e)) continue;
      const topo::Edge& ce = solid.edges[e];
      const Vec3 along = (solid.vertices[ce.v0 == v ? ce.v1 : ce.v0] - vp) / len(e);
      const Vec3 n = k == 0 ? *na : *nb;
      const double lead = along.dot(rise * ((1.0 - n.dot(*nt)) / rise.dot(*nt)) + n);
      if (!(lead > TURN_SQUARE_SINE)) continue;
      const double fits = len(e) / lead;
      if (fits < out.run_fits) out.run_fits = fits, out.short_edge = e;
    }
  }
  // Back past how far the leaning edge strays along the plane within a blend size of it, and a little more.
  const double strays = r * (rise - *nt * rise.dot(*nt)).length() / rise.dot(*nt);
  out.behind = std::min(strays + std::min({r, len(c0), len(c1)}) / 8.0, std::min(len(c0), len(c1)) / 2.0);
  return out;
}

// The edges at each vertex (the first three) and their count, gathered once.
struct AtVertex {
  std::vector<std::array<std::size_t, 3>> at;
  std::vector<int> count;
};

AtVertex edges_at(const topo::Solid& solid) {
  AtVertex out{std::vector<std::array<std::size_t, 3>>(solid.vertices.size()),
               std::vector<int>(solid.vertices.size(), 0)};
  for (std::size_t e = 0; e < solid.edges.size(); ++e)
    for (const std::size_t v : {solid.edges[e].v0, solid.edges[e].v1}) {
      if (solid.edges[e].v0 == solid.edges[e].v1) continue;
      if (out.count[v] < 3) out.at[v][out.count[v]] = e;
      ++out.count[v];
    }
  return out;
}

// Which of the solid's edges are in the list.
std::vector<bool> listed_mask(const topo::Solid& solid, std::span<const std::size_t> edges) {
  std::vector<bool> listed(solid.edges.size(), false);
  for (const std::size_t e : edges)
    if (e < listed.size()) listed[e] = true;
  return listed;
}

// The places found by place_at(solid, v, c0, c1, turn, r, uses, index) at each vertex of three edges, two of them
// listed (the chain c0, c1) and one not (turn), by ascending vertex index.
template <class Place, class At>
std::vector<Place> chain_turns(const topo::Solid& solid, std::span<const std::size_t> edges, double r, At place_at) {
  std::vector<Place> out;
  if (edges.size() < 2) return out;
  const std::vector<bool> listed = listed_mask(solid, edges);
  // Vertices with more than three edges are not corners of this kind.
  const AtVertex at = edges_at(solid);
  const auto uses = solid.edge_faces();
  std::optional<query::SolidIndex> index;
  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    if (at.count[v] != 3) continue;
    std::array<std::size_t, 3> chain{};
    std::size_t n = 0;
    std::optional<std::size_t> turn;
    for (const std::size_t e : at.at[v]) {
      if (listed[e])
        chain[n++] = e;
      else
        turn = e;
    }
    if (n != 2 || !turn) continue;
    if (auto p = place_at(solid, v, chain[0], chain[1], *turn, r, uses, index)) out.push_back(*p);
  }
  return out;
}

}  // namespace

std::vector<TurnPlace> turn_places(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  return chain_turns<TurnPlace>(solid, edges, r, turn_at);
}

std::vector<RoundedTurn> rounded_turns(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  std::vector<RoundedTurn> out;
  if (edges.size() < 3) return out;
  const std::vector<bool> listed = listed_mask(solid, edges);
  const AtVertex at = edges_at(solid);
  const auto uses = solid.edge_faces();
  std::optional<query::SolidIndex> index;
  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    if (at.count[v] != 3) continue;
    const auto& [a, b, c] = at.at[v];
    if (!listed[a] || !listed[b] || !listed[c]) continue;
    // Each of the three as the edge turned round, the other two as the chain.
    for (const auto& [c0, c1, t] : {std::array{a, b, c}, std::array{a, c, b}, std::array{b, c, a}})
      if (auto p = turn_at(solid, v, c0, c1, t, r, uses, index)) {
        out.push_back({*p, t});
        break;
      }
  }
  return out;
}

Result<topo::Solid> blend_round_turns(const topo::Solid& solid, std::span<const std::size_t> edges,
                                      const Blend& blend, std::span<const RoundedTurn> turns) {
  const double r = blend.size();
  // Round a leaning edge blended first the chain's blend would meet the bevel or the rolled edge on a slant, and
  // beside a curved wall the rounded edge's foot is not an arc about a line square to the plane.
  for (const RoundedTurn& t : turns)
    if (t.place.leaning || t.place.curved) return std::unexpected(unbuilt_turn_error(t.place));
  // The convex edges first: those turned round, and every other listed edge whose section is convex.
  std::vector<bool> first(solid.edges.size(), false);
  for (const RoundedTurn& t : turns) first[t.edge] = true;
  std::vector<std::size_t> convex, rest;
  for (const std::size_t e : edges) {
    if (!first[e]) {
      const auto sec = section(solid, e, blend);
      first[e] = sec && sec->convex;
    }
    (first[e] ? convex : rest).push_back(e);
  }
  std::vector<Vec3> midpoints;
  midpoints.reserve(rest.size());
  for (const std::size_t e : rest) {
    const topo::Edge& edge = solid.edges[e];
    midpoints.push_back(edge.curve.eval(0.5 * (edge.t0 + edge.t1)));
  }
  BASE_ASSIGN_OR_RETURN(const auto rounded, blend_edges(solid, convex, blend));
  std::vector<std::size_t> next;
  for (const Vec3 m : midpoints)
    if (const auto e = rounded.edge_at(m)) next.push_back(*e);
  // The arc each rounded edge leaves on the plane (centred a radius off both walls, square to the plane), or the
  // line each chamfered one leaves (from d along one wall to d along the other), found by its centre or middle.
  // Turns sorted along x, each edge matched against those within reach.
  const bool fillet = blend.is_fillet();
  struct Foot {
    Vec3 key, up;
    std::size_t turn;
  };
  std::vector<Foot> feet;
  feet.reserve(turns.size());
  for (std::size_t k = 0; k < turns.size(); ++k) {
    const TurnPlace& p = turns[k].place;
    const Vec3 bisector = (p.from + p.to).unit();
    // Along each wall away from the vertex, on the side of the other wall's material.
    const Vec3 ea = p.up.cross(p.from), eb = p.up.cross(p.to);
    const Vec3 along_a = ea.dot(p.to) < 0.0 ? ea : -ea, along_b = eb.dot(p.from) < 0.0 ? eb : -eb;
    const Vec3 key = fillet ? p.vertex - bisector * (r / std::cos(p.angle / 2.0))
                            : p.vertex + (along_a + along_b) * (r / 2.0);
    feet.push_back({key, p.up, k});
  }
  std::sort(feet.begin(), feet.end(), [](const Foot& a, const Foot& b) { return a.key.x < b.key.x; });
  std::vector<bool> found(turns.size(), false);
  for (std::size_t e = 0; e < rounded.edges.size(); ++e) {
    const topo::Edge& edge = rounded.edges[e];
    const auto* c = edge.curve.as<Curve::Circle>();
    std::optional<Vec3> key;
    if (fillet && c && std::abs(c->r - r) < tol::SECOND) key = c->f.o;
    if (!fillet && edge.curve.as<Curve::Line>()) key = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    if (!key) continue;
    const auto from = std::lower_bound(feet.begin(), feet.end(), key->x - tol::SECOND,
                                       [](const Foot& a, double x) { return a.key.x < x; });
    for (auto it = from; it != feet.end() && it->key.x <= key->x + tol::SECOND; ++it)
      if (it->key.distance(*key) < tol::SECOND && (!c || c->f.z.is_parallel(it->up))) {
        if (std::find(next.begin(), next.end(), e) == next.end()) next.push_back(e);
        found[it->turn] = true;
        break;
      }
  }
  // Without that edge the chain would be blended with a gap round the corner.
  for (std::size_t k = 0; k < turns.size(); ++k)
    if (!found[k])
      return std::unexpected(
          edge_error(turns[k].edge, "the foot of the blended edge is not one the chain's blend can follow"));
  return blend_edges(rounded, next, blend);
}

std::array<CornerStop, 2> turn_stops(const TurnPlace& p, double r) {
  const Vec3 back = -p.up * p.depth;
  return {CornerStop{p.vertex + (p.up + p.from) * r, p.vertex, true, back},
          CornerStop{p.vertex + (p.up + p.to) * r, p.vertex, true, back}};
}

void back_under_plane(EdgeSection& sec, Vec3 back) { set_back(sec, {back.dot(sec.frame.x), back.dot(sec.frame.y)}); }

EdgeSection off_the_axis(const EdgeSection& sec, const Curve::Circle& circle) {
  // Section coordinates of the axis (the section's plane holds it), and the side of it a point lies on.
  const Vec2 o = to_section(sec.frame, circle.f.o);
  const Vec2 d{circle.f.z.dot(sec.frame.x), circle.f.z.dot(sec.frame.y)};
  const auto side = [&](Vec2 q) { return (q.x - o.x) * d.y - (q.y - o.y) * d.x; };
  // The edge lies at the section's origin, a radius off the axis; the back point is kept 1e-4 of that off.
  const double edge = side({0.0, 0.0});
  const auto clear = [&](Vec2 q) { return side(q) * edge >= 1e-4 * edge * edge; };
  EdgeSection out = sec;
  if (clear(sec.k)) return out;
  Vec2 k = sec.k;
  for (int halvings = 0; halvings < DEPTH_HALVINGS && !clear(k); ++halvings) k = k * 0.5;
  if (clear(k)) set_back(out, k);
  return out;
}

void set_back(EdgeSection& sec, Vec2 k) {
  const auto& first = sec.segments.front();
  if (!((first.eval(0.0) - sec.q0).length() <= tol::LINEAR && (first.eval(1.0) - sec.q1).length() <= tol::LINEAR))
    return;
  std::vector<profile::Seg2> segs{first};
  for (auto& seg : {profile::Seg2::line(sec.q1, k), profile::Seg2::line(k, sec.q0)})
    if ((seg.eval(0.0) - seg.eval(1.0)).length() > tol::LINEAR) segs.push_back(seg);
  sec.k = k;
  sec.segments = std::move(segs);
  sec.i = (sec.segments.front().eval(0.5) + k) * 0.5;
}

void smooth_stops(const topo::Solid& solid, std::span<const std::size_t> edges,
                  std::span<std::vector<CornerStop>> stops) {
  // The listed edges' ends by vertex, gathered once: (vertex, place in the list, which end).
  struct End {
    std::size_t v, k;
    bool last;
  };
  std::vector<End> ends;
  ends.reserve(2 * edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const topo::Edge& e = solid.edges[edges[k]];
    if (e.v0 == e.v1) continue;
    ends.push_back({e.v0, k, false});
    ends.push_back({e.v1, k, true});
  }
  std::sort(ends.begin(), ends.end(),
            [](const End& a, const End& b) { return a.v < b.v || (a.v == b.v && a.k < b.k); });
  const auto uses = solid.edge_faces();
  // The unit tangent out of the vertex along the edge.
  const auto out_of = [&](const End& end) {
    const topo::Edge& e = solid.edges[edges[end.k]];
    const Vec3 d = e.curve.deriv(end.last ? e.t1 : e.t0);
    return (end.last ? -d : d).unit();
  };
  for (std::size_t a = 0; a < ends.size(); ++a)
    for (std::size_t b = a + 1; b < ends.size() && ends[b].v == ends[a].v; ++b) {
      const std::size_t ea = edges[ends[a].k], eb = edges[ends[b].k];
      if (ea == eb || !((out_of(ends[a]) + out_of(ends[b])).length() <= TURN_SQUARE_SINE)) continue;
      bool shared = false;
      for (const auto& ua : uses[ea])
        for (const auto& ub : uses[eb]) shared = shared || ua.face == ub.face;
      if (!shared) continue;
      const Vec3 at = solid.vertices[ends[a].v];
      CornerStop stop{at, at, false, {}, true};
      stops[ends[a].k].push_back(stop);
      stops[ends[b].k].push_back(stop);
    }
}

namespace {

// Along the turn's first or second edge, from its side of the vertex past it.
Vec3 past_vertex(const TurnPlace& p, bool second) {
  const Vec3 along = p.up.cross(second ? p.to : p.from).unit();
  return along.dot(second ? p.from : p.to) > 0.0 ? along : -along;
}

// The chamfer plane of distance d along the turn's first or second edge: through the point d off the edge on the
// plane and the one d up the wall (each square to the edge), its outward normal facing the air.
std::pair<Vec3, Vec3> chamfer_plane(const TurnPlace& p, bool second, double d) {
  const Vec3 n = second ? p.to : p.from;
  const Vec3 t = p.up.cross(n).unit();
  const Vec3 on_plane = (n - p.up * n.dot(p.up)).unit();
  const Vec3 up_wall = (p.up - n * p.up.dot(n)).unit();
  Vec3 normal = t.cross(on_plane - up_wall).unit();
  if (normal.dot(on_plane) < 0.0) normal = -normal;
  return {p.vertex + on_plane * d, normal};
}

}  // namespace

std::array<CornerStop, 2> chamfer_turn_stops(const TurnPlace& p, double d) {
  const Vec3 back = -p.up * p.depth;
  std::array<CornerStop, 2> out{CornerStop{p.vertex, p.vertex, true, back}, CornerStop{p.vertex, p.vertex, true, back}};
  if (p.leaning)
    for (int j = 0; j < 2; ++j) {
      // Beside a wall leaning out the back lies behind the wall's plane carried on under the plate, so that the
      // tool's back from the wall's chamfer line stays in the material instead of leaving a sliver of air under
      // the overhang.
      const Vec3 n = j == 0 ? p.from : p.to;
      const double lean = n.dot(p.up);
      if (lean < -TURN_SQUARE_SINE) {
        const Vec3 level = n - p.up * lean;
        out[j].back = back - level.unit() * (2.0 * p.depth * -lean / level.length());
      }
      // The other edge's plane, through its point nearest the vertex (so that the cut belongs to this end).
      const auto [at, normal] = chamfer_plane(p, j == 0, d);
      // The tool ends where the piece's back begins, short of the vertex, clear of the other tool.
      out[j].centre = p.vertex - past_vertex(p, j == 1) * p.behind;
      out[j].cut = true;
      out[j].cut_at = p.vertex + normal * (at - p.vertex).dot(normal);
      out[j].cut_normal = normal;
    }
  return out;
}

bool blends_turn(const TurnPlace& t, const Blend& blend) {
  if (blend.is_fillet()) return !t.leaning || leaning_turn(t, blend.size()).has_value();
  return !t.curved;
}

std::optional<Error> rolls_over_error(const TurnPlace& t, const Blend& blend, double keeps) {
  if (!blend.is_fillet() || blend.size() < t.on_face) return std::nullopt;
  // The radius that fits, rounded down to a thousandth.
  const double fits = std::floor(std::min(t.on_face, keeps) * 1000.0) / 1000.0;
  return Error::failed(fmt::format("cannot blend edges {} and {}: the face they lie on ends within the radius of the "
                                   "corner where they turn, where the ball would roll over its edge: sinking over it "
                                   "as it turns and then pivoting on it, the ball cuts into the round it leaves, so "
                                   "that the body it leaves is creased where that round and the pipes of the sinking "
                                   "and the pivoting ball cross; such a creased corner is not supported{}",
                                   t.edges[0], t.edges[1],
                                   fits > 0.0 ? "; a radius under " + base::display(fits) + " keeps it on the face"
                                              : std::string()));
}

std::optional<Error> short_run_error(std::span<const TurnPlace> turns, const Blend& blend) {
  if (!blend.is_fillet()) return std::nullopt;
  const TurnPlace* first = nullptr;
  double keeps = INFINITY;
  for (const TurnPlace& t : turns) {
    if (!t.leaning) continue;
    keeps = std::min(keeps, t.run_fits);
    if (!first && !(blend.size() < t.run_fits)) first = &t;
  }
  if (!first) return std::nullopt;
  const TurnPlace& t = *first;
  // The radius that fits, rounded down to a thousandth.
  const double fits = std::floor(keeps * 1000.0) / 1000.0;
  return Error::failed(fmt::format("cannot blend edges {} and {}: they turn round a leaning edge, and edge {} is too "
                                   "short for the radius: the ball touching the leaning edge and both faces beside "
                                   "edge {} stands back past its far end, where it would meet the corner there before "
                                   "it leaves the leaning edge; such a corner is not supported{}",
                                   t.edges[0], t.edges[1], t.short_edge, t.short_edge,
                                   fits > 0.0 ? "; a radius under " + base::display(fits) + " fits it" : std::string()));
}

std::optional<Error> rolls_over_error(std::span<const TurnPlace> turns, const Blend& blend) {
  double keeps = INFINITY;
  for (const TurnPlace& t : turns) keeps = std::min(keeps, t.on_face);
  for (const TurnPlace& t : turns)
    if (auto rolls = rolls_over_error(t, blend, keeps)) return rolls;
  return std::nullopt;
}

namespace {

// Where the strips of the sinking pipe end, as a share of the way from the handover to the dip's close, and how far
// back along the first wall the corner's piece reaches, in radii.
constexpr double ROLL_SPLIT = 0.7;
constexpr double ROLL_DEPTH = 0.25;
// The grid of points the piece is checked at against the rolling ball, along each side of its box.
constexpr int ROLL_CHECKS = 5;

// The piece agrees with the ball at grid points over its box clear of every boundary by a thousandth of r, some of
// them filled and some not; where it takes in a block of the walls' wedge, inside exactly where the ball fills or the
// block holds the point.
bool fills_as_the_ball(const RollOver& ball, const topo::Solid& piece, Vec3 deep, double depth,
                       const RollOver::Block* block = nullptr) {
  const query::SolidIndex index =
      query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &piece));
  const math::BBox box = index.bbox;
  const double margin = 1e-3 * ball.r;
  int in = 0, out = 0;
  for (int i = 0; i < ROLL_CHECKS; ++i)
    for (int j = 0; j < ROLL_CHECKS; ++j)
      for (int k = 0; k < ROLL_CHECKS; ++k) {
        const Vec3 f{(i + 0.5) / ROLL_CHECKS, (j + 0.5) / ROLL_CHECKS, (k + 0.5) / ROLL_CHECKS};
        const Vec3 p{box.min.x + (box.max.x - box.min.x) * f.x, box.min.y + (box.max.y - box.min.y) * f.y,
                     box.min.z + (box.max.z - box.min.z) * f.z};
        if ((p - ball.vertex).dot(ball.up) < margin || (p - ball.vertex).dot(deep) > depth - margin) continue;
        if (std::abs(ball.plate_distance(p)) < margin || std::abs(ball.wall_distance(p)) < margin ||
            std::abs(ball.clearance(p) - ball.r) < margin || (block && std::abs(block->depth_in(p)) < margin))
          continue;
        const Loc got = index.classify(p);
        if (got == Loc::On) continue;
        const bool filled = ball.filled(p) || (block && block->depth_in(p) < 0.0);
        if ((got == Loc::In) != filled) return false;
        ++(filled ? in : out);
      }
  return in > 0 && out > 0;
}

}  // namespace

std::optional<RolledTurn> rolled_turn(const TurnPlace& t, double r) {
  if (t.leaning || t.curved) return std::nullopt;
  // The ball rolls over the end of the face at most one way: over one end, turning towards the wall that runs on over
  // it (turning the other way it leaves that end behind). Where it rolls over two ends, the one ball sinks over both
  // faces' edges, which no piece here holds.
  std::optional<RollOver> ball;
  bool swapped = false;
  for (const auto& [at, side] : t.ends)
    for (const bool swap : {false, true}) {
      auto over =
          RollOver::new_(t.vertex, t.up, swap ? t.to : t.from, swap ? t.from : t.to, side, (at - t.vertex).dot(side), r);
      if (!over) continue;
      if (ball) return std::nullopt;
      ball = std::move(over);
      swapped = swap;
    }
  if (!ball) return std::nullopt;
  const auto close = ball->sinking_dip_close();
  const double s = ball->sinks(), depth = ROLL_DEPTH * r;
  auto piece = close ? ball->corner_piece(s + ROLL_SPLIT * (*close - s), depth, tol::LINEAR, t.tag)
                     : ball->crossed_piece(depth, tol::LINEAR, t.tag, t.ends.size() == 1);
  // Where the sinking pipe notches the turn's first section instead, the notched piece, which takes in no block.
  bool notched = false;
  if (!piece && !close) {
    piece = ball->notched_piece(depth, tol::LINEAR, t.tag, t.ends.size() == 1);
    notched = true;
  }
  if (!piece) return std::nullopt;
  Vec3 deep = t.up.cross(ball->from).unit();
  if (deep.dot(ball->to) > 0.0) deep = -deep;
  const auto block = close || notched ? std::nullopt : std::optional(ball->crossed_block(depth));
  if (!fills_as_the_ball(*ball, *piece, deep, depth, block ? &*block : nullptr)) return std::nullopt;
  const OverEdge hinge = ball->pivot();
  RolledTurn out{std::move(*piece), swapped ? t.edges[1] : t.edges[0], swapped ? t.edges[0] : t.edges[1], t.vertex,
                 hinge.vertex, FlushCut{t.vertex + deep * depth, -deep},
                 FlushCut{hinge.centre(hinge.turn()), -hinge.run(true)}};
  out.first_stop.section = true;
  out.side_stop.section = true;
  if (block) {
    auto solid = block->solid(t.tag);
    if (!solid) return std::nullopt;
    out.block = std::move(*solid);
  }
  return out;
}

bool holds_block(const topo::Solid& body, const RolledTurn& turn) {
  if (!turn.block) return true;
  const auto left = boolean::boolean_with(*turn.block, body, boolean::BoolOp::Subtract, control::Control{});
  return left && left->faces.empty();
}

Error unbuilt_turn_error(const TurnPlace& t, std::string_view why) {
  return Error::failed(fmt::format("cannot blend edges {} and {}: the corner where they turn round {} is not "
                                   "supported{}{}",
                                   t.edges[0], t.edges[1],
                                   t.leaning ? "a leaning edge" : "an edge beside a curved wall",
                                   why.empty() ? "" : ": ", why));
}

namespace {

// A chamfer's piece kept behind the faces where the plane ends near the turn: the chamfers along the chain stop
// flush with them.
Result<topo::Solid> behind_ends(topo::Solid piece, const TurnPlace& p) {
  for (const auto& [at, out] : p.ends) {
    // Planes the piece lies behind leave it as it is.
    bool crosses = false;
    for (const Vec3 q : piece.vertices) crosses = crosses || (q - at).dot(out) > tol::LINEAR;
    if (!crosses) continue;
    BASE_ASSIGN_OR_RETURN(piece, below(piece, Frame::new_(at, out, out.any_perp())));
  }
  return piece;
}

// The chamfer's piece at a leaning turn: where both chamfer planes and the depth plane bound it, past the vertex
// along both edges and reaching `behind` back along each to where the straight tools end, each cut by the other's
// chamfer plane.
Result<topo::Solid> leaning_chamfer_tool(const TurnPlace& p, double d) {
  const Vec3 past_a = past_vertex(p, false), past_b = past_vertex(p, true);
  const double reach = 4.0 * (d + p.behind) / std::cos(p.angle / 2.0) + p.depth;
  const Vec3 h{reach, reach, reach};
  BASE_ASSIGN_OR_RETURN(auto piece, primitives::make_box(p.vertex - h, p.vertex + h));
  const std::array<std::pair<Vec3, Vec3>, 5> cuts{{
      {p.vertex - past_a * p.behind, -past_a},
      {p.vertex - past_b * p.behind, -past_b},
      chamfer_plane(p, false, d),
      chamfer_plane(p, true, d),
      {p.vertex - p.up * p.depth, -p.up},
  }};
  for (const auto& [at, out] : cuts) {
    BASE_ASSIGN_OR_RETURN(piece, below(piece, Frame::new_(at, out, out.any_perp())));
  }
  BASE_ASSIGN_OR_RETURN(piece, behind_ends(std::move(piece), p));
  return topo::naming::tag_solid(piece, p.tag);
}

}  // namespace

double chamfer_turn_depth(const query::SolidIndex& index, const TurnPlace& p, double d) {
  if (p.leaning || !(p.depth > 0.0)) return p.depth;
  // Under the plane, at depth δ, the piece spans the kite past the vertex between the two walls' end sections and
  // the chamfer planes carried down: corners d + δ out along each wall's normal and where those lines meet. Its
  // corners (a hair inside) are looked at there and half way up.
  const double cos_turn = std::cos(p.angle);
  if (!(1.0 + cos_turn > TURN_SQUARE_SINE)) return 0.0;
  const std::array<Vec3, 3> kite{p.from, p.to, (p.from + p.to) / (1.0 + cos_turn)};
  const auto clear = [&](double depth) {
    for (const double level : {depth, 0.5 * depth})
      for (const Vec3& corner : kite)
        if (index.classify(p.vertex - p.up * level + corner * ((d + level) * (1.0 - 1e-3))) != Loc::In) return false;
    return true;
  };
  double depth = p.depth;
  for (int halvings = 0; halvings < DEPTH_HALVINGS; ++halvings, depth *= 0.5)
    if (clear(depth)) return depth;
  return 0.0;
}

Result<topo::Solid> chamfer_turn_tool(const TurnPlace& p, double d) {
  if (p.leaning) return leaning_chamfer_tool(p, d);
  // Past the vertex along each wall (away from its edge, towards the other wall's outer side), under each chamfer
  // plane (through the plane's line d off the wall and the wall's line d up), and above the piece's depth.
  const Vec3 ea = p.up.cross(p.from), eb = p.up.cross(p.to);
  const Vec3 past_a = ea.dot(p.to) > 0.0 ? ea : -ea;
  const Vec3 past_b = eb.dot(p.from) > 0.0 ? eb : -eb;
  const Vec3 slope_a = (p.from + p.up).unit(), slope_b = (p.to + p.up).unit();
  // The piece lies within d / cos(φ/2) of the vertex along the plane, d above it and its depth below.
  const double reach = 2.0 * (d / std::cos(p.angle / 2.0) + d + p.depth);
  const Vec3 h{reach, reach, reach};
  BASE_ASSIGN_OR_RETURN(auto piece, primitives::make_box(p.vertex - h, p.vertex + h));
  const std::array<std::pair<Vec3, Vec3>, 5> cuts{{
      {p.vertex, -past_a},
      {p.vertex, -past_b},
      {p.vertex + p.from * d, slope_a},
      {p.vertex + p.to * d, slope_b},
      {p.vertex - p.up * p.depth, -p.up},
  }};
  for (const auto& [at, out] : cuts) {
    BASE_ASSIGN_OR_RETURN(piece, below(piece, Frame::new_(at, out, out.any_perp())));
  }
  BASE_ASSIGN_OR_RETURN(piece, behind_ends(std::move(piece), p));
  return topo::naming::tag_solid(piece, p.tag);
}

Result<topo::Solid> turn_tool(const TurnPlace& p, double r) {
  // Section coordinates: x along the start wall's normal, y along the plane's normal, the convex edge on x = 0.
  // Turned about the plane's normal, from the wall whose normal it takes to the other's.
  const bool forward = p.up.dot(p.from.cross(p.to)) >= 0.0;
  const Vec3 start = forward ? p.from : p.to;
  const Frame g = Frame::new_(p.vertex, start.cross(p.up), start);
  std::vector<profile::Seg2> segs{profile::Seg2::arc({r, r}, r, math::PI, math::PI / 2)};
  if (p.depth > 0.0) {
    segs.push_back(profile::Seg2::line({r, 0.0}, {0.0, -p.depth}));
    segs.push_back(profile::Seg2::line({0.0, -p.depth}, {0.0, r}));
  } else {
    segs.push_back(profile::Seg2::line({r, 0.0}, {0.0, 0.0}));
    segs.push_back(profile::Seg2::line({0.0, 0.0}, {0.0, r}));
  }
  BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(g, std::move(segs), {}));
  BASE_ASSIGN_OR_RETURN(auto tool, sweep::revolve(profile, 0.0, 0.0, 0.0, 1.0, p.angle));
  return topo::naming::tag_solid(tool, p.tag);
}

// Convex corners where a chain of filleted edges on one plane turns round a concave edge square to that plane (the
// inner rim of a pocket or a shelled box): the ball rolling in the material on the plane and the two walls swings
// round the concave edge, its centre on a circle of radius r about it a radius under the plane, and the piece it
// cuts is the fillet's spandrel revolved about that edge, bounded by a horn torus (major radius = minor radius = r).
namespace {

// Kind value folded into the names of the pieces' faces.
constexpr std::uint64_t RIM_TURN_KIND = 0x7B1A70;

// The rim turn at vertex v of the chain c0, c1 (listed straight edges on one plane) round the unlisted straight
// edge `turn`, when the walls are upright planes, the chain edges convex and the edge turned round concave.
std::optional<RimTurn> rim_turn_at(const topo::Solid& solid, std::size_t v, std::size_t c0, std::size_t c1,
                                   std::size_t turn, double r, const std::vector<std::vector<topo::EdgeUse>>& uses,
                                   std::optional<query::SolidIndex>& index) {
  for (const std::size_t e : {c0, c1, turn})
    if (!solid.edges[e].curve.as<Curve::Line>() || uses[e].size() != 2) return std::nullopt;
  const auto faces = chain_faces(uses, c0, c1, turn);
  if (!faces) return std::nullopt;
  const std::size_t plane = faces->plane, wall_a = faces->wall_a, wall_b = faces->wall_b;
  const auto up = plane_normal(solid.faces[plane]);
  const auto na = plane_normal(solid.faces[wall_a]);
  const auto nb = plane_normal(solid.faces[wall_b]);
  if (!up || !na || !nb) return std::nullopt;
  if (!(std::abs(na->dot(*up)) <= TURN_SQUARE_SINE) || !(std::abs(nb->dot(*up)) <= TURN_SQUARE_SINE)) return std::nullopt;
  if (!(na->cross(*nb).length() > TURN_SQUARE_SINE)) return std::nullopt;

  // The edge turned round runs from the vertex down from the plane, square to it.
  const Vec3 vp = solid.vertices[v];
  const topo::Edge& te = solid.edges[turn];
  const Vec3 down = solid.vertices[te.v0 == v ? te.v1 : te.v0] - vp;
  const double height = down.length();
  if (!(height > tol::LINEAR) || !(down.cross(*up).length() <= TURN_SQUARE_SINE * height) || !(down.dot(*up) < 0.0))
    return std::nullopt;
  const Vec3 bisector = *na + *nb;
  if (!(bisector.length() > tol::LINEAR)) return std::nullopt;

  // Probes a small step under the plane: air between the walls, material behind both and behind each alone (the
  // edge is concave), and the chain edges convex (air over the plane and off the wall, material under the plane
  // behind it).
  const auto len = [&](std::size_t e) { return edge_length(solid, e); };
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

  const std::uint64_t m = faces->tag(solid, RIM_TURN_KIND);
  return RimTurn{vp, *up, *na, *nb, std::acos(std::clamp(na->dot(*nb), -1.0, 1.0)), {c0, c1}, m};
}

}  // namespace

std::vector<RimTurn> rim_turns(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  return chain_turns<RimTurn>(solid, edges, r, rim_turn_at);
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
