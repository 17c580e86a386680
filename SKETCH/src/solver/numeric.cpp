// Dense helpers of the solver core: sparse-to-dense rows and the pivoting linear solve.
#include "ombric_sketch/solver/numeric.hpp"

#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::solver::numeric {

DenseMatrix dense(const std::vector<SparseRow>& rows, std::size_t columns) {
  DenseMatrix out(rows.size(), std::vector<double>(columns, 0.0));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const auto& [c, v] : rows[r]) {
      if (c >= columns) base::panic("sparse column " + std::to_string(c) + " outside a dense matrix");
      out[r][c] = v;
    }
  }
  return out;
}

std::optional<std::vector<double>> linear_solve(DenseMatrix a, std::vector<double> b) {
  const std::size_t n = b.size();
  if (a.size() != n) base::panic("linear_solve: matrix and right-hand side differ in size");
  for (const auto& row : a) {
    if (row.size() != n) base::panic("linear_solve: matrix is not square");
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t best = c;
    double best_mag = std::fabs(a[c][c]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double mag = std::fabs(a[r][c]);
      if (mag >= best_mag) {
        best = r;
        best_mag = mag;
      }
    }
    if (best_mag < thresholds::pivot_floor) return std::nullopt;
    if (best != c) {
      std::swap(a[best], a[c]);
      std::swap(b[best], b[c]);
    }
    const auto& pivot_row = a[c];
    const double pivot = pivot_row[c];
    for (std::size_t r = c + 1; r < n; ++r) {
      auto& row = a[r];
      const double f = row[c] / pivot;
      for (std::size_t j = c + 1; j < n; ++j) row[j] -= f * pivot_row[j];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t j = i + 1; j < n; ++j) sum += a[i][j] * x[j];
    x[i] = (b[i] - sum) / a[i][i];
    if (!std::isfinite(x[i])) return std::nullopt;
  }
  return x;
}

}  // namespace ombric_sketch::solver::numeric
