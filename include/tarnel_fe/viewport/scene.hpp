// What the 3D view shows of a design's front-end model: the display geometry of each shown part (welded
// vertices, triangle normals and smoothed corner normals), the reference-plane rectangles sized to the
// design, and the bounds. Model units, single precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::viewport::scene {

using F3 = std::array<float, 3>;

// 0 Top (z = 0), 1 Front (y = 0), 2 Right (x = 0).
enum class RefPlane : std::uint8_t { Top = 0, Front = 1, Right = 2 };

struct PlaneRect {
  float min_u = 0, min_v = 0, max_u = 0, max_v = 0;
  RefPlane plane = RefPlane::Top;

  // (min u, min v), (max u, min v), (max u, max v), (min u, max v) in model space.
  std::array<F3, 4> corners() const;
  friend bool operator==(const PlaneRect&, const PlaneRect&) = default;
};

// The display geometry of one part mesh.
struct PartGeo {
  std::vector<F3> positions;
  // No repeated vertex, no cross product at or below 2^-23.
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<std::uint32_t> faces;
  std::vector<F3> normals;
  // Per triangle, one per corner, smoothed over neighbours within 30°.
  std::vector<std::array<F3, 3>> corner_normals;

  // Welds the mesh's positions on a 0.001 grid and keeps its proper triangles.
  static PartGeo from_mesh(const model::geom::Mesh3& mesh);
};

struct Scene {
  // One per model part: its geometry, or none when hidden or rolled back.
  std::vector<std::shared_ptr<const PartGeo>> geos;
  // Top, Front and Right, or none.
  std::vector<PlaneRect> planes;
  // Min x, y, z, max x, y, z.
  std::array<float, 6> bounds{};
  float scale = 1;

  static Scene build(const model::Model& model, bool with_planes);
};

// Whether the first feature row listing the part lies at or past the rollback position.
bool rolled_back(const model::Model& model, std::size_t part);

}  // namespace tarnel_fe::viewport::scene
