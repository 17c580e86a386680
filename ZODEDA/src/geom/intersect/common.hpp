// Pieces the marching and sampling methods share: their polyline results and the length scale of a box.
#pragma once

#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"

namespace cadkernel::geom::intersect {

// A polyline through the points on the pair (a, b).
curve::Curve poly_on(std::vector<math::Vec3> pts, bool closed, const surface::Surface& a, const surface::Surface& b);

// The box diagonal, at least the second tolerance (which an empty box gets).
double box_scale(const math::BBox& box);

}  // namespace cadkernel::geom::intersect
