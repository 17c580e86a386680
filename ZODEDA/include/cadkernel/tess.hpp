// Triangle meshes of solids: the tolerances of a request, the mesh of one face and of a whole solid,
// and the two measures of a mesh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
struct Face;
}  // namespace cadkernel::topo
namespace cadkernel::control {
struct Control;
}

namespace cadkernel::tess {

struct TessParams {
  // Largest distance between the mesh and its surface, in mm.
  double chord = 0.0;
  // Largest angle between the unit normals at the two ends of a mesh edge, in radians.
  double angle = 0.0;

  // The request fitted to the size of the model.
  static TessParams sanitized(TessParams params, const topo::Solid& solid);
  // The same for a model with these vertex positions.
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
  // Faces, ascending, whose refinement reached the working point limit at the chord asked (see FaceMesh).
  std::vector<std::uint32_t> capped_faces;

  double area() const;
  // Enclosed volume of a closed outward-wound mesh (summed about the centre of its box); negative when wound
  // inward.
  double volume() const;
};

// The mesh of one face. Corner indices below the base name shared mesh positions; an index k at or above
// it names positions[k - base] of this face.
struct FaceMesh {
  std::vector<math::Vec3> positions;
  std::vector<Triangle> triangles;
  std::vector<CornerNormals> normals;
  // 0 when refinement met the chord asked. Otherwise refinement at that chord reached the working point limit
  // (which leaves part of the face coarse), and this is the chord the face was meshed at instead: the smallest
  // found whose refinement ends within the limit, or, when none was found, the farthest the surface lies from the
  // mesh kept (the one at the chord asked) at its triangles' centroids and sides' midpoints.
  double capped_chord = 0.0;
};

// Which faces to mesh; called on the calling thread only.
using FaceFilter = std::shared_ptr<const std::function<bool(std::size_t)>>;

// Meshes face `face` of `faces` against the mesh built so far (its positions and edge chains); tol is the
// model tolerance (the sliver threshold).
FaceMesh tessellate_face(std::span<const topo::Face> faces, std::size_t face, TessParams params, const Mesh& mesh,
                         double tol);

// One crack-free mesh of the accepted faces; Cancelled when the control's flag is raised. A body small for
// its distance from the origin is meshed about the centre of its box and moved back.
Result<Mesh> tessellate_faces_with(const topo::Solid& solid, TessParams params, const FaceFilter& accept,
                                   const control::Control& control);
// The meshes of two solids, each as tessellate_faces_with makes it, with the curved faces of both meshed in
// one parallel map; an error of the first solid comes before one of the second. beside(0) ... beside(besides − 1),
// the caller's work that needs no mesh, run once each: as more items of that map, else here after the meshes;
// not at all when an error comes first.
Result<std::pair<Mesh, Mesh>> tessellate_two_with(const topo::Solid& a, TessParams params_a, const FaceFilter& accept_a,
                                                  const topo::Solid& b, TessParams params_b, const FaceFilter& accept_b,
                                                  const control::Control& control, std::size_t besides = 0,
                                                  const std::function<void(std::size_t)>& beside = {});
// Every face, without progress or cancellation.
Mesh tessellate(const topo::Solid& solid, TessParams params);

}  // namespace cadkernel::tess
