// Vectors, frames, transforms, boxes and the trigonometric and quadratic root solvers.
#include "cadkernel/math.hpp"

#include <algorithm>
#include <numbers>
#include <ostream>

#include "base/numtext.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::math {

namespace {

// Past this |x| the fallback perpendicular is taken against the y axis.
constexpr double PERP_SWITCH = 0.9;
// |q| beyond 1 + this has no real angle in solve_trig.
constexpr double TRIG_SLACK = 1.000000000001;
// Below this half-angle (radians) the two trigonometric roots are one.
constexpr double TRIG_DOUBLE_ROOT = 1e-9;
// Relative size (unitless) below which a leading coefficient (or negative discriminant) counts as zero.
constexpr double QUAD_REL = 1e-14;

// Intended for unit vectors. With |x| below 0.9 the x axis is far enough from v; otherwise |y| is
// at most about 0.44 and the y axis is, so the cross product is never near zero.
Vec3 perp_of(Vec3 v) {
  const Vec3 w = std::abs(v.x) < PERP_SWITCH ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
  return v.cross(w).unit();
}

}  // namespace

std::string Vec2::debug() const { return base::debug_struct("Vec2", {{"x", x}, {"y", y}}); }

// Compares the sine of the angle with the tolerance, independent of the lengths. Opposite
// directions count as parallel, and so does a zero vector.
bool Vec3::is_parallel(Vec3 b) const { return cross(b).length() <= tol::LINEAR * length() * b.length(); }

Vec3 Vec3::any_perp() const { return perp_of(*this); }

std::string Vec3::debug() const { return base::debug_struct("Vec3", {{"x", x}, {"y", y}, {"z", z}}); }

std::ostream& operator<<(std::ostream& os, Vec2 v) { return os << v.debug(); }
std::ostream& operator<<(std::ostream& os, Vec3 v) { return os << v.debug(); }

Frame Frame::new_(Vec3 o, Vec3 z, Vec3 x_hint) {
  z = z.unit();
  // Removes the part of the hint along z, leaving x perpendicular to it. A hint that is zero or
  // nearly along z leaves too little to normalise and is replaced by an arbitrary perpendicular.
  Vec3 x = x_hint - x_hint.dot(z) * z;
  if (x.length() > tol::LINEAR * x_hint.length()) {
    x = x.unit();
  } else {
    x = perp_of(z);
  }
  // z cross x, in this order, makes the frame right-handed.
  return {o, x, z.cross(x), z};
}

Vec3 Frame::to_local(Vec3 p) const {
  const Vec3 d = p - o;
  // Dot products give the coordinates only because the axes are unit length and mutually
  // perpendicular.
  return {d.dot(x), d.dot(y), d.dot(z)};
}

Frame Frame::transform(const Transform& t) const {
  return {t.apply(o), t.apply_dir(x), t.apply_dir(y), t.apply_dir(z)};
}

Transform Transform::rotation(Vec3 origin, Vec3 axis, double angle) {
  const Vec3 k = axis.unit();
  const double c = std::cos(angle), s = std::sin(angle), m = 1.0 - c;
  Transform out;
  // Rodrigues' formula, right-handed about k. A quarter turn about z has c = 0, s = 1, and its
  // first column (0, 1, 0) sends x to y.
  out.r = {{{c + m * k.x * k.x, m * k.x * k.y - s * k.z, m * k.x * k.z + s * k.y},
            {m * k.x * k.y + s * k.z, c + m * k.y * k.y, m * k.y * k.z - s * k.x},
            {m * k.x * k.z - s * k.y, m * k.y * k.z + s * k.x, c + m * k.z * k.z}}};
  // Chosen so that origin stays fixed: R·origin + (origin - R·origin) = origin. Needs out.r to be
  // filled already.
  out.t = origin - out.apply_dir(origin);
  return out;
}

// The result applies b first and this transform second: r·(b.r·p + b.t) + t.
Transform Transform::then_after(const Transform& b) const {
  Transform out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.r[i][j] = r[i][0] * b.r[0][j] + r[i][1] * b.r[1][j] + r[i][2] * b.r[2][j];
  out.t = apply_dir(b.t) + t;
  return out;
}

// Transposes instead of inverting, which is right only for a rotation matrix; scale or shear would
// not be undone.
Transform Transform::inverse() const {
  Transform out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.r[i][j] = r[j][i];
  out.t = -out.apply_dir(t);
  return out;
}

bool Transform::is_rigid(double tol) const {
  for (const auto& row : r)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  // The translation takes no part in the tests below, so it needs its own check for finiteness.
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return false;
  const Vec3 c0{r[0][0], r[1][0], r[2][0]}, c1{r[0][1], r[1][1], r[2][1]}, c2{r[0][2], r[1][2], r[2][2]};
  // Unit, perpendicular columns still admit mirror images: diag(1, 1, -1) passes those tests but
  // has determinant -1.
  const double det = c0.dot(c1.cross(c2));
  return std::abs(c0.dot(c0) - 1.0) <= tol && std::abs(c1.dot(c1) - 1.0) <= tol &&
         std::abs(c2.dot(c2) - 1.0) <= tol && std::abs(c0.dot(c1)) <= tol && std::abs(c0.dot(c2)) <= tol &&
         std::abs(c1.dot(c2)) <= tol && std::abs(det - 1.0) <= tol;
}

BBox BBox::of_points(std::span<const Vec3> points) {
  BBox b;
  for (const Vec3& p : points) b.grow(p);
  return b;
}

// Solves a·cos t + b·sin t + c = 0 by rewriting it as r·cos(t - phi) = -c. For a = 0, b = 1, c =
// 0, phi and delta are both pi/2, giving t = pi and 0 before wrapping; the roots are not sorted.
std::vector<double> solve_trig(double a, double b, double c) {
  const double r = std::sqrt(a * a + b * b);
  if (r < tol::DIVISOR_FLOOR) return {};
  const double q = -c / r;
  if (std::abs(q) > TRIG_SLACK) return {};
  const double phi = std::atan2(b, a);
  const double delta = std::acos(std::clamp(q, -1.0, 1.0));
  if (delta < TRIG_DOUBLE_ROOT) return {wrap_angle(phi)};
  return {wrap_angle(phi + delta), wrap_angle(phi - delta)};
}

// Returns real roots in ascending order, a double root once. When all coefficients are zero the
// result is empty, although every x would satisfy the equation.
std::vector<double> solve_quadratic(double a, double b, double c) {
  const double s = std::fmax(std::fmax(std::abs(a), std::abs(b)), std::abs(c));
  if (s == 0.0) return {};
  if (std::abs(a) <= QUAD_REL * s) {
    if (std::abs(b) > tol::DIVISOR_FLOOR) return {-c / b};
    return {};
  }
  double d = b * b + (-4.0 * a) * c;
  if (d < -QUAD_REL * std::abs(b) * std::fmax(std::abs(b), 1.0)) return {};
  // A slightly negative discriminant that passed the test above is taken as rounding and becomes a
  // double root.
  d = std::fmax(d, 0.0);
  if (d == 0.0) return {-b / (2.0 * a)};
  // Giving the root the sign of b avoids cancellation in the sum. For 1, -5, 6: d = 1, q = 3, and
  // the roots are 6/3 = 2 and 3/1 = 3.
  const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
  const double r0 = c / q, r1 = q / a;
  if (r1 < r0) return {r1, r0};
  return {r0, r1};
}

}  // namespace cadkernel::math
