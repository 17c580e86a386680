// Solving a 3D sketch and re-solving the clusters of dragged points: checks, the cluster solves on the
// working copy, the verdict, the freedom of every point and curve, and the copy put in place on success.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "ombric_sketch/sketch3d/solve.hpp"
#include "ombric_sketch/solver/outcome.hpp"

namespace ombric_sketch::sketch3d::solve {

using model::Constraint3;
using model::Entity3;
using solver::SolveReport;
using solver::SolveStatus;
namespace numeric = solver::numeric;
namespace shared = solver::detail;

namespace {

constexpr double INF3 = std::numeric_limits<double>::infinity();
constexpr double USABLE3 = 1e-9;

double length3(Vec3 v) { return std::hypot(std::hypot(v.x, v.y), v.z); }

bool usable3(const Sketch3& sketch, std::uint64_t id) {
  const Entity3* e = sketch.entities.get(id);
  if (e == nullptr) return false;
  if (const auto* a = std::get_if<Entity3::Arc>(&e->kind); a != nullptr && !(length3(a->normal) > USABLE3))
    return false;
  const auto size = entity_size(sketch, id);
  return size && std::isfinite(*size) && *size > USABLE3;
}

freedom::ConstraintAnalysis unknown3(const Sketch3& sketch, std::string message) {
  return freedom::ConstraintAnalysis::unknown(sketch.points.ids, sketch.entities.ids, std::move(message));
}

SolveReport refusal3(const Sketch3& sketch, std::string message) {
  return shared::refusal(sketch.points.ids, sketch.entities.ids, std::move(message));
}

SolveReport drag_refusal3(const Sketch3& sketch, std::string message, const SolveReport& previous) {
  return shared::drag_refusal(sketch.points.ids, sketch.entities.ids, std::move(message), previous);
}

freedom::FreedomState state3(std::size_t dof, std::size_t most) {
  if (dof == 0) return freedom::FreedomState::Fixed;
  return dof < most ? freedom::FreedomState::Partial : freedom::FreedomState::Free;
}

// Freedom of every point (of its three unknowns) and curve (its points' and normal's unknowns).
freedom::ConstraintAnalysis freedom3(const Spatial& s, const numeric::Solved<Block>& solved) {
  freedom::ConstraintAnalysis out;
  numeric::RankScratch scratch;
  std::vector<std::size_t> unknowns;
  out.points.insert(0, {0, freedom::FreedomState::Fixed});
  for (const std::uint64_t id : s.sketch.points.ids) {
    unknowns.clear();
    if (const auto at = s.point_unknown(id)) unknowns = {*at, *at + 1, *at + 2};
    const std::size_t dof = unknowns.empty() ? 0 : solved.projected_rank(unknowns, scratch);
    out.points.insert(id, {dof, state3(dof, 3)});
  }
  const auto items = s.items();
  for (std::size_t k = 0; k < s.item_ids.size(); ++k) {
    unknowns = items[k];
    std::ranges::sort(unknowns);
    unknowns.erase(std::unique(unknowns.begin(), unknowns.end()), unknowns.end());
    const std::size_t dof = unknowns.empty() ? 0 : solved.projected_rank(unknowns, scratch);
    // A free arc keeps 8 of its 12 unknowns: its own block ties the other four.
    std::size_t most = unknowns.size();
    if (s.normal_unknown(s.item_ids[k])) most = most > 4 ? most - 4 : 0;
    out.entities.insert(s.item_ids[k], {dof, state3(dof, most)});
  }
  return out;
}

// Relations naming a collapsed curve, in relation order.
std::vector<std::uint64_t> referring3(const Sketch3& sketch, const std::vector<std::uint64_t>& curves) {
  std::vector<std::uint64_t> out;
  for (const auto& [id, c] : sketch.constraints) {
    const auto refs = c.entity_refs();
    if (std::ranges::any_of(refs, [&](std::uint64_t e) { return std::ranges::binary_search(curves, e); }))
      out.push_back(id);
  }
  return out;
}

const Faces& no_faces() {
  static const Faces none = [](std::uint64_t) -> const linked::SurfaceRef* { return nullptr; };
  return none;
}

}  // namespace

bool nondegenerate(const Sketch3& sketch) {
  for (const std::uint64_t id : sketch.entities.ids)
    if (!usable3(sketch, id)) return false;
  return std::ranges::all_of(sketch.points.values, [](const Vec3& p) { return p.is_finite(); });
}

bool missing_face(const Sketch3& sketch, const Faces& faces) {
  for (const auto& [id, c] : sketch.constraints) {
    const auto* on = std::get_if<Constraint3::PointOnFace>(&c.kind);
    if (on == nullptr || !sketch.curved_faces.contains(on->face)) continue;
    bool available = false;
    for (const auto& [key, link] : sketch.links) {
      const auto* face = std::get_if<linked::LinkTarget3::Face>(&link.kind);
      if (face != nullptr && face->id == on->face && faces && faces(key) != nullptr) {
        available = true;
        break;
      }
    }
    if (!available) return true;
  }
  return false;
}

std::vector<std::uint64_t> collapsed(const Sketch3& before, const Sketch3& after, double scale) {
  return shared::collapsed_entities(before, after, scale,
                                    [](const Sketch3& s, std::uint64_t id) { return entity_size(s, id); });
}

SolveReport solve3_with(Sketch3& sketch, const Faces& faces, std::size_t max_iterations, double tolerance) {
  if (auto valid = sketch.validate(); !valid) return refusal3(sketch, std::move(valid.error()));
  if (!shared::options_ok(max_iterations, tolerance)) return refusal3(sketch, shared::invalid_options);
  if (!nondegenerate(sketch)) return refusal3(sketch, "Zero-length line or zero-radius geometry");
  if (missing_face(sketch, faces)) return refusal3(sketch, "A linked curved face is not available from the host");

  Spatial spatial = Spatial::new_(sketch, faces);
  const std::vector<Block> all = spatial.blocks();
  {
    const auto first = numeric::cluster_residuals(spatial, all);
    if (!std::ranges::all_of(first.values, [](double v) { return std::isfinite(v); }))
      return refusal3(sketch, "Constraint arithmetic exceeded finite numeric range");
  }
  const auto split = numeric::clusters(spatial);
  for (const auto& cluster : split.clusters) {
    if (cluster.blocks.empty()) continue;
    const std::size_t rows = numeric::cluster_residuals(spatial, cluster.blocks).values.size();
    const std::size_t n = cluster.vars.size();
    if (n > shared::MAX_CLUSTER_UNKNOWNS || rows > shared::MAX_CLUSTER_ROWS)
      return refusal3(sketch, shared::dense_limit_message(n, rows));
  }

  const std::size_t unknowns = spatial.unknown_count();
  auto gathered = shared::solve_clusters(spatial, split, max_iterations, tolerance);
  if (!gathered) return refusal3(sketch, std::move(gathered.error()));
  numeric::Solved<Block> solved = std::move(*gathered);
  {
    const auto fixed = numeric::cluster_residuals(spatial, split.without_unknowns);
    for (const double v : fixed.values) solved.unmet = solved.unmet || !(std::fabs(v) <= tolerance);
    solved.rows += fixed.values.size();
    solved.residuals.insert(solved.residuals.end(), fixed.values.begin(), fixed.values.end());
    solved.owners.insert(solved.owners.end(), fixed.owners.begin(), fixed.owners.end());
  }

  const double max_residual = shared::largest_residual(solved.residuals);
  const std::vector<std::uint64_t> gone = collapsed(sketch, spatial.sketch, spatial.scale);
  const bool converged = max_residual <= tolerance && gone.empty() && nondegenerate(spatial.sketch);
  const std::vector<std::uint64_t> extra = gone.empty() ? std::vector<std::uint64_t>{} : referring3(sketch, gone);
  solver::Verdict verdict = solver::outcome(unknowns, solved, converged, !gone.empty(), extra, tolerance);

  SolveReport report;
  if (!converged) {
    report.analysis = unknown3(sketch, verdict.message);
  } else if (!solved.unambiguous) {
    report.analysis = unknown3(sketch, shared::ambiguous_rank);
  } else {
    report.analysis = freedom3(spatial, solved);
  }
  if (converged) sketch = std::move(spatial.sketch);

  shared::put_counts(report, std::move(verdict), unknowns, solved, max_residual);
  return report;
}

SolveReport solve3(Sketch3& sketch, std::size_t max_iterations, double tolerance) {
  return solve3_with(sketch, no_faces(), max_iterations, tolerance);
}

SolveReport solve3_moved_with(Sketch3& sketch, std::span<const std::uint64_t> moved, const Faces& faces,
                              std::size_t max_iterations, const SolveReport& previous, double tolerance) {
  if (auto valid = sketch.validate(); !valid) return drag_refusal3(sketch, std::move(valid.error()), previous);
  if (!shared::options_ok(max_iterations, tolerance))
    return drag_refusal3(sketch, shared::invalid_options, previous);
  if (missing_face(sketch, faces))
    return drag_refusal3(sketch, "A linked curved face is not available from the host", previous);

  Spatial spatial = Spatial::new_(sketch, faces);
  std::vector<char> dragged(spatial.unknown_count(), 0);
  bool any = false;
  for (const std::uint64_t id : moved) {
    if (const auto at = spatial.point_unknown(id)) {
      dragged[*at] = dragged[*at + 1] = dragged[*at + 2] = 1;
      any = true;
    }
  }
  std::size_t iterations = 0;
  bool stalled = false;
  double max_residual = 0.0;
  std::vector<std::uint64_t> unmet;
  if (any) {
    const auto split = numeric::clusters(spatial);
    numeric::SolveScratch scratch;
    for (const auto& cluster : split.clusters) {
      if (!std::ranges::any_of(cluster.vars, [&](std::size_t u) { return dragged[u] != 0; })) continue;
      if (cluster.vars.size() > shared::MAX_CLUSTER_UNKNOWNS)
        return drag_refusal3(sketch, "Dense solver limit exceeded", previous);
      const auto result = numeric::solve_cluster(spatial, cluster, max_iterations, tolerance, scratch,
                                                 numeric::FinalJacobian::omit);
      iterations += result.iterations;
      stalled = stalled || result.stalled;
      max_residual = std::max(max_residual, shared::largest_residual(result.residuals));
      bool spoiled = false;
      for (std::size_t i = 0; i < result.residuals.size(); ++i) {
        const double v = result.residuals[i];
        spoiled = spoiled || !std::isfinite(v);
        if (std::fabs(v) <= tolerance) continue;
        if (const auto id = solver::constraint_id(result.owners[i])) unmet.push_back(*id);
      }
      spoiled = spoiled || !std::ranges::all_of(cluster.items, [&](std::size_t k) { return spatial.item_ok(k); });
      spoiled = spoiled || !collapsed(sketch, spatial.sketch, spatial.scale).empty();
      if (spoiled) max_residual = INF3;
    }
  }
  solver::detail::sort_unique(unmet);

  if (!(max_residual <= tolerance)) {
    SolveReport r;
    r.status = stalled ? SolveStatus::Inconsistent : SolveStatus::DidNotConverge;
    r.message = shared::drag_refused;
    r.conflicting = std::move(unmet);
    r.analysis = unknown3(sketch, shared::drag_refused);
    r.degrees_of_freedom = previous.degrees_of_freedom;
    r.redundant = previous.redundant;
    r.iterations = iterations;
    r.max_residual = max_residual;
    return r;
  }
  sketch = std::move(spatial.sketch);
  SolveReport r = previous;
  r.conflicting = std::move(unmet);
  r.iterations = iterations;
  r.max_residual = max_residual;
  return r;
}

}  // namespace ombric_sketch::sketch3d::solve
