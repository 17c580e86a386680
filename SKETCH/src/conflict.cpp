// Conflicts narrowed to a small set that still fails on its own, and the nearest workable value of a
// dimension; both solve trial copies and leave the sketch alone.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::model {

namespace {

// Candidates the narrowing starts from, so that it costs at most this many solves and two more.
constexpr std::size_t MAX_CANDIDATES = 32;
// Halvings of the gap between the current and the requested value.
constexpr int BISECTION_STEPS = 30;

// Whether only the listed relations and dimensions (all geometry kept) fail to solve.
bool subset_fails(const Sketch& sketch, std::span<const std::uint64_t> subset, std::size_t max_iterations,
                  double tolerance) {
  Sketch copy = sketch;
  copy.constraints.retain(
      [&](std::uint64_t id, const Constraint&) { return std::ranges::find(subset, id) != subset.end(); });
  copy.prune_annotations();
  return !solver::solve(copy, max_iterations, tolerance).solved();
}

}  // namespace

std::optional<std::vector<std::uint64_t>> Sketch::minimal_conflict(std::size_t max_iterations, double tolerance) const {
  Sketch copy = *this;
  const solver::SolveReport report = solver::solve(copy, max_iterations, tolerance);
  if (report.solved()) return std::nullopt;
  if (report.conflicting.empty()) return report.conflicting;

  std::vector<std::uint64_t> candidates;
  const auto take = [&](std::uint64_t id) {
    if (candidates.size() < MAX_CANDIDATES && std::ranges::find(candidates, id) == candidates.end())
      candidates.push_back(id);
  };
  for (const std::uint64_t id : report.conflicting) take(id);
  for (const std::uint64_t id : report.conflicting) {
    if (candidates.size() == MAX_CANDIDATES) break;
    if (const Constraint* c = constraints.get(id))
      for (const std::uint64_t linked_id : connected_relations(*c)) take(linked_id);
  }
  if (!subset_fails(*this, candidates, max_iterations, tolerance)) return report.conflicting;

  // Each one left was needed for the failure when it was tried without.
  std::vector<std::uint64_t> without;
  for (std::size_t j = 0; j < candidates.size();) {
    without = candidates;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(j));
    if (subset_fails(*this, without, max_iterations, tolerance)) {
      candidates.swap(without);
    } else {
      ++j;
    }
  }
  return candidates;
}

std::optional<double> Sketch::feasible_value(std::uint64_t id, std::size_t max_iterations, double requested,
                                             double tolerance) const {
  const Constraint* dimension = constraints.get(id);
  if (dimension == nullptr || !dimension->is_dimension()) return std::nullopt;
  double current = 0.0;
  std::visit(
      [&](const auto& k) {
        if constexpr (requires { k.value; }) current = k.value;
      },
      dimension->kind);
  if (dimension->as<Constraint::Angle>() != nullptr) current = std::abs(current) * 180.0 / std::numbers::pi;

  const auto feasible = [&](double v) {
    const auto changed = dimension->with_value(v);
    if (!changed) return false;
    Sketch copy = *this;
    *copy.constraints.get_mut(id) = *changed;
    return solver::solve(copy, max_iterations, tolerance).solved();
  };
  if (feasible(requested) || !feasible(current)) return std::nullopt;
  double good = current, bad = requested;
  for (int step = 0; step < BISECTION_STEPS; ++step) {
    const double middle = (good + bad) / 2.0;
    (feasible(middle) ? good : bad) = middle;
  }
  return good;
}

}  // namespace ombric_sketch::model
