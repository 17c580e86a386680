// Solids from closed triangle meshes: one planar face per triangle welded along shared edges, checked for
// being closed, then coplanar neighbours merged into polygonal faces.
#pragma once

#include "cadkernel/error.hpp"

namespace cadkernel::tess {
struct Mesh;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::faceted {

// The solid the mesh's positions and triangles bound; face tags are triangle positions from 1, a merged face
// carrying the smallest of its triangles'. Inward-wound meshes are turned outward.
Result<topo::Solid> faceted_solid(const tess::Mesh& mesh);

}  // namespace cadkernel::ops::faceted
