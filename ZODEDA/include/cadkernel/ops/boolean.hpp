// Booleans of two solids: the working context of one raw boolean (indexes, incidence, the shared builder,
// candidate points of face pairs), edge hits, face-pair sections, edge splitting, fragments and assembly.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::geom::surface {
struct Surface;
}

namespace cadkernel::ops::boolean {

// Declared order is part of the contract; Subtract is the first solid minus the second.
enum class BoolOp : std::uint8_t { Union, Intersect, Subtract };
// "Union", "Intersect" or "Subtract".
std::string_view op_name(BoolOp op);

// Faces of the two bodies, by tag (each list ascending), known to meet only along edges of one lying on the
// other's surface, at shared vertices or on one surface: a pair of them whose curves would be marched takes
// no curves of its own, the edges splitting gives its sections. For a body built to meet another so.
struct KnownMeeting {
  std::vector<std::uint64_t> a, b;
  bool holds(std::uint64_t tag_a, std::uint64_t tag_b) const;
};

// Which faces meet every vertex and edge of one solid.
struct Incidence {
  // Per vertex: the faces whose loops touch it, each once, ascending.
  std::span<const std::size_t> faces_of_vertex(std::size_t v) const {
    return std::span(vertex_faces).subspan(vertex_start[v], vertex_start[v + 1] - vertex_start[v]);
  }
  // Per edge: one entry per coedge using it, by face, loop and coedge order.
  std::span<const std::size_t> faces_of_edge(std::size_t e) const {
    return std::span(edge_faces).subspan(edge_start[e], edge_start[e + 1] - edge_start[e]);
  }
  std::size_t vertex_count() const { return vertex_start.empty() ? 0 : vertex_start.size() - 1; }
  std::size_t edge_count() const { return edge_start.empty() ? 0 : edge_start.size() - 1; }

  static Incidence new_(const topo::Solid& solid);

  // The lists of all vertices (edges) one after another; those of v start at vertex_start[v].
  std::vector<std::size_t> vertex_start, vertex_faces;
  std::vector<std::size_t> edge_start, edge_faces;
};

// A point where another solid meets an edge, with its edge parameter, the builder vertex the welding search
// found for it (NO_VERTEX when none was) and at most the builder's vertex count right after that search.
inline constexpr std::size_t NO_VERTEX = static_cast<std::size_t>(-1);
struct Hit {
  double t = 0.0;
  math::Vec3 p;
  std::size_t v = NO_VERTEX;
  std::size_t seen = 0;
};
// One hit list per edge of a side, in edge order.
using Hits = std::vector<std::vector<Hit>>;

// The section curves of one face pair and its candidate points (position, builder vertex) in list order.
struct PairCurves {
  std::vector<geom::curve::Curve> curves;
  std::vector<std::pair<math::Vec3, std::size_t>> cands;
};

using FacePair = std::pair<std::size_t, std::size_t>;

// The working state of one raw boolean. Side 0 is the first solid (A), side 1 the second (B).
struct Ctx {
  std::array<query::SolidIndex, 2> solid_index;
  std::array<Incidence, 2> incidence;
  // Every vertex and edge of the result is made here; welding joins points found from both sides.
  topo::builder::Builder builder;
  // Per side and input vertex: its builder vertex.
  std::array<std::vector<std::size_t>, 2> vertex_map;
  // Per side and input edge: its pieces as builder coedges, in the edge's own direction.
  std::array<std::vector<std::vector<topo::Coedge>>, 2> edge_pieces;
  // Per side and input face: builder edges lying inside or on it (sections, edges of the other side).
  std::array<std::vector<std::vector<topo::Coedge>>, 2> face_edges;
  // (face of A, face of B) -> builder vertices known to lie on both, without repeats, in insertion order.
  std::unordered_map<FacePair, std::vector<std::size_t>, base::PairHash> pair_pts;
  // Fragment tolerance: 1e-3 of the diagonal of both solids' box, at least the linear tolerance.
  double tol = 0.0;
  // Face pairs whose sections the edge splitting alone gives; none when absent.
  const KnownMeeting* meeting = nullptr;

  // Context over two indexes: tolerance, vertex maps (A then B), incidences and empty lists.
  static Ctx new_(query::SolidIndex a, query::SolidIndex b);

  const topo::Solid& solid(int side) const { return *solid_index[side].solid; }

  // Records v for the pair (f, g) of side 0, or (g, f) of side 1.
  void add_pair_pt(int side, std::size_t f, std::size_t g, std::size_t v);
  // Vertices of the side lying on faces of the other side become candidate points of their face pairs.
  void vertex_contacts(int side);
  // Where faces and vertices of the other side meet each edge of the side; Cancelled when the flag rises.
  Result<Hits> edge_hits(int side, const std::shared_ptr<std::atomic<bool>>& cancel);
  // Cuts every edge of the side at its hits and at the other side's hit points lying on it; pieces lying
  // on faces of the other side join those faces' edge lists. other_hits, when given, are the hits the other
  // points come from, in the same order.
  void split_edges(int side, const Hits& hits, std::span<const math::Vec3> other_points,
                   std::span<const Hit> other_hits = {});
  // builder.vertex(hit.p), without the search where its answer is known to be hit.v: when hit.v lies at
  // exactly the point (no two builder vertices lie within the linear tolerance of each other), or when no
  // vertex made since the search that found hit.v lies within the tolerance of the point.
  std::size_t vertex_at(const Hit& hit);

  // Section curves of every face pair with overlapping boxes, cut into builder edges on both faces.
  Result<void> sections(const control::Control& options);
  // The section curves of one pair; none when the stop flag is raised.
  std::optional<PairCurves> pair_curves(FacePair pair, const control::Control& options) const;
  // Points of face f of the side where the other surface's signed distance changes sign along iso-lines.
  std::vector<math::Vec3> iso_seeds(int side, std::size_t f, const geom::surface::Surface& other,
                                    const math::BBox& box) const;
};

// True when the surface certainly misses the box: planes, cylinders and spheres only.
bool surely_apart(const geom::surface::Surface& surface, const math::BBox& box);

// The parameter of q on an edge: periodic curves reduced into the range or sent to the nearer end,
// others clamped.
double edge_param(const topo::Edge& edge, math::Vec3 q);

// The place of a fragment against the other solid; declared order is part of the contract.
enum class Class : std::uint8_t { In, Out, OnSame, OnOpp };
std::string_view class_name(Class c);

// One piece of an input face: its loops over builder edges (outer first), side and input face.
struct Fragment {
  std::vector<std::vector<topo::Coedge>> loops;
  int side = 0;
  std::size_t face = 0;
};

// Whether the operation keeps a fragment of the side with that class, and whether it turns it over.
struct Selection {
  bool keep = false;
  bool flip = false;
};
Selection select(BoolOp op, int side, Class c);

// Both solids split against each other, their fragments classified and the selected ones assembled.
Result<topo::Solid> boolean_raw_with(const topo::Solid& a, const topo::Solid& b, BoolOp op,
                                     const control::Control& options);
// The same with the first body given by an index of it, which the boolean takes over.
Result<topo::Solid> boolean_raw_with(query::SolidIndex a, const topo::Solid& b, BoolOp op,
                                     const control::Control& options, const KnownMeeting* known = nullptr);

// The boolean of two closed solids (or empty bodies), faces on one surface merged and the result validated;
// bodies with gaps above 5e-7 are worked on scaled copies. Inputs are never changed.
Result<topo::Solid> boolean_with(const topo::Solid& a, const topo::Solid& b, BoolOp op,
                                 const control::Control& options);
// The same with the first body given by an index of it (its solid unchanged since), which the boolean takes
// over instead of indexing the body again; the result is the same.
Result<topo::Solid> boolean_with(query::SolidIndex a, const topo::Solid& b, BoolOp op,
                                 const control::Control& options);
// The same with the face pairs known to meet only so (see KnownMeeting).
Result<topo::Solid> boolean_with(query::SolidIndex a, const topo::Solid& b, BoolOp op,
                                 const control::Control& options, const KnownMeeting& known);
// boolean_with without progress or stop flag.
Result<topo::Solid> union_(const topo::Solid& a, const topo::Solid& b);
Result<topo::Solid> intersect(const topo::Solid& a, const topo::Solid& b);
Result<topo::Solid> subtract(const topo::Solid& a, const topo::Solid& b);

}  // namespace cadkernel::ops::boolean
