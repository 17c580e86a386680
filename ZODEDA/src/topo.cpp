// The body model: checked element access, edge uses and kind, edge splitting, boxes and distances,
// moved and merged copies, shells, lumps and compaction.
#include "cadkernel/topo.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::topo {

namespace {

// Chord of the samples behind an edge box, relative to the bound on the edge length.
constexpr double EDGE_BOX_CHORD_RATIO = 0.001;
// The largest size_t can never be a real index, so it can stand for "not yet renumbered" in the
// maps below.
constexpr std::size_t UNSET = static_cast<std::size_t>(-1);

[[noreturn]] void out_of_range(const char* what, std::size_t i, std::size_t n) {
  base::panic(std::string(what) + " index " + std::to_string(i) + " out of range (" + std::to_string(n) + ")");
}

// x brought into (c − π, c + π].
// A body of copies of the given faces of src: edges renumbered in order of first use, vertices in order of
// first use by the new edges. src is left untouched, also when a broken index raises the internal error.
Solid rebuilt(const Solid& src, std::span<const std::size_t> face_ids) {
  Solid out;
  out.gap = src.gap;
  out.faces.reserve(face_ids.size());
  for (const std::size_t f : face_ids) out.faces.push_back(src.face(f));
  // One slot per source edge. If the chosen faces use edges 7, 2 and 7 in that order, 7 becomes 0,
  // 2 becomes 1, and both uses of 7 end up as 0, so sharing survives.
  std::vector<std::size_t> edge_map(src.edges.size(), UNSET);
  for (auto& f : out.faces) {
    for (auto& loop : f.loops) {
      for (auto& ce : loop) {
        // The checked access must come before edge_map is subscripted with the same index; it is
        // what stops a broken coedge from reading past the map.
        const Edge& e = src.edge(ce.edge);
        if (edge_map[ce.edge] == UNSET) {
          edge_map[ce.edge] = out.edges.size();
          out.edges.push_back(e);
        }
        ce.edge = edge_map[ce.edge];
      }
    }
  }
  // Vertices are numbered only after the edges are final, so vertices that belong to dropped edges
  // are never copied.
  std::vector<std::size_t> vertex_map(src.vertices.size(), UNSET);
  const auto renumber = [&](std::size_t& v) {
    const math::Vec3 p = src.vertex(v);
    if (vertex_map[v] == UNSET) {
      vertex_map[v] = out.vertices.size();
      out.vertices.push_back(p);
    }
    v = vertex_map[v];
  };
  for (auto& e : out.edges) {
    renumber(e.v0);
    renumber(e.v1);
  }
  return out;
}

}  // namespace

// Measuring both ends as well as the point from param_in keeps the result no larger than the
// distance to the nearer end.
double Edge::dist(math::Vec3 p) const {
  const double inner = curve.eval(curve.param_in(p, t0, t1)).distance(p);
  return std::min({inner, curve.eval(t0).distance(p), curve.eval(t1).distance(p)});
}

math::Vec2 Face::unwrapped(double u, double v) const {
  using S = geom::surface::Surface;
  // Only a torus is periodic in v; the other three surfaces are periodic in u alone. The window
  // follows uv_center, so the half turns tried by orient_window change which copy of an angle
  // comes back here.
  const bool torus = surface.as<S::Torus>() != nullptr;
  const bool periodic_u =
      torus || surface.as<S::Cylinder>() != nullptr || surface.as<S::Cone>() != nullptr || surface.as<S::Sphere>() != nullptr;
  return {periodic_u ? math::unwrap_angle(u, uv_center.x) : u, torus ? math::unwrap_angle(v, uv_center.y) : v};
}

math::Vec3 Face::normal_at(math::Vec3 p) const {
  math::Vec3 n;
  // The gradient needs no surface parameters, so the uv route with its unwrapping runs only when
  // grad yields nothing.
  if (const auto g = surface.grad(p)) {
    n = *g;
  } else {
    const auto [u, v] = surface.uv(p);
    const math::Vec2 w = unwrapped(u, v);
    n = surface.normal(w.x, w.y);
  }
  return reversed ? -n : n;
}

// The reference points into the edges vector and dies when that vector grows.
const Edge& Solid::edge(std::size_t i) const {
  if (i >= edges.size()) out_of_range("edge", i, edges.size());
  return edges[i];
}

const Face& Solid::face(std::size_t i) const {
  if (i >= faces.size()) out_of_range("face", i, faces.size());
  return faces[i];
}

math::Vec3 Solid::vertex(std::size_t i) const {
  if (i >= vertices.size()) out_of_range("vertex", i, vertices.size());
  return vertices[i];
}

// Reports the first bad index as an error value, where the checked accessors would panic. Edge
// ends are tested before coedges, and an index equal to the size already counts as out of range.
Result<void> Solid::check_indices() const {
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (const std::size_t v : {edges[i].v0, edges[i].v1}) {
      if (v >= vertices.size())
        return std::unexpected(Error::invalid_input("edge " + std::to_string(i) + ": vertex " + std::to_string(v) +
                                                    " out of range"));
    }
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (const auto& loop : faces[f].loops) {
      for (const auto& ce : loop) {
        if (ce.edge >= edges.size())
          return std::unexpected(Error::invalid_input("face " + std::to_string(f) + ": edge " +
                                                      std::to_string(ce.edge) + " out of range"));
      }
    }
  }
  return {};
}

// The outer index is the edge. A seam that one face uses twice gives two entries with the same
// face, and an unused edge keeps an empty list.
std::vector<std::vector<EdgeUse>> Solid::edge_faces() const {
  std::vector<std::vector<EdgeUse>> uses(edges.size());
  // Most edges have two uses: room for them at once instead of growing one at a time.
  for (auto& u : uses) u.reserve(2);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (const auto& loop : faces[f].loops) {
      for (const auto& ce : loop) {
        if (ce.edge >= edges.size()) out_of_range("edge", ce.edge, edges.size());
        uses[ce.edge].push_back({f, ce.fwd});
      }
    }
  }
  return uses;
}

BodyKind Solid::kind() const {
  if (faces.empty()) return edges.empty() ? BodyKind::Empty : BodyKind::Wire;
  // The number of uses of each edge, as edge_faces would list them.
  std::vector<std::size_t> uses(edges.size(), 0);
  for (const Face& face : faces) {
    for (const auto& loop : face.loops) {
      for (const auto& ce : loop) {
        if (ce.edge >= edges.size()) out_of_range("edge", ce.edge, edges.size());
        ++uses[ce.edge];
      }
    }
  }
  // A closed box has 12 edges with two uses each and is Solid; without one face, four edges drop
  // to one use and it is Sheet. Edges with no use or more than two do not count as open, so a
  // loopless face alone gives Solid.
  const bool open = std::any_of(uses.begin(), uses.end(), [](std::size_t n) { return n == 1; });
  return open ? BodyKind::Sheet : BodyKind::Solid;
}

// Precondition: t lies strictly between the edge's t0 and t1, because the halves take the ranges
// t0 to t and t to t1 as they stand. Edge i keeps the first half, the second is appended, and the
// new vertex's index is returned.
std::size_t Solid::split_edge(std::size_t i, double t) {
  // A copy, because the push_back below may move the edges and the old end is still needed. The
  // index check also happens here, before anything is changed.
  const Edge old = edge(i);
  const std::size_t w = vertices.size();
  const std::size_t m = edges.size();
  vertices.push_back(old.curve.eval(t));
  edges.push_back(Edge{old.curve, t, old.t1, w, old.v1});
  edges[i].t1 = t;
  edges[i].v1 = w;
  for (auto& f : faces) {
    for (auto& loop : f.loops) {
      if (std::none_of(loop.begin(), loop.end(), [&](Coedge c) { return c.edge == i; })) continue;
      std::vector<Coedge> next;
      // Two spare places cover a seam, which occurs twice in the loop and gains one entry per use.
      next.reserve(loop.size() + 2);
      for (const Coedge c : loop) {
        if (c.edge != i) {
          next.push_back(c);
        } else if (c.fwd) {
          next.push_back({i, true});
          next.push_back({m, true});
        } else {
          // A backward walk meets the second half first: with 12 edges, a reversed use of edge 4
          // becomes reversed 12, then reversed 4.
          next.push_back({m, false});
          next.push_back({i, false});
        }
      }
      loop = std::move(next);
    }
  }
  return w;
}

std::vector<math::Vec3> Solid::edge_points(std::size_t i, double chord) const {
  const Edge& e = edge(i);
  const auto ts = e.curve.sample(e.t0, e.t1, chord, EDGE_SAMPLE_ANGLE);
  std::vector<math::Vec3> pts;
  pts.reserve(ts.size());
  for (const double t : ts) pts.push_back(e.curve.eval(t));
  return pts;
}

math::BBox Solid::edge_bbox(std::size_t i) const {
  const Edge& e = edge(i);
  // A length bound of 200 gives h = 0.2; very short edges fall back to the linear tolerance, so
  // the chord never reaches zero.
  const double h = std::max(EDGE_BOX_CHORD_RATIO * e.curve.length_bound(e.t0, e.t1), tol::LINEAR);
  const auto pts = edge_points(i, h);
  math::BBox box = math::BBox::of_points(pts);
  // The curve may bulge past its samples by up to the chord h, so the box grows by that much and a
  // tolerance more.
  const double m = h + tol::LINEAR;
  box.min -= math::Vec3{m, m, m};
  box.max += math::Vec3{m, m, m};
  return box;
}

// The lowest index within tolerance wins, even if a later edge is nearer.
std::optional<std::size_t> Solid::edge_at(math::Vec3 p) const {
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].dist(p) < tol::SECOND) return i;
  }
  return std::nullopt;
}

// Only vertices count: a body whose sole edge is a full circle with one vertex has size 0.
double Solid::size() const {
  if (vertices.empty()) return 0.0;
  const math::BBox box = math::BBox::of_points(vertices);
  return (box.max - box.min).length();
}

// Only geometry passes through t; indices, edge ranges, uv centres, reversed flags and gap are
// carried over unchanged.
Solid Solid::transformed(const math::Transform& t) const {
  Solid out = *this;
  for (auto& p : out.vertices) p = t.apply(p);
  for (auto& e : out.edges) e.curve = e.curve.transform(t);
  for (auto& f : out.faces) f.surface = f.surface.transform(t);
  return out;
}

Solid Solid::merged(const Solid& other) const {
  Solid out = *this;
  out.gap = std::max(gap, other.gap);
  // Offsets for the appended part: after 8 vertices and 12 edges, the other body's edge 0 between
  // vertices 0 and 1 becomes edge 12 between 8 and 9. Nothing is welded, so coincident parts stay
  // separate shells.
  const std::size_t nv = vertices.size(), ne = edges.size();
  out.vertices.insert(out.vertices.end(), other.vertices.begin(), other.vertices.end());
  out.edges.reserve(ne + other.edges.size());
  for (Edge e : other.edges) {
    e.v0 += nv;
    e.v1 += nv;
    out.edges.push_back(std::move(e));
  }
  out.faces.reserve(faces.size() + other.faces.size());
  for (Face f : other.faces) {
    for (auto& loop : f.loops) {
      for (auto& ce : loop) ce.edge += ne;
    }
    out.faces.push_back(std::move(f));
  }
  return out;
}

std::vector<std::vector<std::size_t>> Solid::shells() const {
  // This call also checks every coedge index, which the unchecked uses[ce.edge] below relies on.
  const auto uses = edge_faces();
  std::vector<bool> marked(faces.size(), false);
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < faces.size(); ++start) {
    if (marked[start]) continue;
    marked[start] = true;
    stack.push_back(start);
    auto& group = groups.emplace_back();
    while (!stack.empty()) {
      const std::size_t f = stack.back();
      stack.pop_back();
      group.push_back(f);
      for (const auto& loop : faces[f].loops) {
        for (const auto& ce : loop) {
          for (const auto& use : uses[ce.edge]) {
            if (!marked[use.face]) {
              // Marking on push rather than on pop keeps a face reached through several edges from
              // entering the stack twice.
              marked[use.face] = true;
              stack.push_back(use.face);
            }
          }
        }
      }
    }
  }
  return groups;
}

// Each shell becomes a body of its own, so the wall of an inner cavity comes out separately from
// the outer shell. Edges without faces appear in none of them.
std::vector<Solid> Solid::lumps() const {
  std::vector<Solid> out;
  for (const auto& group : shells()) out.push_back(rebuilt(*this, group));
  return out;
}

// Edges and vertices that no face uses disappear, so a body without faces ends up empty. Edge and
// vertex indices held elsewhere may no longer match; face indices stay the same.
void Solid::compact() {
  std::vector<std::size_t> all(faces.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  *this = rebuilt(*this, all);
}

}  // namespace cadkernel::topo
