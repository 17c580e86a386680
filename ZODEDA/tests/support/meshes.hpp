// Closed triangle meshes for the tests and benchmarks of solids made from meshes.
#pragma once

#include <cstdint>

#include "cadkernel/tess.hpp"

namespace cadkernel::support {

// The cube [0, size]³, each side an n × n grid of outward triangle pairs (12 n² triangles); corners along the
// cube's edges are repeated once per side.
tess::Mesh gridded_cube(std::uint32_t n, double size);
// A sphere of radius r about the origin: rings latitude circles of segments points, every other one turned
// by half a step so that no two triangles lie in one plane, and fans at the poles (2 · segments · rings
// triangles).
tess::Mesh uv_sphere(std::uint32_t segments, std::uint32_t rings, double r);

}  // namespace cadkernel::support
