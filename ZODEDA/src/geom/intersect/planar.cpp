// Planar closed forms: two circles in a plane.
#include <algorithm>
#include <cmath>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/tolerance.hpp"
#include "consts.hpp"

namespace cadkernel::geom::intersect {

using math::Vec2;

std::vector<Vec2> circle_circle(double x1, double y1, double r1, double x2, double y2, double r2) {
  const Vec2 c1{x1, y1};
  const Vec2 c2{x2, y2};
  const double dist = (c2 - c1).length();
  if (dist < k::PLANAR_DEGENERATE || dist > r1 + r2 + tol::LINEAR || dist < std::abs(r1 - r2) - tol::LINEAR) {
    return {};
  }
  const Vec2 u = (c2 - c1) / dist;
  const double a = std::clamp((r1 * r1 + dist * dist - r2 * r2) / (2.0 * dist), -r1, r1);
  const Vec2 foot = c1 + u * a;
  if (dist < std::abs(r1 - r2) + tol::LINEAR || dist > r1 + r2 - tol::LINEAR) return {foot};
  const double h2 = r1 * r1 - a * a;
  const double floor = std::max(r1, 1.0) * tol::LINEAR;
  if (h2 <= floor * floor) return {foot};
  const double h = std::sqrt(h2);
  return {foot + Vec2{-u.y, u.x} * h, foot + Vec2{u.y, -u.x} * h};
}

}  // namespace cadkernel::geom::intersect
