// A right prism over a convex polygon read from a body's closed description, for the blends of its top edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

// The prism: its top's corners (counter-clockwise about up), the bottom ends of its upright edges, and the tags of
// the top, of side k (from corner k to k + 1) and of the bottom, with the bottom's outward normal.
struct Prism {
  std::vector<math::Vec3> top, foot;
  math::Vec3 up, down;
  std::uint64_t top_tag = 0, bottom_tag = 0;
  std::vector<std::uint64_t> side_tag;
  std::size_t n() const { return top.size(); }
};

// The body as a right prism whose top's loop is the listed edges: flat faces, straight edges, the top convex and
// each upright edge square to it. None for any other body.
inline std::optional<Prism> as_prism(const topo::Solid& solid, std::span<const std::size_t> edges) {
  using math::Vec3;
  const std::size_t n = edges.size();
  if (n < 3 || solid.faces.size() != n + 2 || solid.edges.size() != 3 * n || solid.vertices.size() != 2 * n)
    return std::nullopt;
  for (const topo::Edge& edge : solid.edges)
    if (!edge.curve.as<geom::curve::Curve::Line>()) return std::nullopt;
  for (const topo::Face& face : solid.faces)
    if (!plane_normal(face) || face.loops.size() != 1) return std::nullopt;
  std::vector<std::size_t> listed(edges.begin(), edges.end());
  std::sort(listed.begin(), listed.end());
  if (std::adjacent_find(listed.begin(), listed.end()) != listed.end() || listed.back() >= solid.edges.size())
    return std::nullopt;
  // The top: the face whose loop is the listed edges.
  std::size_t top = SIZE_MAX;
  for (std::size_t f = 0; f < solid.faces.size() && top == SIZE_MAX; ++f) {
    std::vector<std::size_t> loop;
    for (const topo::Coedge& c : solid.faces[f].loops[0]) loop.push_back(c.edge);
    std::sort(loop.begin(), loop.end());
    if (loop == listed) top = f;
  }
  if (top == SIZE_MAX) return std::nullopt;
  Prism p;
  p.up = *plane_normal(solid.faces[top]);
  p.top_tag = solid.faces[top].tag;
  const auto& loop = solid.faces[top].loops[0];
  std::vector<std::size_t> corner(n);
  for (std::size_t k = 0; k < n; ++k) {
    const topo::Edge& e = solid.edges[loop[k].edge];
    corner[k] = loop[k].fwd ? e.v0 : e.v1;
  }
  // Counter-clockwise about up.
  Vec3 turn{};
  for (std::size_t k = 0; k < n; ++k)
    turn = turn + solid.vertices[corner[k]].cross(solid.vertices[corner[(k + 1) % n]]);
  if (turn.dot(p.up) < 0.0) std::reverse(corner.begin(), corner.end());
  for (std::size_t k = 0; k < n; ++k) p.top.push_back(solid.vertices[corner[k]]);
  // Convex: every corner turns left, once round in all.
  double turning = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const Vec3 a = (p.top[(k + 1) % n] - p.top[k]).unit(), b = (p.top[(k + 2) % n] - p.top[(k + 1) % n]).unit();
    const double sine = a.cross(b).dot(p.up);
    if (!(sine > 1e-9)) return std::nullopt;
    turning += std::atan2(sine, a.dot(b));
  }
  if (!(std::abs(turning - 2.0 * math::PI) < 1e-6)) return std::nullopt;
  std::vector<std::size_t> corner_of(solid.vertices.size(), SIZE_MAX);
  for (std::size_t k = 0; k < n; ++k) corner_of[corner[k]] = k;
  // The upright edges, one at each corner, square to the top.
  p.foot.resize(n);
  std::vector<std::size_t> found(n, 0);
  for (std::size_t i = 0; i < solid.edges.size(); ++i) {
    if (std::binary_search(listed.begin(), listed.end(), i)) continue;
    const topo::Edge& e = solid.edges[i];
    for (const auto& [at, other] : {std::pair{e.v0, e.v1}, std::pair{e.v1, e.v0}}) {
      const std::size_t k = corner_of[at];
      if (k == SIZE_MAX) continue;
      const Vec3 foot = solid.vertices[other];
      const Vec3 along = p.top[k] - foot;
      if (!(along.cross(p.up).length() <= tol::LINEAR * 1e-3 * along.length()) || !(along.dot(p.up) > 0.0))
        return std::nullopt;
      p.foot[k] = foot;
      ++found[k];
    }
  }
  if (std::any_of(found.begin(), found.end(), [](std::size_t c) { return c != 1; })) return std::nullopt;
  // The sides by the top edge they hold, facing out, and the bottom.
  p.side_tag.assign(n, 0);
  std::vector<bool> placed(n, false);
  std::size_t bottoms = 0;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    if (f == top) continue;
    const topo::Face& face = solid.faces[f];
    const Vec3 nf = *plane_normal(face);
    std::size_t k = SIZE_MAX;
    for (const topo::Coedge& c : face.loops[0])
      if (std::binary_search(listed.begin(), listed.end(), c.edge)) {
        const topo::Edge& e = solid.edges[c.edge];
        const std::size_t a = corner_of[e.v0], b = corner_of[e.v1];
        if (a == SIZE_MAX || b == SIZE_MAX) return std::nullopt;
        k = (a + 1) % n == b ? a : b;
      }
    if (k == SIZE_MAX) {
      if (nf.dot(p.up) >= 0.0) return std::nullopt;
      p.down = nf;
      p.bottom_tag = face.tag;
      ++bottoms;
      continue;
    }
    const Vec3 a = p.top[k], b = p.top[(k + 1) % n];
    const Vec3 on = solid.vertices[solid.edges[face.loops[0][0].edge].v0];
    if (placed[k] || !(std::abs(nf.dot(p.up)) <= 1e-9 && std::abs(nf.dot(a - on)) <= tol::LINEAR &&
                       std::abs(nf.dot(b - on)) <= tol::LINEAR && std::abs(nf.dot(p.foot[k] - on)) <= tol::LINEAR &&
                       nf.dot((b - a).cross(p.up)) > 0.0))
      return std::nullopt;
    p.side_tag[k] = face.tag;
    placed[k] = true;
  }
  if (bottoms != 1 || std::find(placed.begin(), placed.end(), false) != placed.end()) return std::nullopt;
  return p;
}

}  // namespace cadkernel::ops::blend
