// Ways out of a conflict: each member of the narrowed conflict deleted, and each driving dimension
// among them made driven, tried on a solved copy and ranked by how far the geometry moves.
#include "ombric_sketch/fix.hpp"

#include <algorithm>
#include <vector>

#include "base/order.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::model {

namespace {

// How far each entity of `after` moved from `before`: its points' largest shift, largest first.
std::vector<std::pair<std::uint64_t, double>> movement(const Sketch& before, const Sketch& after) {
  std::vector<std::pair<std::uint64_t, double>> out;
  std::vector<std::uint64_t> ids;
  for (const auto& [id, e] : after.entities) {
    e.points_into(ids);
    double largest = 0.0;
    for (const std::uint64_t p : ids) {
      const auto from = before.point(p), to = after.point(p);
      // A point found in only one of the two sketches has no shift to measure.
      if (from && to) largest = std::max(largest, from->distance(*to));
    }
    // Entities that stayed put are left out, so an empty list means that nothing moved.
    if (largest > 0.0) out.emplace_back(id, largest);
  }
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return base::total_less(b.second, a.second); });
  return out;
}

// Relies on movement putting the largest shift first.
double largest_move(const fix::Fix& f) { return f.moved.empty() ? 0.0 : f.moved.front().second; }

}  // namespace

// Tries one single-constraint change at a time, each on its own copy, and returns those that
// solve, the least disturbing first. This sketch stays unchanged; each suggestion carries its
// solved copy. Without a conflict the list is empty.
std::vector<fix::Fix> Sketch::fix_suggestions(std::size_t max_count, std::size_t max_iterations,
                                              double tolerance) const {
  const auto conflict = minimal_conflict(max_iterations, tolerance);
  if (!conflict) return {};
  struct Plan {
    std::vector<std::uint64_t> remove, make_driven;
  };
  std::vector<Plan> plans;
  for (const std::uint64_t id : *conflict) {
    plans.push_back({{id}, {}});
    const Constraint* c = constraints.get(id);
    // A driven dimension only reports its value, so it can be deleted but not made driven again.
    if (c != nullptr && c->is_dimension() && !driven.contains(id)) plans.push_back({{}, {id}});
  }

  std::vector<fix::Fix> fixes;
  for (Plan& plan : plans) {
    Sketch copy = *this;
    for (const std::uint64_t id : plan.remove) copy.remove_constraint(id);
    const bool refused =
        std::ranges::any_of(plan.make_driven, [&](std::uint64_t id) { return !copy.set_driven(id, true).has_value(); });
    if (refused) continue;
    const solver::SolveReport report = solver::solve(copy, max_iterations, tolerance);
    // A solved copy with redundant constraints is dropped too, as the change did not fully clear
    // the surplus.
    if (!report.solved() || report.redundant != 0) continue;
    std::vector<std::pair<std::uint64_t, double>> moved = movement(*this, copy);
    fixes.push_back({std::move(plan.remove), std::move(plan.make_driven), std::move(moved), std::move(copy)});
  }

  const auto deletes_dimension = [&](const fix::Fix& f) {
    return std::ranges::any_of(f.remove, [&](std::uint64_t id) {
      // Looked up in this sketch, because the fix's own copy no longer has the deleted constraint.
      const Constraint* c = constraints.get(id);
      return c != nullptr && c->is_dimension();
    });
  };
  // The minor key is sorted first. The stable sort by movement below keeps this order among equal
  // moves, so of two fixes that move nothing, one that keeps the dimensions comes before one that
  // deletes a dimension.
  std::ranges::stable_sort(
      fixes, [&](const fix::Fix& a, const fix::Fix& b) { return !deletes_dimension(a) && deletes_dimension(b); });
  std::ranges::stable_sort(
      fixes, [](const fix::Fix& a, const fix::Fix& b) { return base::total_less(largest_move(a), largest_move(b)); });
  // Cut only after ranking, so the best ones remain.
  if (fixes.size() > max_count) fixes.resize(max_count);
  return fixes;
}

}  // namespace ombric_sketch::model
