// Plain value types every kernel module computes with: vectors, frames, rigid transforms, boxes,
// and two small root solvers.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace cadkernel::math {

inline constexpr double PI = std::numbers::pi;
inline constexpr double TWO_PI = 2.0 * PI;

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
  friend Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
  friend Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
  friend Vec2 operator/(Vec2 a, double s) { return {a.x / s, a.y / s}; }
  friend bool operator==(Vec2, Vec2) = default;

  double dot(Vec2 b) const { return x * b.x + y * b.y; }
  // z of the 3-D cross product.
  double cross(Vec2 b) const { return x * b.y - y * b.x; }
  double length() const { return std::sqrt(dot(*this)); }
  // "Vec2 { x: 1.0, y: 0.0 }"
  std::string debug() const;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
  friend Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
  Vec3& operator+=(Vec3 b) { return *this = *this + b; }
  Vec3& operator-=(Vec3 b) { return *this = *this - b; }
  Vec3& operator*=(double s) { return *this = *this * s; }
  friend bool operator==(Vec3, Vec3) = default;

  double dot(Vec3 b) const { return x * b.x + y * b.y + z * b.z; }
  Vec3 cross(Vec3 b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
  double length() const { return std::sqrt(dot(*this)); }
  double distance(Vec3 b) const { return (*this - b).length(); }
  // Divided by its length, unguarded: a zero vector gives NaN components.
  Vec3 unit() const { return *this / length(); }

  // |a × b| ≤ 1e-6·|a|·|b|; opposite directions count, a zero vector is parallel to everything.
  bool is_parallel(Vec3 b) const;
  // A unit vector perpendicular to this one (NaN for a zero vector).
  Vec3 any_perp() const;
  // "Vec3 { x: 0.0, y: 0.0, z: 5.0 }"
  std::string debug() const;
};

std::ostream& operator<<(std::ostream& os, Vec2 v);
std::ostream& operator<<(std::ostream& os, Vec3 v);

struct Transform;

// A placement: origin and axes. Frames from new_ are right-handed and orthonormal.
struct Frame {
  Vec3 o;
  Vec3 x{1.0, 0.0, 0.0};
  Vec3 y{0.0, 1.0, 0.0};
  Vec3 z{0.0, 0.0, 1.0};

  // z normalised; x is x_hint made perpendicular to z, or a fallback when the hint is parallel to z.
  static Frame new_(Vec3 o, Vec3 z, Vec3 x_hint);
  Vec3 to_local(Vec3 p) const;
  // Moves the origin and turns the axes, without re-normalising them.
  Frame transform(const Transform& t) const;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// p ↦ r·p + t with r stored by rows; the kernel uses rigid transforms only.
struct Transform {
  std::array<std::array<double, 3>, 3> r{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  Vec3 t;

  static Transform identity() { return {}; }
  // Right-hand rotation by angle about the line through origin along axis.
  static Transform rotation(Vec3 origin, Vec3 axis, double angle);

  Vec3 apply(Vec3 p) const { return apply_dir(p) + t; }
  // Directions turn but do not move.
  Vec3 apply_dir(Vec3 d) const {
    return {r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
            r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z};
  }
  // b first, then this.
  Transform then_after(const Transform& b) const;
  // Exact only for rigid transforms.
  Transform inverse() const;
  bool is_rigid(double tol) const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// IEEE minNum / maxNum as the C library's fmin / fmax give them, inline so box growing stays free of calls:
// a NaN never replaces a number, and between equal values (±0 included) the second argument wins.
// Written so that the compiler picks minsd / maxsd and a conditional move rather than branches.
inline double min_num(double a, double b) {
  const double m = a < b ? a : b;
  return b != b ? a : m;
}
inline double max_num(double a, double b) {
  const double m = a > b ? a : b;
  return b != b ? a : m;
}

// Axis-aligned box; empty when min.x > max.x. Growing ignores NaN coordinates.
struct BBox {
  Vec3 min{INFINITY, INFINITY, INFINITY};
  Vec3 max{-INFINITY, -INFINITY, -INFINITY};

  static BBox empty() { return {}; }
  static BBox of_points(std::span<const Vec3> points);
  bool is_empty() const { return min.x > max.x; }
  void grow(Vec3 p) {
    min = {min_num(min.x, p.x), min_num(min.y, p.y), min_num(min.z, p.z)};
    max = {max_num(max.x, p.x), max_num(max.y, p.y), max_num(max.z, p.z)};
  }
  // Union; an empty b leaves the box as it is.
  void grow(const BBox& b) {
    min = {min_num(min.x, b.min.x), min_num(min.y, b.min.y), min_num(min.z, b.min.z)};
    max = {max_num(max.x, b.max.x), max_num(max.y, b.max.y), max_num(max.z, b.max.z)};
  }
  friend bool operator==(const BBox&, const BBox&) = default;
};

inline bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(const Frame& f) { return finite(f.o) && finite(f.x) && finite(f.y) && finite(f.z); }

// a − 2πk in [0, 2π]: a tiny negative remainder rounds up to 2π itself.
inline double turn_remainder(double a) {
  const double r = std::fabs(a) < TWO_PI ? a : std::fmod(a, TWO_PI);
  return r < 0.0 ? r + TWO_PI : r;
}
// a − 2πk in [0, 2π).
inline double wrap_angle(double a) {
  const double r = turn_remainder(a);
  return r < TWO_PI ? r : 0.0;
}
// a − 2πk in (c − π, c + π].
inline double unwrap_angle(double a, double c) {
  // fmod returns a dividend smaller than the divisor unchanged: the call is needed only beyond a turn.
  const double x = a - c;
  double w = std::fabs(x) < TWO_PI ? x : std::fmod(x, TWO_PI);
  if (w > PI) {
    w -= TWO_PI;
  } else if (w <= -PI) {
    w += TWO_PI;
  }
  return c + w;
}

// Shoelace area of the closed polygon through point_at(0) … point_at(n − 1), counter-clockwise positive;
// 0 for fewer than three points.
template <class PointAt>
double shoelace(std::size_t n, PointAt point_at) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += Vec2(point_at(i)).cross(point_at((i + 1) % n));
  return 0.5 * sum;
}
inline double signed_area(std::span<const Vec2> polygon) {
  return shoelace(polygon.size(), [&](std::size_t i) { return polygon[i]; });
}

// Angles in [0, 2π) with a·cos θ + b·sin θ + c = 0: none, one or two.
std::vector<double> solve_trig(double a, double b, double c);
// Real roots of a·t² + b·t + c = 0, ascending: none, one or two.
std::vector<double> solve_quadratic(double a, double b, double c);

}  // namespace cadkernel::math
