// Mesh buffers for export: meshes joined into one.
#pragma once

#include "cadkernel/tess.hpp"

namespace ombric_assembly::export_ {

// Appends the source; its triangles and edge chains are moved past the target's points.
void append(cadkernel::tess::Mesh& target, cadkernel::tess::Mesh source);

}  // namespace ombric_assembly::export_
