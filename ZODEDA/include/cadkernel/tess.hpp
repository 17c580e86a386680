// Triangle meshes of solids: the tolerances of a request, the mesh of one face and of a whole solid,
// and the two measures of a mesh.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::tess {

struct TessParams {
  // Largest distance between the mesh and its surface, in mm.
  double chord = 0.0;
  // Largest angle between the unit normals at the two ends of a mesh edge, in radians.
  double angle = 0.0;

  // The request fitted to the size of a model with these vertex positions.
  static TessParams sanitized(TessParams params, std::span<const math::Vec3> vertices);
};

// The model tolerance of a body with these vertex positions: max(1e-6, largest |coordinate| × 2^-23).
double model_tolerance(std::span<const math::Vec3> vertices);

using Triangle = std::array<std::uint32_t, 3>;
using CornerNormals = std::array<math::Vec3, 3>;

struct Mesh {
  std::vector<math::Vec3> positions;
  std::vector<Triangle> triangles;
  // Per triangle: the index of the face it belongs to.
  std::vector<std::uint32_t> face_of;
  // Per triangle: unit surface normals at its corners, in corner order.
  std::vector<CornerNormals> normals;
  // Per solid edge: the position indices along it, start vertex to end vertex.
  std::vector<std::vector<std::uint32_t>> edges;

  double area() const;
  // Enclosed volume of a closed outward-wound mesh; negative when wound inward.
  double volume() const;
};

// The mesh of one face. Corner indices below the base name shared mesh positions; an index k at or above
// it names positions[k - base] of this face.
struct FaceMesh {
  std::vector<math::Vec3> positions;
  std::vector<Triangle> triangles;
  std::vector<CornerNormals> normals;
};

}  // namespace cadkernel::tess
