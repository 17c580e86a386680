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

// Structure of the eliminated upper rows, stored row after row.
struct Pattern {
  std::vector<std::size_t> start;    // row k holds columns[start[k] .. start[k + 1])
  std::vector<std::size_t> columns;  // increasing within a row; the diagonal first when present
};

// The entries natural-order elimination creates: a row gets the columns of its own entries and of
// every earlier row whose first entry right of the diagonal is this row (its children in the
// elimination tree), which carry the fill of all earlier rows. Gives nothing above `limit` entries.
std::optional<Pattern> eliminated_pattern(const std::vector<Row>& rows, std::size_t limit) {
  const std::size_t n = rows.size();
  Pattern out;
  out.start.reserve(n + 1);
  out.start.push_back(0);
  std::vector<std::vector<std::size_t>> children(n);
  std::vector<std::size_t> mark(n, none);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t first = out.columns.size();
    for (const auto& [c, v] : rows[k]) {
      mark[c] = k;
      out.columns.push_back(c);
    }
    bool sorted = true;
    for (const std::size_t child : children[k]) {
      for (std::size_t p = out.start[child]; p < out.start[child + 1]; ++p) {
        const std::size_t c = out.columns[p];
        if (c < k || mark[c] == k) continue;
        mark[c] = k;
        out.columns.push_back(c);
        sorted = false;
      }
    }
    std::vector<std::size_t>().swap(children[k]);
    if (!sorted) std::sort(out.columns.begin() + static_cast<std::ptrdiff_t>(first), out.columns.end());
    out.start.push_back(out.columns.size());
    if (out.columns.size() > limit) return std::nullopt;
    // The parent is the first column right of the diagonal.
    for (std::size_t p = first; p < out.columns.size(); ++p) {
      if (out.columns[p] > k) {
        children[out.columns[p]].push_back(k);
        break;
      }
    }
  }
  return out;
}

// Natural-order LDLᵀ elimination of upper rows on a precomputed pattern, then back substitution.
// Row k is finished by gathering, in increasing order, the updates of the earlier rows holding
// column k into a dense accumulator: the same operations in the same order as eliminating row by
// row and pushing each row's updates into later rows (entries created at 0), without merging.
std::optional<std::vector<double>> eliminate(const std::vector<Row>& a, const Pattern& pattern,
                                             std::vector<double>& b) {
  const std::size_t n = a.size();
  const auto& start = pattern.start;
  const auto& cols = pattern.columns;
  std::vector<double> vals(cols.size(), 0.0);
  // For column k: (row i < k, position of k among all stored entries), rows increasing.
  std::vector<std::size_t> above_start(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t p = start[i]; p < start[i + 1]; ++p)
      if (cols[p] > i) ++above_start[cols[p] + 1];
  for (std::size_t k = 0; k < n; ++k) above_start[k + 1] += above_start[k];
  std::vector<std::pair<std::size_t, std::size_t>> above(above_start[n]);
  std::vector<std::size_t> fill = above_start;
  std::vector<double> acc(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    for (const auto& [c, v] : a[k]) acc[c] = v;
    double bk = b[k];
    for (std::size_t t = above_start[k]; t < above_start[k + 1]; ++t) {
      const auto [i, p] = above[t];
      const double f = vals[p] / vals[start[i]];
      const std::size_t end = start[i + 1];
      for (std::size_t q = p; q < end; ++q) acc[cols[q]] -= f * vals[q];
      bk -= f * b[i];
    }
    b[k] = bk;
    for (std::size_t p = start[k]; p < start[k + 1]; ++p) {
      vals[p] = acc[cols[p]];
      acc[cols[p]] = 0.0;
    }
    if (start[k] == start[k + 1] || cols[start[k]] != k) return std::nullopt;
    if (std::fabs(vals[start[k]]) < solver::thresholds::pivot_floor) return std::nullopt;
    for (std::size_t p = start[k] + 1; p < start[k + 1]; ++p) above[fill[cols[p]]++] = {k, p};
  }
  std::vector<double> x(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t p = start[i] + 1; p < start[i + 1]; ++p) sum += vals[p] * x[cols[p]];
    x[i] = (b[i] - sum) / vals[start[i]];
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
  if (const auto pattern = eliminated_pattern(a, fill_budget(entries))) return eliminate(a, *pattern, b);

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
  const auto pattern = eliminated_pattern(pa, none);
  auto px = eliminate(pa, *pattern, pb);
  if (!px) return std::nullopt;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = (*px)[position[i]];
  return x;
}

}  // namespace ombric_sketch::sparse
