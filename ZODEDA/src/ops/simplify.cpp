// Face merging: union-find over neighbours on one surface facing one way, each set re-traced from its
// boundary and re-grouped into faces around a parameter centre that fits the surface's period; then edge
// joining at vertices where two continuing edges of the same faces meet and nothing else does.
#include "cadkernel/ops/simplify.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::simplify {

using facegraph::Loop;
using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec2;
using math::Vec3;
using topo::Coedge;
using topo::Face;
using topo::Solid;

namespace {

// The merge tolerance as a share of the body's diagonal, floored at the linear tolerance.
constexpr double MERGE_TOL_SHARE = 0.001;
// Boundary samples of a merged face stay less than half a turn, minus this margin, from its centre.
constexpr double HALF_TURN = std::numbers::pi - 0.01;
// Largest parameter span of a merged face on a periodic surface: three quarters of a turn.
constexpr double MAX_SPAN = 1.5 * std::numbers::pi;
constexpr double PERIOD_CHECK_ANGLE = 0.2;

struct UnionFind {
  std::vector<std::size_t> parent;

  explicit UnionFind(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  // The smaller root becomes the parent, so each set's root is its smallest member.
  void join(std::size_t a, std::size_t b) {
    const std::size_t ra = find(a), rb = find(b);
    if (ra < rb) parent[rb] = ra;
    if (rb < ra) parent[ra] = rb;
  }
};

// The faces using each edge, one entry per coedge, faces ascending: edge e's list is
// face[start[e] .. start[e + 1]).
struct EdgeFaces {
  std::vector<std::size_t> start;
  std::vector<std::size_t> face;

  explicit EdgeFaces(const Solid& s) : start(s.edges.size() + 1, 0) {
    for (const Face& f : s.faces)
      for (const auto& l : f.loops)
        for (Coedge ce : l) {
          if (ce.edge >= s.edges.size()) base::panic("simplify: a coedge names a missing edge");
          ++start[ce.edge + 1];
        }
    for (std::size_t e = 0; e < s.edges.size(); ++e) start[e + 1] += start[e];
    face.resize(start.back());
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t f = 0; f < s.faces.size(); ++f)
      for (const auto& l : s.faces[f].loops)
        for (Coedge ce : l) face[fill[ce.edge]++] = f;
  }
  std::span<const std::size_t> of(std::size_t e) const { return {face.data() + start[e], start[e + 1] - start[e]}; }
};

// Only cones, spheres and NURBS surfaces have apexes or poles.
bool may_be_singular(const Surface& s) {
  return s.as<Surface::Cone>() || s.as<Surface::Sphere>() || s.as<Surface::Nurbs>();
}

// Per-call scratch indexed by edge and vertex, cleared after each group so no group pays for the body.
struct Scratch {
  std::vector<std::uint32_t> uses;
  std::vector<std::uint8_t> on_boundary;
};

// The group's faces as merged faces around centre c, or none when they do not fit its period.
std::optional<std::vector<Face>> try_centre(const Solid& in, const Face& first, std::uint64_t tag, Vec2 c,
                                            const std::vector<Loop>& loops, double tol) {
  const Face shape{first.surface, {}, c, tag, first.reversed};
  const bool pu = topo::builder::periodic_u(first.surface);
  const bool pv = first.surface.as<Surface::Torus>() != nullptr;
  if (pu) {
    const auto off = [](double a, double centre) {
      return std::abs(std::remainder(a - centre, 2.0 * std::numbers::pi));
    };
    for (const Loop& l : loops)
      for (Coedge ce : l) {
        const topo::Edge& e = in.edge(ce.edge);
        for (double t : e.curve.sample(e.t0, e.t1, INFINITY, PERIOD_CHECK_ANGLE)) {
          const Vec3 p = e.curve.eval(t);
          if (first.surface.singular_axis(p)) continue;
          const auto [u, v] = first.surface.uv(p);
          if (off(u, c.x) >= HALF_TURN || (pv && off(v, c.y) >= HALF_TURN)) return std::nullopt;
        }
      }
  }
  const auto groups = facegraph::group_loops(in, shape, loops, tol);
  std::size_t kept = 0;
  for (const auto& g : groups) kept += g.size();
  if (kept != loops.size()) return std::nullopt;

  std::vector<Face> faces;
  for (const auto& g : groups) {
    Face f = shape;
    f.loops = g;
    if (pu) {
      const auto fp = topo::facepoly::FacePoly::of_loops(in, f, f.loops, tol);
      Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
      for (const auto& poly : fp.loops)
        for (Vec2 q : poly) {
          lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
          hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
      if (hi.x - lo.x > MAX_SPAN || (pv && hi.y - lo.y > MAX_SPAN)) return std::nullopt;
    }
    faces.push_back(std::move(f));
  }
  return faces;
}

// The faces replacing the group (ascending face numbers), or none when it must stay as it is.
std::optional<std::vector<Face>> merge_group(const Solid& in, std::span<const std::size_t> group, double tol,
                                             Scratch& scratch) {
  const Face& first = in.face(group[0]);
  for (std::size_t f : group)
    for (const auto& l : in.face(f).loops)
      for (Coedge ce : l) ++scratch.uses[ce.edge];
  std::vector<Coedge> boundary;
  for (std::size_t f : group)
    for (const auto& l : in.face(f).loops)
      for (Coedge ce : l)
        if (scratch.uses[ce.edge] == 1) boundary.push_back(ce);

  // A vertex of an interior edge that no boundary edge keeps vanishes; it must not be an apex or a pole.
  bool singular = false;
  if (may_be_singular(first.surface)) {
    for (Coedge ce : boundary) {
      const topo::Edge& e = in.edge(ce.edge);
      scratch.on_boundary[e.v0] = scratch.on_boundary[e.v1] = 1;
    }
    for (std::size_t f : group)
      for (const auto& l : in.face(f).loops)
        for (Coedge ce : l) {
          if (scratch.uses[ce.edge] < 2) continue;
          const topo::Edge& e = in.edge(ce.edge);
          for (std::size_t v : {e.v0, e.v1})
            if (!scratch.on_boundary[v] && first.surface.singular_axis(in.vertex(v))) singular = true;
        }
    for (Coedge ce : boundary) {
      const topo::Edge& e = in.edge(ce.edge);
      scratch.on_boundary[e.v0] = scratch.on_boundary[e.v1] = 0;
    }
  }
  for (std::size_t f : group)
    for (const auto& l : in.face(f).loops)
      for (Coedge ce : l) scratch.uses[ce.edge] = 0;
  if (singular) return std::nullopt;

  const std::vector<Loop> loops = facegraph::trace_loops(in, first, boundary);
  std::size_t traced = 0;
  for (const Loop& l : loops) traced += l.size();
  if (loops.empty() || traced != boundary.size()) return std::nullopt;

  std::uint64_t tag = first.tag;
  for (std::size_t f : group) tag = std::min(tag, in.face(f).tag);

  std::vector<Vec2> centres{topo::builder::uv_center(in.edges, first.surface, loops)};
  // Off a periodic surface the centre changes nothing but the stored field, so one try decides.
  if (topo::builder::periodic_u(first.surface))
    for (std::size_t f : group) centres.push_back(in.face(f).uv_center);
  std::vector<Vec2> tried;
  for (Vec2 c : centres) {
    if (std::find(tried.begin(), tried.end(), c) != tried.end()) continue;  // exactly the same try again
    tried.push_back(c);
    if (auto faces = try_centre(in, first, tag, c, loops, tol)) return faces;
  }
  return std::nullopt;
}

std::vector<Face> merge_faces(const Solid& in, double tol) {
  const EdgeFaces uses(in);
  UnionFind sets(in.faces.size());
  for (std::size_t e = 0; e < in.edges.size(); ++e) {
    const auto u = uses.of(e);
    if (u.size() != 2 || u[0] == u[1]) continue;
    const Face& a = in.faces[u[0]];
    const Face& b = in.faces[u[1]];
    const auto same = a.surface.same_as(b.surface);
    if (same && (*same == (a.reversed == b.reversed))) sets.join(u[0], u[1]);
  }
  // Members per root, ascending; roots in ascending order are the groups' first faces.
  std::vector<std::vector<std::size_t>> members(in.faces.size());
  for (std::size_t f = 0; f < in.faces.size(); ++f) members[sets.find(f)].push_back(f);

  Scratch scratch{std::vector<std::uint32_t>(in.edges.size(), 0), std::vector<std::uint8_t>(in.vertices.size(), 0)};
  std::vector<Face> out;
  out.reserve(in.faces.size());
  for (const auto& group : members) {
    if (group.empty()) continue;
    std::optional<std::vector<Face>> merged;
    if (group.size() > 1) merged = merge_group(in, group, tol, scratch);
    if (merged) {
      for (Face& f : *merged) out.push_back(std::move(f));
    } else {
      for (std::size_t f : group) out.push_back(in.faces[f]);
    }
  }
  return out;
}

// Two edge curves that continue one another: lines on one line, circles or ellipses on one conic, or the
// very same polyline.
bool same_curve(const Curve& a, const Curve& b) {
  if (const auto* la = a.as<Curve::Line>()) {
    const auto* lb = b.as<Curve::Line>();
    return lb && la->d.is_parallel(lb->d) && la->d.cross(lb->o - la->o).length() < tol::LINEAR;
  }
  if (const auto* ca = a.as<Curve::Circle>()) {
    const auto* cb = b.as<Curve::Circle>();
    return cb && std::abs(ca->r - cb->r) <= tol::LINEAR && ca->f.o.distance(cb->f.o) <= tol::LINEAR &&
           ca->f.z.is_parallel(cb->f.z);
  }
  if (const auto* ea = a.as<Curve::Ellipse>()) {
    const auto* eb = b.as<Curve::Ellipse>();
    return eb && std::abs(ea->a - eb->a) <= tol::LINEAR && std::abs(ea->b - eb->b) <= tol::LINEAR &&
           ea->f.o.distance(eb->f.o) <= tol::LINEAR && ea->f.z.is_parallel(eb->f.z) && ea->f.x.is_parallel(eb->f.x);
  }
  if (const auto* pa = a.as<Curve::Poly>()) {
    const auto* pb = b.as<Curve::Poly>();
    return pb && pa->c == pb->c;
  }
  return false;
}

double wrap(double x, double period) {
  const double r = std::fmod(x, period);
  return r < 0.0 ? r + period : r;
}

// Joins pairs of edges through vertices that only they use. Only the two other ends of a join can change
// whether they qualify (every other vertex keeps its edges, their faces and far ends), so the qualifying
// vertices are kept in an ordered set and the smallest is joined each time: the order of whole passes that
// restart after every join, without recomputing them.
void join_edges(Solid& s) {
  const std::size_t ne = s.edges.size(), nv = s.vertices.size();
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  const EdgeFaces adjacency(s);
  // A joined-away edge is no longer used.
  std::vector<std::uint8_t> gone(ne, 0);
  const auto faces_of = [&](std::size_t e) { return gone[e] ? std::span<const std::size_t>{} : adjacency.of(e); };
  // Ends of used edges per vertex; the first two are kept, for a vertex with more never qualifies.
  std::vector<std::uint32_t> ends(nv, 0);
  std::vector<std::array<std::size_t, 2>> pair(nv, {NONE, NONE});
  for (std::size_t e = 0; e < ne; ++e) {
    if (faces_of(e).empty()) continue;
    for (std::size_t v : {s.edges[e].v0, s.edges[e].v1}) {
      if (ends[v] < 2) pair[v][ends[v]] = e;
      ++ends[v];
    }
  }
  const auto far = [&](std::size_t e, std::size_t v) { return s.edges[e].v0 == v ? s.edges[e].v1 : s.edges[e].v0; };
  const auto qualifies = [&](std::size_t v) {
    if (ends[v] != 2) return false;
    const std::size_t e1 = std::min(pair[v][0], pair[v][1]), e2 = std::max(pair[v][0], pair[v][1]);
    if (e1 == e2 || !std::ranges::equal(faces_of(e1), faces_of(e2))) return false;
    if (!same_curve(s.edges[e1].curve, s.edges[e2].curve)) return false;
    for (std::size_t f : faces_of(e1))
      if (s.faces[f].surface.singular_axis(s.vertices[v])) return false;
    return far(e1, v) != far(e2, v);
  };
  std::set<std::size_t> ready;
  for (std::size_t v = 0; v < nv; ++v)
    if (qualifies(v)) ready.insert(v);

  while (!ready.empty()) {
    const std::size_t v = *ready.begin();
    ready.erase(ready.begin());
    const std::size_t e1 = std::min(pair[v][0], pair[v][1]), e2 = std::max(pair[v][0], pair[v][1]);
    const std::size_t w = far(e2, v), u = far(e1, v);
    topo::Edge& e = s.edges[e1];
    const double p = e.curve.param_of(s.vertices[w]);
    const auto period = e.curve.period();
    if (e.v0 == v) {
      e.v0 = w;
      e.t0 = period ? e.t1 - std::max(wrap(e.t1 - p, *period), e.t1 - e.t0) : p;
    } else {
      e.v1 = w;
      e.t1 = period ? e.t0 + std::max(wrap(p - e.t0, *period), e.t1 - e.t0) : p;
    }
    gone[e2] = 1;
    ends[v] = 0;
    if (ends[w] == 2) std::replace(pair[w].begin(), pair[w].end(), e2, e1);
    for (std::size_t x : {u, w}) {
      if (qualifies(x))
        ready.insert(x);
      else
        ready.erase(x);
    }
  }
  for (Face& f : s.faces)
    for (auto& l : f.loops) std::erase_if(l, [&](Coedge ce) { return gone[ce.edge] != 0; });
}

}  // namespace

Solid simplify(const Solid& solid) {
  const double tol = std::max(MERGE_TOL_SHARE * solid.size(), tol::LINEAR);
  Solid out;
  out.vertices = solid.vertices;
  out.edges = solid.edges;
  out.gap = solid.gap;
  out.faces = merge_faces(solid, tol);
  if (debug_enabled()) {
    const auto problems = topo::validate::check(out, false);
    std::cerr << fmt::format("simplify: faces {} -> {}, problems after face merge: [{}]\n", solid.faces.size(),
                             out.faces.size(), fmt::join(problems, "; "));
  }
  join_edges(out);
  out.compact();
  return out;
}

}  // namespace cadkernel::ops::simplify
