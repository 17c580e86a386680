// The solver's numeric core: least-squares problems seen through one interface, split into
// connected clusters, solved by damped Gauss-Newton and analysed for their remaining freedom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/sparse.hpp"

namespace ombric_sketch::solver::numeric {

// A dense matrix as a list of rows of equal length.
using DenseMatrix = std::vector<std::vector<double>>;

// One sparse row: (column, value) entries sorted by column, at most one per column.
using SparseRow = std::vector<std::pair<std::size_t, double>>;

// Sparse Jacobian of a cluster: one row per residual row, columns are local unknown indices.
using Jacobian = std::vector<SparseRow>;

// Analytic derivative rows of one block, stored flat: row r holds entries [ends[r-1], ends[r]).
struct GradientRows {
  std::vector<std::pair<std::size_t, double>> entries;  // (global unknown, derivative)
  std::vector<std::size_t> ends;

  void clear() {
    entries.clear();
    ends.clear();
  }
  void add(std::size_t unknown, double derivative) { entries.emplace_back(unknown, derivative); }
  void end_row() { ends.push_back(entries.size()); }
  std::size_t row_count() const { return ends.size(); }
};

// A least-squares problem: real unknowns 0..n-1 held by the problem, residual rows grouped in
// blocks (the problem's own handles), and items (pieces of geometry owning unknowns). Residuals,
// gradients and item checks see the values last written with `set`.
template <class B>
class Problem {
 public:
  using Block = B;
  virtual ~Problem() = default;

  virtual std::size_t unknown_count() const = 0;
  // The unknowns the block's rows depend on, possibly with repeats, possibly none.
  virtual std::vector<std::size_t> block_vars(const B& block) const = 0;
  virtual double get(std::size_t unknown) const = 0;
  virtual void set(std::size_t unknown, double value) = 0;
  // Per item, the global unknowns it owns.
  virtual std::vector<std::vector<std::size_t>> items() const = 0;
  virtual std::vector<B> blocks() const = 0;
  // Whether the item is still acceptable (not degenerate) at the current values.
  virtual bool item_ok(std::size_t item) const = 0;
  // Fills one row per residual row of the block, or returns false when the block has no
  // analytic derivatives. Pairs naming the same unknown in one row add up.
  virtual bool gradient(const B& block, GradientRows& out) const = 0;
  // Appends the block's residual rows; their count depends only on the block.
  virtual void residual(const B& block, std::vector<double>& out) const = 0;

 protected:
  Problem() = default;
  Problem(const Problem&) = default;
  Problem& operator=(const Problem&) = default;
};

// A connected group of unknowns with the blocks that tie them.
template <class B>
struct Cluster {
  std::vector<std::size_t> vars;                     // global indices, increasing; position = local index
  std::vector<B> blocks;                             // in the problem's block order
  std::vector<std::vector<std::size_t>> local_vars;  // per block, its unknowns as local indices
  std::vector<std::size_t> items;                    // items owning an unknown here, increasing
};

// The clusters of a problem and the blocks that have no unknowns (in block order).
template <class B>
struct Clusters {
  std::vector<Cluster<B>> clusters;
  std::vector<B> without_unknowns;
};

// Residual rows of a list of blocks.
template <class B>
struct ClusterResiduals {
  std::vector<double> values;
  std::vector<std::size_t> offsets;  // first row of each block, then the total row count
  std::vector<B> owners;             // the block of each row
};

// Result of solving one cluster.
template <class B>
struct ClusterSolution {
  std::vector<double> residuals;
  std::vector<B> owners;
  Jacobian jacobian;
  std::size_t iterations = 0;
  bool stalled = false;  // stopped without progress (vanishing gradient or damping at its cap)
};

// Rank and null space of a solved cluster's Jacobian.
struct ClusterFreedom {
  DenseMatrix basis;  // one row per local unknown, one unit column per free direction
  std::size_t rank = 0;
  bool unambiguous = true;
};

// Where a global unknown lives.
struct Location {
  std::size_t cluster = 0;
  std::size_t local = 0;
};

// Free directions of one cluster as stored in `Solved`.
struct NullSpace {
  DenseMatrix basis;
  std::size_t nullity = 0;
};

// Buffers of `projected_rank` kept by a caller that asks many times.
struct RankScratch {
  std::vector<std::pair<std::size_t, std::size_t>> requests;  // (cluster, position in the request)
  std::vector<double> values;
  std::vector<double*> rows;
  std::vector<std::size_t> pivots;
};

// Rank of the null-space rows of the given unknowns (their joint freedom).
std::size_t projected_rank(const std::vector<Location>& locations, const std::vector<NullSpace>& freedom,
                           const std::vector<std::size_t>& unknowns);
std::size_t projected_rank(const std::vector<Location>& locations, const std::vector<NullSpace>& freedom,
                           std::span<const std::size_t> unknowns, RankScratch& scratch);

// Gathered result of solving and analysing every cluster of one problem.
template <class Owner>
struct Solved {
  std::vector<double> residuals;
  std::vector<Owner> owners;
  std::vector<Location> locations;  // one per global unknown
  std::vector<NullSpace> freedom;   // one per cluster
  std::size_t iterations = 0;
  std::size_t rank = 0;
  std::size_t rows = 0;
  bool unmet = false;
  bool unambiguous = true;

  // Independent motions left to the given unknowns: 2 for a free point, 1 on a line, 0 fixed.
  std::size_t projected_rank(const std::vector<std::size_t>& unknowns) const {
    return numeric::projected_rank(locations, freedom, unknowns);
  }
  std::size_t projected_rank(std::span<const std::size_t> unknowns, RankScratch& scratch) const {
    return numeric::projected_rank(locations, freedom, unknowns, scratch);
  }
};

// Row-reduced matrix and the pivot column of each pivot row; the rank is the pivot count.
struct Echelon {
  DenseMatrix reduced;
  std::vector<std::size_t> pivots;
};

// One dense row per sparse row, zero where a column is absent; every column is below `columns`.
DenseMatrix dense(const std::vector<SparseRow>& rows, std::size_t columns);

// Solves the square system by Gaussian elimination with partial pivoting (ties pick the later row).
// Gives nothing when a pivot is below the pivot floor or the solution is not finite.
std::optional<std::vector<double>> linear_solve(DenseMatrix matrix, std::vector<double> rhs);

// Rank-revealing row reduction with unit rows and partial pivoting (ties pick the later row).
Echelon echelon(DenseMatrix matrix, std::size_t columns);

// Rank and null-space basis of a solved cluster's Jacobian (its first `row_count` rows).
ClusterFreedom cluster_freedom(const Jacobian& rows, std::size_t row_count, std::size_t unknown_count);

namespace detail {

// Index form of the cluster split; block and item numbers are positions in the problem's lists.
struct Partition {
  std::vector<std::vector<std::size_t>> vars;
  std::vector<std::vector<std::size_t>> blocks;
  std::vector<std::vector<std::vector<std::size_t>>> local_vars;
  std::vector<std::vector<std::size_t>> items;
  std::vector<std::size_t> without_unknowns;
};
Partition partition(std::size_t unknown_count, std::vector<std::vector<std::size_t>> block_vars,
                    const std::vector<std::vector<std::size_t>>& items);

// Largest magnitude, skipping values that are not numbers; 0 for an empty list.
double max_magnitude(const std::vector<double>& values);
double sum_of_squares(const std::vector<double>& values);

// Stop on a gradient with more rows than its block has residual rows, and on offsets that are
// not those of the cluster's residuals.
[[noreturn]] void gradient_rows_overflow();
[[noreturn]] void offsets_mismatch();

// Replaces (or creates) the entry of a sparse row.
void set_entry(SparseRow& row, std::size_t column, double value);

// Writes the pairs over `row` in column order, the pairs of one column summed from 0 in their given
// order. The pairs are reordered.
void put_row(std::vector<std::pair<std::size_t, double>>& pairs, SparseRow& row);

// Local index of the cluster's global unknowns while a Jacobian is built: a table over the span of the
// cluster's unknowns when that span is not much wider than the cluster, a search otherwise. The table's
// entries are cleared when the Jacobian is done (or abandoned).
class LocalMap {
 public:
  static constexpr std::size_t outside = static_cast<std::size_t>(-1);

  LocalMap(std::vector<std::size_t>& table, const std::vector<std::size_t>& vars) : table_(table), vars_(vars) {
    if (vars.empty()) return;
    first_ = vars.front();
    const std::size_t span = vars.back() - first_ + 1;
    use_table_ = span <= 8 * vars.size() + 64;
    if (!use_table_) return;
    if (table.size() < span) table.resize(span, 0);
    for (std::size_t j = 0; j < vars.size(); ++j) table[vars[j] - first_] = j + 1;
  }
  LocalMap(const LocalMap&) = delete;
  LocalMap& operator=(const LocalMap&) = delete;
  ~LocalMap() {
    if (use_table_)
      for (const std::size_t u : vars_) table_[u - first_] = 0;
  }

  std::size_t operator()(std::size_t unknown) const {
    if (use_table_) {
      const std::size_t at = unknown - first_;  // wraps for unknowns below the first
      return at < table_.size() && table_[at] != 0 ? table_[at] - 1 : outside;
    }
    const auto it = std::lower_bound(vars_.begin(), vars_.end(), unknown);
    return it != vars_.end() && *it == unknown ? static_cast<std::size_t>(it - vars_.begin()) : outside;
  }

 private:
  std::vector<std::size_t>& table_;
  const std::vector<std::size_t>& vars_;
  std::size_t first_ = 0;
  bool use_table_ = false;
};

// Scratch buffers kept across the iterations of cluster solves.
struct SolveScratch {
  GradientRows gradient;
  // Table of `LocalMap`: unknown - the cluster's first -> local index + 1, 0 outside the cluster.
  std::vector<std::size_t> local_of;
  // One analytic row's (local, derivative) pairs before they are put in column order.
  std::vector<std::pair<std::size_t, double>> row;
  std::vector<double> plus, minus;
  std::vector<std::vector<std::size_t>> numeric_blocks;  // per local unknown
  std::vector<char> analytic;
  // The analytic rows of the last Jacobian built in full: per block its gradient row count, per row its
  // entry end, per entry its unknown and the position its derivative adds to in its Jacobian row (or
  // `dropped` for an unknown outside the cluster). While the blocks answer the same unknowns in the same
  // order, a later Jacobian of the same cluster is written over these positions.
  std::vector<std::size_t> replay_offsets, replay_rows, replay_ends, replay_unknowns, replay_positions;
  static constexpr std::size_t dropped = static_cast<std::size_t>(-1);
  std::vector<double> g;
  // Jacobian entries by column: (row, position) pairs of column c at [incidence_start[c], incidence_start[c + 1]).
  std::vector<std::size_t> incidence_start;
  std::vector<std::pair<std::size_t, std::size_t>> incidence;
  std::vector<std::size_t> slot, product_base;
  // Normal matrix of a large cluster (upper triangle, rows stored flat), laid out for one Jacobian structure.
  std::vector<std::size_t> key_start, key_columns;
  std::vector<std::size_t> upper_start;
  std::vector<std::pair<std::size_t, double>> upper_entries;
  std::vector<std::size_t> targets;  // the entry of each product
  sparse::Scratch spd;
};

enum class Step { small_gradient, singular, found };

// Builds the damped normal equations of J and r and solves them for the step.
Step damped_step(const Jacobian& jacobian, const std::vector<double>& residuals, std::size_t unknowns,
                 double damping, double gradient_floor, std::vector<double>& step, SolveScratch& scratch);

template <class B>
void residual_values(const Problem<B>& problem, const std::vector<B>& blocks, std::vector<double>& out) {
  out.clear();
  for (const auto& block : blocks) problem.residual(block, out);
}

// Builds the cluster's Jacobian into `out`. With `replay`, `out` must hold the Jacobian this scratch last
// built for the same cluster and offsets: its analytic rows are then rewritten in place when the blocks
// answer the unknowns recorded then (and built in full otherwise).
template <class B>
void jacobian_into(Problem<B>& problem, const Cluster<B>& cluster, const std::vector<std::size_t>& offsets,
                   Jacobian& out, SolveScratch& s, bool replay = false);

}  // namespace detail

// Splits the problem into clusters of unknowns joined through shared blocks, numbered by their
// lowest unknown.
template <class B>
Clusters<B> clusters(const Problem<B>& problem) {
  const std::vector<B> blocks = problem.blocks();
  std::vector<std::vector<std::size_t>> block_vars;
  block_vars.reserve(blocks.size());
  for (const auto& block : blocks) block_vars.push_back(problem.block_vars(block));
  detail::Partition part = detail::partition(problem.unknown_count(), std::move(block_vars), problem.items());
  Clusters<B> out;
  out.clusters.resize(part.vars.size());
  for (std::size_t c = 0; c < part.vars.size(); ++c) {
    auto& cluster = out.clusters[c];
    cluster.vars = std::move(part.vars[c]);
    cluster.blocks.reserve(part.blocks[c].size());
    for (const std::size_t b : part.blocks[c]) cluster.blocks.push_back(blocks[b]);
    cluster.local_vars = std::move(part.local_vars[c]);
    cluster.items = std::move(part.items[c]);
  }
  for (const std::size_t b : part.without_unknowns) out.without_unknowns.push_back(blocks[b]);
  return out;
}

// Residual rows of the blocks at the current values.
template <class B>
ClusterResiduals<B> cluster_residuals(const Problem<B>& problem, const std::vector<B>& blocks) {
  ClusterResiduals<B> out;
  out.offsets.reserve(blocks.size() + 1);
  for (const auto& block : blocks) {
    const std::size_t before = out.values.size();
    out.offsets.push_back(before);
    problem.residual(block, out.values);
    out.owners.insert(out.owners.end(), out.values.size() - before, block);
  }
  out.offsets.push_back(out.values.size());
  return out;
}

// Sparse Jacobian of the cluster at the current values: analytic where the problem gives
// gradients, central differences otherwise. Every unknown is left as it was.
template <class B>
Jacobian cluster_jacobian(Problem<B>& problem, const Cluster<B>& cluster, const std::vector<std::size_t>& offsets) {
  Jacobian out;
  detail::SolveScratch scratch;
  detail::jacobian_into(problem, cluster, offsets, out, scratch);
  return out;
}

// Buffers and the sparse analysis a cluster solve keeps. A caller solving the same cluster again
// and again (a drag) may pass one scratch to every solve, so the structure is analysed once.
using SolveScratch = detail::SolveScratch;

// Whether a cluster solve hands back the Jacobian at its final values (the freedom analysis needs it,
// a drag does not).
enum class FinalJacobian : bool { omit, build };

// Damped least squares (Levenberg-Marquardt) on one cluster; leaves the problem at the last
// accepted values.
template <class B>
ClusterSolution<B> solve_cluster(Problem<B>& problem, const Cluster<B>& cluster, std::size_t max_iterations,
                                 double tolerance);
template <class B>
ClusterSolution<B> solve_cluster(Problem<B>& problem, const Cluster<B>& cluster, std::size_t max_iterations,
                                 double tolerance, SolveScratch& scratch,
                                 FinalJacobian final_jacobian = FinalJacobian::build);

// ---- template bodies ----

namespace detail {

// Rewrites the analytic rows of `out` over the recorded positions; false (with `out` partly written) as soon
// as a block answers otherwise than recorded.
template <class B>
bool replay_analytic(Problem<B>& problem, const Cluster<B>& cluster, const std::vector<std::size_t>& offsets,
                     Jacobian& out, SolveScratch& s) {
  std::size_t end_at = 0, entry_at = 0;
  for (std::size_t b = 0; b < cluster.blocks.size(); ++b) {
    s.gradient.clear();
    const bool analytic = problem.gradient(cluster.blocks[b], s.gradient);
    if (analytic != (s.analytic[b] != 0)) return false;
    if (!analytic) continue;
    const std::size_t count = s.gradient.row_count();
    if (count != s.replay_rows[b]) return false;
    for (std::size_t r = 0; r < count; ++r) {
      if (s.gradient.ends[r] != s.replay_ends[end_at + r]) return false;
    }
    const std::size_t entries = s.gradient.entries.size();
    for (std::size_t e = 0; e < entries; ++e) {
      if (s.gradient.entries[e].first != s.replay_unknowns[entry_at + e]) return false;
    }
    std::size_t begin = 0;
    for (std::size_t r = 0; r < count; ++r) {
      SparseRow& row = out[offsets[b] + r];
      for (auto& entry : row) entry.second = 0.0;
      const std::size_t end = s.gradient.ends[r];
      for (std::size_t e = begin; e < end; ++e) {
        const std::size_t at = s.replay_positions[entry_at + e];
        if (at != SolveScratch::dropped) row[at].second += s.gradient.entries[e].second;
      }
      begin = end;
    }
    end_at += count;
    entry_at += entries;
  }
  return true;
}

template <class B>
void jacobian_into(Problem<B>& problem, const Cluster<B>& cluster, const std::vector<std::size_t>& offsets,
                   Jacobian& out, SolveScratch& s, bool replay) {
  const std::size_t rows = offsets.empty() ? 0 : offsets.back();
  const auto& vars = cluster.vars;
  const std::size_t nblocks = cluster.blocks.size();
  if (!offsets.empty() && offsets.size() != nblocks + 1) offsets_mismatch();
  replay = replay && !offsets.empty() && out.size() == rows && offsets == s.replay_offsets &&
           replay_analytic(problem, cluster, offsets, out, s);
  if (replay) {
    for (std::size_t b = 0; b < nblocks; ++b) {
      if (s.analytic[b]) continue;
      for (std::size_t r = offsets[b]; r < offsets[b + 1]; ++r) out[r].clear();
    }
  } else {
    out.resize(rows);
    for (auto& row : out) row.clear();
    if (offsets.empty()) return;  // no rows to fill
    s.analytic.assign(nblocks, 0);
    s.replay_offsets = offsets;
    s.replay_rows.assign(nblocks, 0);
    s.replay_ends.clear();
    s.replay_unknowns.clear();
    s.replay_positions.clear();
    const LocalMap local_index(s.local_of, vars);
    for (std::size_t b = 0; b < nblocks; ++b) {
      s.gradient.clear();
      if (!problem.gradient(cluster.blocks[b], s.gradient)) continue;
      s.analytic[b] = 1;
      const std::size_t block_rows = offsets[b + 1] - offsets[b];
      if (s.gradient.row_count() > block_rows) gradient_rows_overflow();
      s.replay_rows[b] = s.gradient.row_count();
      s.replay_ends.insert(s.replay_ends.end(), s.gradient.ends.begin(), s.gradient.ends.end());
      std::size_t begin = 0;
      for (std::size_t r = 0; r < s.gradient.row_count(); ++r) {
        const std::size_t end = s.gradient.ends[r];
        s.row.clear();
        for (std::size_t e = begin; e < end; ++e) {
          const auto [unknown, derivative] = s.gradient.entries[e];
          const std::size_t local = local_index(unknown);
          if (local != LocalMap::outside) s.row.emplace_back(local, derivative);
        }
        SparseRow& row = out[offsets[b] + r];
        put_row(s.row, row);
        for (std::size_t e = begin; e < end; ++e) {
          const std::size_t unknown = s.gradient.entries[e].first;
          const std::size_t local = local_index(unknown);
          s.replay_unknowns.push_back(unknown);
          std::size_t at = SolveScratch::dropped;
          if (local != LocalMap::outside) {
            at = 0;
            while (row[at].first != local) ++at;
          }
          s.replay_positions.push_back(at);
        }
        begin = end;
      }
    }
  }
  // Central differences for the blocks without analytic rows, unknown by unknown.
  s.numeric_blocks.resize(vars.size());
  for (auto& list : s.numeric_blocks) list.clear();
  for (std::size_t b = 0; b < nblocks; ++b) {
    if (s.analytic[b]) continue;
    for (const std::size_t local : cluster.local_vars[b]) {
      auto& list = s.numeric_blocks[local];
      if (list.empty() || list.back() != b) list.push_back(b);
    }
  }
  for (std::size_t j = 0; j < vars.size(); ++j) {
    const auto& list = s.numeric_blocks[j];
    if (list.empty()) continue;
    const std::size_t unknown = vars[j];
    const double x = problem.get(unknown);
    const double h = thresholds::DIFFERENCE_STEP * std::max(std::fabs(x), 1.0);
    for (const std::size_t b : list) {
      s.plus.clear();
      s.minus.clear();
      problem.set(unknown, x + h);
      problem.residual(cluster.blocks[b], s.plus);
      problem.set(unknown, x - h);
      problem.residual(cluster.blocks[b], s.minus);
      // Rows past the block's own count would belong to other blocks.
      const std::size_t count = std::min({s.plus.size(), s.minus.size(), offsets[b + 1] - offsets[b]});
      for (std::size_t l = 0; l < count; ++l) {
        const double d = (s.plus[l] - s.minus[l]) / (2.0 * h);
        if (d != 0.0) set_entry(out[offsets[b] + l], j, d);
      }
    }
    problem.set(unknown, x);
  }
}

}  // namespace detail

template <class B>
ClusterSolution<B> solve_cluster(Problem<B>& problem, const Cluster<B>& cluster, std::size_t max_iterations,
                                 double tolerance) {
  SolveScratch scratch;
  return solve_cluster(problem, cluster, max_iterations, tolerance, scratch);
}

template <class B>
ClusterSolution<B> solve_cluster(Problem<B>& problem, const Cluster<B>& cluster, std::size_t max_iterations,
                                 double tolerance, SolveScratch& scratch, FinalJacobian final_jacobian) {
  const std::size_t n = cluster.vars.size();
  std::vector<double> x(n), trial(n), step;
  for (std::size_t i = 0; i < n; ++i) x[i] = problem.get(cluster.vars[i]);
  const ClusterResiduals<B> start = cluster_residuals(problem, cluster.blocks);
  const std::vector<std::size_t>& offsets = start.offsets;
  std::vector<double> r = start.values, r_trial;
  double r_squares = detail::sum_of_squares(r);
  double damping = thresholds::DAMPING_START;
  std::size_t k = 0;
  bool stalled = false;
  Jacobian jacobian;
  bool current = false;  // the Jacobian belongs to the current values (none moved since it was built)
  while (detail::max_magnitude(r) > tolerance) {
    if (!current) detail::jacobian_into(problem, cluster, offsets, jacobian, scratch, k > 0);
    current = true;
    ++k;
    const detail::Step outcome =
        detail::damped_step(jacobian, r, n, damping, tolerance * thresholds::GRADIENT_FRACTION, step, scratch);
    if (outcome == detail::Step::small_gradient) {
      stalled = true;
      break;
    }
    if (outcome == detail::Step::singular) {
      damping *= thresholds::DAMPING_GROW;
      if (k >= max_iterations) break;
      continue;
    }
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
      trial[i] = x[i] + step[i];
      finite = finite && std::isfinite(trial[i]);
      problem.set(cluster.vars[i], trial[i]);
    }
    detail::residual_values(problem, cluster.blocks, r_trial);
    bool accept = finite;
    for (std::size_t i = 0; accept && i < cluster.items.size(); ++i) accept = problem.item_ok(cluster.items[i]);
    const double trial_squares = accept ? detail::sum_of_squares(r_trial) : 0.0;
    accept = accept && trial_squares < r_squares;
    if (accept) {
      current = false;
      x.swap(trial);
      r.swap(r_trial);
      r_squares = trial_squares;
      damping = std::max(thresholds::DAMPING_SHRINK * damping, thresholds::DAMPING_FLOOR);
    } else {
      for (std::size_t i = 0; i < n; ++i) problem.set(cluster.vars[i], x[i]);
      damping = std::min(thresholds::DAMPING_GROW * damping, thresholds::DAMPING_CAP);
      if (damping >= thresholds::DAMPING_CAP) {
        stalled = true;
        break;
      }
    }
    if (k >= max_iterations) break;
  }
  ClusterResiduals<B> final_rows = cluster_residuals(problem, cluster.blocks);
  ClusterSolution<B> out;
  if (final_jacobian == FinalJacobian::build) {
    if (!current) detail::jacobian_into(problem, cluster, final_rows.offsets, jacobian, scratch, k > 0);
  } else {
    jacobian.clear();
  }
  out.residuals = std::move(final_rows.values);
  out.owners = std::move(final_rows.owners);
  out.jacobian = std::move(jacobian);
  out.iterations = k;
  out.stalled = stalled;
  return out;
}

}  // namespace ombric_sketch::solver::numeric
