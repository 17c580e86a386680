// Spatial questions asked of meshes and picked elements: closest points on triangles, the triangle index,
// sampled entities with their nearest-sample search, and the distance answer they share.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/bvh.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::tess {
struct Mesh;
}

namespace cadkernel::query {

// A distance with the closest point on each side, first side first. +∞ with both points at the origin
// means that no distance was found.
struct Distance {
  double distance = INFINITY;
  math::Vec3 on_a;
  math::Vec3 on_b;
};

// One picked element of a solid: an index into its faces, edges or vertex positions.
struct Entity {
  struct Face {
    std::size_t index = 0;
    friend bool operator==(Face, Face) = default;
  };
  struct Edge {
    std::size_t index = 0;
    friend bool operator==(Edge, Edge) = default;
  };
  struct Vertex {
    std::size_t index = 0;
    friend bool operator==(Vertex, Vertex) = default;
  };
  using Kind = std::variant<Face, Edge, Vertex>;
  Kind kind;

  Entity(Face v) : kind(v) {}    // NOLINT: an entity is one of its kinds
  Entity(Edge v) : kind(v) {}    // NOLINT
  Entity(Vertex v) : kind(v) {}  // NOLINT

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  friend bool operator==(const Entity&, const Entity&) = default;
};

// The point of triangle (a, b, c) nearest to p, by Voronoi regions; degenerate triangles are not special.
math::Vec3 closest_on_triangle(math::Vec3 p, math::Vec3 a, math::Vec3 b, math::Vec3 c);

// Distance from p to a box (zero inside); +∞ for an empty box.
double box_distance(const math::BBox& box, math::Vec3 p);

// Corner indices of one mesh triangle, as in a tessellation.
using Triangle = std::array<std::uint32_t, 3>;

// Nearest-point and clearly-outside queries over the triangles of a mesh. It keeps its own copy of the
// positions and triangles, so it never dangles on the mesh it was built from.
struct TriIndex {
  std::vector<math::BBox> boxes;  // one per triangle, in triangle order
  bvh::Bvh bvh;                   // over boxes; its items are triangle indices
  std::vector<math::Vec3> positions;
  std::vector<Triangle> triangles;

  // Every corner index must lie within the mesh positions.
  static TriIndex new_(const tess::Mesh& mesh);

  // (distance, nearest point); (+∞, p) without triangles. Equal distances go to the smaller triangle.
  std::pair<double, math::Vec3> nearest(math::Vec3 p) const;
  // True only when p is farther than limit from the mesh and on the outer side of every triangle near it.
  bool clearly_outside(math::Vec3 p, double limit) const;
};

// One sample of a picked entity: a point when b == c and a == b within 1e-300 squared, a segment a-b when
// b == c otherwise, a triangle in every other case.
struct Sample {
  math::Vec3 a;
  math::Vec3 b;
  math::Vec3 c;
  Entity entity;
};

// Picked entities of one solid as triangles, segments and points under one hierarchy.
struct Samples {
  std::vector<Sample> samples;  // face triangles first, then edge segments and vertex points
  // Every corner of every sample with its entity, three per sample, repeats kept.
  std::vector<std::pair<math::Vec3, Entity>> points;
  bvh::Bvh bvh;  // over the samples' corner boxes
  double chord = 0.0;

  // Adds the corners of every sample and builds the hierarchy.
  static Samples of_samples(std::vector<Sample> samples, double chord);

  // (distance, nearest point, entity); (+∞, p, Vertex(0)) without samples. Ties go to the smaller sample.
  std::tuple<double, math::Vec3, Entity> nearest(math::Vec3 p) const;
};

}  // namespace cadkernel::query
