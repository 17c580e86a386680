// A part's bodies as one mesh for the screen: the triangles grouped by model face with each face's
// persistent name and colour, the polylines of the model edges and the model vertices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part/rgb.hpp"

namespace cadkernel::tess {
struct TessParams;
}
namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::display {

// The triangles [first, end) of one model face.
struct FacePatch {
  std::optional<feature::FaceRef> face;
  // Index of the body in the result's body list.
  std::size_t body = 0;
  // Index of the face in its solid.
  std::size_t index = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  // None: the viewer's default face colour.
  std::optional<part::Rgb> color;

  friend bool operator==(const FacePatch&, const FacePatch&) = default;
};

// The polyline of one model edge, as indices into the mesh's positions.
struct EdgeLine {
  std::optional<feature::EdgeRef> edge;
  std::vector<std::uint32_t> points;
  std::size_t body = 0;
  // Index of the edge in its solid.
  std::size_t index = 0;

  friend bool operator==(const EdgeLine&, const EdgeLine&) = default;
};

struct DisplayVertex {
  std::optional<feature::VertexRef> vertex;
  std::size_t body = 0;
  // Index of the vertex in its solid.
  std::size_t index = 0;
  cadkernel::math::Vec3 position;

  friend bool operator==(const DisplayVertex&, const DisplayVertex&) = default;
};

// Every index in `triangles` and in the edge points is below the number of positions; `normals` runs
// parallel to `triangles`; the patches of all bodies cover `triangles` exactly once, in body order.
struct DisplayMesh {
  std::vector<cadkernel::math::Vec3> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // Per triangle: the surface normals at its three corners.
  std::vector<std::array<cadkernel::math::Vec3, 3>> normals;
  std::vector<FacePatch> faces;
  std::vector<EdgeLine> edges;
  std::vector<DisplayVertex> vertices;

  friend bool operator==(const DisplayMesh&, const DisplayMesh&) = default;
};

// A mesh made without a stop flag: the bodies that could be meshed, and one sentence per body left out.
struct Shown {
  DisplayMesh mesh;
  std::vector<std::string> problems;

  friend bool operator==(const Shown&, const Shown&) = default;
};

// The kernel's meshing request for the body at a relative tolerance: the chord that part of the body's
// diagonal (at least 1e-5 less one unit in the last place), turning at most 0.35 radians. A tolerance that
// is not a positive finite number means 0.001; it is at least 1e-6.
cadkernel::tess::TessParams mesh_params(const cadkernel::topo::Solid& body, double tolerance);

// The outcome of meshing without a stop flag: a Cancelled error cannot come from it and raises the internal
// error; a mesh or any other kernel error is handed back to the caller.
std::expected<DisplayMesh, cadkernel::Error> unstoppable(std::expected<DisplayMesh, cadkernel::Error> made);

}  // namespace ombric_part::display
