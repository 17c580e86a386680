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

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The natural order's fill is always allowed up to this many entries (16 bytes each).
constexpr std::size_t FILL_FLOOR = std::size_t{1} << 20;
// ... and up to this multiple of the entries the matrix brings.
constexpr std::size_t FILL_FACTOR = 8;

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

// Upper rows stored flat.
struct Upper {
  const std::size_t* start = nullptr;
  const std::pair<std::size_t, double>* entries = nullptr;
  std::size_t n = 0;
  std::size_t size() const { return n; }
  template <class F>
  void each(std::size_t k, F&& f) const {
    for (std::size_t p = start[k]; p < start[k + 1]; ++p) f(entries[p].first, entries[p].second);
  }
};

// Sorted rows laid out flat, from the first entry of each on or right of its diagonal.
void flatten(const std::vector<Row>& rows, std::vector<std::size_t>& start,
             std::vector<std::pair<std::size_t, double>>& entries) {
  start.assign(1, 0);
  entries.clear();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const auto first =
        std::lower_bound(row.begin(), row.end(), i, [](const auto& e, std::size_t c) { return e.first < c; });
    entries.insert(entries.end(), first, row.end());
    start.push_back(entries.size());
  }
}

// The entries natural-order elimination creates: a row gets the columns of its own entries and of
// every earlier row whose first entry right of the diagonal is this row (its children in the
// elimination tree), which carry the fill of all earlier rows. Gives nothing above `limit` entries.
std::optional<Pattern> eliminated_pattern(const Upper& rows, std::size_t limit) {
  const std::size_t n = rows.size();
  Pattern out;
  out.start.reserve(n + 1);
  out.start.push_back(0);
  // Children in the elimination tree as linked lists: first child of a row, next sibling.
  std::vector<std::size_t> first_child(n, NONE), next_sibling(n, NONE);
  std::vector<std::size_t> mark(n, NONE);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t first = out.columns.size();
    rows.each(k, [&](std::size_t c, double) {
      mark[c] = k;
      out.columns.push_back(c);
    });
    bool sorted = true;
    std::size_t last = out.columns.size() > first ? out.columns.back() : k;
    for (std::size_t child = first_child[k]; child != NONE; child = next_sibling[child]) {
      for (std::size_t p = out.start[child]; p < out.start[child + 1]; ++p) {
        const std::size_t c = out.columns[p];
        if (c < k || mark[c] == k) continue;
        mark[c] = k;
        out.columns.push_back(c);
        last = std::max(last, c);
        sorted = false;
      }
    }
    if (!sorted) {
      const std::size_t count = out.columns.size() - first;
      if (last - k < 4 * count) {
        // Narrow rows: read the marks back in column order instead of sorting.
        std::size_t at = first;
        for (std::size_t c = k; c <= last; ++c) {
          if (mark[c] == k) out.columns[at++] = c;
        }
      } else {
        std::sort(out.columns.begin() + static_cast<std::ptrdiff_t>(first), out.columns.end());
      }
    }
    out.start.push_back(out.columns.size());
    if (out.columns.size() > limit) return std::nullopt;
    // The parent is the first column right of the diagonal.
    for (std::size_t p = first; p < out.columns.size(); ++p) {
      if (out.columns[p] > k) {
        const std::size_t parent = out.columns[p];
        next_sibling[k] = first_child[parent];
        first_child[parent] = k;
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
  std::vector<std::size_t> above_start, above_row, above_at;
  // Dense row spans [k, last column of row k] at span_start[k], used when they stay compact.
  bool spans = false;
  std::vector<std::size_t> span_start;
  std::vector<char> paired;  // row k is finished together with row k + 1
  std::vector<double> values, acc;
  std::vector<Row> permuted;
  std::vector<std::size_t> permuted_start;
  std::vector<std::pair<std::size_t, double>> permuted_entries;
};

namespace {

// The upper triangle in the plan's order, its rows laid out flat in `permuted_start` and `permuted_entries`.
void permute(Plan& plan, const Upper& upper) {
  const std::size_t n = upper.size();
  plan.permuted.resize(n);
  for (auto& row : plan.permuted) row.clear();
  for (std::size_t i = 0; i < n; ++i) {
    upper.each(i, [&](std::size_t k, double value) {
      const std::size_t p = plan.position[i], q = plan.position[k];
      plan.permuted[std::min(p, q)].emplace_back(std::max(p, q), value);
    });
  }
  for (auto& row : plan.permuted) std::sort(row.begin(), row.end());
  flatten(plan.permuted, plan.permuted_start, plan.permuted_entries);
}

void analyse(Plan& plan, const Upper& upper) {
  const std::size_t n = upper.size();
  const std::size_t entries = plan.key_columns.size();
  plan.refuse = false;
  plan.position.clear();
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
    permute(plan, upper);
    const Upper order_rows{plan.permuted_start.data(), plan.permuted_entries.data(), n};
    plan.pattern = *eliminated_pattern(order_rows, NONE);
  }
  const auto& start = plan.pattern.start;
  const auto& cols = plan.pattern.columns;
  plan.above_start.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t p = start[i]; p < start[i + 1]; ++p)
      if (cols[p] > i) ++plan.above_start[cols[p] + 1];
  for (std::size_t k = 0; k < n; ++k) plan.above_start[k + 1] += plan.above_start[k];
  plan.above_row.resize(plan.above_start[n]);
  plan.above_at.resize(plan.above_start[n]);
  std::vector<std::size_t> fill(plan.above_start.begin(), plan.above_start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t p = start[i]; p < start[i + 1]; ++p) {
      if (cols[p] <= i) continue;
      const std::size_t t = fill[cols[p]]++;
      plan.above_row[t] = i;
      plan.above_at[t] = p;
    }
  }
  plan.span_start.assign(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t width = start[k] == start[k + 1] ? 0 : cols[start[k + 1] - 1] - k + 1;
    plan.span_start[k + 1] = plan.span_start[k] + width;
  }
  plan.spans = plan.span_start[n] <= 2 * cols.size() + n;
  // Rows k and k + 1 (the two coordinates of one point, typically) are finished together when row
  // k + 1 is updated by the same earlier rows as row k, then by row k, and ends where row k ends.
  plan.paired.assign(n, 0);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const std::size_t a0 = plan.above_start[k], a1 = plan.above_start[k + 1], a2 = plan.above_start[k + 2];
    bool same = a2 - a1 == a1 - a0 + 1 && plan.above_row[a2 - 1] == k &&
                plan.span_start[k + 1] - plan.span_start[k] == plan.span_start[k + 2] - plan.span_start[k + 1] + 1;
    for (std::size_t t = 0; same && t < a1 - a0; ++t) same = plan.above_row[a0 + t] == plan.above_row[a1 + t];
    plan.paired[k] = same ? 1 : 0;
  }
}

// row -= f·from over `count` entries; the two spans never overlap.
inline void update(double* __restrict row, const double* __restrict from, double f, std::size_t count) {
  for (std::size_t q = 0; q < count; ++q) row[q] -= f * from[q];
}

// The same for two rows at once: row0 over `count` entries, row1 (one column later) over the rest.
inline void update_two(double* __restrict row0, double* __restrict row1, const double* __restrict from, double f0,
                       double f1, std::size_t count) {
  row0[0] -= f0 * from[0];
  for (std::size_t q = 1; q < count; ++q) {
    row0[q] -= f0 * from[q];
    row1[q - 1] -= f1 * from[q];
  }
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
  const auto& above_row = plan.above_row;
  const auto& above_at = plan.above_at;
  const auto has_pivot = [&](std::size_t k) { return start[k] != start[k + 1] && cols[start[k]] == k; };
  std::vector<double> x(n, 0.0);
  if (plan.spans) {
    const auto& span = plan.span_start;
    auto& v = plan.values;
    v.assign(span[n], 0.0);
    // The multipliers a(i, k) / a(i, i) of each finished row, divided once in a tight loop.
    auto& mult = plan.acc;
    mult.assign(span[n], 0.0);
    // Checks the pivot of a row whose updates are all in and records its multipliers.
    const auto finish = [&](std::size_t k) {
      const double* row = v.data() + span[k];
      if (!has_pivot(k)) return false;
      const double d = row[0];
      if (std::fabs(d) < solver::thresholds::PIVOT_FLOOR) return false;
      double* m = mult.data() + span[k];
      for (std::size_t q = 1; q < span[k + 1] - span[k]; ++q) m[q] = row[q] / d;
      return true;
    };
    for (std::size_t k = 0; k < n;) {
      double* row = v.data() + span[k];
      a.each(k, [&](std::size_t c, double value) { row[c - k] = value; });
      double bk = b[k];
      const std::size_t width = span[k + 1] - span[k];
      if (plan.paired[k]) {
        double* next = v.data() + span[k + 1];
        a.each(k + 1, [&](std::size_t c, double value) { next[c - k - 1] = value; });
        double bn = b[k + 1];
        for (std::size_t t = above_start[k]; t < above_start[k + 1]; ++t) {
          const std::size_t i = above_row[t];
          const double* m = mult.data() + span[i] + (k - i);
          const double f0 = m[0], f1 = m[1];
          const std::size_t count = std::min(span[i + 1] - span[i] - (k - i), width);
          update_two(row, next, v.data() + span[i] + (k - i), f0, f1, count);
          bk -= f0 * b[i];
          bn -= f1 * b[i];
        }
        b[k] = bk;
        if (!finish(k)) return std::nullopt;
        const double f = mult[span[k] + 1];
        update(next, row + 1, f, width - 1);
        b[k + 1] = bn - f * bk;
        if (!finish(k + 1)) return std::nullopt;
        k += 2;
        continue;
      }
      for (std::size_t t = above_start[k]; t < above_start[k + 1]; ++t) {
        const std::size_t i = above_row[t];
        const double f = mult[span[i] + (k - i)];
        const std::size_t count = std::min(span[i + 1] - span[i] - (k - i), width);
        update(row, v.data() + span[i] + (k - i), f, count);
        bk -= f * b[i];
      }
      b[k] = bk;
      if (!finish(k)) return std::nullopt;
      ++k;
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
      const std::size_t i = above_row[t], p = above_at[t];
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
    if (std::fabs(vals[start[k]]) < solver::thresholds::PIVOT_FLOOR) return std::nullopt;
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
  return std::max(FILL_FLOOR, FILL_FACTOR * upper_entries);
}

std::optional<std::vector<double>> solve_spd(const std::vector<Row>& a, std::vector<double> b, Scratch& scratch) {
  std::vector<std::size_t> start;
  std::vector<std::pair<std::size_t, double>> entries;
  flatten(a, start, entries);
  return solve_spd(UpperRows{start, entries}, std::move(b), scratch);
}

std::optional<std::vector<double>> solve_spd(UpperRows a, std::vector<double> b, Scratch& scratch) {
  const std::size_t n = b.size();
  if (a.start.size() != n + 1) base::panic("solve_spd: matrix and right-hand side differ in size");
  if (!scratch.plan_) scratch.plan_ = std::make_unique<Plan>();
  Plan& plan = *scratch.plan_;
  const Upper upper{a.start.data(), a.entries.data(), n};
  bool same = plan.key_start.size() == n + 1 && plan.key_columns.size() == a.entries.size() &&
              std::equal(plan.key_start.begin(), plan.key_start.end(), a.start.begin());
  for (std::size_t p = 0; same && p < a.entries.size(); ++p) same = plan.key_columns[p] == a.entries[p].first;
  if (!same) {
    plan.key_start.assign(a.start.begin(), a.start.end());
    plan.key_columns.resize(a.entries.size());
    for (std::size_t p = 0; p < a.entries.size(); ++p) plan.key_columns[p] = a.entries[p].first;
    analyse(plan, upper);
  }
  if (plan.refuse) return std::nullopt;
  if (plan.position.empty()) return eliminate(plan, upper, b);

  permute(plan, upper);
  std::vector<double> pb(n);
  for (std::size_t i = 0; i < n; ++i) pb[plan.position[i]] = b[i];
  const Upper permuted{plan.permuted_start.data(), plan.permuted_entries.data(), n};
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
