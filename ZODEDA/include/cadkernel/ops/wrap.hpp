// Wrapping a planar profile around a cylinder like a label on a can: the curves of its segments laid on
// a radius, the tool body between two radii, and the feature that adds it to or cuts it from a body.
//
// For a frame F and reference radius R, the profile point (x, y) on radius r is
// F.o + r·(cos φ·F.x + sin φ·F.y) + y·F.z with φ = x / R: sketch x runs around the axis, y along it.
#pragma once

#include <span>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}
namespace cadkernel::profile {
struct Profile;
struct Seg2;
}  // namespace cadkernel::profile
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::wrap {

// The target with the profile wrapped on radius R raised by h (emboss) or sunk by h (deboss).
Result<topo::Solid> wrap(const topo::Solid& target, const profile::Profile& profile, const math::Frame& frame,
                         bool deboss, double radius, double height);
// The target with every profile wrapped as `wrap` would, one after another; the tools of profiles whose
// boxes lie apart are joined and applied by one boolean, so the work grows with the number of profiles, not
// with its square.
Result<topo::Solid> wrap_all(const topo::Solid& target, std::span<const profile::Profile> profiles,
                             const math::Frame& frame, bool deboss, double radius, double height);
// The closed body of the wrapped profile between radii r_in and r_out: side faces by piece, then the outer
// and the inner cylindrical face.
Result<topo::Solid> wrap_tool(const profile::Profile& profile, const math::Frame& frame, double radius, double r_in,
                              double r_out);
// One segment laid on radius r: a straight line along the axis, an exact arc around it, else a cubic fit.
Result<geom::nurbs::curve::NurbsCurve> wrap_segment(const profile::Seg2& segment, const math::Frame& frame,
                                                    double radius, double r);
// The wrapped segments on radius R as a wire body.
Result<topo::Solid> wrap_wire(const profile::Profile& profile, const math::Frame& frame, double radius);

}  // namespace cadkernel::ops::wrap
