// Projecting points into the 3D sketch editor's view and lines of sight back out of it.
#include "ombric_sketch/sketch3d/view.hpp"

#include <cmath>
#include <vector>

#include "ombric_sketch/solver/numeric.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::view {

namespace {

// Row r of the row-major 4x4 matrix times (p, 1).
double clip_row(const std::array<double, 16>& m, std::size_t r, Vec3 p) {
  return m[4 * r] * p.x + m[4 * r + 1] * p.y + m[4 * r + 2] * p.z + m[4 * r + 3];
}

}  // namespace

std::optional<std::pair<double, double>> View3::project(Vec3 p) const {
  const double w = clip_row(matrix, 3, p);
  // Written as a negation so that a NaN w is refused along with zero and negative ones.
  if (!(w > 0.0)) return std::nullopt;
  const double u = clip_row(matrix, 0, p) / w, v = clip_row(matrix, 1, p) / w;
  // Maps -1..1 to the view with y pointing down: in an 800 by 600 view, u = v = 0.5 gives (600,
  // 150).
  return std::pair{width * (u + 1.0) / 2.0, height * (1.0 - v) / 2.0};
}

std::optional<Vec3> View3::unproject(double x, double y, double depth) const {
  const double target[4] = {2.0 * x / width - 1.0, 1.0 - 2.0 * y / height, depth, 1.0};
  // Unknowns (X, Y, Z, s), s the clip w of the point.
  solver::numeric::DenseMatrix a(4, std::vector<double>(4));
  std::vector<double> rhs(4);
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 3; ++c) a[r][c] = matrix[4 * r + c];
    // The matrix times (p, 1) must equal s times target; the s terms move to the left side and the
    // constant column to the right.
    a[r][3] = -target[r];
    rhs[r] = -matrix[4 * r + 3];
  }
  const auto x_ = solver::numeric::linear_solve(std::move(a), std::move(rhs));
  if (!x_ || x_->size() != 4) return std::nullopt;
  return Vec3{(*x_)[0], (*x_)[1], (*x_)[2]};
}

std::optional<std::pair<Vec3, Vec3>> View3::ray(double x, double y) const {
  const auto a = unproject(x, y, 0.0), b = unproject(x, y, 1.0);
  if (!a || !b) return std::nullopt;
  const Vec3 d = unit3(*b - *a);
  // unit3 gives the zero vector when both depths meet or the difference is not finite, and then
  // there is no line of sight.
  if (d == Vec3{}) return std::nullopt;
  return std::pair{*a, d};
}

}  // namespace ombric_sketch::sketch3d::view
