// What the 3D view shows of a design's front-end model: the display geometry of each shown part (welded
// vertices, triangle normals and smoothed corner normals), the reference-plane rectangles sized to the
// design, and the bounds. Model units, single precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::viewport::scene {

using F3 = std::array<float, 3>;

// A standard plane's rectangle: corners (ua, va) and (ub, vb) in the plane's axes. Kind 0 the XY (Top) plane
// (x, y at z = 0, normal +Z), 1 the XZ (Front) plane (x, z at y = 0, normal −Y), 2 the YZ (Right) plane
// (y, z at x = 0, normal +X).
struct PlaneRect {
  float ua = 0.0f;
  float va = 0.0f;
  float ub = 0.0f;
  float vb = 0.0f;
  std::uint8_t kind = 0;

  // (ua, va), (ub, va), (ub, vb), (ua, vb) in model space.
  std::array<F3, 4> corners() const;
  friend bool operator==(const PlaneRect&, const PlaneRect&) = default;
};

// The rectangle kind of a selection item's standard plane (0 Front, 1 Top, 2 Right): 1, 0, 2. None past 2.
inline constexpr std::uint8_t NO_KIND = 0xFF;
inline constexpr std::uint8_t kind_of_item_plane(std::uint8_t item_plane) {
  return item_plane == 0 ? 1 : item_plane == 1 ? 0 : item_plane == 2 ? 2 : NO_KIND;
}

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
  // Top, Front and Right (kinds 0, 1, 2), or none.
  std::vector<PlaneRect> planes;
  // Min x, y, z, max x, y, z.
  std::array<float, 6> bounds{};
  float scale = 1;

  static Scene build(const model::Model& model, bool with_planes);
};

// Whether the first feature row listing the part lies at or past the rollback position.
bool rolled_back(const model::Model& model, std::size_t part);

}  // namespace tarnel_fe::viewport::scene
