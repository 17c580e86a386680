// The planar solver's view of a sketch: which numbers are unknowns, the residual blocks and their
// rows, the length scale and tangent joints, entity sizes and the check that no geometry has collapsed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/freedom.hpp"
#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver/numeric.hpp"
#include "ombric_sketch/solver/outcome.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::solver {

// Bounds of the length scale (mm) that weighs angular residuals.
inline constexpr double MIN_SCALE = 1.0;
inline constexpr double MAX_SCALE = 1e6;

// The largest of 1, every line's length and every circle's or arc's radius, at most 1e6.
double length_scale(const model::Sketch& sketch);

struct Setup {
  double scale = 1.0;
  // Tangent and internal tangent relation id -> the arc's end point where the two curves meet.
  idmap::IdMap<std::uint64_t> joints;

  friend bool operator==(const Setup&, const Setup&) = default;

  // Finds the joints of the sketch's tangent relations; the scale is taken as given.
  static Setup new_(const model::Sketch& sketch, double scale);
};

// One unknown: a point's x or y, or a circle's radius (an ellipse's minor semi-axis).
struct Variable {
  enum class Kind : std::uint8_t { X, Y, Radius };
  Kind kind = Kind::X;
  std::uint64_t id = 0;  // point id, or entity id for Radius

  friend bool operator==(const Variable&, const Variable&) = default;
};

struct Layout {
  std::vector<Variable> variables;                           // position = global unknown index
  idmap::IdMap<std::pair<std::size_t, std::size_t>> points;  // point id -> (X index, Y index)
  idmap::IdMap<std::size_t> radii;                           // entity id -> Radius index

  friend bool operator==(const Layout&, const Layout&) = default;
};

// One residual block: the internal condition of an arc or partial ellipse, or one relation or driving
// dimension.
struct Block {
  enum class Kind : std::uint8_t { Entity, Constraint };
  Kind kind = Kind::Constraint;
  std::uint64_t id = 0;

  static Block entity(std::uint64_t id) { return {Kind::Entity, id}; }
  static Block constraint(std::uint64_t id) { return {Kind::Constraint, id}; }

  friend bool operator==(const Block&, const Block&) = default;
};

// The relation a block stands for; nothing for a curve's own condition.
inline std::optional<std::uint64_t> constraint_id(const Block& block) {
  if (block.kind == Block::Kind::Constraint) return block.id;
  return std::nullopt;
}

// Entity blocks of arcs and partial ellipses in entity order, then a block for every constraint that is
// not a driven dimension, in constraint order.
std::vector<Block> blocks(const model::Sketch& sketch);

// The planar least-squares problem: unknowns live in the working copy of the sketch.
struct Planar final : numeric::Problem<Block> {
  model::Sketch sketch;
  Layout layout;
  std::vector<std::uint64_t> item_ids;  // every entity id, increasing; item i is entity item_ids[i]
  Setup setup;
  // Per unknown, its value's position in `sketch.points.values` (X, Y) or `sketch.entities.values`.
  std::vector<std::size_t> slots;
  // Id -> position in the sketch's points, entities or constraints, so that evaluation does not search;
  // empty when the ids are too sparse for a table.
  std::vector<std::uint32_t> index;
  // Id -> the point's X unknown (its Y is the next) or the entity's Radius unknown, or 2^32 - 1; empty
  // with `index`.
  std::vector<std::uint32_t> unknown_of;
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  static Planar new_(const model::Sketch& sketch);

  std::size_t unknown_count() const override { return layout.variables.size(); }
  std::vector<std::size_t> block_vars(const Block& block) const override;
  // The block's unknowns as `block_vars` lists them, written over `out`; unsorted, possibly with repeats,
  // when only the set matters.
  void block_unknowns(const Block& block, std::vector<std::size_t>& out, bool sorted = true) const;
  // The unknowns of item i as `items` lists them, written over `out`.
  void item_unknowns(std::size_t item, std::vector<std::size_t>& out) const;
  double get(std::size_t unknown) const override;
  void set(std::size_t unknown, double value) override;
  // Per item, the unknowns of its points in the entity's point order, then its Radius.
  std::vector<std::vector<std::size_t>> items() const override;
  std::vector<Block> blocks() const override { return solver::blocks(sketch); }
  bool item_ok(std::size_t item) const override;
  bool gradient(const Block& block, numeric::GradientRows& out) const override;
  void residual(const Block& block, std::vector<double>& out) const override;
  // The X unknown of a point (its Y is the next) and the Radius unknown of an entity, or `none`.
  std::size_t point_x(std::uint64_t id) const;
  std::size_t radius(std::uint64_t id) const;

 private:
  // Id lists reused by `block_vars`: points, entities, an entity's own points.
  mutable std::array<std::vector<std::uint64_t>, 3> refs_;
};

// Appends the block's residual rows, evaluated in `sketch`. A missing id or an entity of the wrong kind
// stops the program; rows that cannot be evaluated (splines) are not-a-number.
void block_residual(const model::Sketch& sketch, const Setup& setup, const Block& block, std::vector<double>& out);

struct Residuals {
  std::vector<double> values;
  std::vector<Block> owners;  // the block of each row
};

// The rows of every block of the sketch, block after block.
Residuals residuals(const model::Sketch& sketch, const Setup& setup);

// Line length, circle or arc radius, spline control polygon length, the smaller ellipse semi-axis, or
// text height; nothing when a spline's or ellipse's geometry cannot be read. A missing id stops the program.
std::optional<double> entity_size(const model::Sketch& sketch, std::uint64_t id);

// Every entity has a finite size above the collapse floor and every point finite coordinates.
bool nondegenerate(const model::Sketch& sketch);

// Entities of `after` (in its order) at most scale × 1e-6 in size there but above it in `before`.
std::vector<std::uint64_t> collapsed(const model::Sketch& before, const model::Sketch& after, double scale);

// How far a sketch is defined, as the interface shows it.
struct Definition {
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct FullyDefined {
    friend bool operator==(const FullyDefined&, const FullyDefined&) = default;
  };
  struct UnderDefined {
    std::size_t dof = 0;
    friend bool operator==(const UnderDefined&, const UnderDefined&) = default;
  };
  struct Conflicting {
    std::vector<std::uint64_t> ids;
    friend bool operator==(const Conflicting&, const Conflicting&) = default;
  };
  struct Unsolved {
    std::string message;
    friend bool operator==(const Unsolved&, const Unsolved&) = default;
  };
  using Kind = std::variant<Empty, FullyDefined, UnderDefined, Conflicting, Unsolved>;
  Kind kind;

  template <class K>
    requires(!std::same_as<std::remove_cvref_t<K>, Definition> && std::is_constructible_v<Kind, K &&>)
  Definition(K&& k) : kind(std::forward<K>(k)) {}  // NOLINT: a definition is one of its kinds

  friend bool operator==(const Definition&, const Definition&) = default;

  // The one-line text of the status bar, e.g. "Under defined · 2 DOF".
  std::string label() const;
};

struct SolveReport {
  SolveStatus status = SolveStatus::Invalid;
  std::string message;
  std::vector<std::uint64_t> conflicting;  // increasing; empty after a success and after refusals
  std::size_t degrees_of_freedom = 0;
  std::size_t redundant = 0;
  std::size_t iterations = 0;
  double max_residual = 0.0;  // +infinity when not computed
  freedom::ConstraintAnalysis analysis;

  friend bool operator==(const SolveReport&, const SolveReport&) = default;

  Definition definition() const;
  // Under or fully constrained; the other statuses are failures.
  bool solved() const { return status == SolveStatus::UnderConstrained || status == SolveStatus::FullyConstrained; }
};

// Pieces shared by the planar and the spatial solves.
namespace detail {
// The largest cluster one linear system takes: unknowns and residual rows.
inline constexpr std::size_t MAX_CLUSTER_UNKNOWNS = 20000;
inline constexpr std::size_t MAX_CLUSTER_ROWS = 40000;
inline constexpr const char* invalid_options = "Invalid solver options";
inline constexpr const char* ambiguous_rank = "Numerical rank is ambiguous for local mobility";
inline constexpr const char* drag_refused = "Geometry preserved: the drag cannot be satisfied";

// A tolerance finite and above 0, at least one iteration.
bool options_ok(std::size_t max_iterations, double tolerance);
// An early refusal: Invalid, the sentence, freedom unknown for every listed point and entity, residual infinite.
SolveReport refusal(const std::vector<std::uint64_t>& points, const std::vector<std::uint64_t>& entities,
                    std::string message);
// A drag refusal: the same, keeping the counts of the last full solve.
SolveReport drag_refusal(const std::vector<std::uint64_t>& points, const std::vector<std::uint64_t>& entities,
                         std::string message, const SolveReport& previous);
// Entities of `after` (in its order) at most scale × 1e-6 in `size` there but above it in `before`; a size
// that cannot be read counts as infinitely large, and NaN passes neither comparison.
template <class S, class Size>
std::vector<std::uint64_t> collapsed_entities(const S& before, const S& after, double scale, Size&& size) {
  const double threshold = scale * thresholds::COLLAPSE_FRACTION;
  std::vector<std::uint64_t> out;
  for (const std::uint64_t id : after.entities.ids) {
    const auto now = size(after, id);
    if (!now || !(*now <= threshold)) continue;
    const auto was = size(before, id);
    if (!was || *was > threshold) out.push_back(id);
  }
  return out;
}
// Puts the verdict and the counts of a solve into `report`; its analysis is the caller's.
template <class Owner>
void put_counts(SolveReport& report, Verdict&& verdict, std::size_t unknowns, const numeric::Solved<Owner>& solved,
                double max_residual) {
  report.status = verdict.status;
  report.message = std::move(verdict.message);
  report.conflicting = std::move(verdict.conflicting);
  report.degrees_of_freedom = unknowns > solved.rank ? unknowns - solved.rank : 0;
  report.redundant = solved.rows > solved.rank ? solved.rows - solved.rank : 0;
  report.iterations = solved.iterations;
  report.max_residual = max_residual;
}
// "Dense solver limit exceeded: a connected cluster of … parameters and … equations (maximum … and …)".
std::string dense_limit_message(std::size_t unknowns, std::size_t rows);
bool all_finite(const numeric::Jacobian& jacobian);
bool all_finite(const numeric::DenseMatrix& matrix);
// Largest magnitude; a row that is not a number makes it infinite.
double largest_residual(const std::vector<double>& rows);
numeric::DenseMatrix identity(std::size_t n);

// Solves every cluster in order and gathers its rows, rank and free directions (a cluster without blocks is
// free in every unknown); the refusal sentence when a Jacobian or a null space is not finite.
template <class Problem>
std::expected<numeric::Solved<Block>, std::string> solve_clusters(Problem& problem,
                                                                  const numeric::Clusters<Block>& split,
                                                                  std::size_t max_iterations, double tolerance) {
  numeric::Solved<Block> solved;
  solved.locations.resize(problem.unknown_count());
  solved.freedom.reserve(split.clusters.size());
  numeric::SolveScratch scratch;
  for (std::size_t c = 0; c < split.clusters.size(); ++c) {
    const auto& cluster = split.clusters[c];
    const std::size_t n = cluster.vars.size();
    for (std::size_t i = 0; i < n; ++i) solved.locations[cluster.vars[i]] = {c, i};
    if (cluster.blocks.empty()) {
      solved.freedom.push_back({identity(n), n});
      continue;
    }
    auto result = numeric::solve_cluster(problem, cluster, max_iterations, tolerance, scratch);
    if (!all_finite(result.jacobian))
      return std::unexpected(std::string("Constraint derivative exceeded finite numeric range"));
    solved.iterations += result.iterations;
    solved.unmet = solved.unmet || result.stalled;
    const std::size_t rows = result.residuals.size();
    solved.residuals.insert(solved.residuals.end(), result.residuals.begin(), result.residuals.end());
    solved.owners.insert(solved.owners.end(), result.owners.begin(), result.owners.end());
    auto analysed = numeric::cluster_freedom(result.jacobian, rows, n);
    if (!all_finite(analysed.basis))
      return std::unexpected(std::string("Freedom analysis exceeded finite numeric range"));
    solved.rank += analysed.rank;
    solved.rows += rows;
    solved.unambiguous = solved.unambiguous && analysed.unambiguous;
    solved.freedom.push_back({std::move(analysed.basis), n - std::min(n, analysed.rank)});
  }
  return solved;
}
}  // namespace detail

// Solves the whole sketch; it is replaced by the solved copy only when the solve converged, and left
// exactly as it was otherwise.
SolveReport solve(model::Sketch& sketch, std::size_t max_iterations, double tolerance);

// Solves `sketch` as `solve` does, from `base` (a sketch that `solve` left in place) and `previous` (what that
// solve reported): only the clusters holding geometry or relations that differ from `base` are solved and
// analysed again, and the rest keep their values and their share of the report. The report and the sketch are
// those `solve` gives; without a converged, analysed `previous` it is `solve`.
SolveReport solve_changed(model::Sketch& sketch, const model::Sketch& base, const SolveReport& previous,
                          std::size_t max_iterations, double tolerance);
// The same, taking `previous` for the report when `sketch` is the solved `base` itself (every row met, no
// direction rows) instead of copying it; otherwise `previous` is left as it was.
SolveReport solve_changed(model::Sketch& sketch, const model::Sketch& base, SolveReport&& previous,
                          std::size_t max_iterations, double tolerance);

// Re-solves only the clusters holding the moved points (already at their new places), keeping the
// previous report's analysis; the sketch changes only when the drag can be satisfied.
SolveReport solve_moved(model::Sketch& sketch, std::span<const std::uint64_t> moved, std::size_t max_iterations,
                        const SolveReport& previous, double tolerance);
// The same, taking `previous` for the report of a satisfied drag instead of copying it; a refused drag leaves
// `previous` as it was.
SolveReport solve_moved(model::Sketch& sketch, std::span<const std::uint64_t> moved, std::size_t max_iterations,
                        SolveReport&& previous, double tolerance);

// Freedom and open motions of every point and entity of a solved sketch.
freedom::ConstraintAnalysis geometry_freedom(const model::Sketch& sketch, const Layout& layout,
                                             const numeric::Solved<Block>& solved);

}  // namespace ombric_sketch::solver
