// Numerical rank: the null space of a normal matrix, a pivoted Cholesky for doubtful blocks, and a small SVD.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/order.hpp"
#include "ombric_assembly/linalg.hpp"
#include "ombric_assembly/order.hpp"

namespace ombric_assembly::linalg {

namespace {

constexpr double RANK_RELATIVE_TOL = 1e-12;
constexpr double RANK_WEAK_RATIO = 0.001;
constexpr double JACOBI_SKIP = 1e-12;
constexpr std::size_t JACOBI_SWEEPS = 60;

// Largest diagonal entry, at least 0; NaN entries are passed over.
double rank_dmax(std::span<const double> a, std::size_t n) {
  double d = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = a[i * n + i];
    if (v > d) d = v;
  }
  return d;
}

std::vector<std::vector<double>> rank_units(std::size_t n) {
  std::vector<std::vector<double>> basis(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) basis[i][i] = 1.0;
  return basis;
}

// L[k][j] of an envelope factor, 0 left of the row's first column.
double rank_entry(const Envelope& e, std::size_t k, std::size_t j) {
  if (j < e.first[k] || j > k) return 0.0;
  return e.row(k)[j - e.first[k]];
}

}  // namespace

RankNull pivoted_rank_null(std::span<const double> a_in, std::size_t n, double tol) {
  std::vector<double> a(a_in.begin(), a_in.begin() + static_cast<std::ptrdiff_t>(n * n));
  std::vector<std::size_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = i;
  std::size_t rank = n;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t w = k;
    for (std::size_t j = k + 1; j < n; ++j) {
      if (!base::total_less(a[j * n + j], a[w * n + w])) w = j;
    }
    const double pivot = a[w * n + w];
    if (std::isnan(pivot) || pivot <= tol) {
      rank = k;
      break;
    }
    if (w != k) {
      std::swap(perm[k], perm[w]);
      for (std::size_t c = 0; c < n; ++c) std::swap(a[k * n + c], a[w * n + c]);
      for (std::size_t r = 0; r < n; ++r) std::swap(a[r * n + k], a[r * n + w]);
    }
    const double root = std::sqrt(a[k * n + k]);
    for (std::size_t r = k; r < n; ++r) a[r * n + k] /= root;
    for (std::size_t f = k + 1; f < n; ++f) {
      for (std::size_t g = k + 1; g <= f; ++g) {
        const double v = a[f * n + g] - a[f * n + k] * a[g * n + k];
        a[f * n + g] = v;
        a[g * n + f] = v;
      }
    }
  }
  RankNull out;
  out.rank = rank;
  std::vector<double> x(n);
  for (std::size_t k = rank; k < n; ++k) {
    std::fill(x.begin(), x.end(), 0.0);
    x[k] = 1.0;
    for (std::size_t l = rank; l-- > 0;) {
      double s = a[k * n + l];
      for (std::size_t j = l + 1; j < rank; ++j) s += a[j * n + l] * x[j];
      x[l] = -s / a[l * n + l];
    }
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[perm[i]] = x[i];
    out.basis.push_back(std::move(v));
  }
  return out;
}

RankNull rank_null_raw(std::span<const double> a, std::size_t n, bool want_null) {
  if (n == 0) return {};
  const double dmax = rank_dmax(a, n);
  const double tol = RANK_RELATIVE_TOL * dmax;
  if (tol == 0.0) return {0, rank_units(n)};

  const Envelope e = Envelope::factor(a, n, tol);
  bool any_weak = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (e.failed[k]) continue;
    const double l = rank_entry(e, k, k);
    if (l * l <= RANK_WEAK_RATIO * a[e.perm[k] * n + e.perm[k]]) any_weak = true;
  }

  if (!any_weak) {
    RankNull out;
    out.rank = static_cast<std::size_t>(std::count(e.failed.begin(), e.failed.end(), false));
    if (!want_null) return out;
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) {
      if (!e.failed[k]) continue;
      std::fill(x.begin(), x.end(), 0.0);
      x[k] = 1.0;
      for (std::size_t j = k; j-- > 0;) {
        if (e.failed[j]) continue;
        double s = rank_entry(e, k, j);
        for (std::size_t i = j + 1; i < k; ++i) {
          if (!e.failed[i]) s += rank_entry(e, i, j) * x[i];
        }
        x[j] = -s / rank_entry(e, j, j);
      }
      std::vector<double> v(n);
      for (std::size_t i = 0; i < n; ++i) v[e.perm[i]] = x[i];
      out.basis.push_back(std::move(v));
    }
    return out;
  }

  // A weak pivot carries the rounding of the small pivots before it, which no tolerance fixed in advance
  // separates from a true remainder; complete pivoting takes the large pivots first and keeps the rounding
  // at the size of the matrix's own.
  return pivoted_rank_null(a, n, tol);
}

Svd svd(const Dense& a) {
  const std::size_t m = a.rows;
  const std::size_t n = a.cols;
  std::vector<std::vector<double>> c(n, std::vector<double>(m));
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) c[j][i] = a.values[i * n + j];
  }
  std::vector<std::vector<double>> v = rank_units(n);
  const auto dot = [](const std::vector<double>& x, const std::vector<double>& y) {
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) s += x[i] * y[i];
    return s;
  };
  const auto rotate = [](std::vector<double>& x, std::vector<double>& y, double cs, double sn) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double xp = x[i];
      const double yq = y[i];
      x[i] = cs * xp - sn * yq;
      y[i] = sn * xp + cs * yq;
    }
  };
  for (std::size_t sweep = 0; sweep < JACOBI_SWEEPS; ++sweep) {
    bool rotated = false;
    for (std::size_t p = 0; p + 1 < n; ++p) {
      for (std::size_t q = p + 1; q < n; ++q) {
        const double alpha = dot(c[p], c[p]);
        const double beta = dot(c[q], c[q]);
        const double gamma = dot(c[p], c[q]);
        if (gamma == 0.0 || std::fabs(gamma) <= JACOBI_SKIP * std::sqrt(alpha * beta)) continue;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double sign = std::isnan(zeta) ? zeta : (std::signbit(zeta) ? -1.0 : 1.0);
        const double tan = sign / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double cs = 1.0 / std::sqrt(1.0 + tan * tan);
        const double sn = cs * tan;
        rotate(c[p], c[q], cs, sn);
        rotate(v[p], v[q], cs, sn);
        rotated = true;
      }
    }
    if (!rotated) break;
  }
  std::vector<double> sigma(n);
  std::vector<std::uint64_t> keys(n);
  for (std::size_t j = 0; j < n; ++j) {
    sigma[j] = std::sqrt(dot(c[j], c[j]));
    keys[j] = ~(static_cast<std::uint64_t>(base::total_key(sigma[j])) ^ (std::uint64_t{1} << 63));
  }
  const std::vector<std::size_t> byvalue = order::order(keys);
  Svd out;
  const std::size_t k = std::min(m, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = byvalue[i];
    if (i < k) {
      out.s.push_back(sigma[j]);
      std::vector<double> u(m, 0.0);
      if (sigma[j] > 0.0) {
        for (std::size_t r = 0; r < m; ++r) u[r] = c[j][r] / sigma[j];
      }
      out.u.push_back(std::move(u));
    }
    out.v.push_back(std::move(v[j]));
  }
  return out;
}

}  // namespace ombric_assembly::linalg
