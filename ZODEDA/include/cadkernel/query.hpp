// Spatial questions asked of solids and meshes: the solid index (location, ray hits, normals, closest
// points), triangle and sample searches, distances between picked entities and face separation proofs.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/bvh.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::tess {
struct Mesh;
}
namespace cadkernel::control {
struct Control;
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

// Distance from p to a box (zero inside); +∞ for an empty box. Inline, free of calls: the nearest-item walks
// call it for every node they open.
inline double box_distance(const math::BBox& box, math::Vec3 p) {
  using math::max_num, math::min_num;
  const math::Vec3 q{min_num(max_num(p.x, box.min.x), box.max.x), min_num(max_num(p.y, box.min.y), box.max.y),
                     min_num(max_num(p.z, box.min.z), box.max.z)};
  return (q - p).length();
}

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
  // The same index before its tree is built: positions, triangles and boxes.
  static TriIndex unbuilt(const tess::Mesh& mesh);

  // (distance, nearest point); (+∞, p) without triangles. Equal distances go to the smaller triangle.
  std::pair<double, math::Vec3> nearest(math::Vec3 p) const;
  // The same answer when the mesh comes within bound of p, else none.
  std::optional<std::pair<double, math::Vec3>> nearest_within(math::Vec3 p, double bound) const;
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

  // Face triangles meshed at a chord of 1% of the vertex box, then edge segments and vertex points.
  static Samples new_(const topo::Solid& solid, std::span<const Entity> entities);
  // Adds the corners of every sample and builds the hierarchy.
  static Samples of_samples(std::vector<Sample> samples, double chord);

  // (distance, nearest point, entity); (+∞, p, Vertex(0)) without samples. Ties go to the smaller sample.
  std::tuple<double, math::Vec3, Entity> nearest(math::Vec3 p) const;
};

// One face crossing of a ray.
struct RayHit {
  double t = 0.0;  // distance along the normalised direction
  std::size_t face = 0;
  math::Vec3 point;
  math::Vec3 normal;     // outward face normal at point
  bool on_edge = false;  // the point lies on the face's boundary
  bool grazing = false;  // the ray is nearly tangent to the face there
};

// The closest boundary point of a solid to a query point.
struct ClosestPoint {
  double distance = INFINITY;
  math::Vec3 point;
  std::size_t face = 0;
};

namespace detail {
// What a solid index builds on first use, shared by its copies.
struct IndexLazy;
}  // namespace detail

// A solid index's face polygons, one per face at the index tolerance, each sampled when first read. Reading
// from several threads at once is safe.
class FacePolys {
 public:
  class Iterator {
   public:
    using value_type = topo::facepoly::FacePoly;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const FacePolys* owner, std::size_t i) : owner_(owner), i_(i) {}
    const topo::facepoly::FacePoly& operator*() const { return (*owner_)[i_]; }
    const topo::facepoly::FacePoly* operator->() const { return &(*owner_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const FacePolys* owner_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const topo::facepoly::FacePoly& operator[](std::size_t face) const;
  // As operator[], throwing std::out_of_range past the last face.
  const topo::facepoly::FacePoly& at(std::size_t face) const;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend struct SolidIndex;
  std::shared_ptr<detail::IndexLazy> lazy_;
};

// A solid index's edge boxes, one per edge, all made when one is first read (safe from several threads).
class EdgeBoxes {
 public:
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const math::BBox& operator[](std::size_t edge) const { return all()[edge]; }
  const math::BBox* begin() const { return all().data(); }
  const math::BBox* end() const { return all().data() + all().size(); }
  operator std::span<const math::BBox>() const { return all(); }  // NOLINT: the boxes a query over the tree takes

 private:
  friend struct SolidIndex;
  friend class EdgeTree;
  std::span<const math::BBox> all() const;
  std::shared_ptr<detail::IndexLazy> lazy_;
};

// The box hierarchy over a solid index's edge boxes, built with them.
class EdgeTree {
 public:
  const bvh::Bvh& tree() const;
  std::vector<std::size_t> overlapping(std::span<const math::BBox> boxes, const math::BBox& query,
                                       double margin) const {
    return tree().overlapping(boxes, query, margin);
  }
  void overlapping_into(std::span<const math::BBox> boxes, const math::BBox& query, double margin,
                        std::vector<std::size_t>& out) const {
    tree().overlapping_into(boxes, query, margin, out);
  }
  std::vector<std::size_t> along_ray(std::span<const math::BBox> boxes, math::Vec3 origin, math::Vec3 direction,
                                     double t_min) const {
    return tree().along_ray(boxes, origin, direction, t_min);
  }

 private:
  friend struct SolidIndex;
  std::shared_ptr<detail::IndexLazy> lazy_;
};

// Point and ray questions over one solid, answered from per-face parameter polygons and box hierarchies.
// Read-only once built; it shares ownership of the solid, which must not change. Face polygons and edge boxes
// are made on first use, so a query pays only for the faces it reads; copies share them.
struct SolidIndex {
  std::shared_ptr<const topo::Solid> solid;
  FacePolys polys;  // one per face, at the index tolerance
  std::vector<math::BBox> face_boxes;
  EdgeBoxes edge_boxes;
  bvh::Bvh faces;  // over face_boxes
  EdgeTree edges;  // over edge_boxes
  math::BBox bbox;  // union of the face boxes

  static SolidIndex new_(std::shared_ptr<const topo::Solid> solid);
  // Indexes a copy of the solid.
  static SolidIndex new_(const topo::Solid& solid);

  topo::facepoly::Loc classify(math::Vec3 p) const;
  // Hits with t > 1e-6 sorted by t, and whether some face could not be intersected.
  std::pair<std::vector<RayHit>, bool> ray_hits(math::Vec3 origin, math::Vec3 direction) const;
  // The first face (by index) that p lies on.
  std::optional<std::size_t> face_at(math::Vec3 p) const;
  topo::facepoly::Loc point_in_face(std::size_t face, math::Vec3 p) const;
  // One outward normal per face that p lies on, by face index.
  std::vector<math::Vec3> normals_at(math::Vec3 p) const;
  // (+∞, p, 0) without faces; equal distances go to the smaller face.
  ClosestPoint closest_point(math::Vec3 p) const;
};

// A geometric feature of an indexed solid: a face (u, v), an edge (t) or a fixed point (no parameter).
struct Feature {
  struct Face {
    std::size_t index = 0;
  };
  struct Edge {
    std::size_t index = 0;
  };
  struct Point {
    math::Vec3 p;
  };
  using Kind = std::variant<Face, Edge, Point>;
  Kind kind;

  Feature(Face v) : kind(v) {}   // NOLINT: a feature is one of its kinds
  Feature(Edge v) : kind(v) {}   // NOLINT
  Feature(Point v) : kind(v) {}  // NOLINT

  // Start parameters and bounds: none for a point, t for an edge, (u, v) for a face.
  struct Params {
    std::size_t count = 0;
    std::array<double, 2> x0{};
    std::array<std::pair<double, double>, 2> bounds{};
  };
  // Position and one derivative per parameter.
  struct Eval {
    math::Vec3 point;
    std::array<math::Vec3, 2> derivs{};
  };

  Params params(const SolidIndex& index, math::Vec3 hint) const;
  // x holds as many parameters as params gives; a shorter list is an internal error.
  Eval eval(const topo::Solid& solid, std::span<const double> x) const;
};

// (distance, point on a, point on b) of the closest pair of the two features near the hints; none for a
// singular step or a face point outside its face.
std::optional<std::tuple<double, math::Vec3, math::Vec3>> closest_features(const SolidIndex& ia, const Feature& fa,
                                                                           math::Vec3 hint_a, const SolidIndex& ib,
                                                                           const Feature& fb, math::Vec3 hint_b);

// Shortest distance between two sets of picked entities, each on its own solid; +∞ with zero points when
// none was found.
Distance entity_distance(const topo::Solid& a, std::span<const Entity> entities_a, const topo::Solid& b,
                         std::span<const Entity> entities_b);

// A value not above d·x for any point x of the face (d unit); none when no bound is available.
std::optional<double> face_lower_bound(const topo::Solid& solid, std::size_t face, math::Vec3 d);
// True when no face of a can pass through a face of b (a proof); false means not proved.
bool faces_cannot_cross(const SolidIndex& a, const SolidIndex& b, double margin);

// Unit-density mass properties: mass equals volume.
struct MassProps {
  double volume = 0.0;
  double area = 0.0;
  math::Vec3 centroid;
  // About the centroid, rows x, y, z: Ixx, Iyy, Izz on the diagonal, products of inertia negated off it.
  std::array<std::array<double, 3>, 3> inertia{};
};

// Area and centroid of one face; the centroid is the origin for a face without area.
std::pair<double, math::Vec3> face_props(const topo::Solid& solid, std::size_t face);
// Integrated about the centre of the face boxes; a solid without volume keeps that centre (NaN without
// faces) and zero inertia.
MassProps mass_props(const topo::Solid& solid);
// Faces on the plane of the frame, with either orientation, ascending.
std::vector<std::size_t> faces_on_plane(const topo::Solid& solid, const math::Frame& frame);

// How two solids relate in space.
struct Proximity {
  // Farther apart than the limit.
  struct Beyond {};
  // Apart by the distance, which is not above the limit.
  struct Apart {
    Distance distance;
  };
  // Within the touching distance with no overlap found near the contact; face crossings not excluded.
  struct TouchingUnproved {
    Distance distance;
  };
  // Within the touching distance, no overlap found, and no face of one can cross a face of the other.
  struct Touching {
    Distance distance;
  };
  // The point lies inside both solids.
  struct Overlapping {
    math::Vec3 point;
  };
  using Kind = std::variant<Beyond, Apart, TouchingUnproved, Touching, Overlapping>;
  Kind kind;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
};

// Coarse meshes, the nearest candidates tested for lying inside the other solid, the best refined on the
// exact geometry, and probes beside a contact; check_crossing asks for the face-crossing proof when they
// touch. The limit may be +∞. Cancelled when the control's flag is raised.
Result<Proximity> proximity(const topo::Solid& a, const topo::Solid& b, bool check_crossing,
                            const control::Control& control, double limit);

// Two solids apart, touching, or overlapping with their common volume.
struct Contact {
  struct Apart {
    Distance distance;
  };
  struct Touching {
    Distance distance;
  };
  // The common volume.
  struct Overlap {
    topo::Solid solid;
  };
  // The solids overlap at the point, but their common volume could not be built; the error says why.
  struct OverlapUnbuilt {
    math::Vec3 point;
    Error error;
  };
  using Kind = std::variant<Apart, Touching, Overlap, OverlapUnbuilt>;
  Kind kind;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
};

// The proximity of the solids with their common volume built where they overlap or may; none when they
// are farther apart than the limit.
Result<std::optional<Contact>> contact_of(const topo::Solid& a, const topo::Solid& b, const control::Control& options,
                                          double limit);
// The common volume of two solids; none when they are apart or only touch.
Result<std::optional<topo::Solid>> interference(const topo::Solid& a, const topo::Solid& b);
// The shortest distance between two solids, zero at a common point when they overlap.
Distance min_distance(const topo::Solid& a, const topo::Solid& b);

// The part of the solid on the negative side of the frame's z axis, its cut faces tagged by the cutting box;
// none when nothing of the solid lies there.
Result<std::optional<topo::Solid>> half_space(const topo::Solid& solid, const math::Frame& frame);

}  // namespace cadkernel::query
