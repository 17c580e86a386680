// Shape checks shared by the mesh writers.
#include "mesh_check.hpp"

#include <string>

#include "base/panic.hpp"
#include "cadkernel/tess.hpp"

namespace cadkernel::io {

// Compares the per-triangle lists the caller asks for with the triangle count, then each vertex
// index with the position count, and panics on a mismatch, so a writer can index the mesh
// afterwards without checks of its own.
void check_mesh(const tess::Mesh& mesh, MeshNeeds needs, std::string_view writer) {
  const std::size_t n = mesh.triangles.size();
  if (needs.normals && mesh.normals.size() != n) {
    base::panic(std::string(writer) + ": mesh has " + std::to_string(n) + " triangles but " +
                std::to_string(mesh.normals.size()) + " normal records");
  }
  if (needs.faces && mesh.face_of.size() != n) {
    base::panic(std::string(writer) + ": mesh has " + std::to_string(n) + " triangles but " +
                std::to_string(mesh.face_of.size()) + " face numbers");
  }
  // Without positions no index is in range, so such a mesh passes only when it has no triangles.
  const std::size_t count = mesh.positions.size();
  for (const tess::Triangle& t : mesh.triangles) {
    if (t[0] >= count || t[1] >= count || t[2] >= count) {
      base::panic(std::string(writer) + ": triangle vertex index out of range");
    }
  }
}

}  // namespace cadkernel::io
