// Paths for features that follow one: from an earlier result's stored curve or from a sketch's curves, checked
// for folds, met with the profile's plane, and the profile's plane turned square to the path.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/order.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/on_path.hpp"
#include "ombric_part/path.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;
using ombric_sketch::plane::SketchPlane;

// -cos 0.01: a turn by more than π - 0.01 radians folds the path back.
constexpr double FOLD_DOT = -0.9999500004166653;
// Ends closer together than this make a path closed.
constexpr double PATH_CLOSED = 1e-6;
// Floor for the path's size, so that the sampling step and the tolerance taken from it never reach
// zero.
constexpr double PATH_MIN_SIZE = 1e-6;
constexpr int PATH_BISECTIONS = 60;
constexpr double PATH_ALONG = 1e-9;
constexpr double PATH_NO_AXIS = 1e-12;

// Turns `v` about the axis `k` by `theta` (Rodrigues' formula). `k` must have length 1 unless
// `theta` is 0, where the sine and 1 - cosine terms vanish and `v` comes back. Turning x about z
// by a quarter turn gives y.
Vec3 paths_rotated(Vec3 v, Vec3 k, double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0 - c));
}

}  // namespace

// A curve stored by the earlier feature comes first; without one the feature is read as a sketch
// and its curves are chained. `near` decides which end the path starts from.
std::expected<NurbsCurve, std::string> Part::path(std::size_t index, std::uint64_t id, const Vec3& near) const {
  const auto r = upstream(index, id);
  if (!r) return std::unexpected(r.error());
  if (const auto& stored = (*r)->path) {
    const double from_start = stored->point(stored->t0()).distance(near);
    const double from_end = stored->point(stored->t1()).distance(near);
    // Reversed only when the end is strictly nearer, so equal distances keep the stored direction.
    if (base::total_less(from_end, from_start)) return stored->reverse();
    return *stored;
  }
  const auto drawn = sketch(index, id);
  if (!drawn) return std::unexpected(drawn.error());
  auto chained = path::chain(drawn->result->profile_edges, drawn->plane, near);
  if (!chained) return std::unexpected("path sketch " + feature_label(id) + ": " + chained.error());
  return chained;
}

std::expected<cadkernel::profile::Chain, std::string> Part::chain(std::size_t index, std::uint64_t id) const {
  const auto drawn = sketch(index, id);
  if (!drawn) return std::unexpected(drawn.error());
  auto chained = path::kernel_chain(drawn->result->profile_edges, drawn->plane);
  if (!chained) return std::unexpected("sketch " + feature_label(id) + ": " + chained.error());
  return chained;
}

// For callers that have no point to start near. A stored curve is returned in its own direction; a
// sketch is chained from the start of its first profile edge.
std::expected<NurbsCurve, std::string> Part::path_curve(std::size_t index, std::uint64_t id) const {
  const auto r = upstream(index, id);
  if (!r) return std::unexpected(r.error());
  if ((*r)->path) return *(*r)->path;
  const auto drawn = sketch(index, id);
  if (!drawn) return std::unexpected(drawn.error());
  const auto& edges = drawn->result->profile_edges;
  // Must come before front(), which needs at least one edge.
  if (edges.empty()) return std::unexpected("sketch " + feature_label(id) + " has no curves; draw the path");
  const auto p = edges.front().curve.evaluate(0.0);
  const auto& plane = drawn->plane;
  // Lifts the point from the sketch's coordinates into space. With the origin at (0, 0, 5) and
  // axes along world x and y, (2, 3) becomes (2, 3, 5).
  const Vec3 start = bridge::kernel_vec(plane.origin) + bridge::kernel_vec(plane.x_axis) * p.x +
                     bridge::kernel_vec(plane.y_axis) * p.y;
  return path(index, id, start);
}

std::expected<NurbsCurve, std::string> sketch3d_path(const ombric_sketch::sketch3d::model::Sketch3& sketch) {
  const auto paths = sketch.paths();
  if (paths.empty()) return std::unexpected(std::string("the 3D sketch has no curves to follow; draw the path"));
  if (paths.size() > 1) {
    return std::unexpected(fmt::format(
        "the 3D sketch has {} separate paths; join them into one, or make the others construction", paths.size()));
  }
  return bridge::path3(paths.front());
}

std::expected<void, std::string> check_fold_back(const NurbsCurve& path) {
  // Only the joints between smooth pieces are tested; a path without pieces passes.
  const auto pieces = path.smooth_pieces();
  if (pieces.empty()) return {};
  const bool closed = path.point(path.t0()).distance(path.point(path.t1())) < PATH_CLOSED;
  const auto folds = [](const NurbsCurve& a, const NurbsCurve& b) {
    const auto out = a.tangent(a.t1());
    const auto in = b.tangent(b.t0());
    // For unit tangents the dot product is the cosine of the turn: 1 straight on, 0 at a right
    // angle, -1 straight back. A turn of 179° gives about -0.99985 and passes, one of 179.5° gives
    // about -0.99996 and folds. A piece without a tangent at the joint is not counted as folding.
    return out && in && out->dot(*in) < FOLD_DOT;
  };
  bool folded = false;
  for (std::size_t i = 0; i + 1 < pieces.size() && !folded; ++i) folded = folds(pieces[i], pieces[i + 1]);
  // A closed path has one more joint, from its last piece to its first. With a single piece this
  // compares its end with its own start.
  if (!folded && closed) folded = folds(pieces.back(), pieces.front());
  if (!folded) return {};
  return std::unexpected(std::string(
      "the path doubles back on itself where two of its curves meet, so the sweep would run back into itself. "
      "Turn the path less sharply there, or round the corner with an arc"));
}

// Each returned curve starts at the plane. There is one when the path begins or ends there or is
// closed, and two when an open path crosses the plane partway.
std::expected<std::vector<NurbsCurve>, std::string> path_from_plane(const SketchPlane& plane, const NurbsCurve& path,
                                                                    const Vec3& near, feature::LengthUnit unit) {
  // Sampling step and tolerance grow with the path: a size of 200 gives 0.2 and 0.0002.
  const double size = path.ctrl.empty() ? PATH_MIN_SIZE : std::max(path::control_diagonal(path), PATH_MIN_SIZE);
  const auto samples = path.sample(size * 0.001);
  const double tol = size * 1e-6;
  const Vec3 n = bridge::kernel_vec(plane.normal);
  const Vec3 o = bridge::kernel_vec(plane.origin);
  // Signed distance from the plane: its sign tells the side, which the search for crossings below
  // depends on.
  const auto off = [&](double t) { return n.dot(path.point(t) - o); };

  std::vector<double> d;
  d.reserve(samples.size());
  for (const double t : samples) d.push_back(off(t));
  std::vector<double> candidates;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Catches ends that lie on the plane and places where the path touches it without changing
    // sides, neither of which shows as a change of sign.
    if (std::fabs(d[i]) <= tol) candidates.push_back(samples[i]);
  }
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    // A product of exactly zero means a sample on the plane, already collected above. Written as a
    // negation, the test also passes over values that are not numbers.
    if (!(d[i] * d[i + 1] < 0.0)) continue;
    double a = samples[i], b = samples[i + 1], da = d[i];
    for (int k = 0; k < PATH_BISECTIONS; ++k) {
      const double m = 0.5 * (a + b);
      const double dm = off(m);
      // Keeps the half in which the sign changes, so the crossing always stays between `a` and
      // `b`.
      if (da * dm <= 0.0) {
        b = m;
      } else {
        a = m;
        da = dm;
      }
    }
    candidates.push_back(0.5 * (a + b));
  }
  if (candidates.empty()) {
    double least = std::numeric_limits<double>::infinity();
    for (const double x : d) {
      if (base::total_less(std::fabs(x), least)) least = std::fabs(x);
    }
    return std::unexpected(fmt::format(
        "the path never meets the profile's plane: it stays {} {} from it. Draw the path from the profile, or "
        "sketch the profile on a plane the path starts on",
        callout::shown(least), messages::unit_word(unit)));
  }
  // Of several crossings the one nearest to `near` wins, and the first found keeps its place on a
  // tie.
  double t = candidates.front();
  double best = path.point(t).distance(near);
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const double dist = path.point(candidates[i]).distance(near);
    if (base::total_less(dist, best)) {
      best = dist;
      t = candidates[i];
    }
  }
  const Vec3 a = path.point(path.t0()), b = path.point(path.t1()), at = path.point(t);
  const bool closed = a.distance(b) < PATH_CLOSED;
  std::vector<NurbsCurve> out;
  if (at.distance(a) <= tol) {
    out.push_back(path);
    return out;
  }
  // On a closed path the end is also the start, which the test above has dealt with, so reversing
  // is left to open paths.
  if (!closed && at.distance(b) <= tol) {
    out.push_back(path.reverse());
    return out;
  }
  auto halves = path.split(t);
  if (!halves) return std::unexpected(std::string("the path can't be split where it meets the profile's plane"));
  if (closed) {
    // The loop is cut at the crossing and joined again at its old ends. With parameters 0 to 10
    // and the crossing at 4 it runs 4 to 10, then 0 to 4, starting and ending on the plane.
    const NurbsCurve pieces[] = {std::move(halves->second), std::move(halves->first)};
    auto joined = NurbsCurve::join(pieces);
    if (!joined) return std::unexpected(std::move(joined.error()));
    out.push_back(std::move(*joined));
    return out;
  }
  out.push_back(std::move(halves->second));
  // The first half is reversed so that both curves lead away from the plane.
  out.push_back(halves->first.reverse());
  return out;
}

std::expected<PathPlacement, std::string> normal_to_path(const SketchPlane& plane, const NurbsCurve& path) {
  const double t0 = path.t0();
  const Vec3 p0 = path.point(t0);
  const auto tangent = path.tangent(t0);
  if (!tangent) return std::unexpected(std::string("the path has no direction at its start"));
  const Vec3 tau = *tangent;
  const Vec3 n = bridge::kernel_vec(plane.normal);
  // The cosine between path and normal. Near zero the path runs within the plane, and neither side
  // of the plane faces along it.
  const double c = tau.dot(n);
  if (std::fabs(c) <= PATH_ALONG)
    return std::unexpected(std::string("the profile's plane runs along the path; sketch the profile across the path"));
  // Taking the normal on the path's side keeps the turn below a quarter turn; `flipped` tells the
  // caller that this was done.
  const bool flipped = c < 0.0;
  const Vec3 facing = n * (flipped ? -1.0 : 1.0);
  Vec3 k = facing.cross(tau);
  double theta = 0.0;
  const double k_length = k.length();
  // The cross product shrinks to nothing when the plane is already square to the path. The angle
  // then stays 0, and dividing by the tiny length is avoided.
  if (std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z) && k_length > PATH_NO_AXIS) {
    // Rounding can push the product just past 1, where acos gives no number, hence the clamp.
    theta = std::acos(std::clamp(tau.dot(facing), -1.0, 1.0));
    k = k / k_length;
  }
  const Vec3 x = bridge::kernel_vec(plane.x_axis);
  const Vec3 normal = paths_rotated(facing, k, theta);
  // The x axis gets the same turn as the normal, so it stays square to it and the profile gains no
  // extra twist.
  const Vec3 x_axis = paths_rotated(x, k, theta);
  auto turned = SketchPlane::new_(bridge::sketch_vec(p0), bridge::sketch_vec(normal), bridge::sketch_vec(x_axis));
  if (!turned) return std::unexpected(std::move(turned.error()));
  const Vec3 rel = p0 - bridge::kernel_vec(plane.origin);
  // The two shifts are the old origin as seen from the path's start, along the old axes. With the
  // origin at zero and a start at (3, 4) they are -3 and -4, so the profile point that lay on the
  // path lands on the new origin.
  return PathPlacement{*turned, -rel.dot(x), -rel.dot(bridge::kernel_vec(plane.y_axis)), flipped};
}

}  // namespace ombric_part::part
