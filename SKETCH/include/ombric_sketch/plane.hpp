// The plane that places a 2D sketch in space: an orthonormal right-handed frame, and the 3D vector it uses.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::plane {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  friend bool operator==(const Vec3&, const Vec3&) = default;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
  friend Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }

  double dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3 cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  bool is_finite() const;
  double length() const;
  double distance(Vec3 other) const;
  // The unit vector, or nothing when a component or the length is not finite or the length is tiny.
  std::optional<Vec3> normalized() const;
  // "Vec3 { x: 0.0, y: 0.0, z: 5.0 }"
  std::string debug() const;
};

// A point's coordinates in a plane's frame: its sketch position and its signed height above the plane.
struct Projection {
  model::Vec2 position;
  double height = 0.0;
};

// Where a ray meets a plane: sketch position, point in space, and distance along the ray.
struct RayHit {
  model::Vec2 position;
  Vec3 point;
  double t = 0.0;
};

struct SketchPlane {
  Vec3 origin;
  Vec3 x_axis{1.0, 0.0, 0.0};
  Vec3 y_axis{0.0, 1.0, 0.0};
  Vec3 normal{0.0, 0.0, 1.0};

  friend bool operator==(const SketchPlane&, const SketchPlane&) = default;

  // A plane from a normal and a wanted x direction (projected into the plane).
  static std::expected<SketchPlane, std::string> new_(Vec3 origin, Vec3 normal, Vec3 x_direction);
  // A complete stored frame, refused unless finite, orthonormal and right-handed.
  static std::expected<SketchPlane, std::string> from_basis(Vec3 origin, Vec3 x_axis, Vec3 y_axis,
                                                            Vec3 normal);

  Projection project(Vec3 point) const;
  std::optional<RayHit> intersect_ray(Vec3 ray_origin, Vec3 ray_direction) const;
};

}  // namespace ombric_sketch::plane
