// Point in loop by counting crossings of the ray from the point toward +x: lines directly, arcs cut into
// parts monotonic in y, splines by subdivision into flat chords. Every edge is half-open in y, so a ray
// through a shared end counts once.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/panic.hpp"
#include "common.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

// Parameters of the top and bottom of the circle: π/2 and 3π/2.
constexpr std::array<double, 2> TURNING_ANGLES{FULL_TURN / 4.0, 4.71238898038469};

bool segment_crossed(Vec2 s, Vec2 e, Vec2 p) {
  return (p.y < e.y) != (p.y < s.y) && p.x < s.x + (p.y - s.y) * (e.x - s.x) / (e.y - s.y);
}

std::size_t arc_crossings(const Curve2::Arc& arc, Vec2 p) {
  const Curve2 curve = arc;
  // Parameters 0, the cuts inside (0, 1) ascending, then 1.
  std::array<double, 4> cuts{0.0, 1.0, 1.0, 1.0};
  std::size_t n = 1;
  for (const double theta : TURNING_ANGLES) {
    const double t = wrap_angle((theta - arc.start_angle) * sign_of(arc.sweep)) / std::fabs(arc.sweep);
    if (0.0 < t && t < 1.0) cuts[n++] = t;
  }
  if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
  ++n;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double ta = cuts[i], tb = cuts[i + 1];
    const double ya = curve.evaluate(ta).y, yb = curve.evaluate(tb).y;
    if ((p.y < ya) == (p.y < yb)) continue;
    const double d = p.y - arc.centre.y;
    const double side = sign_of(std::cos(arc.start_angle + arc.sweep * (ta + tb) / 2.0));
    const double x = arc.centre.x + side * std::sqrt(std::max((arc.radius - d) * (arc.radius + d), 0.0));
    if (p.x < x) ++count;
  }
  return count;
}

}  // namespace

std::size_t spline_crossings(const Curve2& curve, std::size_t depth, Vec2 point, double tolerance) {
  if (curve.as<Curve2::Arc>() != nullptr) base::panic("spline crossings of an arc");
  const Box box = curve.bounds();
  if (point.x >= box.max.x || point.y < box.min.y || point.y > box.max.y) return 0;
  if (const auto chord = flat(curve, depth >= MAX_DEPTH, tolerance)) {
    const auto& line = *chord->as<Curve2::Line>();
    return segment_crossed(line.start, line.end, point) ? 1 : 0;
  }
  std::size_t count = 0;
  for (const Curve2& half : halves(curve)) count += spline_crossings(half, depth + 1, point, tolerance);
  return count;
}

bool contains(Vec2 point, std::span<const ProfileEdge> loop, double tolerance) {
  std::size_t count = 0;
  for (const ProfileEdge& edge : loop) {
    if (const auto* line = edge.curve.as<Curve2::Line>()) count += segment_crossed(line->start, line->end, point) ? 1 : 0;
    else if (const auto* arc = edge.curve.as<Curve2::Arc>()) count += arc_crossings(*arc, point);
    else count += spline_crossings(edge.curve, 0, point, tolerance);
  }
  return count % 2 == 1;
}

}  // namespace ombric_sketch::profile
