// Offsets of closed solids: the rebuild that puts a body's faces on new surfaces and closes it again,
// offset surfaces and faces, and shells.
#pragma once

#include <cstddef>
#include <functional>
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

// The surface moved by distance × sign along its own normal; sign is −1 for a reversed face.
Result<geom::surface::Surface> offset_surface(const geom::surface::Surface& surface, double distance, double sign);

// Distance of each face by index, evaluated once per face in order.
using DistanceRule = std::function<double(std::size_t face)>;

// Each face moved along its outward normal by the rule's distance, the body rebuilt around them.
Result<topo::Solid> offset_faces(const topo::Solid& solid, const DistanceRule& rule);

// The solid hollowed to walls of the thickness, open at the listed faces (indices naming no face ignored).
Result<topo::Solid> shell(const topo::Solid& solid, std::span<const std::size_t> open_faces, double thickness);

}  // namespace cadkernel::ops::offset
