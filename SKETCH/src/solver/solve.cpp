// Solving a whole sketch and re-solving the clusters of dragged points: checks, the cluster solves on
// the working copy, the verdict, the freedom analysis, and the copy put in place only on success.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::solver {

namespace {

using model::Sketch;

constexpr double INF = std::numeric_limits<double>::infinity();
using detail::MAX_CLUSTER_UNKNOWNS;
using detail::MAX_CLUSTER_ROWS;
using detail::options_ok;
using detail::invalid_options;
using detail::ambiguous_rank;
using detail::drag_refused;

freedom::ConstraintAnalysis unknown_analysis(const Sketch& sketch, std::string message) {
  return freedom::ConstraintAnalysis::unknown(sketch.points.ids, sketch.entities.ids, std::move(message));
}

SolveReport refusal(const Sketch& sketch, std::string message) {
  return detail::refusal(sketch.points.ids, sketch.entities.ids, std::move(message));
}

SolveReport drag_refusal(const Sketch& sketch, std::string message, const SolveReport& previous) {
  return detail::drag_refusal(sketch.points.ids, sketch.entities.ids, std::move(message), previous);
}

// Rows of every block, by block id (entity and relation ids never coincide), from the first evaluation.
struct RowCounts {
  std::vector<std::pair<std::uint64_t, std::size_t>> by_id;  // sorted by id

  explicit RowCounts(const Residuals& r) {
    for (std::size_t i = 0; i < r.owners.size(); ++i) {
      if (i == 0 || !(r.owners[i] == r.owners[i - 1])) by_id.emplace_back(r.owners[i].id, 0);
      ++by_id.back().second;
    }
    std::ranges::sort(by_id);
  }
  std::size_t of(const Block& b) const {
    const auto it = std::ranges::lower_bound(by_id, std::pair{b.id, std::size_t{0}});
    return it != by_id.end() && it->first == b.id ? it->second : 0;
  }
};

// Relations of the sketch that name a collapsed entity, in relation order.
std::vector<std::uint64_t> referring(const Sketch& sketch, const std::vector<std::uint64_t>& entities) {
  std::vector<std::uint64_t> out, refs;
  for (const auto [id, c] : sketch.constraints) {
    c.entity_refs_into(refs);
    if (std::ranges::any_of(refs, [&](std::uint64_t e) { return std::ranges::binary_search(entities, e); }))
      out.push_back(id);
  }
  return out;
}

// Puts the solved copy in place: texts follow their lines, labels follow their geometry.
void commit(Sketch& sketch, Sketch&& solved) {
  solved.after_solve();
  solved.rebase_dimension_positions(sketch);
  sketch = std::move(solved);
}

}  // namespace

std::string_view status_name(SolveStatus status) {
  switch (status) {
    case SolveStatus::UnderConstrained:
      return "UnderConstrained";
    case SolveStatus::FullyConstrained:
      return "FullyConstrained";
    case SolveStatus::Inconsistent:
      return "Inconsistent";
    case SolveStatus::DidNotConverge:
      return "DidNotConverge";
    case SolveStatus::Invalid:
      break;
  }
  return "Invalid";
}

namespace detail {

bool options_ok(std::size_t max_iterations, double tolerance) {
  return max_iterations >= 1 && tolerance > 0.0 && std::isfinite(tolerance);
}

SolveReport refusal(const std::vector<std::uint64_t>& points, const std::vector<std::uint64_t>& entities,
                    std::string message) {
  SolveReport r;
  r.status = SolveStatus::Invalid;
  r.max_residual = std::numeric_limits<double>::infinity();
  r.analysis = freedom::ConstraintAnalysis::unknown(points, entities, message);
  r.message = std::move(message);
  return r;
}

SolveReport drag_refusal(const std::vector<std::uint64_t>& points, const std::vector<std::uint64_t>& entities,
                         std::string message, const SolveReport& previous) {
  SolveReport r = refusal(points, entities, std::move(message));
  r.degrees_of_freedom = previous.degrees_of_freedom;
  r.redundant = previous.redundant;
  return r;
}

std::string dense_limit_message(std::size_t unknowns, std::size_t rows) {
  return "Dense solver limit exceeded: a connected cluster of " + std::to_string(unknowns) + " parameters and " +
         std::to_string(rows) + " equations (maximum " + std::to_string(MAX_CLUSTER_UNKNOWNS) + " and " +
         std::to_string(MAX_CLUSTER_ROWS) + ")";
}

bool all_finite(const numeric::Jacobian& jacobian) {
  return std::ranges::all_of(jacobian, [](const numeric::SparseRow& row) {
    return std::ranges::all_of(row, [](const auto& e) { return std::isfinite(e.second); });
  });
}

bool all_finite(const numeric::DenseMatrix& matrix) {
  return std::ranges::all_of(matrix, [](const std::vector<double>& row) {
    return std::ranges::all_of(row, [](double v) { return std::isfinite(v); });
  });
}

double largest_residual(const std::vector<double>& rows) {
  double out = 0.0;
  for (const double v : rows) out = std::isnan(v) ? std::numeric_limits<double>::infinity() : std::max(out, std::fabs(v));
  return out;
}

numeric::DenseMatrix identity(std::size_t n) {
  numeric::DenseMatrix m(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) m[i][i] = 1.0;
  return m;
}

Verdict verdict(std::size_t unknowns, std::size_t rank, bool unmet, bool converged, bool collapsed) {
  Verdict out;
  if (converged) {
    const std::size_t d = unknowns > rank ? unknowns - rank : 0;
    if (d == 0) {
      out.status = SolveStatus::FullyConstrained;
      out.message = "Fully constrained";
    } else {
      out.status = SolveStatus::UnderConstrained;
      out.message = std::to_string(d) + " degrees of freedom";
    }
  } else if (collapsed) {
    out.status = SolveStatus::Inconsistent;
    out.message = "Conflicting constraints: they would shrink a curve to nothing";
  } else if (unmet) {
    out.status = SolveStatus::Inconsistent;
    out.message = "Conflicting constraints: they cannot all be met";
  } else {
    out.status = SolveStatus::DidNotConverge;
    out.message = "Solver did not converge; geometry preserved";
  }
  return out;
}

void sort_unique(std::vector<std::uint64_t>& ids) {
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace detail

SolveReport solve(Sketch& sketch, std::size_t max_iterations, double tolerance) {
  if (auto valid = sketch.validate(); !valid) return refusal(sketch, std::move(valid.error()));
  if (!options_ok(max_iterations, tolerance)) return refusal(sketch, invalid_options);
  if (!nondegenerate(sketch)) return refusal(sketch, "Zero-length line or zero-radius geometry");

  Planar planar = Planar::new_(sketch);
  const Residuals first = residuals(planar.sketch, planar.setup);
  if (!std::ranges::all_of(first.values, [](double v) { return std::isfinite(v); }))
    return refusal(sketch, "Constraint arithmetic exceeded finite numeric range");

  const auto split = numeric::clusters(planar);
  {
    const RowCounts counts(first);
    for (const auto& cluster : split.clusters) {
      if (cluster.blocks.empty()) continue;
      std::size_t rows = 0;
      for (const Block& b : cluster.blocks) rows += counts.of(b);
      const std::size_t n = cluster.vars.size();
      if (n > MAX_CLUSTER_UNKNOWNS || rows > MAX_CLUSTER_ROWS) {
        return refusal(sketch, detail::dense_limit_message(n, rows));
      }
    }
  }

  const std::size_t unknowns = planar.unknown_count();
  auto gathered = detail::solve_clusters(planar, split, max_iterations, tolerance);
  if (!gathered) return refusal(sketch, std::move(gathered.error()));
  numeric::Solved<Block> solved = std::move(*gathered);
  std::vector<double> fixed_rows;
  for (const Block& b : split.without_unknowns) {
    const std::size_t before = fixed_rows.size();
    block_residual(planar.sketch, planar.setup, b, fixed_rows);
    solved.owners.insert(solved.owners.end(), fixed_rows.size() - before, b);
  }
  for (const double v : fixed_rows) solved.unmet = solved.unmet || !(std::fabs(v) <= tolerance);
  solved.rows += fixed_rows.size();
  solved.residuals.insert(solved.residuals.end(), fixed_rows.begin(), fixed_rows.end());

  const double max_residual = detail::largest_residual(solved.residuals);
  const std::vector<std::uint64_t> gone = collapsed(sketch, planar.sketch, planar.setup.scale);
  const bool converged = max_residual <= tolerance && gone.empty() && nondegenerate(planar.sketch);
  std::vector<std::uint64_t> extra;
  if (!gone.empty()) {
    std::vector<std::uint64_t> sorted = gone;
    std::ranges::sort(sorted);
    extra = referring(sketch, sorted);
  }
  Verdict verdict = outcome(unknowns, solved, converged, !gone.empty(), extra, tolerance);

  SolveReport report;
  if (!converged) {
    report.analysis = unknown_analysis(sketch, verdict.message);
  } else if (!solved.unambiguous) {
    report.analysis = unknown_analysis(sketch, ambiguous_rank);
  } else {
    report.analysis = geometry_freedom(planar.sketch, planar.layout, solved);
  }
  if (converged) commit(sketch, std::move(planar.sketch));

  report.status = verdict.status;
  report.message = std::move(verdict.message);
  report.conflicting = std::move(verdict.conflicting);
  report.degrees_of_freedom = unknowns > solved.rank ? unknowns - solved.rank : 0;
  report.redundant = solved.rows > solved.rank ? solved.rows - solved.rank : 0;
  report.iterations = solved.iterations;
  report.max_residual = max_residual;
  return report;
}

SolveReport solve_moved(Sketch& sketch, std::span<const std::uint64_t> moved, std::size_t max_iterations,
                        const SolveReport& previous, double tolerance) {
  if (auto valid = sketch.validate(); !valid) return drag_refusal(sketch, std::move(valid.error()), previous);
  if (!options_ok(max_iterations, tolerance)) return drag_refusal(sketch, invalid_options, previous);

  Planar planar = Planar::new_(sketch);
  const std::size_t unknowns = planar.unknown_count();
  std::vector<char> dragged(unknowns, 0);
  for (const std::uint64_t id : moved) {
    if (const auto* xy = planar.layout.points.get(id)) {
      dragged[xy->first] = 1;
      dragged[xy->second] = 1;
    }
  }
  const auto split = numeric::clusters(planar);
  std::size_t iterations = 0;
  bool stalled = false, solved_any = false;
  double max_residual = 0.0;
  std::vector<std::uint64_t> unmet;
  numeric::SolveScratch scratch;
  for (const auto& cluster : split.clusters) {
    if (!std::ranges::any_of(cluster.vars, [&](std::size_t u) { return dragged[u] != 0; })) continue;
    if (cluster.vars.size() > MAX_CLUSTER_UNKNOWNS)
      return drag_refusal(sketch, "Dense solver limit exceeded", previous);
    const auto result =
        numeric::solve_cluster(planar, cluster, max_iterations, tolerance, scratch, numeric::FinalJacobian::omit);
    solved_any = true;
    iterations += result.iterations;
    stalled = stalled || result.stalled;
    max_residual = std::max(max_residual, detail::largest_residual(result.residuals));
    for (std::size_t i = 0; i < result.residuals.size(); ++i) {
      if (std::fabs(result.residuals[i]) <= tolerance) continue;
      if (const auto id = constraint_id(result.owners[i])) unmet.push_back(*id);
    }
    if (!std::ranges::all_of(cluster.items, [&](std::size_t item) { return planar.item_ok(item); }))
      max_residual = INF;
  }
  // Clusters left alone keep their sizes, so one look after all solves sees every collapse.
  if (solved_any && !collapsed(sketch, planar.sketch, planar.setup.scale).empty()) max_residual = INF;
  detail::sort_unique(unmet);

  if (!(max_residual <= tolerance)) {
    SolveReport r;
    r.status = stalled ? SolveStatus::Inconsistent : SolveStatus::DidNotConverge;
    r.message = drag_refused;
    r.conflicting = std::move(unmet);
    r.analysis = unknown_analysis(sketch, drag_refused);
    r.degrees_of_freedom = previous.degrees_of_freedom;
    r.redundant = previous.redundant;
    r.iterations = iterations;
    r.max_residual = max_residual;
    return r;
  }
  commit(sketch, std::move(planar.sketch));
  SolveReport r = previous;
  r.conflicting.clear();
  r.iterations = iterations;
  r.max_residual = max_residual;
  return r;
}

Definition SolveReport::definition() const {
  switch (status) {
    case SolveStatus::UnderConstrained:
      return Definition::UnderDefined{degrees_of_freedom};
    case SolveStatus::FullyConstrained:
      return Definition::FullyDefined{};
    case SolveStatus::Inconsistent:
      return Definition::Conflicting{conflicting};
    case SolveStatus::DidNotConverge:
    case SolveStatus::Invalid:
      break;
  }
  return Definition::Unsolved{message};
}

std::string Definition::label() const {
  struct Label {
    std::string operator()(const Empty&) const { return "Empty"; }
    std::string operator()(const FullyDefined&) const { return "Fully defined"; }
    std::string operator()(const UnderDefined& d) const { return "Under defined · " + std::to_string(d.dof) + " DOF"; }
    std::string operator()(const Conflicting& c) const {
      return "Conflicting · " + std::to_string(c.ids.size()) + " relations";
    }
    std::string operator()(const Unsolved& u) const { return "Unsolved · " + u.message; }
  };
  return std::visit(Label{}, kind);
}

}  // namespace ombric_sketch::solver
