// Loop tracing and grouping on one surface. A half-edge is a coedge; its key is 2·edge + fwd, so a key's
// reverse is key ^ 1. Vertices and keys are numbered densely per call, so nothing scales with the solid.
#include "cadkernel/ops/facegraph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "../topo/edge_samples.hpp"

namespace cadkernel::ops::facegraph {

using geom::curve::Curve;
using math::Vec3;
using topo::Coedge;

namespace {

using math::TWO_PI;
// Probe radius of a vertex as a share of its shortest edge; the probe settles within half the radius.
constexpr double PROBE_SHARE = 0.05;
constexpr int PROBE_STEPS = 4;

std::uint64_t key_of(Coedge c) { return 2 * static_cast<std::uint64_t>(c.edge) + (c.fwd ? 1 : 0); }

// Dense numbering of a sorted list of distinct values.
std::uint32_t rank_in(const std::vector<std::uint64_t>& sorted, std::uint64_t v) {
  return static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

std::vector<std::uint64_t> sorted_distinct(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Lists of items per bucket in item order: bucket b holds items[start[b] .. start[b + 1]).
struct Buckets {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> items;

  Buckets(std::size_t buckets, const std::vector<std::uint32_t>& bucket_of) : start(buckets + 1, 0) {
    for (std::uint32_t b : bucket_of) ++start[b + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    items.resize(bucket_of.size());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < bucket_of.size(); ++i) items[fill[bucket_of[i]]++] = i;
  }
  std::span<const std::uint32_t> of(std::uint32_t b) const {
    return {items.data() + start[b], start[b + 1] - start[b]};
  }
};

// The distinct half-edges of one call with their end vertices, both numbered densely.
struct Keys {
  std::vector<std::uint64_t> keys;  // sorted
  std::vector<std::uint32_t> from, to;
  std::size_t vertex_count = 0;

  Keys(const topo::Solid& solid, std::span<const Coedge> half_edges) {
    std::vector<std::uint64_t> all;
    all.reserve(half_edges.size());
    for (Coedge c : half_edges) all.push_back(key_of(c));
    keys = sorted_distinct(std::move(all));
    std::vector<std::uint64_t> ends;
    ends.reserve(2 * keys.size());
    for (std::uint64_t k : keys) {
      const topo::Edge& e = solid.edge(static_cast<std::size_t>(k / 2));
      ends.push_back(e.v0);
      ends.push_back(e.v1);
    }
    const std::vector<std::uint64_t> verts = sorted_distinct(ends);
    vertex_count = verts.size();
    from.resize(keys.size());
    to.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::uint32_t a = rank_in(verts, ends[2 * i]), b = rank_in(verts, ends[2 * i + 1]);
      const bool fwd = (keys[i] & 1) != 0;
      from[i] = fwd ? a : b;
      to[i] = fwd ? b : a;
    }
  }
  std::uint32_t id(Coedge c) const { return rank_in(keys, key_of(c)); }
  // The id of the reverse half-edge, or none when it is not among the keys.
  std::optional<std::uint32_t> reverse(std::uint32_t id) const {
    const std::uint64_t r = keys[id] ^ 1;
    const std::size_t j = (r < keys[id]) ? id - 1 : id + 1;
    if (j < keys.size() && keys[j] == r) return static_cast<std::uint32_t>(j);
    return std::nullopt;
  }
};

// Removes dangling half-edges, and their reverses, until none is left; a half-edge dangles when nothing but
// its reverse leaves its end vertex. Dangling only grows as half-edges go, so working through a queue of
// half-edges whose end vertex lost a leaver reaches the state that repeated whole passes reach.
std::vector<bool> prune(const Keys& k, const std::vector<std::uint32_t>& ids) {
  const std::size_t n = k.keys.size();
  std::vector<std::uint32_t> copies(n, 0), leaving(k.vertex_count, 0);
  for (std::uint32_t id : ids) {
    ++copies[id];
    ++leaving[k.from[id]];
  }
  const Buckets ending(k.vertex_count, k.to);
  std::vector<bool> removed(n, false);
  const auto dangling = [&](std::uint32_t id) {
    const auto r = k.reverse(id);
    const std::uint32_t back = (r && !removed[*r]) ? copies[*r] : 0;
    return leaving[k.to[id]] == back;
  };
  std::vector<std::uint32_t> queue(n);
  for (std::uint32_t i = 0; i < n; ++i) queue[i] = i;
  std::size_t pruned = 0;
  const auto remove = [&](std::uint32_t id) {
    removed[id] = true;
    leaving[k.from[id]] -= copies[id];
    pruned += copies[id];
    for (std::uint32_t e : ending.of(k.from[id]))
      if (!removed[e]) queue.push_back(e);
  };
  while (!queue.empty()) {
    const std::uint32_t id = queue.back();
    queue.pop_back();
    if (removed[id] || !dangling(id)) continue;
    remove(id);
    if (const auto r = k.reverse(id); r && !removed[*r]) remove(*r);
  }
  if (pruned > 0 && debug_enabled()) std::cerr << fmt::format("   pruned {} dangling half-edges\n", pruned);
  return removed;
}

// Points from the vertex at parameter tv into the edge towards tf, at a chord of about r.
Vec3 probe(const Curve& c, double tv, double tf, Vec3 v, double r) {
  double dt = r / std::max(c.deriv(tv).length(), tol::DIVISOR_FLOOR);
  const double half = 0.5 * std::abs(tf - tv);
  const double s = tf > tv ? 1.0 : (tf < tv ? -1.0 : 0.0);
  double t = tv + s * std::min(dt, half);
  for (int i = 0; i < PROBE_STEPS; ++i) {
    if (dt >= half) break;
    const double d = c.eval(t).distance(v);
    if (d == 0.0 || std::abs(d - r) <= 0.5 * r) break;
    dt = dt * r / d;
    t = tv + s * std::min(dt, half);
  }
  return c.eval(t) - v;
}

// The half-edge's probe at its start vertex, of radius r.
Vec3 probe_at_start(const topo::Solid& solid, Coedge h, double r) {
  const topo::Edge& e = solid.edge(h.edge);
  const double tv = h.fwd ? e.t0 : e.t1, tf = h.fwd ? e.t1 : e.t0;
  return probe(e.curve, tv, tf, solid.vertex(h.fwd ? e.v0 : e.v1), r);
}

// End points lie off their curves by rounding up to about this much, which turns a probe of radius r by up
// to TIED_LENGTH / r: directions closer than that at a vertex (tangent edges met at a sliver edge's end) are
// compared again at FAR_PROBE_SHARE of the shortest of their edges.
constexpr double TIED_LENGTH = 1e-9;
constexpr double FAR_PROBE_SHARE = 0.25;

bool close_angles(double a, double b, double within) {
  const double d = math::turn_remainder(a - b);
  return d < within || d > TWO_PI - within;
}

// (x − y) reduced into [0, 2π), with a turn of nothing counting as a full one.
double turn(double back, double cand) {
  const double t = math::turn_remainder(back - cand);
  return t < tol::PARAM ? TWO_PI : t;
}

}  // namespace

std::vector<Loop> trace_loops(const topo::Solid& solid, const topo::Face& face, std::span<const Coedge> half_edges) {
  if (half_edges.empty()) return {};
  const Keys k(solid, half_edges);
  std::vector<std::uint32_t> ids(half_edges.size());
  for (std::size_t i = 0; i < half_edges.size(); ++i) ids[i] = k.id(half_edges[i]);
  const std::vector<bool> removed = prune(k, ids);

  std::vector<Coedge> list;
  std::vector<std::uint32_t> list_id, list_from;
  for (std::size_t i = 0; i < half_edges.size(); ++i) {
    if (removed[ids[i]]) continue;
    list.push_back(half_edges[i]);
    list_id.push_back(ids[i]);
    list_from.push_back(k.from[ids[i]]);
  }
  const Buckets leaving(k.vertex_count, list_from);

  // Probe radii from the shortest edge at each vertex; an edge's two half-edges share one length.
  std::vector<double> length(k.keys.size(), -1.0);
  std::vector<double> radius(k.vertex_count, std::numeric_limits<double>::infinity());
  for (std::size_t p = 0; p < list.size(); ++p) {
    const std::uint32_t id = list_id[p];
    if (length[id] < 0.0) {
      const auto r = k.reverse(id);
      if (r && length[*r] >= 0.0) {
        length[id] = length[*r];
      } else {
        const topo::Edge& e = solid.edge(list[p].edge);
        length[id] = e.curve.length(e.t0, e.t1);
      }
    }
    radius[k.from[id]] = std::min(radius[k.from[id]], length[id]);
    radius[k.to[id]] = std::min(radius[k.to[id]], length[id]);
  }
  for (double& r : radius) r *= PROBE_SHARE;

  std::vector<std::optional<Vec3>> probes(list.size());
  const auto probe_of = [&](std::uint32_t p) {
    if (!probes[p]) probes[p] = probe_at_start(solid, list[p], radius[list_from[p]]);
    return *probes[p];
  };
  // A fitted patch may fold over within a hair of a corner where its parameters nearly degenerate: its sense at the
  // corner is then against its sense where the directions are read, and the turns read there come out mirrored.
  const bool free_form = face.surface.as<geom::surface::Surface::Nurbs>() != nullptr;
  const auto normal_at = [&](Vec3 at, std::span<const std::uint32_t> cands, Vec3 back) {
    Vec3 n;
    if (const auto g = face.surface.grad(at)) {
      n = *g;
      if (free_form) {
        Vec3 sum;
        for (std::uint32_t c : cands)
          if (const auto g2 = face.surface.grad(at + probe_of(c))) sum += *g2;
        if (const auto g2 = face.surface.grad(at + back)) sum += *g2;
        if (sum.dot(n) < 0.0) n = sum.unit();
      }
    } else {
      Vec3 sum;
      for (std::uint32_t c : cands)
        if (const auto g2 = face.surface.grad(at + probe_of(c))) sum += *g2;
      n = sum.length() > tol::DIVISOR_FLOOR ? sum.unit() : Vec3{0.0, 0.0, 1.0};
    }
    return face.reversed ? -n : n;
  };

  std::vector<std::uint8_t> used(list.size(), 0), tied;
  std::vector<double> cand_angle;
  std::vector<Loop> loops;
  Loop walk;
  for (std::uint32_t start = 0; start < list.size(); ++start) {
    if (used[start]) continue;
    walk.clear();
    std::uint32_t cur = start;
    bool closed = false;
    while (true) {
      used[cur] = 1;
      walk.push_back(list[cur]);
      const std::uint32_t u = k.to[list_id[cur]];
      const auto cands = leaving.of(u);
      if (cands.empty()) break;
      std::uint32_t next = cands[0];
      if (cands.size() > 1) {
        const Coedge back_h{list[cur].edge, !list[cur].fwd};
        const Vec3 back = probe_at_start(solid, back_h, radius[u]);
        const topo::Edge& e = solid.edge(back_h.edge);
        const Vec3 n = normal_at(solid.vertex(back_h.fwd ? e.v0 : e.v1), cands, back);
        const Vec3 e1 = n.cross(std::abs(n.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0}).unit();
        const Vec3 e2 = n.cross(e1);
        const auto angle = [&](Vec3 w) { return std::atan2(w.dot(e2), w.dot(e1)); };
        double back_angle = angle(back);
        cand_angle.resize(cands.size());
        for (std::size_t i = 0; i < cands.size(); ++i) cand_angle[i] = angle(probe_of(cands[i]));
        // Directions that agree at the vertex (tangent edges) are told apart farther along them, where the
        // edges' bending shows above the noise of their end points.
        tied.assign(cands.size(), 0);
        bool back_tied = false;
        // The way back along the same edge needs no telling apart: it is the full turn whatever the radius.
        const auto own = [&](std::size_t i) { return list[cands[i]].edge == back_h.edge; };
        const double within = TIED_LENGTH / radius[u];
        for (std::size_t i = 0; i < cands.size(); ++i) {
          if (own(i)) continue;
          if (close_angles(back_angle, cand_angle[i], within)) back_tied = true, tied[i] = 1;
          for (std::size_t j = i + 1; j < cands.size(); ++j)
            if (!own(j) && close_angles(cand_angle[i], cand_angle[j], within)) tied[i] = tied[j] = 1;
        }
        bool any_tied = back_tied;
        double far = back_tied ? length[list_id[cur]] : std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < cands.size(); ++i) {
          if (!tied[i]) continue;
          any_tied = true;
          far = std::min(far, length[list_id[cands[i]]]);
        }
        if (any_tied) {
          far *= FAR_PROBE_SHARE;
          if (back_tied) back_angle = angle(probe_at_start(solid, back_h, far));
          // The way back keeps the back's own direction: still the full turn.
          for (std::size_t i = 0; i < cands.size(); ++i)
            if (tied[i] || (back_tied && own(i))) cand_angle[i] = angle(probe_at_start(solid, list[cands[i]], far));
        }
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < cands.size(); ++i) {
          const double t = turn(back_angle, cand_angle[i]);
          if (t < best) {
            best = t;
            next = cands[i];
          }
        }
      }
      if (next == start) {
        closed = true;
        break;
      }
      if (used[next]) break;
      cur = next;
    }
    if (closed) {
      loops.push_back(walk);
    } else if (debug_enabled()) {
      std::cerr << fmt::format("   open walk of {} half-edges discarded\n", walk.size());
    }
  }
  return loops;
}

std::vector<std::vector<Loop>> group_loops(const topo::Solid& solid, const topo::Face& face, std::vector<Loop> loops,
                                           double tol) {
  // Past this many outer loops each hole's point is first checked against the outers' boxes, so that a face
  // cut by many tools (each leaving a disc and a hole) is not located against every disc.
  constexpr std::size_t MANY_OUTERS = 8;
  struct Outer {
    double area;
    topo::Face face;
    topo::facepoly::FacePoly poly;
    std::vector<std::size_t> edges;  // sorted
    // Whether poly keeps its coedges' boxes.
    bool boxed = false;
    // The face's box, taken once many outers are tried: a point outside it is not in the face.
    std::optional<math::BBox> box;
  };
  std::vector<topo::facepoly::FacePoly> polys;
  std::vector<double> areas;
  polys.reserve(loops.size());
  for (const Loop& l : loops) {
    polys.push_back(topo::facepoly::FacePoly::of_loops(solid, face, std::span(&l, 1), tol));
    const double a = polys.back().loops.empty() ? -0.0 : topo::builder::signed_area(polys.back().loops[0]);
    areas.push_back(face.reversed ? -a : a);
  }

  std::vector<Outer> outers;
  std::vector<std::vector<Loop>> groups;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (!(areas[i] > 0.0)) continue;
    topo::Face f{face.surface, {loops[i]}, face.uv_center, face.tag, face.reversed};
    std::vector<std::size_t> edges;
    for (Coedge c : loops[i]) edges.push_back(c.edge);
    std::sort(edges.begin(), edges.end());
    outers.push_back({areas[i], std::move(f), std::move(polys[i]), std::move(edges), false, std::nullopt});
    groups.push_back({loops[i]});
  }

  // Owns the boxes the outers keep from their first test on: the solid and the outers' faces stay put while it
  // lives, so every test of an outer boxes its coedges as locating on it alone would.
  std::shared_ptr<const char> boxes_owner;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (areas[i] > 0.0 || loops[i].empty()) continue;
    const Loop& hole = loops[i];
    // The middle of its longest edge, the last of equals.
    std::size_t longest = 0;
    double longest_len = -std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < hole.size(); ++c) {
      const topo::Edge& e = solid.edge(hole[c].edge);
      const double len = e.curve.length(e.t0, e.t1);
      if (len >= longest_len) {
        longest_len = len;
        longest = c;
      }
    }
    const topo::Edge& le = solid.edge(hole[longest].edge);
    const Vec3 p = le.curve.eval(0.5 * (le.t0 + le.t1));

    std::optional<std::size_t> best;
    for (std::size_t o = 0; o < outers.size(); ++o) {
      const auto& edges = outers[o].edges;
      const bool shares = std::any_of(hole.begin(), hole.end(),
                                      [&](Coedge h) { return std::binary_search(edges.begin(), edges.end(), h.edge); });
      if (shares) continue;
      Outer& outer = outers[o];
      if (outers.size() > MANY_OUTERS) {
        if (!outer.box) {
          math::BBox b = topo::facepoly::face_bbox(solid, outer.face);
          b.min -= Vec3{tol::LINEAR, tol::LINEAR, tol::LINEAR};
          b.max += Vec3{tol::LINEAR, tol::LINEAR, tol::LINEAR};
          outer.box = b;
        }
        const math::BBox& b = *outer.box;
        if (!(p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
              p.z <= b.max.z))
          continue;
      }
      if (!outer.boxed) {
        if (!boxes_owner) boxes_owner = std::make_shared<const char>('\0');
        topo::facepoly::keep_coedge_boxes(outer.poly, boxes_owner, solid, outer.face);
        outer.boxed = true;
      }
      if (topo::facepoly::locate_in_face(solid, outer.face, outer.poly, p, tol::LINEAR) !=
          topo::facepoly::Loc::In)
        continue;
      if (!best || outers[o].area < outers[*best].area) best = o;
    }
    if (best) groups[*best].push_back(std::move(loops[i]));
  }
  return groups;
}

}  // namespace cadkernel::ops::facegraph
