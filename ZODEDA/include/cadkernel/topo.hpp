// The kernel's body: vertex positions, edges on curves and faces on surfaces, connected by indices into
// the body's own lists, with the basic queries and rebuilds every operation shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::topo {

namespace naming {
struct VertexName;
}

// Angle tolerance (radians) of every edge sampling in the body model and the face polygons.
inline constexpr double EDGE_SAMPLE_ANGLE = 0.2;

// One use of an edge in a loop; fwd: the loop runs from the edge's v0 to its v1.
struct Coedge {
  std::size_t edge = 0;
  bool fwd = true;
  friend bool operator==(Coedge, Coedge) = default;
};

struct Edge {
  geom::curve::Curve curve;
  // Ascending parameter range; the edge runs from curve(t0) to curve(t1).
  double t0 = 0.0;
  double t1 = 0.0;
  std::size_t v0 = 0;
  std::size_t v1 = 0;

  // Distance from p to the edge (its closest inner point or either end).
  double dist(math::Vec3 p) const;
};

struct Face {
  geom::surface::Surface surface;
  // Loop 0 is the outer boundary, counter-clockwise about the outward normal; the others are holes.
  std::vector<std::vector<Coedge>> loops;
  // Centre of the one-period window of periodic parameters.
  math::Vec2 uv_center;
  // Persistent name; several faces may share one.
  std::uint64_t tag = 0;
  // The outward normal is the negated surface normal.
  bool reversed = false;

  // Unit outward normal at or near p.
  math::Vec3 normal_at(math::Vec3 p) const;
  // Periodic parameters brought into the window of one period around uv_center.
  math::Vec2 unwrapped(double u, double v) const;
};

// Declared order is part of the contract.
enum class BodyKind : std::uint8_t { Empty, Solid, Sheet, Wire };

// One use of an edge: the face and the coedge's direction.
struct EdgeUse {
  std::size_t face = 0;
  bool fwd = true;
  friend bool operator==(EdgeUse, EdgeUse) = default;
};

struct Solid {
  std::vector<math::Vec3> vertices;
  std::vector<Edge> edges;
  std::vector<Face> faces;
  // Largest gap between the body's edges, vertices and surfaces.
  double gap = 0.0;

  // Checked element access: an index out of range is a broken body and raises base::InternalError.
  const Edge& edge(std::size_t i) const;
  const Face& face(std::size_t i) const;
  math::Vec3 vertex(std::size_t i) const;
  // The first index out of range (vertex of an edge, edge of a coedge) as an invalid-input error; for
  // bodies that come from outside before any other operation reads them.
  Result<void> check_indices() const;

  // Every use of every edge, by face index and then position in the loops.
  std::vector<std::vector<EdgeUse>> edge_faces() const;
  BodyKind kind() const;
  // Splits edge i at t in place; returns the new vertex.
  std::size_t split_edge(std::size_t i, double t);
  std::vector<math::Vec3> edge_points(std::size_t i, double chord) const;
  math::BBox edge_bbox(std::size_t i) const;
  // The first edge passing within the second tolerance of p.
  std::optional<std::size_t> edge_at(math::Vec3 p) const;
  // Diagonal of the box of the vertices; 0 without vertices.
  double size() const;
  // Moved copy; t must be rigid.
  Solid transformed(const math::Transform& t) const;
  // Disjoint union; nothing is welded.
  Solid merged(const Solid& other) const;
  // Edge-connected face groups, in order of their smallest face.
  std::vector<std::vector<std::size_t>> shells() const;
  // One compacted body per shell.
  std::vector<Solid> lumps() const;
  // Drops edges and vertices that nothing uses and renumbers the rest.
  void compact();

  // Indices of the faces carrying tag, ascending.
  std::vector<std::size_t> faces_with_tag(std::uint64_t tag) const;
  // One name per vertex, in vertex order.
  std::vector<naming::VertexName> vertex_names() const;
  // Union of the face boxes; empty without faces.
  math::BBox bbox() const;
};

}  // namespace cadkernel::topo
