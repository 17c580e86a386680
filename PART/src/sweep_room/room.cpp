// Room checks of a sweep: the profile's reach to each side of the plane the path bends in, against the
// path's curvature and against the length beside each corner.
#include "ombric_part/sweep_room.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "ombric_part/bridge.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/path.hpp"

namespace ombric_part::sweep_room {

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;

constexpr int ROOM_STEPS = 32;
constexpr double ROOM_NO_TURN = 1e-300;
constexpr double ROOM_STILL = 1e-6;
constexpr double ROOM_TOUCH = 0.999999;
constexpr double ROOM_MIN_CORNER = 0.001;
constexpr double ROOM_LONGER = 1.000001;
constexpr double ROOM_SLACK = 1e-6;
constexpr double ROOM_DEGREES = 57.29577951308232;

// One thousandth of the control points' diagonal, but at least 1e-9, which is also what an empty
// path gets. It sets both how finely the path is sampled and how far it may leave its plane.
double room_tolerance(const NurbsCurve& path) {
  if (path.ctrl.empty()) return 1e-9;
  return 0.001 * std::max(path::control_diagonal(path), 1e-6);
}

}  // namespace

// Success means that no clash was found or that the check does not apply: a path with no start
// tangent, a straight one or one that leaves its plane is let through. `unit` only words the
// messages, so region, plane and path must already share one unit.
std::expected<void, std::string> check(const region::Region& region, const ombric_sketch::plane::SketchPlane& plane,
                                       const NurbsCurve& path, feature::LengthUnit unit) {
  const double t_start = path.t0();
  const auto t0 = path.tangent(t_start);
  if (!t0) return {};
  const Vec3 p0 = path.point(t_start);
  const double tol = room_tolerance(path);

  // The bend axis from the first sample whose tangent has turned; none on a straight path.
  std::optional<Vec3> axis;
  for (const double t : path.sample(tol)) {
    const auto tangent = path.tangent(t);
    if (!tangent) continue;
    const Vec3 c = t0->cross(*tangent);
    if (c.length() > ROOM_NO_TURN) {
      axis = c / c.length();
      break;
    }
  }
  if (!axis) return {};
  const Vec3 n = *axis;
  // One control point off the plane through the start ends the check, since the signed reach and
  // curvature below have a meaning only on a flat path.
  for (const Vec3& c : path.ctrl) {
    if (std::fabs(n.dot(c - p0)) > tol) return {};
  }

  // How far the profile reaches to the side the path first turns to (p) and to the other side (q).
  const Vec3 side = n.cross(*t0);
  const Vec3 o = bridge::kernel_vec(plane.origin), x = bridge::kernel_vec(plane.x_axis),
             y = bridge::kernel_vec(plane.y_axis);
  // Both start at 0, so a profile wholly on one side has no reach on the other. One spanning -2 to
  // 5 along `side` gives p = 5 and q = 2.
  double p = 0.0, q = 0.0;
  for (const auto& edge : region.outer.edges) {
    for (int k = 0; k <= ROOM_STEPS; ++k) {
      const auto uv = region::point_at(edge.curve, static_cast<double>(k) / ROOM_STEPS);
      const double d = side.dot(o + x * uv.x + y * uv.y - p0);
      p = std::max(p, d);
      q = std::max(q, -d);
    }
  }
  const std::string_view word = messages::unit_word(unit);

  const auto pieces = path.smooth_pieces();
  for (const auto& piece : pieces) {
    for (const double t : piece.sample(tol)) {
      const auto d = piece.derivs(2, t);
      if (d.size() < 3) continue;
      const double speed = d[1].length();
      if (!(speed > ROOM_STILL)) continue;
      // Signed curvature: positive bends towards p's side, negative towards q's, so each bend of
      // an S-shaped path is tested against its own inner side. With a reach of 10, a radius of 10
      // gives 1.0 and is refused; 12.5 gives 0.8 and passes.
      const double kappa = d[1].cross(d[2]).dot(n) / (speed * speed * speed);
      const double reach = kappa > 0.0 ? p : q;
      if (std::fabs(kappa) * reach >= ROOM_TOUCH) {
        return std::unexpected(fmt::format(
            "the profile is too big for the path's tightest bend: it reaches {} {} to the inside of a bend of {} {} "
            "radius, so the sweep would run into itself. Make the bend wider or the profile smaller",
            callout::shown(reach), word, callout::shown(1.0 / std::fabs(kappa)), word));
      }
    }
  }

  if (pieces.size() < 2) return {};
  std::vector<double> need(pieces.size(), 0.0), turn(pieces.size(), 0.0);
  for (std::size_t j = 0; j + 1 < pieces.size(); ++j) {
    const auto out = pieces[j].tangent(pieces[j].t1());
    const auto in = pieces[j + 1].tangent(pieces[j + 1].t0());
    if (!out || !in) continue;
    // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp.
    const double theta = std::acos(std::clamp(out->dot(*in), -1.0, 1.0));
    if (!(theta >= ROOM_MIN_CORNER)) continue;
    const double r = out->cross(*in).dot(n) > 0.0 ? p : q;
    // A mitred corner uses up path on both sides of it: at 90° a reach of 5 takes 5 from each
    // piece. A piece between two such corners adds them up and needs 10.
    const double taken = r * std::tan(theta / 2.0);
    for (const std::size_t k : {j, j + 1}) {
      need[k] += taken;
      turn[k] = std::max(turn[k], theta);
    }
  }
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    const double length = pieces[j].length(pieces[j].t0(), pieces[j].t1());
    if (need[j] > length * ROOM_LONGER + ROOM_SLACK) {
      return std::unexpected(fmt::format(
          "the profile is too big for a corner of the path: turning {} there, the sweep needs {} {} of path beside "
          "the corner and has {} {}, so it would run back into itself. Turn the path less sharply there, lengthen "
          "that part of the path, or make the profile smaller",
          messages::angle_text(turn[j] * ROOM_DEGREES),
          callout::shown(need[j]), word, callout::shown(length), word));
    }
  }
  return {};
}

}  // namespace ombric_part::sweep_room
