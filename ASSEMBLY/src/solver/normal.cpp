// The normal matrix by columns and what its envelope factors tell of rank and null space.
#include "normal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ombric_assembly::solver {

namespace {

constexpr double NORMAL_RELATIVE_TOL = 1e-12;
constexpr double NORMAL_WEAK_RATIO = 0.001;
constexpr std::size_t NORMAL_NONE = std::numeric_limits<std::size_t>::max();

struct NormalTerm {
  std::size_t p;
  std::size_t q;
  double v;
};

// L[k][j] of an envelope factor, 0 outside row k's envelope.
double normal_entry(const linalg::Envelope& e, std::size_t k, std::size_t j) {
  if (j < e.first[k] || j > k) return 0.0;
  return e.row(k)[j - e.first[k]];
}

// Fills the ordered lower triangle of `a` into the shaped envelope and factors it.
void normal_fill_and_factor(const SparseNormal& a, linalg::Envelope& env, double tol) {
  std::vector<std::size_t> pos(a.n);
  for (std::size_t k = 0; k < a.n; ++k) pos[env.perm[k]] = k;
  for (std::size_t k = 0; k < a.n; ++k) {
    const std::size_t pk = env.perm[k];
    const std::span<double> row = env.row(k);
    for (std::size_t i = a.start[pk]; i < a.start[pk + 1]; ++i) {
      const std::size_t j = pos[a.rows[i]];
      if (j <= k) row[j - env.first[k]] = a.values[i];
    }
  }
  env.factor_in_place(0.0, tol);
}

}  // namespace

SparseNormal SparseNormal::of(const linalg::Sparse& jacobian) {
  std::vector<NormalTerm> terms;
  std::size_t count = 0;
  for (const auto& row : jacobian.rows) count += row.size() * row.size();
  terms.reserve(count);
  // Row by row, as the dense normal matrix adds them up; the stable sort keeps that order per entry.
  for (const auto& row : jacobian.rows) {
    for (const auto& [p, x] : row) {
      for (const auto& [q, y] : row) terms.push_back({p, q, x * y});
    }
  }
  std::stable_sort(terms.begin(), terms.end(),
                   [](const NormalTerm& l, const NormalTerm& r) { return l.p != r.p ? l.p < r.p : l.q < r.q; });
  SparseNormal a;
  a.n = jacobian.cols;
  a.start.assign(a.n + 1, 0);
  for (std::size_t i = 0; i < terms.size();) {
    const std::size_t p = terms[i].p;
    const std::size_t q = terms[i].q;
    double sum = 0.0;
    for (; i < terms.size() && terms[i].p == p && terms[i].q == q; ++i) sum += terms[i].v;
    if (sum == 0.0) continue;
    a.rows.push_back(q);
    a.values.push_back(sum);
    ++a.start[p + 1];
  }
  for (std::size_t p = 0; p < a.n; ++p) a.start[p + 1] += a.start[p];
  return a;
}

double SparseNormal::at(std::size_t p, std::size_t q) const {
  const auto b = rows.begin() + static_cast<std::ptrdiff_t>(start[p]);
  const auto e = rows.begin() + static_cast<std::ptrdiff_t>(start[p + 1]);
  const auto it = std::lower_bound(b, e, q);
  return it != e && *it == q ? values[static_cast<std::size_t>(it - rows.begin())] : 0.0;
}

std::vector<double> SparseNormal::dense() const {
  std::vector<double> out(n * n, 0.0);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t i = start[p]; i < start[p + 1]; ++i) out[p * n + rows[i]] = values[i];
  }
  return out;
}

double SparseNormal::dmax() const {
  double d = 0.0;
  for (std::size_t p = 0; p < n; ++p) {
    const double v = at(p, p);
    if (v > d) d = v;
  }
  return d;
}

linalg::Envelope normal_factor(const SparseNormal& a, double tol) {
  std::vector<std::vector<std::size_t>> adjacency(a.n);
  for (std::size_t p = 0; p < a.n; ++p) {
    for (std::size_t i = a.start[p]; i < a.start[p + 1]; ++i) {
      if (a.rows[i] != p) adjacency[p].push_back(a.rows[i]);
    }
  }
  linalg::Envelope env = linalg::Envelope::shaped(linalg::Ordering::from_adjacency(std::move(adjacency)));
  normal_fill_and_factor(a, env, tol);
  return env;
}

linalg::Envelope normal_factor_in(const SparseNormal& a, std::vector<std::size_t> perm, double tol) {
  std::vector<std::size_t> pos(a.n);
  for (std::size_t k = 0; k < a.n; ++k) pos[perm[k]] = k;
  linalg::Ordering ordering;
  ordering.first.resize(a.n);
  for (std::size_t k = 0; k < a.n; ++k) {
    std::size_t f = k;
    const std::size_t pk = perm[k];
    for (std::size_t i = a.start[pk]; i < a.start[pk + 1]; ++i) f = std::min(f, pos[a.rows[i]]);
    ordering.first[k] = f;
  }
  ordering.perm = std::move(perm);
  linalg::Envelope env = linalg::Envelope::shaped(std::move(ordering));
  normal_fill_and_factor(a, env, tol);
  return env;
}

bool normal_has_weak_pivot(const linalg::Envelope& e, const SparseNormal& a) {
  for (std::size_t k = 0; k < e.n; ++k) {
    if (e.failed[k]) continue;
    const double l = normal_entry(e, k, k);
    if (l * l <= NORMAL_WEAK_RATIO * a.at(e.perm[k], e.perm[k])) return true;
  }
  return false;
}

std::size_t normal_rank(const linalg::Sparse& jacobian) {
  const SparseNormal a = SparseNormal::of(jacobian);
  const double tol = NORMAL_RELATIVE_TOL * a.dmax();
  if (a.n == 0 || tol == 0.0) return 0;
  const linalg::Envelope e = normal_factor(a, tol);
  if (normal_has_weak_pivot(e, a)) return linalg::rank_null_raw(a.dense(), a.n, false).rank;
  return static_cast<std::size_t>(std::count(e.failed.begin(), e.failed.end(), false));
}

std::optional<NullFigures> null_figures(const linalg::Sparse& jacobian, std::size_t slots) {
  const SparseNormal a = SparseNormal::of(jacobian);
  const std::size_t n = a.n;
  NullFigures out;
  std::array<double, 36> identity{};
  for (std::size_t i = 0; i < 6; ++i) identity[7 * i] = 1.0;
  const double tol = NORMAL_RELATIVE_TOL * a.dmax();
  if (tol == 0.0) {
    out.dimension = n;
    out.gram.assign(slots, identity);
    return out;
  }
  // Slot by slot in reverse Cuthill–McKee order of the slots: each slot's columns lie side by side, so
  // the entries its Gram matrix needs stay near the band.
  std::vector<std::vector<std::size_t>> adjacency(slots);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t i = a.start[p]; i < a.start[p + 1]; ++i) {
      const std::size_t t = a.rows[i] / 6;
      auto& list = adjacency[p / 6];
      if (t != p / 6 && std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
    }
  }
  for (auto& list : adjacency) std::sort(list.begin(), list.end());
  std::vector<std::size_t> perm;
  perm.reserve(n);
  for (const std::size_t s : linalg::Ordering::from_adjacency(std::move(adjacency)).perm) {
    for (std::size_t c = 0; c < 6; ++c) perm.push_back(6 * s + c);
  }
  const linalg::Envelope e = normal_factor_in(a, std::move(perm), tol);
  if (normal_has_weak_pivot(e, a)) return std::nullopt;
  out.dimension = static_cast<std::size_t>(std::count(e.failed.begin(), e.failed.end(), true));
  out.gram.assign(slots, std::array<double, 36>{});
  if (out.dimension == 0) return out;

  // The null space is the orthogonal complement of the factor's accepted columns Y, so its projector is
  // I − Y·(YᵀY)⁻¹·Yᵀ. H = YᵀY is banded like the factor; the entries of H⁻¹ the slots need lie in its
  // envelope and come from the selected inverse of its factor.
  std::vector<std::size_t> hidx(n, NORMAL_NONE);  // pivot position → index among accepted pivots
  std::vector<std::size_t> accepted;
  for (std::size_t k = 0; k < n; ++k) {
    if (e.failed[k]) continue;
    hidx[k] = accepted.size();
    accepted.push_back(k);
  }
  const std::size_t r = accepted.size();
  // Accepted indices of row m's envelope: [lo[m], hi[m]), empty when lo == hi.
  std::vector<std::size_t> next_acc(n + 1, r);  // first accepted index at a position ≥ k
  for (std::size_t k = n; k-- > 0;) next_acc[k] = hidx[k] != NORMAL_NONE ? hidx[k] : next_acc[k + 1];
  std::vector<std::size_t> lo(n);
  std::vector<std::size_t> hi(n);
  for (std::size_t m = 0; m < n; ++m) {
    lo[m] = next_acc[e.first[m]];
    hi[m] = next_acc[m + 1];
  }
  std::vector<std::size_t> pos(n);
  for (std::size_t k = 0; k < n; ++k) pos[e.perm[k]] = k;

  linalg::Ordering shape;
  shape.perm.resize(r);
  std::iota(shape.perm.begin(), shape.perm.end(), std::size_t{0});
  shape.first = shape.perm;
  const auto widen = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) shape.first[i] = std::min(shape.first[i], from);
  };
  for (std::size_t m = 0; m < n; ++m) widen(lo[m], hi[m]);
  for (std::size_t s = 0; s < slots; ++s) {
    std::size_t from = r;
    std::size_t to = 0;
    for (std::size_t c = 0; c < 6; ++c) {
      const std::size_t p = pos[6 * s + c];
      if (lo[p] >= hi[p]) continue;
      from = std::min(from, lo[p]);
      to = std::max(to, hi[p]);
    }
    if (from < to) widen(from, to);
  }
  linalg::Envelope h = linalg::Envelope::shaped(std::move(shape));
  const auto h_at = [&](linalg::Envelope& env, std::size_t i, std::size_t j) -> double& {
    return env.values[env.start[i] + j - env.first[i]];
  };
  for (std::size_t m = 0; m < n; ++m) {
    for (std::size_t i = lo[m]; i < hi[m]; ++i) {
      const double yi = normal_entry(e, m, accepted[i]);
      if (yi == 0.0) continue;
      for (std::size_t j = lo[m]; j <= i; ++j) h_at(h, i, j) += yi * normal_entry(e, m, accepted[j]);
    }
  }
  h.factor_in_place(0.0, 0.0);
  if (std::find(h.failed.begin(), h.failed.end(), true) != h.failed.end()) return std::nullopt;

  // Column lists of H's factor: the rows k > i whose envelope reaches i.
  std::vector<std::size_t> col_start(r + 1, 0);
  for (std::size_t k = 0; k < r; ++k) {
    for (std::size_t j = h.first[k]; j < k; ++j) ++col_start[j + 1];
  }
  for (std::size_t i = 0; i < r; ++i) col_start[i + 1] += col_start[i];
  std::vector<std::size_t> col_rows(col_start[r]);
  {
    std::vector<std::size_t> fill(col_start.begin(), col_start.end() - 1);
    for (std::size_t k = 0; k < r; ++k) {
      for (std::size_t j = h.first[k]; j < k; ++j) col_rows[fill[j]++] = k;
    }
  }
  // Selected inverse Z = H⁻¹ over the envelope, from the last index up: for j among the column's rows
  // and for j = i, Z[i][j] = (δᵢⱼ / Lᵢᵢ − Σₖ L[k][i]·Z[k][j]) / Lᵢᵢ.
  linalg::Envelope z = h;
  const auto z_of = [&](std::size_t i, std::size_t j) { return i >= j ? h_at(z, i, j) : h_at(z, j, i); };
  for (std::size_t i = r; i-- > 0;) {
    const double lii = h_at(h, i, i);
    const std::size_t b = col_start[i];
    const std::size_t t = col_start[i + 1];
    for (std::size_t jj = b; jj < t; ++jj) {
      const std::size_t j = col_rows[jj];
      double s = 0.0;
      for (std::size_t kk = b; kk < t; ++kk) s += h_at(h, col_rows[kk], i) * z_of(col_rows[kk], j);
      h_at(z, j, i) = -s / lii;
    }
    double s = 0.0;
    for (std::size_t kk = b; kk < t; ++kk) s += h_at(h, col_rows[kk], i) * h_at(z, col_rows[kk], i);
    h_at(z, i, i) = (1.0 / lii - s) / lii;
  }

  for (std::size_t s = 0; s < slots; ++s) {
    std::array<double, 36>& g = out.gram[s];
    g = identity;
    for (std::size_t c = 0; c < 6; ++c) {
      const std::size_t p = pos[6 * s + c];
      for (std::size_t d = 0; d <= c; ++d) {
        const std::size_t q = pos[6 * s + d];
        double sum = 0.0;
        for (std::size_t i = lo[p]; i < hi[p]; ++i) {
          const double yi = normal_entry(e, p, accepted[i]);
          if (yi == 0.0) continue;
          double inner = 0.0;
          for (std::size_t j = lo[q]; j < hi[q]; ++j) inner += z_of(i, j) * normal_entry(e, q, accepted[j]);
          sum += yi * inner;
        }
        g[6 * c + d] -= sum;
        if (d != c) g[6 * d + c] -= sum;
      }
    }
  }
  return out;
}

linalg::Dense gram_root(const std::array<double, 36>& gram) {
  // Outer-product Cholesky with the largest remaining diagonal first: Gram = Σ rᵀr over the rows r.
  std::array<double, 36> g = gram;
  std::array<bool, 6> done{};
  linalg::Dense out{{}, 0, 6};
  for (std::size_t step = 0; step < 6; ++step) {
    std::size_t w = 6;
    for (std::size_t i = 0; i < 6; ++i) {
      if (!done[i] && (w == 6 || g[7 * i] > g[7 * w])) w = i;
    }
    if (w == 6 || !(g[7 * w] > 0.0)) break;
    const double root = std::sqrt(g[7 * w]);
    std::array<double, 6> row{};
    for (std::size_t i = 0; i < 6; ++i) row[i] = done[i] ? 0.0 : g[6 * w + i] / root;
    done[w] = true;
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t j = 0; j < 6; ++j) {
        if (!done[i] && !done[j]) g[6 * i + j] -= row[i] * row[j];
      }
    }
    out.values.insert(out.values.end(), row.begin(), row.end());
    ++out.rows;
  }
  return out;
}

}  // namespace ombric_assembly::solver
