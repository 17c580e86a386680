// Binary STL of a triangle mesh: an 80-byte header, the triangle count and 50 bytes per triangle.
#pragma once

#include <cstdint>
#include <vector>

namespace cadkernel::tess {
struct Mesh;
}

namespace cadkernel::io::stl {

// The STL bytes of the mesh: 84 + 50 × triangles. Each facet normal is the normalised sum of the
// triangle's corner normals, or zero where they cancel.
std::vector<std::uint8_t> to_stl(const tess::Mesh& mesh);

}  // namespace cadkernel::io::stl
