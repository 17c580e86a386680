// The part of a blend tool behind a wall face: the side of a plane, or of a cylinder, where the wall's
// material is.
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

Result<topo::Solid> behind_wall(std::span<const topo::Face> faces, const topo::Solid& tool, std::size_t wall,
                                Vec3 e, Vec3 n, double size) {
  const auto& surface = faces[wall].surface;
  if (const auto* pl = surface.as<geom::surface::Surface::Plane>()) {
    // The side opposite to n: below the plane when its z runs along n.
    return features::split_part(tool, pl->f, !(pl->f.z.dot(n) > 0.0));
  }
  if (const auto* cy = surface.as<geom::surface::Surface::Cylinder>()) {
    const math::Frame& f = cy->f;
    const math::BBox box = tool.bbox();
    double smin = INFINITY;
    double smax = -INFINITY;
    for (int c = 0; c < 8; ++c) {
      const Vec3 corner{(c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                        (c & 4) ? box.max.z : box.min.z};
      const double s = (corner - f.o).dot(f.z);
      smin = math::min_num(smin, s);
      smax = math::max_num(smax, s);
    }
    const math::Frame clip_frame{f.o + f.z * (smin - size), f.x, f.y, f.z};
    auto clip = primitives::make_cylinder(clip_frame, cy->r, 2.0 * size + (smax - smin));
    if (!clip) return std::unexpected(clip.error());
    const Vec3 d = e - f.o;
    const Vec3 radial = d - f.z * d.dot(f.z);
    const auto op = n.dot(radial) > 0.0 ? boolean::BoolOp::Intersect : boolean::BoolOp::Subtract;
    return boolean::boolean_with(tool, *clip, op, control::Control{});
  }
  return std::unexpected(Error::invalid_input("the blend runs into a wall that is neither planar nor cylindrical"));
}

}  // namespace cadkernel::ops::blend
