// Wavefront OBJ text of a triangle mesh: positions, corner normals and faces grouped by solid face.
#pragma once

#include <string>

namespace cadkernel::tess {
struct Mesh;
}

namespace cadkernel::io::obj {

// The OBJ text of the mesh; reals in their shortest round-trip decimal form.
std::string to_obj(const tess::Mesh& mesh);

}  // namespace cadkernel::io::obj
