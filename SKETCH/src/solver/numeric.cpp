// Numeric core of the solver: cluster split, normal equations, dense solve and freedom analysis.
#include "ombric_sketch/solver/numeric.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/panic.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/sparse.hpp"

namespace ombric_sketch::solver::numeric {

DenseMatrix dense(const std::vector<SparseRow>& rows, std::size_t columns) {
  DenseMatrix out(rows.size(), std::vector<double>(columns, 0.0));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const auto& [c, v] : rows[r]) {
      if (c >= columns) base::panic("sparse column " + std::to_string(c) + " outside a dense matrix");
      // Assigns rather than adds, so a row must hold each column once, as the rows built by
      // `put_row` do.
      out[r][c] = v;
    }
  }
  return out;
}

// Gaussian elimination with row pivoting, then back substitution. Both arguments are taken by
// value because they are overwritten. An empty system gives an empty solution.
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
      // >= lets the last of equal candidates win. The choice affects rounding, so changing it to >
      // can alter results in the last digits.
      if (mag >= best_mag) {
        best = r;
        best_mag = mag;
      }
    }
    if (best_mag < thresholds::PIVOT_FLOOR) return std::nullopt;
    if (best != c) {
      std::swap(a[best], a[c]);
      std::swap(b[best], b[c]);
    }
    const auto& pivot_row = a[c];
    const double pivot = pivot_row[c];
    for (std::size_t r = c + 1; r < n; ++r) {
      auto& row = a[r];
      const double f = row[c] / pivot;
      // Entries in the pivot column below the diagonal are not cleared, since later steps do not
      // read them.
      for (std::size_t j = c + 1; j < n; ++j) row[j] -= f * pivot_row[j];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t j = i + 1; j < n; ++j) sum += a[i][j] * x[j];
    x[i] = (b[i] - sum) / a[i][i];
    // Values that are not numbers pass the pivot test above, because comparisons with them are
    // false. They are caught here.
    if (!std::isfinite(x[i])) return std::nullopt;
  }
  return x;
}

namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

double hypot_norm(const std::vector<double>& v) {
  double norm = 0.0;
  // hypot(norm, ±0) is norm exactly, so zeros are skipped.
  for (const double x : v) {
    // Adding one value at a time through `hypot` avoids the overflow that squaring large entries
    // could cause.
    if (x != 0.0) norm = std::hypot(norm, x);
  }
  return norm;
}

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t x) {
  while (parent[x] != x) {
    // Each step links a node to its grandparent, which keeps later walks short. This is why a
    // lookup changes `parent`.
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

void check_unknown(std::size_t unknown, std::size_t count) {
  if (unknown >= count) {
    base::panic("unknown " + std::to_string(unknown) + " outside a problem of " + std::to_string(count));
  }
}

// Null-space column for free column f from reduced pivot rows, walked from the last pivot up.
template <class PivotRows>
std::vector<double> null_vector(std::size_t n, std::size_t f, const PivotRows& walk) {
  std::vector<double> v(n, 0.0);
  // The free unknown is set to 1 and `walk` fills in the pivot unknowns that follow from it. The
  // norm is therefore at least 1 for finite values, and the division below cannot be by zero.
  v[f] = 1.0;
  walk(v);
  const double norm = hypot_norm(v);
  for (auto& x : v) x /= norm;
  return v;
}

}  // namespace

namespace detail {

Partition partition(std::size_t n, std::vector<std::vector<std::size_t>> block_vars,
                    const std::vector<std::vector<std::size_t>>& items) {
  // Unknowns that share a block are joined by union-find. For n = 4 and blocks {0, 2}, {1} and {},
  // the clusters are {0, 2}, {1} and {3}. Unknown 2 becomes local number 1, the third block is
  // listed as without unknowns, and unknown 3 forms a cluster with no blocks.
  std::vector<std::size_t> parent(n);
  for (std::size_t u = 0; u < n; ++u) parent[u] = u;
  for (const auto& vars : block_vars) {
    for (const std::size_t u : vars) check_unknown(u, n);
    for (std::size_t t = 0; t + 1 < vars.size(); ++t) {
      const std::size_t a = find_root(parent, vars[t]), b = find_root(parent, vars[t + 1]);
      if (a != b) parent[a] = b;
    }
  }
  Partition out;
  std::vector<std::size_t> cluster_of_root(n, NONE), cluster_of(n), local_of(n);
  // Walking the unknowns upwards numbers clusters by their smallest unknown and keeps the unknowns
  // within each cluster increasing, whatever roots the joins have left.
  for (std::size_t u = 0; u < n; ++u) {
    const std::size_t root = find_root(parent, u);
    if (cluster_of_root[root] == NONE) {
      cluster_of_root[root] = out.vars.size();
      out.vars.emplace_back();
    }
    const std::size_t c = cluster_of_root[root];
    cluster_of[u] = c;
    local_of[u] = out.vars[c].size();
    out.vars[c].push_back(u);
  }
  const std::size_t count = out.vars.size();
  out.blocks.resize(count);
  out.local_vars.resize(count);
  out.items.resize(count);
  for (std::size_t b = 0; b < block_vars.size(); ++b) {
    auto& vars = block_vars[b];
    if (vars.empty()) {
      out.without_unknowns.push_back(b);
      continue;
    }
    // All unknowns of one block are in the same cluster, so the first one tells which. It must be
    // read before the next line replaces global numbers with local ones.
    const std::size_t c = cluster_of[vars.front()];
    for (auto& u : vars) u = local_of[u];
    out.blocks[c].push_back(b);
    out.local_vars[c].push_back(std::move(vars));
  }
  std::vector<std::size_t> owners;
  for (std::size_t i = 0; i < items.size(); ++i) {
    owners.clear();
    for (const std::size_t u : items[i]) {
      check_unknown(u, n);
      owners.push_back(cluster_of[u]);
    }
    // Items do not join clusters. An item is listed once under each cluster it touches, and one
    // without unknowns under none.
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (const std::size_t c : owners) out.items[c].push_back(i);
  }
  return out;
}

double max_magnitude(const std::vector<double>& values) {
  double m = 0.0;
  for (const double v : values) {
    // Values that are not numbers are skipped, while infinities count. An empty list gives 0.
    if (!std::isnan(v) && std::fabs(v) > m) m = std::fabs(v);
  }
  return m;
}

double sum_of_squares(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double v : values) sum += v * v;
  return sum;
}

void gradient_rows_overflow() { base::panic("gradient gives more rows than its block's residual"); }
void offsets_mismatch() { base::panic("row offsets do not belong to the cluster's blocks"); }

void set_entry(SparseRow& row, std::size_t column, double value) {
  // Relies on the row being sorted by column and keeps it so. An existing entry is overwritten,
  // not added to.
  auto it = std::lower_bound(row.begin(), row.end(), column,
                             [](const auto& e, std::size_t c) { return e.first < c; });
  if (it == row.end() || it->first != column) {
    row.insert(it, {column, value});
  } else {
    it->second = value;
  }
}

void put_row(std::vector<std::pair<std::size_t, double>>& pairs, SparseRow& row) {
  // Stable insertion sort (rows are short and mostly in order), then the pairs of one column merged.
  auto* p = pairs.data();
  const std::size_t n = pairs.size();
  for (std::size_t i = 1; i < n; ++i) {
    const auto pair = p[i];
    std::size_t j = i;
    // Only strictly larger columns are shifted, so entries of one column keep their order of
    // arrival and are summed in that order, which keeps the rounding reproducible.
    for (; j > 0 && p[j - 1].first > pair.first; --j) p[j] = p[j - 1];
    p[j] = pair;
  }
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Merging in place works because m does not overtake i. The pairs (3, 1), (1, 2), (3, -1)
    // become (1, 2), (3, 0). A sum of zero stays stored, so the row's columns do not depend on the
    // values.
    if (m > 0 && p[m - 1].first == p[i].first) {
      p[m - 1].second += p[i].second;
    } else {
      // Adding to 0.0 turns a negative zero into a positive one, as if the entry had been summed
      // into a cleared cell.
      p[m++] = {p[i].first, 0.0 + p[i].second};
    }
  }
  row.assign(p, p + m);
}

namespace {

bool same_structure(const Jacobian& jacobian, std::size_t rows, const std::vector<std::size_t>& start,
                    const std::vector<std::size_t>& columns) {
  if (start.size() != rows + 1) return false;
  for (std::size_t m = 0; m < rows; ++m) {
    const auto& row = jacobian[m];
    // Compares which columns are stored and ignores the values. The length test comes first, so
    // the loop below stays inside the recorded columns of this row.
    if (start[m + 1] - start[m] != row.size()) return false;
    for (std::size_t p = 0; p < row.size(); ++p) {
      if (columns[start[m] + p] != row[p].first) return false;
    }
  }
  return true;
}

// Lays out the upper triangle of JᵀJ row after row (every diagonal entry present, first in its row) and,
// for every product of two entries of one Jacobian row in row order, the entry it adds to.
void lay_out_normal_matrix(const Jacobian& jacobian, std::size_t rows, std::size_t n, SolveScratch& s) {
  s.key_start.assign(1, 0);
  s.key_columns.clear();
  for (std::size_t m = 0; m < rows; ++m) {
    // The column pattern is kept as the key that `same_structure` checks in the next iteration.
    for (const auto& e : jacobian[m]) s.key_columns.push_back(e.first);
    s.key_start.push_back(s.key_columns.size());
  }
  // The (row, position) of every entry of each column, rows increasing.
  s.incidence_start.assign(n + 1, 0);
  for (const std::size_t c : s.key_columns) ++s.incidence_start[c + 1];
  for (std::size_t c = 0; c < n; ++c) s.incidence_start[c + 1] += s.incidence_start[c];
  s.incidence.resize(s.key_columns.size());
  // `slot` serves twice: here as a write cursor per column, further down as the map from a column
  // to its entry in the upper triangle.
  s.slot.assign(s.incidence_start.begin(), s.incidence_start.end() - 1);  // next free place per column
  for (std::size_t m = 0; m < rows; ++m) {
    const auto& row = jacobian[m];
    for (std::size_t p = 0; p < row.size(); ++p) s.incidence[s.slot[row[p].first]++] = {m, p};
  }
  // Products of one Jacobian row are numbered row after row, (p, q >= p) in order.
  s.product_base.assign(rows + 1, 0);
  for (std::size_t m = 0; m < rows; ++m) {
    const std::size_t len = jacobian[m].size();
    // A row of 3 entries has 6 products, in the order (0,0), (0,1), (0,2), (1,1), (1,2), (2,2).
    s.product_base[m + 1] = s.product_base[m] + len * (len + 1) / 2;
  }
  s.targets.resize(s.product_base[rows]);
  s.slot.assign(n, NONE);
  s.upper_start.assign(1, 0);
  s.upper_entries.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = s.upper_entries.size();
    // The diagonal entry is made even for an unknown that occurs in no row, because the damping is
    // added there.
    s.upper_entries.emplace_back(i, 0.0);
    s.slot[i] = 0;
    for (std::size_t e = s.incidence_start[i]; e < s.incidence_start[i + 1]; ++e) {
      const auto [m, p] = s.incidence[e];
      const auto& row = jacobian[m];
      // Starting at p gives columns of at least i, since the Jacobian's rows are sorted. This is
      // what keeps the result in the upper triangle.
      for (std::size_t q = p; q < row.size(); ++q) {
        const std::size_t j = row[q].first;
        if (s.slot[j] == NONE) {
          // Just a mark that column j has been seen. The entry's real position is known after the
          // sort below and stored then.
          s.slot[j] = 0;
          s.upper_entries.emplace_back(j, 0.0);
        }
      }
    }
    const auto begin = s.upper_entries.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(begin, s.upper_entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t at = first; at < s.upper_entries.size(); ++at) s.slot[s.upper_entries[at].first] = at;
    for (std::size_t e = s.incidence_start[i]; e < s.incidence_start[i + 1]; ++e) {
      const auto [m, p] = s.incidence[e];
      const auto& row = jacobian[m];
      const std::size_t len = row.size();
      // For a row of 3 entries, p = 1 starts at 3 and p = 2 at 6 - 1 = 5. At p = 0 the unsigned p
      // - 1 wraps round, but the factor 0 makes the term zero.
      std::size_t t = s.product_base[m] + p * len - p * (p - 1) / 2;  // first product of entry p
      for (std::size_t q = p; q < len; ++q, ++t) s.targets[t] = s.slot[row[q].first];
    }
    // Resets the touched columns alone, so the cost follows the number of entries and not n for
    // every row.
    for (std::size_t at = first; at < s.upper_entries.size(); ++at) s.slot[s.upper_entries[at].first] = NONE;
    s.upper_start.push_back(s.upper_entries.size());
  }
}

}  // namespace

// Solves (JᵀJ + D) step = -Jᵀr, where D is diagonal with entries damping · (diagonal of JᵀJ + 1).
// `step` is written when a solution is found and left as it was in the other two cases.
Step damped_step(const Jacobian& jacobian, const std::vector<double>& r, std::size_t n, double damping,
                 double gradient_floor, std::vector<double>& step, SolveScratch& s) {
  const std::size_t rows = std::min(jacobian.size(), r.size());
  s.g.assign(n, 0.0);
  for (std::size_t m = 0; m < rows; ++m) {
    for (const auto& [i, v] : jacobian[m]) s.g[i] -= r[m] * v;
  }
  // Tested before any matrix is built, so a point that is already flat costs one pass over the
  // Jacobian.
  if (max_magnitude(s.g) < gradient_floor) return Step::small_gradient;

  std::optional<std::vector<double>> solution;
  if (n <= thresholds::DENSE_LIMIT) {
    DenseMatrix a(n, std::vector<double>(n, 0.0));
    for (std::size_t m = 0; m < rows; ++m) {
      const auto& row = jacobian[m];
      for (const auto& [i, vi] : row) {
        auto& ai = a[i];
        for (const auto& [j, vj] : row) ai[j] += vi * vj;
      }
    }
    // A diagonal of 4 with damping 0.5 becomes 4 + 0.5 · 5 = 6.5. The added 1 gives an unknown
    // with a zero diagonal something to divide by whenever the damping is positive.
    for (std::size_t i = 0; i < n; ++i) a[i][i] += damping * (a[i][i] + 1.0);
    solution = linear_solve(std::move(a), s.g);
  } else {
    // Upper triangle only, each entry summed over the Jacobian rows in order. The structure
    // follows from the Jacobian's, which seldom changes between iterations: it is laid out once
    // together with the entry every product of two row entries lands in.
    if (!same_structure(jacobian, rows, s.key_start, s.key_columns)) {
      lay_out_normal_matrix(jacobian, rows, n, s);
    }
    auto* upper = s.upper_entries.data();
    // The laid-out entries are kept between calls, so the sums of the previous call must be
    // cleared before adding.
    for (auto& e : s.upper_entries) e.second = 0.0;
    const std::size_t* target = s.targets.data();
    for (std::size_t m = 0; m < rows; ++m) {
      const auto& row = jacobian[m];
      const std::size_t len = row.size();
      for (std::size_t p = 0; p < len; ++p) {
        const double vi = row[p].second;
        // The targets are read one after another, so these loops must visit the products in
        // exactly the order in which `lay_out_normal_matrix` numbered them.
        for (std::size_t q = p; q < len; ++q) upper[*target++].second += vi * row[q].second;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      // The diagonal is the first entry of each row of the upper triangle, which the sorted layout
      // guarantees.
      auto& diagonal = upper[s.upper_start[i]].second;
      diagonal += damping * (diagonal + 1.0);
    }
    solution = sparse::solve_spd(sparse::UpperRows{s.upper_start, s.upper_entries}, s.g, s.spd);
  }
  if (!solution) return Step::singular;
  step = std::move(*solution);
  return Step::found;
}

}  // namespace detail

namespace {

// The row reduction of `echelon` over row pointers: swaps exchange the pointers (and the entries of
// `order`, when given). Appends the pivot columns.
void reduce_rows(std::span<double*> m, std::span<std::size_t> order, std::size_t columns,
            std::vector<std::size_t>& pivots) {
  for (double* row : m) {
    double sum = 0.0;
    for (std::size_t c = 0; c < columns; ++c) sum += row[c] * row[c];
    // Rows are brought to unit length so that the rank threshold below judges directions and not
    // the scale of a residual. Rows at or under the floor are left as they are, since scaling them
    // up would magnify noise.
    const double norm = std::sqrt(sum);
    if (norm > thresholds::ROW_NORM_FLOOR) {
      for (std::size_t c = 0; c < columns; ++c) row[c] /= norm;
    }
  }
  const std::size_t rows = m.size();
  std::size_t j = 0, k = 0;
  while (j < rows && k < columns) {
    std::size_t best = j;
    double best_mag = std::fabs(m[j][k]);
    for (std::size_t r = j + 1; r < rows; ++r) {
      const double mag = std::fabs(m[r][k]);
      if (mag >= best_mag) {
        best = r;
        best_mag = mag;
      }
    }
    // No usable pivot in this column: it becomes a free column, and the same row position is tried
    // with the next one.
    if (best_mag < thresholds::RANK_PIVOT) {
      ++k;
      continue;
    }
    std::swap(m[j], m[best]);
    if (!order.empty()) std::swap(order[j], order[best]);
    double* pivot_row = m[j];
    const double p = pivot_row[k];
    // The pivot becomes 1, so back substitution needs no division. Entries above a pivot are not
    // eliminated, and readers of the result must allow for them.
    for (std::size_t c = k; c < columns; ++c) pivot_row[c] /= p;
    for (std::size_t r = j + 1; r < rows; ++r) {
      double* row = m[r];
      const double f = row[k];
      for (std::size_t c = k; c < columns; ++c) row[c] -= f * pivot_row[c];
    }
    pivots.push_back(k);
    ++j;
    ++k;
  }
}

}  // namespace

Echelon echelon(DenseMatrix m, std::size_t columns) {
  std::vector<double*> rows;
  std::vector<std::size_t> order;
  rows.reserve(m.size());
  order.reserve(m.size());
  for (auto& row : m) {
    if (row.size() != columns) base::panic("echelon: row length differs from the column count");
    order.push_back(rows.size());
    // These pointers lead into the rows of `m`, which must not be resized or moved until the
    // reduction is done.
    rows.push_back(row.data());
  }
  Echelon out;
  reduce_rows(rows, order, columns, out.pivots);
  out.reduced.reserve(m.size());
  // The reduction swapped pointers, not rows, so `order` tells which row of `m` belongs at each
  // place.
  for (const std::size_t i : order) out.reduced.push_back(std::move(m[i]));
  return out;
}

namespace {

ClusterFreedom dense_freedom(const Jacobian& rows, std::size_t n) {
  ClusterFreedom out;
  const DenseMatrix full = dense(rows, n);
  // `full` is kept beside the reduced form because the check of doubtful unknowns below starts
  // again from the original rows.
  const Echelon e = echelon(full, n);
  out.rank = e.pivots.size();
  std::vector<char> is_pivot(n, 0);
  for (const std::size_t p : e.pivots) is_pivot[p] = 1;
  out.basis.assign(n, {});
  for (std::size_t f = 0; f < n; ++f) {
    if (is_pivot[f]) continue;
    const auto null = null_vector(n, f, [&](std::vector<double>& v) {
      // Upwards from the last pivot, since each pivot unknown depends on unknowns to its right.
      // For the single row x - y = 0, y is free, x = 1 follows, and scaling gives 0.707 for both.
      for (std::size_t t = e.pivots.size(); t-- > 0;) {
        const std::size_t p = e.pivots[t];
        const auto& row = e.reduced[t];
        double sum = 0.0;
        for (std::size_t c = p + 1; c < n; ++c) sum += row[c] * v[c];
        v[p] = -sum;
      }
    });
    // The basis is stored by unknown: row u tells how u moves in each free direction, and a row of
    // zeros means that it is fixed.
    for (std::size_t u = 0; u < n; ++u) out.basis[u].push_back(null[u]);
  }
  for (std::size_t u = 0; u < n; ++u) {
    const double s = hypot_norm(out.basis[u]);
    // A tiny but nonzero motion may be real or rounding. Removing the unknown's column settles it:
    // for a fixed unknown the rank falls by one, for a free one it stays. Any other outcome marks
    // the cluster as ambiguous.
    if (!(s > 0.0 && s < thresholds::AMBIGUITY_BAND)) continue;
    DenseMatrix without(full.size());
    for (std::size_t r = 0; r < full.size(); ++r) {
      without[r].reserve(n - 1);
      for (std::size_t c = 0; c < n; ++c) {
        if (c != u) without[r].push_back(full[r][c]);
      }
    }
    const std::size_t reduced_rank = echelon(std::move(without), n - 1).pivots.size();
    if (reduced_rank + 1 == out.rank) {
      std::fill(out.basis[u].begin(), out.basis[u].end(), 0.0);
    } else if (reduced_rank != out.rank) {
      out.unambiguous = false;
    }
  }
  return out;
}

// Removes column c (known to be stored) from a row.
void erase_column(SparseRow& row, std::size_t c) {
  const auto it = std::lower_bound(row.begin(), row.end(), c,
                                   [](const auto& e, std::size_t col) { return e.first < col; });
  if (it != row.end() && it->first == c) row.erase(it);
}

ClusterFreedom sparse_freedom(const Jacobian& rows, std::size_t n) {
  ClusterFreedom out;
  // One pivot row per leading column. The rows come in one after another and are reduced against
  // the pivots stored so far.
  std::vector<SparseRow> pivot_of(n);
  std::vector<char> has_pivot(n, 0);
  SparseRow row, merged;
  for (const auto& source : rows) {
    if (source.empty()) continue;
    double sum = 0.0;
    for (const auto& e : source) sum += e.second * e.second;
    const double norm = std::sqrt(sum);
    if (!(norm > thresholds::ROW_NORM_FLOOR)) continue;
    row = source;
    for (auto& e : row) e.second /= norm;
    while (true) {
      // Drops the small remainders of cancellation, which would otherwise fill up the rows.
      std::erase_if(row, [](const auto& e) { return std::fabs(e.second) < thresholds::RANK_DROP; });
      const auto first = std::find_if(row.begin(), row.end(),
                                      [](const auto& e) { return std::fabs(e.second) >= thresholds::RANK_PIVOT; });
      if (first == row.end()) break;
      // Entries in front of the leading one are too small to be pivots and are discarded with it
      // as the new front. If no entry is large enough, the row depends on earlier ones and adds no
      // rank.
      row.erase(row.begin(), first);
      const std::size_t c = row.front().first;
      if (!has_pivot[c]) {
        const double p = row.front().second;
        for (auto& e : row) e.second /= p;
        pivot_of[c] = row;
        has_pivot[c] = 1;
        ++out.rank;
        break;
      }
      const double f = row.front().second;
      const SparseRow& pivot = pivot_of[c];
      merged.clear();
      std::size_t a = 0, b = 0;
      // Merges two sorted rows into row - f · pivot, where an entry of the pivot alone becomes a
      // new entry of the row.
      while (a < row.size() || b < pivot.size()) {
        if (b == pivot.size() || (a < row.size() && row[a].first < pivot[b].first)) {
          merged.push_back(row[a++]);
        } else if (a == row.size() || pivot[b].first < row[a].first) {
          merged.emplace_back(pivot[b].first, 0.0 - f * pivot[b].second);
          ++b;
        } else {
          merged.emplace_back(row[a].first, row[a].second - f * pivot[b].second);
          ++a;
          ++b;
        }
      }
      row.swap(merged);
      // Column c should cancel to zero, but rounding must not decide that. Taking it out makes the
      // leading column grow on every pass, so the loop ends.
      erase_column(row, c);
    }
  }
  // With finite pivot rows, every pivot after the free column f back-substitutes to exactly -0.
  bool finite = true;
  for (std::size_t p = 0; p < n && finite; ++p) {
    for (const auto& e : pivot_of[p]) finite = finite && std::isfinite(e.second);
  }
  out.basis.assign(n, {});
  for (auto& basis_row : out.basis) basis_row.reserve(n - out.rank);
  for (std::size_t f = 0; f < n; ++f) {
    if (has_pivot[f]) continue;
    const auto null = null_vector(n, f, [&](std::vector<double>& v) {
      std::size_t p = n;
      if (finite) {
        // Jumps over the columns after f, leaving p at f + 1. With an infinite pivot entry this
        // shortcut would be wrong, as infinity times zero is not a number, so then the full walk
        // runs.
        for (; p > f + 1; --p) {
          if (has_pivot[p - 1]) v[p - 1] = -0.0;
        }
      }
      while (p-- > 0) {
        if (!has_pivot[p]) continue;
        double sum = 0.0;
        for (const auto& [c, value] : pivot_of[p]) {
          if (c > p) sum += value * v[c];
        }
        v[p] = -sum;
      }
    });
    for (std::size_t u = 0; u < n; ++u) out.basis[u].push_back(null[u]);
  }
  return out;
}

}  // namespace

ClusterFreedom cluster_freedom(const Jacobian& rows, std::size_t row_count, std::size_t unknown_count) {
  const auto solve = [&](const Jacobian& used) {
    return unknown_count <= thresholds::DENSE_LIMIT ? dense_freedom(used, unknown_count)
                                                   : sparse_freedom(used, unknown_count);
  };
  // Rows from `row_count` on are left out. The copy is made when there are such rows and saved
  // otherwise.
  if (row_count >= rows.size()) return solve(rows);
  return solve(Jacobian(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(row_count)));
}

std::size_t projected_rank(const std::vector<Location>& locations, const std::vector<NullSpace>& freedom,
                           const std::vector<std::size_t>& unknowns) {
  RankScratch scratch;
  return projected_rank(locations, freedom, unknowns, scratch);
}

// Counts the independent motions of the chosen unknowns. Clusters do not affect each other, so
// their ranks add up. Two unknowns tied together have equal basis rows and count once, and so does
// an unknown that is asked for twice.
std::size_t projected_rank(const std::vector<Location>& locations, const std::vector<NullSpace>& freedom,
                           std::span<const std::size_t> unknowns, RankScratch& s) {
  // Rows grouped by cluster, in increasing cluster order and request order within one.
  s.requests.clear();
  for (std::size_t i = 0; i < unknowns.size(); ++i) {
    check_unknown(unknowns[i], locations.size());
    s.requests.emplace_back(locations[unknowns[i]].cluster, i);
  }
  std::ranges::sort(s.requests);
  std::size_t rank = 0;
  for (std::size_t first = 0; first < s.requests.size();) {
    const std::size_t cluster = s.requests[first].first;
    std::size_t last = first;
    while (last < s.requests.size() && s.requests[last].first == cluster) ++last;
    const NullSpace& space = freedom.at(cluster);
    const std::size_t columns = space.nullity;
    // Columns outside [lo, hi) are zero in every row: the reduction never pivots there and leaves them zero,
    // so it runs on the span alone (all columns when a value is not finite).
    std::size_t lo = columns, hi = 0;
    bool finite = true;
    for (std::size_t i = first; i < last; ++i) {
      const std::vector<double>& source = space.basis.at(locations[unknowns[s.requests[i].second]].local);
      if (source.size() != columns) base::panic("echelon: row length differs from the column count");
      std::size_t a = 0, b = columns;
      while (a < b && source[a] == 0.0) ++a;
      while (b > a && source[b - 1] == 0.0) --b;
      if (a == b) continue;
      lo = std::min(lo, a);
      hi = std::max(hi, b);
      for (std::size_t c = a; c < b && finite; ++c) finite = std::isfinite(source[c]);
    }
    // With five columns and rows that are nonzero in columns 1 to 2 and 2 to 3, the span is [1, 4)
    // and the width 3.
    if (!finite) lo = 0, hi = columns;
    // All requested unknowns of this cluster are fixed, or it has no free direction at all, so it
    // adds nothing.
    if (hi <= lo) {
      first = last;
      continue;
    }
    const std::size_t width = hi - lo;
    // Sized for the whole group up front, because `s.rows` will point into it and growing it later
    // would leave those pointers dangling.
    s.values.resize((last - first) * width);
    s.rows.clear();
    for (std::size_t i = first; i < last; ++i) {
      const std::vector<double>& source = space.basis[locations[unknowns[s.requests[i].second]].local];
      double* row = s.values.data() + (i - first) * width;
      std::copy(source.begin() + static_cast<std::ptrdiff_t>(lo), source.begin() + static_cast<std::ptrdiff_t>(hi),
                row);
      double sum = 0.0;
      for (std::size_t c = 0; c < width; ++c) sum += row[c] * row[c];
      const double norm = std::sqrt(sum);
      // Unlike in `reduce_rows`, the limit is zero and not the row floor, so even a very small
      // motion is scaled to full length and can count towards the rank.
      if (norm > 0.0) {
        for (std::size_t c = 0; c < width; ++c) row[c] /= norm;
      }
      s.rows.push_back(row);
    }
    s.pivots.clear();
    // No order is passed, because just the number of pivots is used and not the reduced rows.
    reduce_rows(s.rows, {}, width, s.pivots);
    rank += s.pivots.size();
    first = last;
  }
  return rank;
}

}  // namespace ombric_sketch::solver::numeric
