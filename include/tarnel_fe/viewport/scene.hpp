// The viewport's CPU scene of a part design: per-mesh display geometry (welded, with corner normals and
// classified, chained edges; shared through a per-thread cache), the reference-plane rectangles, the drawable
// edges with what decides their visibility, and the polygons in a partition tree.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/viewport/bsp.hpp"
#include "tarnel_fe/viewport/ref_plane.hpp"

namespace tarnel_fe::viewport::scene {

using F3 = std::array<float, 3>;

// A standard plane's rectangle: corners (ua, va) and (ub, vb) in the plane's axes. Top the XY plane (x, y at
// z = 0, normal +Z), Front the XZ plane (x, z at y = 0, normal −Y), Right the YZ plane (y, z at x = 0, normal +X).
struct PlaneRect {
  float ua = 0.0f;
  float va = 0.0f;
  float ub = 0.0f;
  float vb = 0.0f;
  RefPlane kind = RefPlane::Top;

  // (ua, va), (ub, va), (ub, vb), (ua, vb) in model space.
  std::array<F3, 4> corners() const;
  friend bool operator==(const PlaneRect&, const PlaneRect&) = default;
};

// The standard plane of a selection item's plane number (0 Front, 1 Top, 2 Right); none past 2.
inline constexpr std::optional<RefPlane> plane_of_item(std::uint8_t item_plane) {
  if (item_plane == 0) return RefPlane::Front;
  if (item_plane == 1) return RefPlane::Top;
  if (item_plane == 2) return RefPlane::Right;
  return std::nullopt;
}
// The selection item's plane number of a standard plane.
inline constexpr std::uint8_t item_plane_of(RefPlane plane) {
  return plane == RefPlane::Front ? 0 : plane == RefPlane::Top ? 1 : 2;
}

// Sharp (over 30°, a boundary, or more than two triangles), smooth (over 0.5°), flat.
enum class EdgeKind : std::uint8_t { Sharp = 0, Smooth = 1, Flat = 2 };

// One mesh edge kept for display.
struct Edge {
  std::vector<std::uint32_t> triangles;
  // Shared by the edges of one chain between the same two faces, or along one face's boundary.
  std::optional<std::uint32_t> id;
  // Vertex indices, a < b.
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  EdgeKind kind = EdgeKind::Sharp;
  friend bool operator==(const Edge&, const Edge&) = default;
};

enum class EdgeShape : std::uint8_t { Line = 0, Arc = 1, Circle = 2, Loop = 3 };

struct EdgeFacts {
  float length = 0.0f;
  F3 position{};
  EdgeShape shape = EdgeShape::Line;
  friend bool operator==(const EdgeFacts&, const EdgeFacts&) = default;
};

// The display geometry of one part mesh; one entry per triangle in triangles, faces, normals, corner normals.
struct PartGeo {
  std::vector<F3> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<std::uint32_t> faces;
  std::vector<F3> normals;
  std::vector<std::array<F3, 3>> corner_normals;
  // Sorted by (a, b).
  std::vector<Edge> edges;
  std::uint32_t edge_count = 0;

  // Welds within 0.001 cells, drops degenerate triangles and touching pairs, classifies and chains the edges.
  // Triangles with an index past the positions, and positions that are not finite or too large for a cell,
  // are skipped.
  static PartGeo from_mesh(const model::geom::Mesh3& mesh);
  // Length, a middle point and the shape of the edges with that id; none when no edge has it.
  std::optional<EdgeFacts> edge_facts(std::uint32_t id) const;
  // Area-weighted centroid of the face's triangles; none without any.
  std::optional<F3> face_centroid(std::uint32_t face) const;
};

// A part by its index in the model, or a reference plane.
using Owner = std::variant<std::uint32_t, RefPlane>;

// What a polygon of the tree belongs to.
struct Tag {
  Owner owner;
  // 0 for a plane rectangle.
  std::uint32_t face = 0;
  friend bool operator==(const Tag&, const Tag&) = default;
};

// One drawable edge; its segments live on the polygons it borders.
struct SceneEdge {
  // (nx, ny, nz, d) with n · p = d, of the adjacent triangles that have a plane.
  std::vector<std::array<double, 4>> planes;
  std::vector<std::uint32_t> faces;
  std::optional<std::uint32_t> id;
  Owner owner;
  EdgeKind kind = EdgeKind::Sharp;
};

struct Box {
  F3 min{};
  F3 max{};
  friend bool operator==(const Box&, const Box&) = default;
};

struct Scene {
  // One per model part; null when the part is hidden or rolled back.
  std::vector<std::shared_ptr<const PartGeo>> geos;
  // Top, Front, Right, or none.
  std::vector<PlaneRect> planes;
  std::vector<SceneEdge> edges;
  // 0 for a framing scene.
  std::uint64_t key = 0;
  std::unique_ptr<bsp::Node<Tag>> tree;
  std::uint64_t polygon_count = 0;
  // Min x, y, z, max x, y, z.
  std::array<float, 6> bounds{};
  // 1 for a built scene; for a framing scene 1 / (millimetres per display unit).
  float scale = 1.0f;

  static Scene build(const model::Model& model, bool with_planes);
  // Plane rectangles about the box, or about ±60 mm, at least 10 mm in half size.
  static Scene framing(const std::optional<Box>& box, bool with_planes);
  // The bounds as a box.
  Box box() const;
  // The bounds grown by the rectangles' corners.
  Box reach() const;
};

// The key `Scene::build` stores: rollback, and per part its shown flag, positions, triangles and face ids,
// then the planes flag (SipHash-1-3, zero key).
std::uint64_t key(const model::Model& model, bool with_planes);
// The cache key of a mesh: positions, face ids and triangles.
std::uint64_t mesh_key(const model::geom::Mesh3& mesh);
// The shared geometry of the mesh from this thread's cache of 16 (oldest inserted leaves first).
std::shared_ptr<const PartGeo> geo(const model::geom::Mesh3& mesh);
// Whether the first feature row making the part lies at or past the rollback position.
bool rolled_back(const model::Model& model, std::size_t part);

}  // namespace tarnel_fe::viewport::scene
