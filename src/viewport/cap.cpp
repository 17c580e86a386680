// The far cap of a preview body.
#include "tarnel_fe/viewport/cap.hpp"

#include <limits>
#include <vector>

#include "ombric_core/scene.hpp"

namespace tarnel_fe::viewport::cap {
namespace {

using cadkernel::math::Vec3;

// Corners this close to the farthest reach belong to the cap; cap triangles have more than this area.
constexpr double CAP_TOLERANCE = 0.001;
constexpr double MIN_AREA = 1e-9;

}  // namespace

// Returns the area-weighted centre of the triangles farthest along direction, or none when there
// are none. The second scene is used only when the first lacks a whole triangle.
std::optional<Vec3> far_cap(const ombric_core::scene::Scene& first, const ombric_core::scene::Scene& second,
                            Vec3 direction) {
  const ombric_core::scene::Scene& s = first.corner_positions.size() >= 3 ? first : second;
  // Rounds down to whole triangles: 8 corners give 6.
  const std::size_t n = s.corner_positions.size() / 3 * 3;
  const auto at = [&](std::size_t i) {
    const auto& p = s.corner_positions[i];
    // Corners are stored relative to the scene's origin; adding it makes the result a model
    // position.
    return Vec3{p[0], p[1], p[2]} + s.origin;
  };
  double reach = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) reach = std::max(reach, direction.dot(at(i)));
  struct CapTriangle {
    Vec3 a, b, c;
    double area;
  };
  std::vector<CapTriangle> cap;
  for (std::size_t i = 0; i < n; i += 3) {
    const Vec3 a = at(i), b = at(i + 1), c = at(i + 2);
    // The tolerance is a true distance only when direction has length 1.
    const double floor = reach - CAP_TOLERANCE;
    if (!(direction.dot(a) >= floor && direction.dot(b) >= floor && direction.dot(c) >= floor)) continue;
    const double area = (b - a).cross(c - a).length() / 2.0;
    // Dropping slivers also keeps weight above zero for the division below.
    if (area > MIN_AREA) cap.push_back({a, b, c, area});
  }
  if (cap.empty()) return std::nullopt;
  Vec3 sum;
  double weight = 0.0;
  for (const CapTriangle& t : cap) {
    sum = sum + (t.a + t.b + t.c) * (t.area / 3.0);
    weight += t.area;
  }
  const Vec3 g = sum / weight;
  for (const CapTriangle& t : cap) {
    const double u = direction.dot((t.b - t.a).cross(g - t.a));
    const double v = direction.dot((t.c - t.b).cross(g - t.b));
    const double w = direction.dot((t.a - t.c).cross(g - t.c));
    // Equal signs mean g lies in the triangle, whichever way it winds; zero counts as inside. For
    // a ring-shaped cap g can fall in the hole, and the largest triangle's centre is used instead.
    if ((u >= 0 && v >= 0 && w >= 0) || (u <= 0 && v <= 0 && w <= 0)) return g;
  }
  const CapTriangle* largest = &cap.front();
  for (const CapTriangle& t : cap) {
    // On equal areas the later triangle wins.
    if (t.area >= largest->area) largest = &t;
  }
  return (largest->a + largest->b + largest->c) / 3.0;
}

}  // namespace tarnel_fe::viewport::cap
