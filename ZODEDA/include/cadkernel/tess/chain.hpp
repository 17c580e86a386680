// A chain of boundary points of one coedge mapped into its face's (u, v) plane: poles, processing order,
// continuation on NURBS, unwrapping of periodic parameters and pole repair.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::geom::surface {
struct Surface;
}

namespace cadkernel::tess::chain {

struct ChainPoint {
  math::Vec2 uv;
  // Position of the point in the chain.
  std::size_t at = 0;
};

// x brought into the window of one period (2π) centred on c.
double unwrap(double x, double c);

// The chain's points in (u, v), in chain order; the last point is dropped unless it is a pole (the next
// coedge starts there), so at a pole the shared vertex appears twice with different (u, v).
std::vector<ChainPoint> map_chain(const geom::surface::Surface& surface, math::Vec2 uv_center,
                                  std::span<const math::Vec3> points);
// The same into out, whose storage is reused. On a surface other than a NURBS one, where a point's (u, v) depends
// on that point alone, interior may give those of points 1 .. n - 2 as a mapping of the same points made them;
// they are taken as they are.
void map_chain_into(const geom::surface::Surface& surface, math::Vec2 uv_center, std::span<const math::Vec3> points,
                    std::vector<ChainPoint>& out, std::span<const math::Vec2> interior = {});

}  // namespace cadkernel::tess::chain
