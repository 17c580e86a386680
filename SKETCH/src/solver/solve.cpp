// Solving a whole sketch and re-solving the clusters of dragged points: checks, the cluster solves on
// the working copy, the verdict, the freedom analysis, and the copy put in place only on success.
#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "solver/geometry.hpp"
#include "solver/split.hpp"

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

// `collapsed` over the given items of the problem (positions in its entity list, any order, repeats
// allowed): the entities among them, in entity order, that the working copy shrinks to nothing.
std::vector<std::uint64_t> collapsed_items(const Sketch& before, const Planar& planar, std::vector<std::size_t>& items) {
  std::ranges::sort(items);
  items.erase(std::unique(items.begin(), items.end()), items.end());
  const double threshold = planar.setup.scale * thresholds::COLLAPSE_FRACTION;
  std::vector<std::uint64_t> out;
  for (const std::size_t i : items) {
    const std::uint64_t id = planar.item_ids[i];
    const auto now = entity_size(planar.sketch, id);
    if (!now || !(*now <= threshold)) continue;
    const auto was = entity_size(before, id);
    if (!was || *was > threshold) out.push_back(id);
  }
  return out;
}

// Puts the solved copy in place: texts follow their lines, labels follow their geometry.
void commit(Sketch& sketch, Sketch&& solved) {
  solved.after_solve();
  solved.rebase_dimension_positions(sketch);
  sketch = std::move(solved);
}

// The report of a solve from what its clusters gathered: the verdict, the analysis (`analyse()` when the solve
// converged with unambiguous ranks) and the counts; the working copy is put in place when it converged.
template <class Analyse>
SolveReport solve_report(Sketch& sketch, Planar& planar, const numeric::Solved<Block>& solved, std::size_t unknowns,
                         const std::vector<std::uint64_t>& gone, bool converged, double max_residual, double tolerance,
                         Analyse&& analyse) {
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
    report.analysis = analyse();
  }
  if (converged) commit(sketch, std::move(planar.sketch));

  detail::put_counts(report, std::move(verdict), unknowns, solved, max_residual);
  return report;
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

void sort_unique_numbers(std::vector<std::uint32_t>& numbers) {
  std::ranges::sort(numbers);
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

}  // namespace detail

SolveReport solve(Sketch& sketch, std::size_t max_iterations, double tolerance) {
  if (auto valid = sketch.validate(); !valid) return refusal(sketch, std::move(valid.error()));
  if (!options_ok(max_iterations, tolerance)) return refusal(sketch, invalid_options);
  Planar planar = Planar::new_(sketch);
  if (!detail::nondegenerate(detail::Lookup{planar.sketch, planar.index}))
    return refusal(sketch, "Zero-length line or zero-radius geometry");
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
  const bool converged =
      max_residual <= tolerance && gone.empty() && detail::nondegenerate(detail::Lookup{planar.sketch, planar.index});
  return solve_report(sketch, planar, solved, unknowns, gone, converged, max_residual, tolerance,
                      [&] { return geometry_freedom(planar.sketch, planar.layout, solved); });
}

namespace {

// The drag solve; a satisfied drag's report is `taken` (moved from) when given, a copy of `previous` otherwise.
SolveReport drag_solve(Sketch& sketch, std::span<const std::uint64_t> moved, std::size_t max_iterations,
                       const SolveReport& previous, SolveReport* taken, double tolerance) {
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
  // Only the dragged clusters are built.
  const detail::Split split = detail::split(planar);
  std::vector<std::uint32_t> wanted;
  for (std::size_t u = 0; u < unknowns; ++u)
    if (dragged[u] != 0) wanted.push_back(split.of_unknown[u]);
  detail::sort_unique_numbers(wanted);
  const std::vector<numeric::Cluster<Block>> chosen = detail::clusters_of(planar, split, wanted);
  std::size_t iterations = 0;
  bool stalled = false;
  double max_residual = 0.0;
  std::vector<std::uint64_t> unmet;
  std::vector<std::size_t> moved_items;
  numeric::SolveScratch scratch;
  for (const auto& cluster : chosen) {
    if (cluster.vars.size() > MAX_CLUSTER_UNKNOWNS)
      return drag_refusal(sketch, "Dense solver limit exceeded", previous);
    const auto result =
        numeric::solve_cluster(planar, cluster, max_iterations, tolerance, scratch, numeric::FinalJacobian::omit);
    moved_items.insert(moved_items.end(), cluster.items.begin(), cluster.items.end());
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
  // Clusters left alone keep their sizes, so one look at the solved ones after all solves sees every collapse.
  if (!chosen.empty() && !collapsed_items(sketch, planar, moved_items).empty()) max_residual = INF;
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
  SolveReport r = taken != nullptr ? std::move(*taken) : previous;
  r.conflicting.clear();
  r.iterations = iterations;
  r.max_residual = max_residual;
  return r;
}

}  // namespace

SolveReport solve_moved(Sketch& sketch, std::span<const std::uint64_t> moved, std::size_t max_iterations,
                        const SolveReport& previous, double tolerance) {
  return drag_solve(sketch, moved, max_iterations, previous, nullptr, tolerance);
}

SolveReport solve_moved(Sketch& sketch, std::span<const std::uint64_t> moved, std::size_t max_iterations,
                        SolveReport&& previous, double tolerance) {
  return drag_solve(sketch, moved, max_iterations, previous, &previous, tolerance);
}

namespace {

// Calls visit(was position, now position) for every id one map holds and the other does not, or both hold with
// values that are not `same`; an absent side is `npos`.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
template <class T, class Same, class Visit>
void each_difference(const idmap::IdMap<T>& was, const idmap::IdMap<T>& now, Same&& same, Visit&& visit) {
  std::size_t i = 0, j = 0;
  while (i < was.size() || j < now.size()) {
    if (j == now.size() || (i < was.size() && was.ids[i] < now.ids[j])) {
      visit(i++, npos);
    } else if (i == was.size() || now.ids[j] < was.ids[i]) {
      visit(npos, j++);
    } else {
      if (!same(was.values[i], now.values[j])) visit(i, j);
      ++i;
      ++j;
    }
  }
}

bool same_bits(const model::Vec2& a, const model::Vec2& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// The unknown of `other` standing for unknown u of `from`, or `none`.
std::size_t counterpart(const Planar& from, const Planar& other, std::size_t u) {
  const Variable& v = from.layout.variables[u];
  if (v.kind == Variable::Kind::Radius) return other.radius(v.id);
  const std::size_t x = other.point_x(v.id);
  if (x == Planar::none) return Planar::none;
  return v.kind == Variable::Kind::X ? x : x + 1;
}

// One side of a change: its problem, its clusters, and which of them are solved again.
struct ChangeSide {
  const Planar& planar;
  detail::Split split;
  std::vector<char> unknown_dirty;
  std::vector<char> chosen;  // per cluster
  std::vector<std::uint32_t> queue;

  explicit ChangeSide(const Planar& p) : planar(p), unknown_dirty(p.unknown_count(), 0) {}
  void take(detail::Split s) {
    split = std::move(s);
    chosen.assign(split.count, 0);
  }
  void mark(const std::vector<std::size_t>& unknowns) {
    for (const std::size_t u : unknowns) unknown_dirty[u] = 1;
  }
  void mark_point(std::uint64_t id) {
    if (const std::size_t x = planar.point_x(id); x != Planar::none) unknown_dirty[x] = unknown_dirty[x + 1] = 1;
  }
  void choose(std::uint32_t c) {
    if (chosen[c] != 0) return;
    chosen[c] = 1;
    queue.push_back(c);
  }
  std::vector<std::uint32_t> numbers() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c = 0; c < split.count; ++c)
      if (chosen[c] != 0) out.push_back(c);
    return out;
  }
};

}  // namespace

namespace {

// The changed solve; the report of the solved base itself is `taken` (moved from) when given.
SolveReport changed_solve(Sketch& sketch, const Sketch& base, const SolveReport& previous, SolveReport* taken,
                          std::size_t max_iterations, double tolerance) {
  // What the previous report says of the geometry carries over only from a converged, analysed solve of `base`
  // under the same held points, reference dimensions and text paths.
  const auto& kept = previous.analysis;
  const bool reusable = previous.solved() && !kept.message && sketch.linked == base.linked &&
                        sketch.driven == base.driven && sketch.text_along == base.text_along &&
                        kept.entities.ids == base.entities.ids && kept.points.size() == base.points.size() + 1 &&
                        std::ranges::equal(std::span(kept.points.ids).subspan(1), base.points.ids);
  if (!reusable) return solve(sketch, max_iterations, tolerance);

  if (auto valid = sketch.validate(); !valid) return refusal(sketch, std::move(valid.error()));
  if (!options_ok(max_iterations, tolerance)) return refusal(sketch, invalid_options);
  // The solved sketch itself: every row is met, so no cluster moves and every analysis is found again as it
  // was (without direction rows, the scale it was found with does not matter).
  if (previous.max_residual <= tolerance && sketch == base &&
      std::ranges::none_of(base.constraints.values, detail::weighs_by_scale)) {
    SolveReport same = taken != nullptr ? std::move(*taken) : previous;
    same.iterations = 0;
    return same;
  }
  Planar planar = Planar::new_(sketch);
  if (!detail::nondegenerate(detail::Lookup{planar.sketch, planar.index}))
    return refusal(sketch, "Zero-length line or zero-radius geometry");
  Planar was = Planar::new_(base);
  // Every row once, block by block; the block of each row is kept as its position in the block list.
  ChangeSide now(planar), then(was);
  now.take(detail::split(planar));
  std::vector<double> first;
  std::vector<std::uint32_t> first_block;
  first.reserve(planar.unknown_count());
  first_block.reserve(planar.unknown_count());
  for (std::size_t b = 0; b < now.split.blocks.size(); ++b) {
    planar.residual(now.split.blocks[b], first);
    first_block.resize(first.size(), static_cast<std::uint32_t>(b));
  }
  if (!std::ranges::all_of(first, [](double v) { return std::isfinite(v); }))
    return refusal(sketch, "Constraint arithmetic exceeded finite numeric range");

  // Unknowns touched by the change, on both sides.
  std::vector<char> point_dirty(sketch.points.size(), 0), entity_dirty(sketch.entities.size(), 0);
  std::vector<char> entity_was_dirty(base.entities.size(), 0), relation_was_dirty(base.constraints.size(), 0);
  std::vector<std::size_t> unknowns;
  each_difference(base.points, sketch.points, same_bits, [&](std::size_t i, std::size_t j) {
    if (i != npos) then.mark_point(base.points.ids[i]);
    if (j != npos) {
      now.mark_point(sketch.points.ids[j]);
      point_dirty[j] = 1;
    }
  });
  each_difference(base.entities, sketch.entities, std::equal_to<>{}, [&](std::size_t i, std::size_t j) {
    if (i != npos) {
      was.item_unknowns(i, unknowns);
      then.mark(unknowns);
      entity_was_dirty[i] = 1;
    }
    if (j != npos) {
      planar.item_unknowns(j, unknowns);
      now.mark(unknowns);
      entity_dirty[j] = 1;
    }
  });
  const auto mark_relation = [&](std::uint64_t id, bool before, bool after) {
    if (before) {
      was.block_unknowns(Block::constraint(id), unknowns);
      then.mark(unknowns);
    }
    if (after) {
      planar.block_unknowns(Block::constraint(id), unknowns);
      now.mark(unknowns);
    }
  };
  each_difference(base.constraints, sketch.constraints, std::equal_to<>{}, [&](std::size_t i, std::size_t j) {
    if (i != npos) relation_was_dirty[i] = 1;
    mark_relation(i != npos ? base.constraints.ids[i] : sketch.constraints.ids[j], i != npos, j != npos);
  });
  // Rows weighed by the length scale depend on every curve's size, and `previous` does not say which scale it
  // was found with (that of the sketch before it was solved): their clusters are solved again.
  for (const auto [id, c] : base.constraints)
    if (detail::weighs_by_scale(c)) mark_relation(id, true, false);
  for (const auto [id, c] : sketch.constraints)
    if (detail::weighs_by_scale(c)) mark_relation(id, false, true);
  each_difference(was.setup.joints, planar.setup.joints, std::equal_to<>{}, [&](std::size_t i, std::size_t j) {
    const std::uint64_t id = i != npos ? was.setup.joints.ids[i] : planar.setup.joints.ids[j];
    mark_relation(id, base.constraints.contains(id), sketch.constraints.contains(id));
  });

  then.take(detail::split_from(was, planar, now.split, entity_was_dirty, relation_was_dirty));

  // Per cluster of the sketch, the clusters its entities reach (a text following a line reaches the line's).
  std::vector<std::uint32_t> reach_start(now.split.count + 1, 0), reach;
  {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (cluster, cluster reached)
    std::vector<std::uint32_t> owners;
    std::vector<std::uint64_t> line_points;
    for (std::size_t i = 0; i < planar.item_ids.size(); ++i) {
      planar.item_unknowns(i, unknowns);
      if (const std::uint64_t* line = sketch.text_along.get(planar.item_ids[i])) {
        if (const model::Entity* e = sketch.entities.get(*line)) {
          e->points_into(line_points);
          for (const std::uint64_t p : line_points) {
            if (const std::size_t x = planar.point_x(p); x != Planar::none) unknowns.push_back(x);
          }
        }
      }
      owners.clear();
      for (const std::size_t u : unknowns) owners.push_back(now.split.of_unknown[u]);
      detail::sort_unique_numbers(owners);
      if (owners.size() < 2) continue;
      for (const std::uint32_t a : owners)
        for (const std::uint32_t b : owners)
          if (a != b) pairs.emplace_back(a, b);
    }
    std::ranges::sort(pairs);
    for (const auto& [a, b] : pairs) ++reach_start[a + 1];
    for (std::size_t c = 0; c < now.split.count; ++c) reach_start[c + 1] += reach_start[c];
    for (const auto& [a, b] : pairs) reach.push_back(b);
  }

  // Clusters solved again: those holding a touched unknown on either side, closed under shared points and under
  // entities spanning clusters. Every other cluster is the same on both sides, values included.
  for (std::size_t u = 0; u < planar.unknown_count(); ++u)
    if (now.unknown_dirty[u] != 0) now.choose(now.split.of_unknown[u]);
  for (std::size_t u = 0; u < was.unknown_count(); ++u)
    if (then.unknown_dirty[u] != 0) then.choose(then.split.of_unknown[u]);
  while (!now.queue.empty() || !then.queue.empty()) {
    for (ChangeSide* side : {&now, &then}) {
      ChangeSide& other = side == &now ? then : now;
      while (!side->queue.empty()) {
        const std::uint32_t c = side->queue.back();
        side->queue.pop_back();
        for (std::uint32_t k = side->split.starts[c]; k < side->split.starts[c + 1]; ++k) {
          const std::size_t v = counterpart(side->planar, other.planar, side->split.members[k]);
          if (v != Planar::none) other.choose(other.split.of_unknown[v]);
        }
        if (side == &now)
          for (std::uint32_t k = reach_start[c]; k < reach_start[c + 1]; ++k) now.choose(reach[k]);
      }
    }
  }

  // The base's share of the previous counts, taken off them: the rest is what the untouched clusters hold.
  const std::size_t base_unknowns = was.unknown_count();
  if (previous.degrees_of_freedom > base_unknowns) return solve(sketch, max_iterations, tolerance);
  std::size_t rest_rank = base_unknowns - previous.degrees_of_freedom;
  std::size_t rest_rows = previous.redundant + rest_rank;
  {
    std::size_t rank = 0, rows = 0;
    for (const auto& cluster : detail::clusters_of(was, then.split, then.numbers())) {
      if (cluster.blocks.empty()) continue;
      const auto rows_at = numeric::cluster_residuals(was, cluster.blocks);
      // A cluster without direction rows was met at the base's scale as at any; one met at another scale
      // may miss it here.
      const bool weighed = std::ranges::any_of(cluster.blocks, [&](const Block& b) {
        return b.kind == Block::Kind::Constraint && detail::weighs_by_scale(base.constraints[b.id]);
      });
      if (!weighed && !(detail::largest_residual(rows_at.values) <= tolerance))
        return solve(sketch, max_iterations, tolerance);
      const numeric::Jacobian jacobian = numeric::cluster_jacobian(was, cluster, rows_at.offsets);
      // The previous solve found every rank unambiguous; one that is not here cannot be matched.
      const auto analysed = numeric::cluster_freedom(jacobian, rows_at.values.size(), cluster.vars.size());
      if (!analysed.unambiguous) return solve(sketch, max_iterations, tolerance);
      rows += rows_at.values.size();
      rank += analysed.rank;
    }
    std::vector<double> fixed;
    for (std::size_t b = 0; b < then.split.blocks.size(); ++b)
      if (then.split.of_block[b] == detail::Split::none) block_residual(base, was.setup, then.split.blocks[b], fixed);
    rows += fixed.size();
    if (rank > rest_rank || rows > rest_rows) return solve(sketch, max_iterations, tolerance);
    rest_rank -= rank;
    rest_rows -= rows;
  }

  // Rows of the untouched clusters: already met, so their largest magnitude stands; rows of the solved ones are
  // counted for the size check.
  const std::vector<std::uint32_t> numbers = now.numbers();
  std::vector<std::size_t> cluster_rows(now.split.count, 0);
  double rest_residual = 0.0;
  std::size_t untouched_rows = 0;
  for (std::size_t r = 0; r < first.size(); ++r) {
    const std::uint32_t c = now.split.of_block[first_block[r]];
    if (c == detail::Split::none) continue;
    if (now.chosen[c] != 0) {
      ++cluster_rows[c];
      continue;
    }
    if (!(std::fabs(first[r]) <= tolerance)) return solve(sketch, max_iterations, tolerance);
    rest_residual = std::max(rest_residual, std::fabs(first[r]));
    ++untouched_rows;
  }
  if (untouched_rows != rest_rows) return solve(sketch, max_iterations, tolerance);
  numeric::Clusters<Block> split;
  split.clusters = detail::clusters_of(planar, now.split, numbers);
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const auto& cluster = split.clusters[k];
    if (cluster.blocks.empty()) continue;
    const std::size_t n = cluster.vars.size(), rows = cluster_rows[numbers[k]];
    if (n > MAX_CLUSTER_UNKNOWNS || rows > MAX_CLUSTER_ROWS) return refusal(sketch, detail::dense_limit_message(n, rows));
  }

  const std::size_t unknown_total = planar.unknown_count();
  auto gathered = detail::solve_clusters(planar, split, max_iterations, tolerance);
  if (!gathered) return refusal(sketch, std::move(gathered.error()));
  numeric::Solved<Block> solved = std::move(*gathered);
  std::vector<double> fixed_rows;
  for (std::size_t b = 0; b < now.split.blocks.size(); ++b) {
    if (now.split.of_block[b] != detail::Split::none) continue;
    const std::size_t before = fixed_rows.size();
    block_residual(planar.sketch, planar.setup, now.split.blocks[b], fixed_rows);
    solved.owners.insert(solved.owners.end(), fixed_rows.size() - before, now.split.blocks[b]);
  }
  for (const double v : fixed_rows) solved.unmet = solved.unmet || !(std::fabs(v) <= tolerance);
  solved.rows += fixed_rows.size() + rest_rows;
  solved.rank += rest_rank;
  solved.residuals.insert(solved.residuals.end(), fixed_rows.begin(), fixed_rows.end());

  // Only the solved clusters' geometry moved: the rest keeps its sizes and stays finite.
  std::vector<std::size_t> items;
  for (const auto& cluster : split.clusters) items.insert(items.end(), cluster.items.begin(), cluster.items.end());
  const double max_residual = std::max(detail::largest_residual(solved.residuals), rest_residual);
  const std::vector<std::uint64_t> gone = collapsed_items(sketch, planar, items);
  bool whole = std::ranges::all_of(items, [&](std::size_t i) { return planar.item_ok(i); });
  for (const auto& cluster : split.clusters)
    for (const std::size_t u : cluster.vars) whole = whole && std::isfinite(planar.get(u));
  const bool converged = max_residual <= tolerance && gone.empty() && whole;
  // Entries of geometry in the solved clusters are found again; the others are the previous ones.
  const auto analyse = [&] {
    std::vector<char> wanted_points = point_dirty, wanted_entities = entity_dirty;
    for (std::size_t i = 0; i < sketch.points.size(); ++i) {
      const std::size_t x = planar.point_x(sketch.points.ids[i]);
      if (x != Planar::none && now.chosen[now.split.of_unknown[x]] != 0) wanted_points[i] = 1;
    }
    for (const auto& cluster : split.clusters)
      for (const std::size_t i : cluster.items) wanted_entities[i] = 1;
    for (const auto [text, line] : sketch.text_along) {
      const std::size_t t = static_cast<std::size_t>(std::ranges::lower_bound(sketch.entities.ids, text) -
                                                     sketch.entities.ids.begin());
      const std::size_t l = static_cast<std::size_t>(std::ranges::lower_bound(sketch.entities.ids, line) -
                                                     sketch.entities.ids.begin());
      if (t < sketch.entities.size() && sketch.entities.ids[t] == text && l < sketch.entities.size() &&
          sketch.entities.ids[l] == line && wanted_entities[l] != 0)
        wanted_entities[t] = 1;
    }
    return detail::geometry_freedom_of(planar.sketch, planar.layout, solved, wanted_points, wanted_entities, kept);
  };
  return solve_report(sketch, planar, solved, unknown_total, gone, converged, max_residual, tolerance, analyse);
}

}  // namespace

SolveReport solve_changed(Sketch& sketch, const Sketch& base, const SolveReport& previous, std::size_t max_iterations,
                          double tolerance) {
  return changed_solve(sketch, base, previous, nullptr, max_iterations, tolerance);
}

SolveReport solve_changed(Sketch& sketch, const Sketch& base, SolveReport&& previous, std::size_t max_iterations,
                          double tolerance) {
  return changed_solve(sketch, base, previous, &previous, max_iterations, tolerance);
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
