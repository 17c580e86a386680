// Edge references found again: the edge between two named faces, or, when those faces have come apart, the
// edge the first one now makes with a flat face parallel to the second, near where the edge was.
#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/refs.hpp"
#include "refs/pick.hpp"

namespace ombric_part::refs {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::EdgeUse;
using cadkernel::topo::Solid;

// Lying on a plane, lying on an edge.
constexpr double TOL = cadkernel::tol::SECOND;
// Two unit normals at least this aligned count as parallel.
constexpr double PARALLEL_NORMALS = 0.99999;

std::uint64_t stamped(const feature::FaceRef& face) {
  return cadkernel::topo::naming::salted_tag(face.tag, face.feature);
}

Vec3 edge_middle(const cadkernel::topo::Edge& e) { return e.curve.eval((e.t0 + e.t1) * 0.5); }

// Outward normal of a flat face; none for other surfaces.
std::optional<Vec3> flat_normal(const cadkernel::topo::Face& f) {
  const auto* plane = f.surface.as<cadkernel::geom::surface::Surface::Plane>();
  if (plane == nullptr) return std::nullopt;
  return f.reversed ? -plane->f.z : plane->f.z;
}

// Whether the body has a face tagged a and one tagged b, in one pass over its faces.
bool has_faces_tagged(const Solid& body, std::uint64_t a, std::uint64_t b) {
  bool seen_a = false, seen_b = false;
  for (const auto& f : body.faces) {
    seen_a = seen_a || f.tag == a;
    seen_b = seen_b || f.tag == b;
    if (seen_a && seen_b) return true;
  }
  return false;
}

// Edges of body b used by exactly two faces, tagged lo and hi, in edge order. Only the edges of the faces
// tagged lo are counted through the body's loops: no table of every edge is made.
void edges_between(const Solid& body, std::size_t b, std::uint64_t lo, std::uint64_t hi, std::vector<Found>& out) {
  std::vector<std::size_t> near;
  for (const auto& face : body.faces) {
    if (face.tag != lo) continue;
    for (const auto& loop : face.loops)
      for (const auto c : loop) near.push_back(c.edge);
  }
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  if (near.empty()) return;
  struct Uses {
    std::array<std::size_t, 2> faces{};
    std::size_t count = 0;
  };
  std::vector<Uses> uses(near.size());
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    for (const auto& loop : body.faces[f].loops) {
      for (const auto c : loop) {
        const auto at = std::lower_bound(near.begin(), near.end(), c.edge);
        if (at == near.end() || *at != c.edge) continue;
        Uses& u = uses[static_cast<std::size_t>(at - near.begin())];
        if (u.count < 2) u.faces[u.count] = f;
        ++u.count;
      }
    }
  }
  for (std::size_t k = 0; k < near.size(); ++k) {
    if (uses[k].count != 2) continue;
    const auto pair = std::minmax(body.faces[uses[k].faces[0]].tag, body.faces[uses[k].faces[1]].tag);
    if (pair.first == lo && pair.second == hi) out.push_back({b, near[k]});
  }
}

bool carries(std::span<const Solid> bodies, std::uint64_t tag) {
  return std::any_of(bodies.begin(), bodies.end(), [&](const Solid& b) {
    return std::any_of(b.faces.begin(), b.faces.end(), [&](const auto& f) { return f.tag == tag; });
  });
}

// The ascending positions in both lists.
std::vector<std::size_t> common_positions(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  std::vector<std::size_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Edges of body b where a face tagged n meets a flat face parallel to a flat face tagged o, accepted when the
// hint lies on o's plane but outside o, or on the edge itself.
void moved_edges(const Solid& body, std::size_t b, const std::vector<std::vector<EdgeUse>>& uses, std::uint64_t n,
                 std::uint64_t o, Vec3 hint, std::vector<Found>& out) {
  std::optional<cadkernel::query::SolidIndex> index;
  for (const std::size_t p : body.faces_with_tag(o)) {
    const auto& face_p = body.faces[p];
    const auto np = flat_normal(face_p);
    if (!np) continue;
    const auto* plane = face_p.surface.as<cadkernel::geom::surface::Surface::Plane>();
    bool outside = false;
    if (std::fabs((hint - plane->f.o).dot(*np)) <= TOL) {
      // Borrowed without copying: the index lives only inside this call.
      if (!index)
        index = cadkernel::query::SolidIndex::new_(std::shared_ptr<const Solid>(std::shared_ptr<void>(), &body));
      outside = index->point_in_face(p, hint) == cadkernel::topo::facepoly::Loc::Out;
    }
    for (std::size_t m = 0; m < uses.size(); ++m) {
      if (uses[m].size() != 2) continue;
      const std::uint64_t t0 = body.faces[uses[m][0].face].tag;
      const std::uint64_t t1 = body.faces[uses[m][1].face].tag;
      std::size_t x = 0;
      if (t0 == n && t1 != n && t1 != o) {
        x = uses[m][1].face;
      } else if (t1 == n && t0 != n && t0 != o) {
        x = uses[m][0].face;
      } else {
        continue;
      }
      const auto nx = flat_normal(body.faces[x]);
      if (!nx || np->dot(*nx) < PARALLEL_NORMALS) continue;
      if (!outside && !(body.edges[m].dist(hint) <= TOL)) continue;
      const Found found{b, m};
      if (std::find(out.begin(), out.end(), found) == out.end()) out.push_back(found);
    }
  }
}

}  // namespace

Vec3 face_hint(const Solid& body, std::size_t face) {
  const auto& f = body.face(face);
  Vec3 sum;
  double weight = 0.0;
  for (const auto& loop : f.loops) {
    for (const auto c : loop) {
      const auto& e = body.edge(c.edge);
      sum += 0.25 * (body.vertex(e.v0) + body.vertex(e.v1)) + 0.5 * edge_middle(e);
      weight += 1.0;
    }
  }
  if (weight > 0.0) return sum / weight;
  const auto integrals = cadkernel::integrate::face_integrals_about(body, face, Vec3{});
  if (integrals.area > cadkernel::tol::DIVISOR_FLOOR) return integrals.area_moment / integrals.area;
  return Vec3{};
}

namespace {

// The edge found among the bodies that hold faces of both names (ascending positions); `carried` tells
// whether some body holds a face of the given tag.
template <class Carried>
std::expected<Found, std::string> resolve_edge_in(std::span<const Solid> bodies, const std::vector<std::size_t>& holding,
                                                  const feature::EdgeRef& ref, const Carried& carried) {
  const std::uint64_t a = stamped(ref.faces[0]);
  const std::uint64_t b = stamped(ref.faces[1]);
  const auto [lo, hi] = std::minmax(a, b);
  std::vector<Found> found;
  for (const std::size_t i : holding) edges_between(bodies[i], i, lo, hi, found);
  if (found.empty()) {
    if (!ref.hint || bodies.empty() || !carried(a) || !carried(b)) return std::unexpected(lost_text(ref));
    for (const std::size_t i : holding) {
      const auto uses = bodies[i].edge_faces();
      const auto start = found.size();
      for (const auto& [n, o] : {std::pair{a, b}, std::pair{b, a}})
        moved_edges(bodies[i], i, uses, n, o, *ref.hint, found);
      std::sort(found.begin() + static_cast<std::ptrdiff_t>(start), found.end(),
                [](Found l, Found r) { return l.index < r.index; });
    }
    if (found.empty()) return std::unexpected(lost_text(ref));
  }
  return pick_candidate(found, ref, [&](Found c) { return edge_middle(bodies[c.body].edges[c.index]); });
}

}  // namespace

TagIndex::TagIndex(std::span<const Solid> bodies) : bodies_(bodies.size()) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    for (const auto& f : bodies[i].faces) pairs.emplace_back(f.tag, static_cast<std::uint32_t>(i));
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  holders_.reserve(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (k == 0 || pairs[k].first != pairs[k - 1].first) {
      tags_.push_back(pairs[k].first);
      starts_.push_back(static_cast<std::uint32_t>(k));
    }
    holders_.push_back(pairs[k].second);
  }
  starts_.push_back(static_cast<std::uint32_t>(holders_.size()));
}

std::span<const std::uint32_t> TagIndex::bodies_with(std::uint64_t tag) const {
  const auto at = std::lower_bound(tags_.begin(), tags_.end(), tag);
  if (at == tags_.end() || *at != tag) return {};
  const auto k = static_cast<std::size_t>(at - tags_.begin());
  return std::span<const std::uint32_t>(holders_).subspan(starts_[k], starts_[k + 1] - starts_[k]);
}

std::expected<Found, std::string> resolve_edge(std::span<const Solid> bodies, const feature::EdgeRef& ref) {
  const std::uint64_t a = stamped(ref.faces[0]);
  const std::uint64_t b = stamped(ref.faces[1]);
  const std::uint64_t lo = std::min(a, b);
  const std::uint64_t hi = std::max(a, b);
  // Only a body with faces of both names can hold the edge, or the edge it moved to.
  std::vector<std::size_t> holding;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (has_faces_tagged(bodies[i], lo, hi)) holding.push_back(i);
  }
  return resolve_edge_in(bodies, holding, ref, [&](std::uint64_t tag) { return carries(bodies, tag); });
}

std::expected<Found, std::string> resolve_edge(std::span<const Solid> bodies, const TagIndex& index,
                                               const feature::EdgeRef& ref) {
  if (index.body_count() != bodies.size()) base::panic("a tag index of another body list");
  const std::uint64_t a = stamped(ref.faces[0]);
  const std::uint64_t b = stamped(ref.faces[1]);
  return resolve_edge_in(bodies, common_positions(index.bodies_with(a), index.bodies_with(b)), ref,
                         [&](std::uint64_t tag) { return !index.bodies_with(tag).empty(); });
}

}  // namespace ombric_part::refs
