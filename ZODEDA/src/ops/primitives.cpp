// Primitive solids: argument checks in their fixed order, then the profile each primitive is made from.
#include "cadkernel/ops/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::primitives {

namespace {

using math::Frame;
using math::Vec2;
using math::Vec3;
using profile::Seg2;

using math::PI;

// Lines between consecutive points, closing back to the first.
std::vector<Seg2> polygon(const std::vector<Vec2>& pts) {
  std::vector<Seg2> segs;
  segs.reserve(pts.size());
  // The modulo joins the last point to the first, so three points give segments 0-1, 1-2 and 2-0.
  // Two equal neighbours would give a zero-length segment, which callers must avoid.
  for (std::size_t i = 0; i < pts.size(); ++i) segs.push_back(Seg2::line(pts[i], pts[(i + 1) % pts.size()]));
  return segs;
}

}  // namespace

Result<void> check_size(std::string_view name, double value) {
  // The bound is strict, so a value equal to the tolerance is refused. Infinity would pass the
  // comparison alone, hence the finiteness test.
  if (std::isfinite(value) && value > tol::LINEAR) return {};
  return std::unexpected(Error::invalid_input(std::string(name) + " must be a finite value > " +
                                              base::display(tol::LINEAR) + ", got " + base::display(value)));
}

Result<void> finite_frame(const Frame& frame) {
  if (finite(frame)) return {};
  return std::unexpected(Error::invalid_input("placement frame is not finite"));
}

// Segments are given as (distance from the axis, height along frame.z), so each primitive below
// draws half of its cross-section at x >= 0.
Result<topo::Solid> revolve_about_z(const Frame& frame, std::vector<Seg2> segments) {
  // With the normal along -frame.y and x along frame.x, the plane's y axis comes out as (-y) × x =
  // frame.z, which makes the axis direction (0, 1) below the frame's own z.
  const Frame plane = Frame::new_(frame.o, -frame.y, frame.x);
  auto p = profile::Profile::new_(plane, std::move(segments), {});
  BASE_TRY(p);
  return sweep::revolve(*p, 0.0, 0.0, 0.0, 1.0, 2.0 * PI);
}

// The corners are not reordered: high must exceed low on each axis, or the first failing size is
// reported.
Result<topo::Solid> make_box(Vec3 low, Vec3 high) {
  const Vec3 size = high - low;
  BASE_TRY(check_size("box width", size.x));
  BASE_TRY(check_size("box depth", size.y));
  BASE_TRY(check_size("box height", size.z));
  auto p = profile::Profile::new_(Frame{low}, polygon({{0.0, 0.0}, {size.x, 0.0}, {size.x, size.y}, {0.0, size.y}}), {});
  BASE_TRY(p);
  return sweep::extrude(*p, size.z);
}

Result<topo::Solid> make_cylinder(const Frame& frame, double radius, double height) {
  BASE_TRY(finite_frame(frame));
  BASE_TRY(check_size("cylinder radius", radius));
  BASE_TRY(check_size("cylinder height", height));
  auto p = profile::Profile::new_(frame, {Seg2::arc({0.0, 0.0}, radius, 0.0, 2.0 * PI)}, {});
  BASE_TRY(p);
  return sweep::extrude(*p, height);
}

Result<topo::Solid> make_cone(const Frame& frame, double r1, double r2, double h) {
  BASE_TRY(finite_frame(frame));
  BASE_TRY(check_size("cone height", h));
  if (!(std::isfinite(r1) && std::isfinite(r2) && r1 >= 0.0 && r2 >= 0.0 && std::max(r1, r2) > tol::LINEAR))
    return std::unexpected(Error::invalid_input("cone radii must be finite, non-negative and not both zero: " +
                                                base::display(r1) + ", " + base::display(r2)));
  std::vector<Vec2> pts;
  // A radius under the tolerance would put two corners at practically the same point, so one is
  // dropped and the outline becomes a triangle. Radii 0 and 3 with height 4 give (0,0), (3,4),
  // (0,4). The check on the larger radius keeps both ends from collapsing together.
  if (r1 < tol::LINEAR) {
    pts = {{0.0, 0.0}, {r2, h}, {0.0, h}};
  } else if ((Vec2{0.0, h} - Vec2{r2, h}).length() < tol::LINEAR) {
    pts = {{0.0, 0.0}, {r1, 0.0}, {r2, h}};
  } else {
    pts = {{0.0, 0.0}, {r1, 0.0}, {r2, h}, {0.0, h}};
  }
  return revolve_about_z(frame, polygon(pts));
}

Result<topo::Solid> make_sphere(Vec3 centre, double radius) {
  BASE_TRY(check_size("sphere radius", radius));
  if (!finite(centre)) return std::unexpected(Error::invalid_input("sphere centre is not finite"));
  // The arc climbs from (0, -radius) through (radius, 0) to (0, radius), and the line returns down
  // the axis to close the half disc.
  return revolve_about_z(Frame{centre},
                         {Seg2::arc({0.0, 0.0}, radius, -PI / 2, PI), Seg2::line({0.0, radius}, {0.0, -radius})});
}

Result<topo::Solid> make_torus(const Frame& frame, double a, double b) {
  BASE_TRY(finite_frame(frame));
  BASE_TRY(check_size("torus tube radius", b));
  // Keeps the tube's circle clear of the axis: a = 5, b = 2 spans distances 3 to 7, while a = b =
  // 2 is refused. As b is already known to be finite, this also catches a non-finite a.
  BASE_TRY(check_size("torus major radius - tube radius", a - b));
  return revolve_about_z(frame, {Seg2::arc({a, 0.0}, b, 0.0, 2.0 * PI)});
}

}  // namespace cadkernel::ops::primitives
