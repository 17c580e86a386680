// What the sweeps gather before sweeping: the profile region, its sketch plane and the path or paths from
// it; and the sweep of one loop held square to an axis.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::part {

// The region, its sketch plane and one or two paths, each starting on that plane.
struct SweepSetup {
  region::Region region;
  ombric_sketch::plane::SketchPlane plane;
  std::vector<cadkernel::geom::nurbs::curve::NurbsCurve> paths;
};

// The region, its sketch plane and the path from its end nearer the profile.
struct SweepParts {
  region::Region region;
  ombric_sketch::plane::SketchPlane plane;
  cadkernel::geom::nurbs::curve::NurbsCurve path;
};

// One loop (a region without holes) moved by (-a, -b), mirrored in v when `flip`, onto `plane`, then swept
// along the path with its sections kept square to the axis through `axis_point` along `axis_direction`.
std::expected<cadkernel::topo::Solid, std::string> axis_locked_sweep(
    const region::Region& loop, const ombric_sketch::plane::SketchPlane& plane, double a, double b, bool flip,
    const cadkernel::geom::nurbs::curve::NurbsCurve& path, cadkernel::math::Vec3 axis_point,
    cadkernel::math::Vec3 axis_direction);

}  // namespace ombric_part::part
