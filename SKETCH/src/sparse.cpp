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

// Upper rows as (row, index of its first entry on or right of the diagonal).
struct Upper {
  const std::vector<Row>* rows = nullptr;
  std::vector<std::size_t> first;
  std::size_t size() const { return first.size(); }
  template <class F>
  void each(std::size_t k, F&& f) const {
    const Row& row = (*rows)[k];
    for (std::size_t p = first[k]; p < row.size(); ++p) f(row[p].first, row[p].second);
  }
};

// The entries natural-order elimination creates: a row gets the columns of its own entries and of
// every earlier row whose first entry right of the diagonal is this row (its children in the
// elimination tree), which carry the fill of all earlier rows. Gives nothing above `limit` entries.
std::optional<Pattern> eliminated_pattern(const Upper& rows, std::size_t limit) {
  const std::size_t n = rows.size();
  Pattern out;
  out.start.reserve(n + 1);
  out.start.push_back(0);
  std::vector<std::vector<std::size_t>> children(n);
  std::vector<std::size_t> mark(n, none);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t first = out.columns.size();
    rows.each(k, [&](std::size_t c, double) {
      mark[c] = k;
      out.columns.push_back(c);
    });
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

}  // namespace

// Everything that depends only on the structure of the upper triangle.
struct Plan {
  std::vector<std::size_t> key_start, key_columns;  // the structure analysed
  bool refuse = false;                              // a row without its diagonal, reordered
  std::vector<std::size_t> position;                // new index of each unknown; empty: natural
  Pattern pattern;
  // For column k: the rows i < k holding it, increasing, with the index of k in the pattern.
  std::vector<std::size_t> above_start;
  std::vector<std::pair<std::size_t, std::size_t>> above;
  // Dense row spans [k, last column of row k] at span_start[k], used when they stay compact.
  bool spans = false;
  std::vector<std::size_t> span_start;
  std::vector<double> values, acc;
  std::vector<Row> permuted;
};

namespace {

void analyse(Plan& plan, const Upper& upper) {
  const std::size_t n = upper.size();
  const std::size_t entries = plan.key_columns.size();
  plan.refuse = false;
  plan.position.clear();
  Upper order_rows = upper;
  if (auto natural = eliminated_pattern(upper, fill_budget(entries))) {
    plan.pattern = std::move(*natural);
  } else {
    // A row without its own diagonal cannot be a positive-definite row.
    for (std::size_t i = 0; i < n; ++i) {
      if (plan.key_start[i] == plan.key_start[i + 1] || plan.key_columns[plan.key_start[i]] != i) {
        plan.refuse = true;
        return;
      }
    }
    std::vector<Row> structure(n);
    for (std::size_t i = 0; i < n; ++i) {
      upper.each(i, [&](std::size_t c, double) { structure[i].emplace_back(c, 0.0); });
    }
    const std::vector<std::size_t> order = minimum_degree_order(structure);
    plan.position.resize(n);
    for (std::size_t p = 0; p < n; ++p) plan.position[order[p]] = p;
    plan.permuted.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
      upper.each(i, [&](std::size_t k, double) {
        const std::size_t p = plan.position[i], q = plan.position[k];
        plan.permuted[std::min(p, q)].emplace_back(std::max(p, q), 0.0);
      });
    }
    for (auto& row : plan.permuted) std::sort(row.begin(), row.end());
    order_rows.rows = &plan.permuted;
    order_rows.first.assign(n, 0);
    plan.pattern = *eliminated_pattern(order_rows, none);
  }
  const auto& start = plan.pattern.start;
  const auto& cols = plan.pattern.columns;
  plan.above_start.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t p = start[i]; p < start[i + 1]; ++p)
      if (cols[p] > i) ++plan.above_start[cols[p] + 1];
  for (std::size_t k = 0; k < n; ++k) plan.above_start[k + 1] += plan.above_start[k];
  plan.above.resize(plan.above_start[n]);
  std::vector<std::size_t> fill(plan.above_start.begin(), plan.above_start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t p = start[i]; p < start[i + 1]; ++p)
      if (cols[p] > i) plan.above[fill[cols[p]]++] = {i, p};
  plan.span_start.assign(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t width = start[k] == start[k + 1] ? 0 : cols[start[k + 1] - 1] - k + 1;
    plan.span_start[k + 1] = plan.span_start[k] + width;
  }
  plan.spans = plan.span_start[n] <= 2 * cols.size() + n;
}

// Natural-order LDLᵀ elimination of upper rows on a precomputed pattern, then back substitution.
// Row k is finished by gathering, in increasing order, the updates of the earlier rows holding
// column k: the same operations in the same order as eliminating row by row and pushing each row's
// updates into later rows (entries created at 0). On compact spans the rows are stored densely
// from their diagonal to their last entry, so the updates run over contiguous memory; the entries
// between a row's stored ones hold 0 and change the sums only in the sign of a zero.
std::optional<std::vector<double>> eliminate(Plan& plan, const Upper& a, std::vector<double>& b) {
  const std::size_t n = a.size();
  const auto& start = plan.pattern.start;
  const auto& cols = plan.pattern.columns;
  const auto& above_start = plan.above_start;
  const auto& above = plan.above;
  const auto has_pivot = [&](std::size_t k) { return start[k] != start[k + 1] && cols[start[k]] == k; };
  std::vector<double> x(n, 0.0);
  if (plan.spans) {
    const auto& span = plan.span_start;
    auto& v = plan.values;
    v.assign(span[n], 0.0);
    for (std::size_t k = 0; k < n; ++k) {
      double* row = v.data() + span[k];
      a.each(k, [&](std::size_t c, double value) { row[c - k] = value; });
      double bk = b[k];
      const std::size_t width = span[k + 1] - span[k];
      for (std::size_t t = above_start[k]; t < above_start[k + 1]; ++t) {
        const std::size_t i = above[t].first;
        const double* pivot = v.data() + span[i];
        const double f = pivot[k - i] / pivot[0];
        const std::size_t count = std::min(span[i + 1] - span[i] - (k - i), width);
        const double* from = pivot + (k - i);
        for (std::size_t q = 0; q < count; ++q) row[q] -= f * from[q];
        bk -= f * b[i];
      }
      b[k] = bk;
      if (!has_pivot(k)) return std::nullopt;
      if (std::fabs(row[0]) < solver::thresholds::pivot_floor) return std::nullopt;
    }
    for (std::size_t i = n; i-- > 0;) {
      const double* row = v.data() + span[i];
      const std::size_t width = span[i + 1] - span[i];
      double sum = 0.0;
      for (std::size_t q = 1; q < width; ++q) sum += row[q] * x[i + q];
      x[i] = (b[i] - sum) / row[0];
      if (!std::isfinite(x[i])) return std::nullopt;
    }
    return x;
  }
  auto& vals = plan.values;
  vals.assign(cols.size(), 0.0);
  auto& acc = plan.acc;
  acc.assign(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    a.each(k, [&](std::size_t c, double value) { acc[c] = value; });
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
    if (!has_pivot(k)) return std::nullopt;
    if (std::fabs(vals[start[k]]) < solver::thresholds::pivot_floor) return std::nullopt;
  }
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t p = start[i] + 1; p < start[i + 1]; ++p) sum += vals[p] * x[cols[p]];
    x[i] = (b[i] - sum) / vals[start[i]];
    if (!std::isfinite(x[i])) return std::nullopt;
  }
  return x;
}

}  // namespace

Scratch::Scratch() = default;
Scratch::~Scratch() = default;
Scratch::Scratch(Scratch&&) noexcept = default;
Scratch& Scratch::operator=(Scratch&&) noexcept = default;

std::size_t fill_budget(std::size_t upper_entries) {
  return std::max(fill_floor, fill_factor * upper_entries);
}

std::optional<std::vector<double>> solve_spd(const std::vector<Row>& a, std::vector<double> b, Scratch& scratch) {
  const std::size_t n = a.size();
  if (b.size() != n) base::panic("solve_spd: matrix and right-hand side differ in size");
  if (!scratch.plan_) scratch.plan_ = std::make_unique<Plan>();
  Plan& plan = *scratch.plan_;
  Upper upper{&a, std::vector<std::size_t>(n)};
  bool same = plan.key_start.size() == n + 1;
  std::size_t entries = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Row& row = a[i];
    upper.first[i] = static_cast<std::size_t>(
        std::lower_bound(row.begin(), row.end(), i, [](const auto& e, std::size_t c) { return e.first < c; }) -
        row.begin());
    const std::size_t count = row.size() - upper.first[i];
    same = same && plan.key_start[i] == entries && plan.key_start[i + 1] == entries + count;
    for (std::size_t p = upper.first[i]; same && p < row.size(); ++p) {
      same = plan.key_columns[entries + p - upper.first[i]] == row[p].first;
    }
    entries += count;
  }
  if (!same) {
    plan.key_start.assign(1, 0);
    plan.key_columns.clear();
    for (std::size_t i = 0; i < n; ++i) {
      upper.each(i, [&](std::size_t c, double) { plan.key_columns.push_back(c); });
      plan.key_start.push_back(plan.key_columns.size());
    }
    analyse(plan, upper);
  }
  if (plan.refuse) return std::nullopt;
  if (plan.position.empty()) return eliminate(plan, upper, b);

  for (auto& row : plan.permuted) row.clear();
  for (std::size_t i = 0; i < n; ++i) {
    upper.each(i, [&](std::size_t k, double value) {
      const std::size_t p = plan.position[i], q = plan.position[k];
      plan.permuted[std::min(p, q)].emplace_back(std::max(p, q), value);
    });
  }
  for (auto& row : plan.permuted) std::sort(row.begin(), row.end());
  std::vector<double> pb(n);
  for (std::size_t i = 0; i < n; ++i) pb[plan.position[i]] = b[i];
  const Upper permuted{&plan.permuted, std::vector<std::size_t>(n, 0)};
  const auto px = eliminate(plan, permuted, pb);
  if (!px) return std::nullopt;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = (*px)[plan.position[i]];
  return x;
}

std::optional<std::vector<double>> solve_spd(std::vector<Row> a, std::vector<double> b) {
  Scratch scratch;
  return solve_spd(a, std::move(b), scratch);
}

}  // namespace ombric_sketch::sparse
