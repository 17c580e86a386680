// The shape the mesh writers rely on, checked once before writing: a broken mesh is an internal error.
#pragma once

#include <string_view>

namespace cadkernel::tess {
struct Mesh;
}

namespace cadkernel::io {

struct MeshNeeds {
  bool normals = false;  // one corner-normal record per triangle
  bool faces = false;    // one face number per triangle
};

// Panics, naming the writer, when a vertex index is out of range or a per-triangle list is short.
void check_mesh(const tess::Mesh& mesh, MeshNeeds needs, std::string_view writer);

}  // namespace cadkernel::io
