// Drawing planes and arc constructions of the 3D sketch editor: the active plane through the gesture's last
// pick, the in-plane direction that frames a plane, arcs from three points, from a centre and two ends and
// tangent to a curve's end, and the sharp corners Bend Radius rounds.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/sketch3d/editor.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

// Three points count as collinear when |u × w|² is at most this fraction of |u|²·|w|².
constexpr double COLLINEAR_FRACTION3 = 1e-12;

struct BasePlane3 {
  Vec3 normal;
  Vec3 u;
};

BasePlane3 base_plane3(std::uint8_t which) {
  switch (which) {
    case 0: return {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};
    case 1: return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    default: return {{0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  }
}

// The angle of x about the unit normal n from the ray a, in [0, 2π).
double turn_about3(Vec3 n, Vec3 a, Vec3 x) {
  double angle = std::atan2(n.dot(a.cross(x)), a.dot(x));
  if (angle < 0.0) angle += FULL_TURN;
  return std::fmod(angle, FULL_TURN);
}

// A usable direction: finite components and a finite length above the floor.
bool usable3(Vec3 v) {
  const double n = norm3(v);
  return finite3(v) && std::isfinite(n) && n > DIRECTION_FLOOR;
}

}  // namespace

Vec3 perpendicular_to(Vec3 n) {
  const Vec3 x{1.0, 0.0, 0.0}, y{0.0, 1.0, 0.0}, z{0.0, 0.0, 1.0};
  Vec3 a = std::abs(n.dot(x)) <= std::abs(n.dot(y)) ? x : y;
  if (!(std::abs(n.dot(a)) <= std::abs(n.dot(z)))) a = z;
  const Vec3 u = a - n * n.dot(a);
  if (!usable3(u)) return x;
  return u / norm3(u);
}

std::optional<std::pair<Vec3, Vec3>> three_point_arc(Vec3 start, Vec3 end, Vec3 through) {
  const Vec3 u = end - start, w = through - start, m = u.cross(w);
  const double m2 = m.dot(m), u2 = u.dot(u), w2 = w.dot(w);
  if (m2 <= u2 * w2 * COLLINEAR_FRACTION3) return std::nullopt;
  if (!usable3(m)) return std::nullopt;
  const Vec3 centre = start + (w * u2 - u * w2).cross(m) / (2.0 * m2);
  Vec3 normal = m / norm3(m);
  const Vec3 a = start - centre;
  const double at_through = turn_about3(normal, a, through - centre);
  const double at_end = turn_about3(normal, a, end - centre);
  if (at_end <= at_through) normal = Vec3{} - normal;
  return std::pair{centre, normal};
}

DrawingPlane3 Editor3::active_plane() const {
  if (drawing_plane)
    if (const model::Plane3* p = sketch.planes.get(*drawing_plane))
      return {*drawing_plane, p->origin, p->normal, perpendicular_to(p->normal), base_plane};
  Vec3 anchor;
  if (!points.empty())
    anchor = position(points.back());
  else if (start)
    anchor = position(*start);
  else if (tool == Tool3::TangentArc && last_curve)
    anchor = position(Target3::Point{last_curve->second});
  const BasePlane3 b = base_plane3(base_plane);
  return {std::nullopt, anchor, b.normal, b.u, base_plane};
}

std::optional<std::pair<Vec3, Vec3>> Editor3::centered_arc(Vec3 centre, Vec3 from, Vec3 end) const {
  const double r = norm3(from - centre);
  const Vec3 d = end - centre;
  if (!usable3(d)) return std::nullopt;
  const Vec3 on_circle = centre + r * d / norm3(d);
  const Vec3 n = active_plane().normal;
  const bool flip = (from - centre).cross(on_circle - centre).dot(n) < 0.0;
  return std::pair{on_circle, flip ? Vec3{} - n : n};
}

std::optional<std::pair<Vec3, Vec3>> Editor3::tangent_arc(std::uint64_t curve, std::uint64_t point, Vec3 to) const {
  const auto p = sketch.point(point);
  const model::Entity3* k = sketch.entities.get(curve);
  if (!p || k == nullptr) return std::nullopt;
  auto d = sketch.end_direction(curve, point);
  if (!d) return std::nullopt;
  if (k->ends().second != point) d = Vec3{} - *d;
  const Vec3 v = to - *p, m = d->cross(v);
  if (!usable3(m)) return std::nullopt;
  const Vec3 n = m / norm3(m);
  const Vec3 towards = n.cross(*d);
  const double s = v.dot(v) / (2.0 * v.dot(towards));
  if (!std::isfinite(s)) return std::nullopt;
  return std::pair{*p + s * towards, n};
}

std::vector<Vec3> Editor3::bend_targets() const {
  std::vector<Vec3> corners;
  for (const check::PathProblem& problem : sketch.check_path_in(1.0))
    if (problem.kind == check::PathProblemKind::SharpCorner) corners.push_back(problem.at);
  std::vector<Vec3> picked;
  for (const std::uint64_t id : selected_points())
    if (const auto p = sketch.point(id)) picked.push_back(*p);
  if (picked.empty()) return corners;
  std::erase_if(corners, [&](const Vec3& c) {
    return std::none_of(picked.begin(), picked.end(), [&](const Vec3& p) { return c.distance(p) == 0.0; });
  });
  return corners;
}

}  // namespace ombric_sketch::sketch3d::editor
