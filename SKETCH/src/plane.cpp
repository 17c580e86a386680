// Building, checking and using sketch planes: projection into the sketch and ray hits.
#include "ombric_sketch/plane.hpp"

#include <cmath>

#include "base/numtext.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::plane {

using tolerance::PLANE_EPS;

bool Vec3::is_finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

double Vec3::length() const { return std::sqrt(x * x + y * y + z * z); }

double Vec3::distance(Vec3 other) const { return (*this - other).length(); }

// An empty result means the vector has no usable direction. new_ and intersect_ray both rely on
// this to refuse bad input instead of dividing by a tiny length.
std::optional<Vec3> Vec3::normalized() const {
  if (!is_finite()) return std::nullopt;
  const double len = length();
  // Finite components can still give an infinite length, because their squares may overflow: 1e200
  // squared is beyond the range of a double.
  if (!std::isfinite(len) || len <= PLANE_EPS) return std::nullopt;
  return *this / len;
}

std::string Vec3::debug() const { return base::debug_struct("Vec3", {{"x", x}, {"y", y}, {"z", z}}); }

// x_direction is only a hint and need not be perpendicular to the normal; the stored axes are made
// perpendicular and unit length here.
std::expected<SketchPlane, std::string> SketchPlane::new_(Vec3 origin, Vec3 normal, Vec3 x_direction) {
  if (!origin.is_finite()) return std::unexpected("Plane origin must be finite");
  const auto n = normal.normalized();
  if (!n) return std::unexpected("Plane normal must be nonzero and finite");
  const auto d = x_direction.normalized();
  if (!d) return std::unexpected("Plane X direction must be nonzero and finite");
  // Removes the part of the direction that lies along the normal. For normal (0, 0, 1) and
  // direction (0.6, 0, 0.8) this leaves (0.6, 0, 0), normalized to (1, 0, 0). A parallel direction
  // leaves almost nothing, which normalized refuses.
  const auto x_axis = (*d - *n * n->dot(*d)).normalized();
  if (!x_axis) return std::unexpected("Plane X direction is parallel to its normal");
  // The order normal cross x makes x cross y equal the normal, the handedness from_basis demands.
  const auto y_axis = n->cross(*x_axis).normalized();
  if (!y_axis) return std::unexpected("Invalid plane basis");
  return SketchPlane{origin, *x_axis, *y_axis, *n};
}

// Unlike new_, this corrects nothing: the axes are stored exactly as given or refused.
std::expected<SketchPlane, std::string> SketchPlane::from_basis(Vec3 origin, Vec3 x_axis, Vec3 y_axis,
                                                                Vec3 normal) {
  if (!origin.is_finite() || !x_axis.is_finite() || !y_axis.is_finite() || !normal.is_finite())
    return std::unexpected("Plane components must be finite");
  const auto unit = [](Vec3 v) { return std::abs(v.length() - 1.0) <= PLANE_EPS; };
  // The last test settles handedness. Swapping x and y keeps all lengths and right angles but
  // flips the cross product, which then differs from the normal by length 2.
  const bool orthonormal = unit(x_axis) && unit(y_axis) && unit(normal) &&
                           std::abs(x_axis.dot(y_axis)) <= PLANE_EPS &&
                           std::abs(x_axis.dot(normal)) <= PLANE_EPS &&
                           std::abs(y_axis.dot(normal)) <= PLANE_EPS &&
                           (x_axis.cross(y_axis) - normal).length() <= PLANE_EPS;
  if (!orthonormal) return std::unexpected("Plane basis must be orthonormal and right-handed");
  return SketchPlane{origin, x_axis, y_axis, normal};
}

// Plain dot products serve as coordinates only because the basis is orthonormal. The second value
// is the signed distance, positive on the side the normal points to.
Projection SketchPlane::project(Vec3 point) const {
  const Vec3 d = point - origin;
  return {{d.dot(x_axis), d.dot(y_axis)}, d.dot(normal)};
}

// The direction is normalized first, so t is a true distance whatever length the caller passes.
// The plane can be hit from either side.
std::optional<RayHit> SketchPlane::intersect_ray(Vec3 ray_origin, Vec3 ray_direction) const {
  if (!ray_origin.is_finite()) return std::nullopt;
  const auto u = ray_direction.normalized();
  if (!u) return std::nullopt;
  const double denom = u->dot(normal);
  // A ray parallel to the plane has no hit, even when it lies in the plane.
  if (std::abs(denom) <= PLANE_EPS) return std::nullopt;
  // For the plane z = 0 with normal (0, 0, 1), a ray from (0, 0, 5) along (0, 0, -2) has denom -1
  // and t = -5 / -1 = 5. A negative t means the plane lies behind the ray.
  const double t = normal.dot(origin - ray_origin) / denom;
  // -0 compares equal to 0, so a hit exactly at the ray origin counts.
  if (!std::isfinite(t) || t < 0.0) return std::nullopt;
  const Vec3 p = ray_origin + *u * t;
  if (!p.is_finite()) return std::nullopt;
  const Vec3 d = p - origin;
  const model::Vec2 position{d.dot(x_axis), d.dot(y_axis)};
  if (!position.is_finite()) return std::nullopt;
  return RayHit{position, p, t};
}

}  // namespace ombric_sketch::plane
