// Revolution of planar loops about an axis lying in their plane: solids from profiles, sheets from chains,
// and the analytic surfaces that a revolved line or circle sweeps.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/sweep.hpp"

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::sweep {

// The profile about the axis through (ax, ay) along (dx, dy) in plane coordinates, by angle radians;
// caps carry the profile's cap tags.
Result<topo::Solid> revolve(const profile::Profile& profile, double ax, double ay, double dx, double dy, double angle);
// An open chain into a sheet, without caps.
Result<topo::Solid> revolve_sheet(const profile::Chain& chain, double ax, double ay, double dx, double dy,
                                  double angle);
// The common engine over loops of tagged pieces (no arc piece beyond π); caps are (start tag, end tag)
// and only made for a partial turn.
Result<topo::Solid> revolve_loops(const math::Frame& frame, const std::vector<std::vector<TaggedPiece>>& loops,
                                  std::optional<std::pair<std::uint64_t, std::uint64_t>> caps, double ax, double ay,
                                  double dx, double dy, double angle);

// Side values dx·(y − ay) − dy·(x − ax) of the control points of a planar curve, halving the curve where
// its hull straddles the axis; none when it still straddles after depth halvings.
std::optional<std::vector<double>> hull_sides(const geom::nurbs::curve::NurbsCurve& curve, math::Vec2 axis_point,
                                              math::Vec2 axis_dir, int depth);
// Cylinder, plane or cone swept by the line through p0 and p1 about (P, unit D); none on the axis. A line within
// the linear tolerance of parallel or square to the axis (a tolerance shrunk by |p1 − p0| when that is below 1)
// sweeps the cylinder or plane.
std::optional<geom::surface::Surface> line_revolution(math::Vec3 p0, math::Vec3 p1, math::Vec3 P, math::Vec3 D);
// Sphere or torus swept by a circle of radius rho lying in a plane through the axis; only its centre is read.
geom::surface::Surface circle_revolution(const geom::curve::Curve::Circle& circle, math::Vec3 P, math::Vec3 D,
                                         double rho);

}  // namespace cadkernel::ops::sweep
