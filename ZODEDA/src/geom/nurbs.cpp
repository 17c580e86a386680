// Dense Gaussian elimination over homogeneous right-hand sides, and collocation on a knot vector.
#include "cadkernel/geom/nurbs.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"

namespace cadkernel::geom::nurbs {

namespace {
// A pivot at most this times the largest entry makes the system singular.
constexpr double SINGULAR_REL = 1e-12;
}  // namespace

std::optional<std::vector<Hp>> solve_dense(DenseMatrix a, std::vector<Hp> rhs) {
  const std::size_t n = rhs.size();
  double scale = 0.0;
  for (const auto& row : a)
    for (double v : row) scale = std::fmax(scale, std::abs(v));
  if (n == 0) return rhs;
  if (a.size() < n) base::panic("solve_dense: " + std::to_string(a.size()) + " rows for " + std::to_string(n) + " right-hand sides");
  const double threshold = scale * SINGULAR_REL;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t best = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) >= std::abs(a[best][c])) best = r;
    // Written so that a NaN pivot is singular too.
    if (!(std::abs(a[best][c]) > threshold)) return std::nullopt;
    std::swap(a[c], a[best]);
    std::swap(rhs[c], rhs[best]);
    const auto& pivot_row = a[c];
    for (std::size_t j = c + 1; j < n; ++j) {
      auto& row = a[j];
      const double f = row[c] / pivot_row[c];
      if (f == 0.0) continue;
      for (std::size_t k = c; k < n; ++k) row[k] -= f * pivot_row[k];
      rhs[j] -= f * rhs[c];
    }
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = i + 1; k < n; ++k) rhs[i] -= a[i][k] * rhs[k];
    rhs[i] *= 1.0 / a[i][i];
  }
  return rhs;
}

std::optional<std::vector<Hp>> collocate(std::span<const double> knots, std::size_t degree,
                                         std::span<const double> params, std::vector<Hp> rhs) {
  const std::size_t n = rhs.size();
  if (params.size() != n)
    base::panic("collocate: " + std::to_string(params.size()) + " parameters for " + std::to_string(n) + " right-hand sides");
  DenseMatrix a(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t span = knot::find_span(knots, degree, params[i]);
    if (span >= n) base::panic("collocate: span " + std::to_string(span) + " beyond " + std::to_string(n) + " columns");
    const auto values = knot::basis(knots, degree, span, params[i]);
    for (std::size_t j = 0; j <= degree; ++j) a[i][span - degree + j] = values[j];
  }
  return solve_dense(std::move(a), std::move(rhs));
}

}  // namespace cadkernel::geom::nurbs
