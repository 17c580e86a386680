// The dome: a cap turned about the axis of a flat round face, a spherical cap or a quarter ellipse in
// profile, added to the part or, reversed, cut into it.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/spline.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::Vec2;

// An absolute distance, used for both the centres and the radii of the rim's arcs.
constexpr double DOME_SAME = 1e-6;
// A relative slack, so a height typed equal to the radius isn't refused over rounding. Whatever it
// lets through is clamped to the radius afterwards.
constexpr double DOME_ROUND_SLACK = 1.000000001;
// The cosine of 45°, the middle weight that makes a rational quadratic trace an exact quarter
// ellipse.
constexpr double DOME_HALF_SQRT2 = 0.7071067811865476;

const char* const DOME_FACE = "a dome goes on a flat round face with no holes, e.g. a rod's end";

}  // namespace

// Builds the cap alone as a separate solid and leaves the bodies untouched. A half profile is
// drawn with x along a radius of the face and y along its normal, then turned a full circle about
// y.
std::expected<cadkernel::topo::Solid, std::string> dome(std::span<const cadkernel::topo::Solid> bodies,
                                                        const feature::FaceRef& face, bool reverse, bool elliptical,
                                                        double height) {
  const auto at = refs::resolve_face(bodies, face);
  if (!at) return std::unexpected(at.error());
  const auto& body = bodies[at->body];
  const auto& f = body.face(at->index);
  using S = cadkernel::geom::surface::Surface;
  using C = cadkernel::geom::curve::Curve;
  // A second loop would be a hole. The empty check also protects the front() call on this loop
  // further down.
  if (f.surface.as<S::Plane>() == nullptr || f.loops.size() != 1 || f.loops[0].empty())
    return std::unexpected(std::string(DOME_FACE));
  // The rim may be split into several arcs, so each one is compared with the first for the same
  // centre and radius.
  const C::Circle* first = nullptr;
  for (const auto& use : f.loops[0]) {
    const auto* circle = body.edge(use.edge).curve.as<C::Circle>();
    if (circle == nullptr) return std::unexpected(std::string(DOME_FACE));
    if (first == nullptr) {
      first = circle;
    } else if (circle->f.o.distance(first->f.o) > DOME_SAME || std::fabs(circle->r - first->r) > DOME_SAME) {
      return std::unexpected(std::string(DOME_FACE));
    }
  }
  const Vec3 c = first->f.o;
  const double r = first->r;
  // Zero must go here because the round profile divides by the height; the negated test refuses
  // NaN and infinity as well.
  if (!(std::isfinite(height) && height > 0.0))
    return std::unexpected("a dome's height must be above 0, not " + base::display(height));
  double h = height;
  if (!elliptical) {
    if (height > r * DOME_ROUND_SLACK) {
      return std::unexpected("a round dome is at most the face's radius (" + base::display(r) +
                             ") high, a hemisphere; turn on Elliptical for a taller one");
    }
    h = std::min(height, r);
  }

  const Vec3 n = f.normal_at(c);
  const auto& rim = body.edge(f.loops[0].front().edge);
  // Any rim point gives a radius direction at right angles to the normal. With d as x and d × n as
  // the plane's normal, y comes out along n.
  const Vec3 d = rim.curve.eval((rim.t0 + rim.t1) / 2.0) - c;
  const auto plane = ombric_sketch::plane::SketchPlane::new_(bridge::sketch_vec(c), bridge::sketch_vec(d.cross(n)),
                                                             bridge::sketch_vec(d));
  if (!plane) return std::unexpected(plane.error());
  // Reverse mirrors the profile to the other side of the face, so the cap reaches into the body.
  const double s = reverse ? -1.0 : 1.0;
  const double top = s * h;

  ombric_sketch::profile::ClosedWire wire;
  wire.edges.push_back({Curve2::Line{{0.0, 0.0}, {r, 0.0}}, 1, 0});
  if (elliptical) {
    // The control points make the curve leave the rim parallel to the axis and meet the axis
    // square, with half axes r and h.
    auto quarter = ombric_sketch::spline::BSplineN<Vec2>::rational(
        2, {0, 0, 0, 1, 1, 1}, {{r, 0.0}, {r, top}, {0.0, top}}, {1.0, DOME_HALF_SQRT2, 1.0});
    if (!quarter) return std::unexpected(quarter.error());
    wire.edges.push_back({Curve2::Spline{std::move(*quarter)}, 2, 0});
  } else {
    // The arc's radius follows from r² + (big - h)² = big². For r = 4 and h = 2, big is 5 and yc
    // is -3, so the arc starts at atan2(3, 4), about 0.644, and sweeps about 0.927 to the top at
    // π/2. Reversed, the same numbers change sign and the sweep is negative.
    const double big = (r * r + h * h) / (2.0 * h);
    const double yc = s * (h - big);
    const double start = std::atan2(-yc, r);
    wire.edges.push_back({Curve2::Arc{{0.0, yc}, big, start, std::atan2(top - yc, 0.0) - start}, 2, 0});
  }
  wire.edges.push_back({Curve2::Line{{0.0, top}, {0.0, 0.0}}, 3, 0});

  region::Region cap;
  // The mirrored profile runs round the other way, so the wire is oriented before the key is taken
  // from it.
  cap.outer = wire.oriented(true);
  cap.key = ombric_sketch::profile::RegionKey::of(cap.outer);
  auto profile = region::profile(cap, *plane, true);
  if (!profile) return std::unexpected(profile.error().display());
  return kernel(cadkernel::ops::sweep::revolve(*profile, 0.0, 0.0, 0.0, 1.0, 2.0 * std::numbers::pi));
}

// The cap is handed on as a tool with its mode; joining it to the bodies or cutting it from them
// is not done here.
ArmResult dome_arm(std::span<const cadkernel::topo::Solid> bodies, const feature::FeatureKind::Dome& kind) {
  auto solid = dome(bodies, kind.face, kind.reverse, kind.elliptical, kind.height);
  if (!solid) return std::unexpected(std::move(solid.error()));
  Eval e;
  e.tools.emplace_back(std::move(*solid), kind.reverse ? feature::Mode::Cut : feature::Mode::Add);
  return e;
}

}  // namespace ombric_part::part
