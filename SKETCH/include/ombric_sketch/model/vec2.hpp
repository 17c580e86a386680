// The sketch's 2D point: a position in sketch coordinates (millimetres).
#pragma once

#include <string>

namespace ombric_sketch::model {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const Vec2&, const Vec2&) = default;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
  friend Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
  friend Vec2 operator/(Vec2 a, double s) { return {a.x / s, a.y / s}; }

  double dot(Vec2 o) const { return x * o.x + y * o.y; }
  // The z of the 3D cross product: positive when o lies counter-clockwise of this.
  double cross(Vec2 o) const { return x * o.y - y * o.x; }

  double length() const;
  double distance(Vec2 other) const;
  bool is_finite() const;
  // "Vec2 { x: 1.0, y: -2.5 }"
  std::string debug() const;
};

}  // namespace ombric_sketch::model
