// Planar arrangement of curve pieces: ends joined into vertices, dangling chains and bridges dropped,
// faces traced through the rotation order at each vertex, then outline and faces per connected group.
//
// Notation: edge i has the slots 2i (start) and 2i + 1 (end); a vertex is named by its representative
// slot. A half-edge (i, forward) runs from the vertex of slot 2i to that of 2i + 1, (i, backward) the
// other way; it is numbered 2i + 1 when forward and 2i when backward. Faces keep their inside on the
// left: bounded faces run counter-clockwise, the outer boundary of each group clockwise.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "ombric_sketch/arrange.hpp"
#include "profile/steps.hpp"

namespace ombric_sketch::arrange {

namespace {

using profile::Box;
using Line = Curve2::Line;
using Arc = Curve2::Arc;

// Departure directions are sampled this fraction of the shortest kept edge along each edge.
constexpr double SAMPLE_FRACTION = 0.001;
// The bits of `segment` that name the part of an entity (as opposed to the piece number).
constexpr std::uint32_t PART_BITS = 0xFFFF;

std::size_t half(std::size_t edge, bool forward) { return 2 * edge + (forward ? 1 : 0); }
std::size_t edge_of(std::size_t h) { return h / 2; }
bool forward(std::size_t h) { return h % 2 == 1; }

// One entry of a vertex's rotation list.
struct Departure {
  std::size_t vertex = 0;
  double angle = 0.0;
  std::size_t h = 0;
};

// The traced faces of the kept edges: half-edges per face, and the face of every half-edge.
struct Traced {
  std::vector<std::vector<std::size_t>> faces;
  std::vector<std::size_t> face_of;
};

std::expected<Traced, ProfileError> trace(const std::vector<ProfileEdge>& edges, std::span<const std::size_t> vertex,
                                         std::span<const std::size_t> kept) {
  double shortest = std::numeric_limits<double>::infinity();
  std::vector<double> lengths(edges.size(), 0.0);
  for (const std::size_t i : kept) {
    lengths[i] = edges[i].curve.length();
    shortest = std::min(shortest, lengths[i]);
  }
  const double sample = SAMPLE_FRACTION * shortest;

  std::vector<Departure> rotation;
  rotation.reserve(2 * kept.size());
  for (const std::size_t i : kept) {
    const Curve2& c = edges[i].curve;
    const double s = std::min(sample / lengths[i], 0.5);
    const Vec2 p0 = c.evaluate(0.0), p1 = c.evaluate(1.0);
    const Vec2 d0 = c.evaluate(s) - p0, d1 = c.evaluate(1.0 - s) - p1;
    rotation.push_back({vertex[2 * i], std::atan2(d0.y, d0.x), half(i, true)});
    rotation.push_back({vertex[2 * i + 1], std::atan2(d1.y, d1.x), half(i, false)});
  }
  // By vertex, then angle in the total order, edge and backward before forward.
  std::sort(rotation.begin(), rotation.end(), [](const Departure& a, const Departure& b) {
    if (a.vertex != b.vertex) return a.vertex < b.vertex;
    if (const int c = base::total_cmp(a.angle, b.angle); c != 0) return c < 0;
    return a.h < b.h;
  });
  const std::size_t none = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> at(2 * edges.size(), none), first(rotation.size()), last(rotation.size());
  for (std::size_t k = 0; k < rotation.size(); ++k) at[rotation[k].h] = k;
  for (std::size_t k = 0; k < rotation.size();) {
    std::size_t e = k;
    while (e < rotation.size() && rotation[e].vertex == rotation[k].vertex) ++e;
    for (std::size_t m = k; m < e; ++m) {
      first[m] = k;
      last[m] = e - 1;
    }
    k = e;
  }

  Traced out;
  out.face_of.assign(2 * edges.size(), none);
  for (const std::size_t i : kept) {
    for (const bool flag : {true, false}) {
      const std::size_t h0 = half(i, flag);
      if (out.face_of[h0] != none) continue;
      const std::size_t face = out.faces.size();
      std::vector<std::size_t> halves;
      std::size_t h = h0;
      while (true) {
        out.face_of[h] = face;
        halves.push_back(h);
        // The way back leaves the arrival vertex as the twin; the next turn is the one just before it.
        const std::size_t twin = at[h ^ 1];
        if (twin == none) base::panic("arrangement half-edge has no twin at its vertex");
        const std::size_t next = rotation[twin == first[twin] ? last[twin] : twin - 1].h;
        if (next == h0) break;
        if (out.face_of[next] != none) return std::unexpected(ProfileError::Invalid{"Face traversal reused an edge"});
        h = next;
      }
      out.faces.push_back(std::move(halves));
    }
  }
  return out;
}

// Whether b continues a on the same curve of the same entity part and can be merged into one edge.
bool joinable(const ProfileEdge& a, const ProfileEdge& b) {
  if (a.entity != b.entity || (a.segment & PART_BITS) != (b.segment & PART_BITS)) return false;
  if (a.curve.as<Line>() != nullptr && b.curve.as<Line>() != nullptr) return true;
  const auto* x = a.curve.as<Arc>();
  const auto* y = b.curve.as<Arc>();
  return x != nullptr && y != nullptr && std::signbit(x->sweep) == std::signbit(y->sweep);
}

// a followed by b as one curve.
Curve2 merged(const Curve2& a, const Curve2& b) {
  if (const auto* l = a.as<Line>()) return Line{l->start, b.as<Line>()->end};
  const auto& x = *a.as<Arc>();
  return Arc{x.centre, x.radius, x.start_angle, x.sweep + b.as<Arc>()->sweep};
}

// Consecutive pieces of one line or arc merged, piece numbers dropped.
ClosedWire joined_copy(const ClosedWire& wire) {
  ClosedWire out;
  for (const ProfileEdge& e : wire.edges) {
    if (!out.edges.empty() && joinable(out.edges.back(), e))
      out.edges.back().curve = merged(out.edges.back().curve, e.curve);
    else
      out.edges.push_back({e.curve, e.entity, e.segment & PART_BITS});
  }
  while (out.edges.size() >= 2 && joinable(out.edges.back(), out.edges.front())) {
    out.edges.front().curve = merged(out.edges.back().curve, out.edges.front().curve);
    out.edges.pop_back();
  }
  return out;
}

ClosedWire wire_of(const std::vector<ProfileEdge>& edges, const std::vector<std::size_t>& halves) {
  ClosedWire wire;
  wire.edges.reserve(halves.size());
  for (const std::size_t h : halves) {
    const ProfileEdge& e = edges[edge_of(h)];
    wire.edges.push_back(forward(h) ? e : ProfileEdge{e.curve.reversed(), e.entity, e.segment});
  }
  return wire;
}

struct Component {
  std::vector<ClosedWire> outlines;
  std::vector<ClosedWire> faces;
};

}  // namespace

std::expected<std::vector<Arranged>, ProfileError> arrange(std::vector<ProfileEdge> edges,
                                                           std::vector<ProfileError>& warnings, double tolerance) {
  const double tol = tolerance;
  const std::size_t n = edges.size();
  if (n == 0) return std::vector<Arranged>{};
  std::vector<Vec2> slots(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    slots[2 * i] = edges[i].curve.evaluate(0.0);
    slots[2 * i + 1] = edges[i].curve.evaluate(1.0);
  }
  auto joined = profile::join_ends(slots, tol);
  if (!joined) return std::unexpected(std::move(joined.error()));
  const std::vector<std::size_t>& vertex = *joined;

  {
    std::vector<std::size_t> degree(2 * n, 0);
    for (std::size_t s = 0; s < 2 * n; ++s) ++degree[vertex[s]];
    for (std::size_t s = 0; s < 2 * n; ++s) {
      if (degree[vertex[s]] == 1) warnings.push_back(ProfileError::OpenVertex{slots[s], edges[s / 2].entity});
    }
  }

  std::vector<bool> alive(n, true);
  std::vector<std::size_t> kept;
  Traced traced;
  while (true) {
    profile::steps::prune(vertex, alive);
    kept.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (alive[i]) kept.push_back(i);
    }
    auto faces = trace(edges, vertex, kept);
    if (!faces) return std::unexpected(std::move(faces.error()));
    traced = std::move(*faces);
    bool bridges = false;
    for (const std::size_t i : kept) {
      if (traced.face_of[half(i, true)] == traced.face_of[half(i, false)]) {
        alive[i] = false;
        bridges = true;
      }
    }
    if (!bridges) break;
  }

  // Kept pieces may meet only at the vertices they share.
  std::vector<Box> boxes(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) boxes[k] = edges[kept[k]].curve.bounds();
  for (const auto& [ka, kb] : profile::overlapping_pairs(boxes, tol)) {
    const std::size_t a = kept[ka], b = kept[kb];
    const profile::Intersections r = profile::intersections(edges[a].curve, edges[b].curve, tol);
    std::vector<Vec2> shared;
    for (const std::size_t s : {2 * a, 2 * a + 1}) {
      if (vertex[s] == vertex[2 * b] || vertex[s] == vertex[2 * b + 1]) shared.push_back(slots[s]);
    }
    const bool stray = std::any_of(r.points.begin(), r.points.end(), [&](Vec2 p) {
      return std::none_of(shared.begin(), shared.end(), [&](Vec2 q) { return p.distance(q) <= tol; });
    });
    if (r.overlap || stray) return std::unexpected(ProfileError::IntersectingBoundaries{{edges[a].entity, edges[b].entity}});
  }

  std::vector<std::size_t> parent(2 * n);
  for (std::size_t s = 0; s < 2 * n; ++s) parent[s] = s;
  for (std::size_t i = 0; i < n; ++i) {
    if (!alive[i]) continue;
    const std::size_t a = profile::steps::root(parent, vertex[2 * i]), b = profile::steps::root(parent, vertex[2 * i + 1]);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::map<std::size_t, Component> components;
  const double least = tol * tol;
  for (const auto& halves : traced.faces) {
    const std::size_t h = halves.front();
    const std::size_t start = vertex[forward(h) ? 2 * edge_of(h) : 2 * edge_of(h) + 1];
    Component& c = components[profile::steps::root(parent, start)];
    ClosedWire wire = wire_of(edges, halves);
    const double area = wire.signed_area();
    if (area < -least) c.outlines.push_back(wire.reversed());
    else if (area > least) c.faces.push_back(std::move(wire));
  }

  std::vector<Arranged> out;
  for (auto& [root, c] : components) {
    std::vector<ClosedWire> copies;
    std::vector<profile::RegionKey> keys;
    copies.reserve(c.faces.size());
    for (const ClosedWire& face : c.faces) {
      copies.push_back(joined_copy(face));
      keys.push_back(profile::RegionKey::of(copies.back()));
    }
    std::vector<profile::RegionKey> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<ClosedWire> chosen;
    chosen.reserve(c.faces.size());
    for (std::size_t f = 0; f < c.faces.size(); ++f) {
      const auto [lo, hi] = std::equal_range(sorted.begin(), sorted.end(), keys[f]);
      chosen.push_back(hi - lo > 1 ? std::move(c.faces[f]) : std::move(copies[f]));
    }
    if (c.outlines.size() != 1 || chosen.empty()) {
      std::vector<std::uint64_t> entities;
      for (const ClosedWire& w : chosen) {
        for (const ProfileEdge& e : w.edges) entities.push_back(e.entity);
      }
      return std::unexpected(ProfileError::IntersectingBoundaries{std::move(entities)});
    }
    out.push_back({std::move(c.outlines.front()), std::move(chosen)});
  }
  return out;
}

}  // namespace ombric_sketch::arrange
