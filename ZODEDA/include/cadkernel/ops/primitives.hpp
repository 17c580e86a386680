// Primitive solids built from profiles: box and cylinder by extrusion; cone, sphere and torus by a full
// revolution about a frame's z axis, so they carry the tags of the segments that made them.
#pragma once

#include <string_view>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::profile {
struct Seg2;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::primitives {

// Axis-aligned box between the low and high corners.
Result<topo::Solid> make_box(math::Vec3 low, math::Vec3 high);
// Radius and height along the frame's z axis from its x-y plane.
Result<topo::Solid> make_cylinder(const math::Frame& frame, double radius, double height);
// Radii (base, top) and height h: a cone, frustum or cylinder on the frame's x-y plane rising along z.
Result<topo::Solid> make_cone(const math::Frame& frame, double r1, double r2, double h);
Result<topo::Solid> make_sphere(math::Vec3 centre, double radius);
// Major radius a about the frame's z axis, tube radius b.
Result<topo::Solid> make_torus(const math::Frame& frame, double a, double b);

// All twelve numbers of the frame are finite.
Result<void> finite_frame(const math::Frame& frame);
// One loop in the frame's (radial x, axial z) half-plane, revolved a full turn about its z axis.
Result<topo::Solid> revolve_about_z(const math::Frame& frame, std::vector<profile::Seg2> segments);
// A size must be finite and above the linear tolerance; the error names the quantity and the value.
Result<void> check_size(std::string_view name, double value);

}  // namespace cadkernel::ops::primitives
