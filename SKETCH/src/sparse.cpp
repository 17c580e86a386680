// LDLᵀ elimination of sparse symmetric positive-definite systems on sorted row lists, with a
// minimum-degree reordering when the natural order would fill in beyond a memory budget.
#include "ombric_sketch/sparse.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/panic.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::sparse {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// The natural order's fill is always allowed up to this many entries (16 bytes each).
constexpr std::size_t fill_floor = std::size_t{1} << 20;
// ... and up to this multiple of the entries the matrix brings.
constexpr std::size_t fill_factor = 8;

// Keeps the entries on and right of the diagonal.
void keep_upper(std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    const auto first = std::lower_bound(row.begin(), row.end(), i,
                                        [](const auto& e, std::size_t c) { return e.first < c; });
    row.erase(row.begin(), first);
  }
}

// Stored off-diagonal entries after natural-order elimination of the upper rows, counted on the
// elimination tree; stops counting once above `limit`.
std::size_t natural_fill_upto(const std::vector<Row>& rows, std::size_t limit) {
  const std::size_t n = rows.size();
  // below[k]: the rows i < k holding entry (i, k).
  std::vector<std::size_t> start(n + 1, 0);
  for (const auto& row : rows)
    for (const auto& [k, v] : row) start[k + 1] += 1;
  for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  std::vector<std::size_t> below(start[n]);
  std::vector<std::size_t> fill_at(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& [k, v] : rows[i])
      if (k > i) below[fill_at[k]++] = i;
  std::vector<std::size_t> parent(n, none), ancestor(n, none), mark(n, none);
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t p = start[k]; p < fill_at[k]; ++p) {
      std::size_t r = below[p];
      while (ancestor[r] != none && ancestor[r] != k) {
        const std::size_t next = ancestor[r];
        ancestor[r] = k;
        r = next;
      }
      if (ancestor[r] == none) {
        ancestor[r] = k;
        parent[r] = k;
      }
    }
    mark[k] = k;
    for (std::size_t p = start[k]; p < fill_at[k]; ++p) {
      for (std::size_t r = below[p]; mark[r] != k; r = parent[r]) {
        mark[r] = k;
        if (++count > limit) return count;
      }
    }
  }
  return count;
}

// Minimum-degree elimination order of the symmetric pattern (ties: lowest index first).
std::vector<std::size_t> minimum_degree_order(const std::vector<Row>& rows) {
  const std::size_t n = rows.size();
  std::vector<std::vector<std::size_t>> adj(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& [k, v] : rows[i]) {
      if (k == i) continue;
      adj[i].push_back(k);
      adj[k].push_back(i);
    }
  }
  std::set<std::pair<std::size_t, std::size_t>> queue;
  for (std::size_t i = 0; i < n; ++i) {
    std::sort(adj[i].begin(), adj[i].end());
    adj[i].erase(std::unique(adj[i].begin(), adj[i].end()), adj[i].end());
    queue.emplace(adj[i].size(), i);
  }
  std::vector<std::size_t> order;
  order.reserve(n);
  std::vector<std::size_t> merged;
  while (!queue.empty()) {
    const std::size_t v = queue.begin()->second;
    queue.erase(queue.begin());
    order.push_back(v);
    const std::vector<std::size_t> clique = std::move(adj[v]);
    adj[v].clear();
    for (const std::size_t u : clique) {
      queue.erase({adj[u].size(), u});
      merged.clear();
      std::set_union(adj[u].begin(), adj[u].end(), clique.begin(), clique.end(),
                     std::back_inserter(merged));
      std::erase_if(merged, [&](std::size_t w) { return w == u || w == v; });
      adj[u].swap(merged);
      queue.emplace(adj[u].size(), u);
    }
  }
  return order;
}

// Subtracts f·(entries of `pivot` from position `from` on) from `row`, creating missing entries
// at 0 first. `scratch` is reused between calls.
void subtract_scaled(Row& row, const Row& pivot, std::size_t from, double f, Row& scratch) {
  // Fast path: every column already stored, update in place.
  std::size_t r = 0;
  bool all_present = true;
  for (std::size_t p = from; p < pivot.size(); ++p) {
    while (r < row.size() && row[r].first < pivot[p].first) ++r;
    if (r == row.size() || row[r].first != pivot[p].first) {
      all_present = false;
      break;
    }
    ++r;
  }
  if (all_present) {
    r = 0;
    for (std::size_t p = from; p < pivot.size(); ++p) {
      while (row[r].first < pivot[p].first) ++r;
      row[r].second -= f * pivot[p].second;
      ++r;
    }
    return;
  }
  scratch.clear();
  scratch.reserve(row.size() + pivot.size() - from);
  r = 0;
  for (std::size_t p = from; p < pivot.size(); ++p) {
    const std::size_t c = pivot[p].first;
    while (r < row.size() && row[r].first < c) scratch.push_back(row[r++]);
    if (r < row.size() && row[r].first == c) {
      scratch.emplace_back(c, row[r].second - f * pivot[p].second);
      ++r;
    } else {
      scratch.emplace_back(c, 0.0 - f * pivot[p].second);
    }
  }
  while (r < row.size()) scratch.push_back(row[r++]);
  row.swap(scratch);
}

// Elimination in the natural order of upper rows, then back substitution.
std::optional<std::vector<double>> eliminate(std::vector<Row>& a, std::vector<double>& b) {
  const std::size_t n = a.size();
  Row scratch;
  for (std::size_t i = 0; i < n; ++i) {
    const Row& row = a[i];
    if (row.empty() || row.front().first != i) return std::nullopt;
    const double d = row.front().second;
    if (std::fabs(d) < solver::thresholds::pivot_floor) return std::nullopt;
    for (std::size_t p = 1; p < row.size(); ++p) {
      const auto [k, aik] = row[p];
      const double f = aik / d;
      subtract_scaled(a[k], row, p, f, scratch);
      b[k] -= f * b[i];
    }
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0.0;
    const Row& row = a[i];
    for (std::size_t p = 1; p < row.size(); ++p) sum += row[p].second * x[row[p].first];
    x[i] = (b[i] - sum) / row.front().second;
    if (!std::isfinite(x[i])) return std::nullopt;
  }
  return x;
}

}  // namespace

std::size_t fill_budget(std::size_t upper_entries) {
  return std::max(fill_floor, fill_factor * upper_entries);
}

std::optional<std::vector<double>> solve_spd(std::vector<Row> a, std::vector<double> b) {
  const std::size_t n = a.size();
  if (b.size() != n) base::panic("solve_spd: matrix and right-hand side differ in size");
  keep_upper(a);
  std::size_t entries = 0;
  for (const auto& row : a) entries += row.size();
  const std::size_t budget = fill_budget(entries);
  if (natural_fill_upto(a, budget) <= budget) return eliminate(a, b);

  // Reordered: a row without its own diagonal cannot be a positive-definite row.
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].empty() || a[i].front().first != i) return std::nullopt;
  }
  const std::vector<std::size_t> order = minimum_degree_order(a);
  std::vector<std::size_t> position(n);
  for (std::size_t p = 0; p < n; ++p) position[order[p]] = p;
  std::vector<Row> pa(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& [k, v] : a[i]) {
      const std::size_t p = position[i], q = position[k];
      pa[std::min(p, q)].emplace_back(std::max(p, q), v);
    }
  }
  for (auto& row : pa) std::sort(row.begin(), row.end());
  std::vector<double> pb(n);
  for (std::size_t i = 0; i < n; ++i) pb[position[i]] = b[i];
  a.clear();
  a.shrink_to_fit();
  auto px = eliminate(pa, pb);
  if (!px) return std::nullopt;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = (*px)[position[i]];
  return x;
}

}  // namespace ombric_sketch::sparse
