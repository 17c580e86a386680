// Offsets of closed solids: the rebuild that puts a body's faces on new surfaces and closes it again,
// offset surfaces and faces, and shells.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "cadkernel/error.hpp"

namespace cadkernel::geom::surface {
struct Surface;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::offset {

// Failed "offset: {reason}", the error of every offset operation.
Error fail(std::string_view reason);

// The solid with face i on surfaces[i], moved by distances[i] along its outward normal, every vertex and
// changed edge recomputed where the new surfaces meet; the numbering of faces, edges and vertices is kept.
// recompute[i] forces edge i's curve to be recomputed even when its faces keep their surfaces.
Result<topo::Solid> rebuild(const topo::Solid& solid, std::span<const geom::surface::Surface> surfaces,
                            std::span<const double> distances, const std::vector<bool>& recompute);

}  // namespace cadkernel::ops::offset
