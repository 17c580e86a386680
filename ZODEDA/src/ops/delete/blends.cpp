// Removing deleted blends: each deleted face must border four faces in turn; two opposite ones (the rails)
// are extended until they meet in one new edge, the other two (the ends) lose the blend's boundary, whose
// vertices merge into corners, and the offset rebuild finds the new corners and edges on the old surfaces.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/panic.hpp"

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/delete.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "blends.hpp"

namespace cadkernel::ops::delete_ {

using math::Vec3;
using topo::Coedge;
using topo::Edge;
using topo::Face;
using topo::Solid;

namespace {

// A blend meets a side's face tangentially when their unit normals cross by less than this.
constexpr double TANGENT = tol::LINEAR;
// Marks "no index" in the maps below, where 0 is a valid vertex, edge or face.
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// Splits the single loop of face f into runs of coedges that share a neighbour, and accepts the
// face when there are exactly four. The runs stay in loop order, so sides 0 and 2 are opposite, as
// are 1 and 3. One neighbour may appear in two separate runs and then counts as two sides.
Result<Blend> classify(const Gap& gap, std::size_t f) {
  const Face& face = gap.solid.face(f);
  if (face.loops.size() != 1) return std::unexpected(fail(fmt::format("face {} has holes: not a blend", f)));
  const auto& loop = face.loops[0];
  const std::size_t n = loop.size();
  std::vector<std::size_t> nb(n);
  for (std::size_t i = 0; i < n; ++i) nb[i] = gap.neighbour(f, loop[i]);
  std::size_t first = NONE;
  // Start where the neighbour changes, or a run that wraps past the end of the loop would be
  // counted twice. Neighbours 7, 3, 5, 8, 7 start at index 1 and give the runs 3, 5, 8 and 7, the
  // last with two coedges. An empty loop finds no start and fails below.
  for (std::size_t i = 0; i < n && first == NONE; ++i)
    if (nb[i] != nb[(i + n - 1) % n]) first = i;
  if (first == NONE) return std::unexpected(fail(fmt::format("face {} has a single neighbour: not a blend", f)));
  std::vector<Side> sides;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (first + k) % n;
    if (sides.empty() || sides.back().face != nb[i]) sides.push_back(Side{{}, nb[i]});
    sides.back().coedges.push_back(loop[i]);
  }
  if (sides.size() != 4)
    return std::unexpected(fail(fmt::format("face {} borders {} faces in turn, not 4: not a blend", f, sides.size())));
  Blend out{f, {}};
  std::move(sides.begin(), sides.end(), out.sides.begin());
  return out;
}

// How well a side suits being a rail; pairing adds up the scores of two opposite sides, so tangent
// reaches at most 2 there.
struct Score {
  int tangent = 0;
  double length = 0.0;
};

// Tangency is sampled at one point only, the parameter midpoint of the side's middle coedge, while
// the length covers all its coedges.
Score score_side(const Gap& gap, const Blend& b, const Side& side) {
  const Solid& s = gap.solid;
  const Edge& mid = s.edge(side.coedges[side.coedges.size() / 2].edge);
  const Vec3 p = mid.curve.eval(0.5 * (mid.t0 + mid.t1));
  const Vec3 nb = s.face(b.face).normal_at(p);
  const Vec3 ns = s.face(side.face).normal_at(p);
  Score out;
  // The cross product of unit normals has the sine of their angle as its length, so normals
  // pointing in opposite directions count as tangent as well.
  out.tangent = nb.cross(ns).length() < TANGENT ? 1 : 0;
  for (const Coedge ce : side.coedges) {
    const Edge& e = s.edge(ce.edge);
    out.length += e.curve.length(e.t0, e.t1);
  }
  return out;
}

// Usable pairs of a blend, the preferred first: both of a pair's sides must be kept faces.
Result<std::vector<std::size_t>> pairing(const Gap& gap, const Blend& b) {
  // A side along a seam of the blend has the blend itself as its face, which is deleted, so its
  // pair is ruled out here.
  const auto kept = [&](std::size_t side) { return !gap.deleted[b.sides[side].face]; };
  const bool usable[2] = {kept(0) && kept(2), kept(1) && kept(3)};
  if (!usable[0] && !usable[1])
    return std::unexpected(fail(fmt::format("face {} has no kept faces on opposite sides to extend", b.face)));
  // Pair p stands for sides p and p + 2. A single entry tells remove_blends that this blend has no
  // alternative.
  if (!usable[1]) return std::vector<std::size_t>{0};
  if (!usable[0]) return std::vector<std::size_t>{1};
  Score pair[2];
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t side : {p, p + 2}) {
      const Score sc = score_side(gap, b, b.sides[side]);
      pair[p].tangent += sc.tangent;
      pair[p].length += sc.length;
    }
  // Tangency decides before length: a pair with tangent 2 and length 10 beats one with tangent 0
  // and length 40. On a full tie pair 0 goes first.
  const bool second_first =
      pair[1].tangent > pair[0].tangent || (pair[1].tangent == pair[0].tangent && pair[1].length > pair[0].length);
  return second_first ? std::vector<std::size_t>{1, 0} : std::vector<std::size_t>{0, 1};
}

// Disjoint sets of vertices; a union makes the second root the parent of the first.
struct Groups {
  std::vector<std::size_t> parent;

  // The first walk finds the root and the second points each vertex on the path straight at it.
  // With 3 under 2 and 2 under 1, root(3) returns 1 and leaves both 3 and 2 directly under 1.
  std::size_t root(std::size_t v) {
    std::size_t r = v;
    while (parent[r] != r) r = parent[r];
    while (parent[v] != r) v = std::exchange(parent[v], r);
    return r;
  }
  void join(std::size_t from, std::size_t to) {
    const std::size_t a = root(from), b = root(to);
    if (a != b) parent[a] = b;
  }
};

std::string not_closed(const Error& e) {
  return fmt::format("the neighbours do not close the gap ({})", e.display());
}

}  // namespace

// Builds a solid without the blends and hands it to the offset rebuild. choices[b] names the rails
// of blend b: with 1, sides 1 and 3 are rails and sides 2 and 0 are ends. A malformed choice is a
// caller error and panics; geometry that does not work out returns an error, so the caller can try
// other choices.
Result<Solid> Gap::rebuild_blends(std::span<const Blend> blends, std::span<const std::size_t> choices,
                                  bool merge_groups) const {
  if (choices.size() != blends.size() || std::any_of(choices.begin(), choices.end(), [](std::size_t c) { return c > 1; }))
    base::panic("delete face: one pair index (0 or 1) per blend expected");
  const Solid& s = solid;
  const std::size_t nv = s.vertices.size();
  Groups groups{std::vector<std::size_t>(nv)};
  for (std::size_t v = 0; v < nv; ++v) groups.parent[v] = v;
  // Joining along the ends alone pairs up the rails' corners. For a blend A-B-C-D with rails AB
  // and CD, the ends BC and DA give the groups {B, C} and {D, A}, and both rails then run between
  // the same two groups.
  for (std::size_t b = 0; b < blends.size(); ++b)
    for (const std::size_t side : {(choices[b] + 1) % 4, (choices[b] + 3) % 4})
      for (const Coedge ce : blends[b].sides[side].coedges) groups.join(start_of(s, ce), end_of(s, ce));

  std::vector<std::size_t> rep(nv);
  std::vector<std::size_t> members(nv, 0);
  std::vector<Vec3> sum(nv);
  for (std::size_t v = 0; v < nv; ++v) {
    rep[v] = groups.root(v);
    ++members[rep[v]];
    // Each group is placed at the average of its members, a starting position for the rebuild.
    sum[rep[v]] += s.vertices[v];
  }
  Solid out;
  out.gap = s.gap;
  if (merge_groups) {
    // One vertex per group, numbered by first member.
    std::vector<std::size_t> id(nv, NONE);
    std::vector<std::size_t> count;
    for (std::size_t v = 0; v < nv; ++v) {
      const std::size_t r = rep[v];
      if (id[r] == NONE) {
        id[r] = out.vertices.size();
        out.vertices.push_back(sum[r] / static_cast<double>(members[r]));
        count.push_back(members[r]);
      }
    }
    // rep and members switch together from root numbers to the new vertex numbers, so
    // members[rep[v]] works the same in both modes below. With 1 and 3 joined among vertices 0 to
    // 4, rep becomes 0, 1, 2, 1, 3 and members 1, 2, 1, 1.
    for (std::size_t v = 0; v < nv; ++v) rep[v] = id[rep[v]];
    members = std::move(count);
  } else {
    out.vertices.resize(nv);
    for (std::size_t v = 0; v < nv; ++v) out.vertices[v] = sum[rep[v]] / static_cast<double>(members[rep[v]]);
  }

  // Edges between kept faces, then one edge per blend between its rails.
  std::vector<bool> recompute;
  std::vector<std::size_t> edge_map(s.edges.size(), NONE);
  for (std::size_t e = 0; e < s.edges.size(); ++e) {
    const auto& uses = adjacency[e];
    if (std::any_of(uses.begin(), uses.end(), [&](topo::EdgeUse u) { return deleted[u.face]; })) continue;
    const Edge& old = s.edges[e];
    if (old.v0 >= nv || old.v1 >= nv) base::panic(fmt::format("delete face: edge {} names a missing vertex", e));
    const std::size_t a = rep[old.v0], b = rep[old.v1];
    if (a == b) return std::unexpected(fail("an edge between kept faces collapses"));
    edge_map[e] = out.edges.size();
    out.edges.push_back(Edge{old.curve, old.t0, old.t1, a, b});
    // An edge needs new geometry only if one of its ends was merged. Entries must stay parallel to
    // out.edges.
    recompute.push_back(members[a] > 1 || members[b] > 1);
  }
  std::vector<std::size_t> blend_of(s.faces.size(), NONE);
  std::vector<std::size_t> blend_edge(blends.size());
  for (std::size_t b = 0; b < blends.size(); ++b) {
    // One rail is enough: the opposite one ends in the same two groups. The middle coedge's curve
    // is carried over only provisionally, so the edge is marked for recomputing.
    const Side& rail = blends[b].sides[choices[b]];
    const std::size_t a = rep[start_of(s, rail.coedges.front())];
    const std::size_t z = rep[end_of(s, rail.coedges.back())];
    if (a == z) return std::unexpected(fail(fmt::format("face {} collapses to a point", blends[b].face)));
    const Edge& mid = s.edge(rail.coedges[rail.coedges.size() / 2].edge);
    blend_of[blends[b].face] = b;
    blend_edge[b] = out.edges.size();
    out.edges.push_back(Edge{mid.curve, mid.t0, mid.t1, a, z});
    recompute.push_back(true);
  }

  // Kept faces with their loops rerouted: runs along a blend become its edge on the rails and vanish on the ends.
  std::vector<std::size_t> nb;
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    if (deleted[f]) continue;
    const Face& face = s.faces[f];
    Face& kept = out.faces.emplace_back(Face{face.surface, {}, face.uv_center, face.tag, face.reversed});
    for (const auto& loop : face.loops) {
      const std::size_t n = loop.size();
      nb.resize(n);
      for (std::size_t i = 0; i < n; ++i) nb[i] = neighbour(f, loop[i]);
      // Start at the border of a deleted run, so that one wrapping past the loop's end is met once
      // and adds its edge once. With neighbours 9, 4, 5, 9 and 9 deleted, the walk starts at index
      // 1 and takes indices 3 and 0 as one run. Without such a border, index 0 serves.
      std::size_t first = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t prev = nb[(i + n - 1) % n];
        if (nb[i] != prev && (deleted[nb[i]] || deleted[prev])) {
          first = i;
          break;
        }
      }
      std::vector<Coedge> next;
      for (std::size_t k = 0; k < n;) {
        const std::size_t i = (first + k) % n;
        const Coedge ce = loop[i];
        if (!deleted[nb[i]]) {
          // A kept edge unless a third, deleted face also uses it: no closed body to rebuild.
          if (edge_map[ce.edge] == NONE)
            return std::unexpected(fail(not_closed(offset::fail("non-manifold edge"))));
          next.push_back({edge_map[ce.edge], ce.fwd});
          ++k;
          continue;
        }
        const std::size_t r = nb[i];
        while (k < n && nb[(first + k) % n] == r) ++k;
        const std::size_t b = blend_of[r];
        if (b == NONE) base::panic(fmt::format("delete face: deleted face {} is not among the blends", r));
        const auto& sides = blends[b].sides;
        const std::size_t c = choices[b];
        // On a rail the whole run becomes one coedge, forward if the run starts in the group of
        // the new edge's v0. The test is unambiguous because the edge's two ends were checked to
        // differ. On an end nothing is added, and the loop closes through the merged corner.
        if (f == sides[c].face || f == sides[(c + 2) % 4].face)
          next.push_back({blend_edge[b], rep[start_of(s, ce)] == out.edges[blend_edge[b]].v0});
      }
      // The first loop must survive; a later loop that vanishes entirely is dropped as a closed
      // hole.
      if (!next.empty()) {
        kept.loops.push_back(std::move(next));
      } else if (kept.loops.empty()) {
        return std::unexpected(fail(fmt::format("face {} loses its outer boundary", f)));
      }
    }
  }

  std::vector<geom::surface::Surface> surfaces;
  surfaces.reserve(out.faces.size());
  for (const Face& face : out.faces) surfaces.push_back(face.surface);
  // Zero distances leave the surfaces where they are; both lists follow the order of out.faces.
  const std::vector<double> distances(out.faces.size(), 0.0);
  auto rebuilt = offset::rebuild(out, surfaces, distances, recompute);
  if (!rebuilt) return std::unexpected(fail(not_closed(rebuilt.error())));
  return std::move(*rebuilt);
}

// Whether every neighbour of face f is deleted too: a corner patch among blends, which shrinks to a point.
bool among_deleted(const Gap& gap, std::size_t f) {
  for (const auto& loop : gap.solid.face(f).loops)
    for (const Coedge ce : loop)
      if (!gap.deleted[gap.neighbour(f, ce)]) return false;
  return true;
}

// Classifies and pairs all blends before the first rebuild. corners both admits corner patches and
// turns on vertex merging in rebuild_blends.
Result<Solid> remove_blends(const Gap& gap, bool corners) {
  std::vector<Blend> blends;
  for (std::size_t f = 0; f < gap.deleted.size(); ++f) {
    if (!gap.deleted[f]) continue;
    auto b = classify(gap, f);
    // A skipped patch needs no entry of its own. Being deleted, it cannot be a rail of the blends
    // around it, so it is an end for them and their joins pull its vertices together: three blends
    // around a three-sided patch leave one corner.
    if (!b && corners && among_deleted(gap, f)) continue;
    if (!b) return std::unexpected(std::move(b.error()));
    blends.push_back(std::move(*b));
  }
  std::vector<std::vector<std::size_t>> pairings;
  pairings.reserve(blends.size());
  for (const Blend& b : blends) {
    auto p = pairing(gap, b);
    if (!p) return std::unexpected(std::move(p.error()));
    pairings.push_back(std::move(*p));
  }
  std::vector<std::size_t> choices(blends.size());
  for (std::size_t b = 0; b < blends.size(); ++b) choices[b] = pairings[b].front();
  auto first = gap.rebuild_blends(blends, choices, corners);
  if (first) return first;
  if (std::all_of(pairings.begin(), pairings.end(), [](const auto& p) { return p.size() == 1; })) return first;
  // Only two combinations are tried, all preferred and all alternative; three blends with two
  // pairs each get 2 of 8. A blend with a single pair keeps it, since front and back are the same
  // entry.
  for (std::size_t b = 0; b < blends.size(); ++b) choices[b] = pairings[b].back();
  auto second = gap.rebuild_blends(blends, choices, corners);
  // When both attempts fail, the error of the preferred one is reported.
  return second ? second : first;
}

}  // namespace cadkernel::ops::delete_
