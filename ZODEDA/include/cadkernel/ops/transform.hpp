// Whole-body transforms: exact uniform scaling about a centre, mirroring in a plane, and linear and
// circular patterns of moved copies. Inputs are never changed.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::transform {

// Factor above the parameter tolerance and finite; tags and topology are kept.
Result<topo::Solid> scale(const topo::Solid& solid, math::Vec3 centre, double factor);
// Mirror image in the plane through point with the given (non-zero) normal; loops are turned round so
// the image stays outward.
Result<topo::Solid> mirror(const topo::Solid& solid, math::Vec3 point, math::Vec3 normal);
// Copy i moved by i·step; copy 0 unmoved.
std::vector<topo::Solid> linear_pattern(const topo::Solid& solid, math::Vec3 step, std::size_t count);
// Copies turned about the axis through point along a non-zero direction; a full turn spreads them evenly,
// any other angle puts the last copy at the angle.
std::vector<topo::Solid> circular_pattern(const topo::Solid& solid, math::Vec3 point, math::Vec3 direction,
                                          std::size_t count, double angle);

// The union of the solids, neighbours united in rounds (first with second, third with fourth, ..., then the
// results likewise); the empty solid for none. The first failing union's error ends it.
Result<topo::Solid> union_all(std::span<const topo::Solid> solids);

}  // namespace cadkernel::ops::transform
