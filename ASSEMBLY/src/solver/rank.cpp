// Null spaces and row ranks of a group's Jacobian.
#include <cmath>

#include "normal.hpp"
#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::solver {

linalg::RankNull rank_null(const linalg::Sparse& jacobian) {
  const std::vector<double> zero(jacobian.rows.size(), 0.0);
  const std::vector<double> ata = jacobian.normal(zero).first;
  linalg::RankNull raw = linalg::rank_null_raw(ata, jacobian.cols, true);
  linalg::RankNull out;
  out.rank = raw.rank;
  for (auto& v : raw.basis) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& q : out.basis) {
        double d = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i) d += v[i] * q[i];
        for (std::size_t i = 0; i < v.size(); ++i) v[i] -= d * q[i];
      }
    }
    double norm2 = 0.0;
    for (const double x : v) norm2 += x * x;
    const double norm = std::sqrt(norm2);
    if (!(norm2 > 0.0) || !std::isfinite(norm)) continue;
    for (double& x : v) x /= norm;
    out.basis.push_back(std::move(v));
  }
  return out;
}

std::size_t RowRank::operator()(std::span<const std::size_t> rows) const {
  linalg::Sparse chosen;
  chosen.cols = jacobian.cols;
  chosen.rows.reserve(rows.size());
  for (const std::size_t r : rows) chosen.rows.push_back(jacobian.rows[r]);
  // The envelope factor of the normal matrix is formed from its entries alone, as the dense one would be.
  return normal_rank(chosen);
}

}  // namespace ombric_assembly::solver
