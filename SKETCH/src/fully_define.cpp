// Fully Define: relations and dimensions proposed from the geometry as it lies, each measured where it
// is and kept only when the sketch still solves with fewer degrees of freedom, so nothing moves and
// nothing is over-defined.
#include "ombric_sketch/fully_define.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/order.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

using C = Constraint;
using tolerance::same_place;

// The editor's solve.
constexpr std::size_t solve_iterations = 100;
constexpr double solve_tolerance = 1e-7;

// Which list a candidate came from: relations, dimensions (with origin coincidences), origin relations.
enum class Source : std::uint8_t { Relation, Dimension, OriginRelation };

struct Candidate {
  Constraint constraint;
  Source source;
};

struct Listed {
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> points;
  std::vector<Vec2> positions;  // per point
};

Listed listed(const Sketch& s, const std::optional<std::vector<std::uint64_t>>& selection) {
  Listed out;
  if (selection) {
    for (const std::uint64_t id : *selection)
      if (s.entities.contains(id)) out.entities.push_back(id);
  } else {
    out.entities = s.entities.ids;
  }
  std::vector<std::uint64_t> seen, ids;
  const auto take = [&](std::uint64_t p) {
    const auto at = std::ranges::lower_bound(seen, p);
    if (at != seen.end() && *at == p) return;
    seen.insert(at, p);
    out.points.push_back(p);
  };
  for (const std::uint64_t id : out.entities) {
    s.entities[id].points_into(ids);
    for (const std::uint64_t p : ids) take(p);
  }
  if (!selection)
    for (const std::uint64_t p : s.points.ids) take(p);
  for (const std::uint64_t p : out.points) out.positions.push_back(s.point(p).value_or(Vec2{}));
  return out;
}

bool joined(const Sketch& s, std::uint64_t a, std::uint64_t b) {
  return std::ranges::any_of(s.constraints.values, [&](const Constraint& c) {
    const auto* k = c.as<C::Coincident>();
    return k != nullptr && ((k->a == a && k->b == b) || (k->a == b && k->b == a));
  });
}

// Pairs (i before j in the list) of points at near positions, in list order: a sweep over the points
// sorted by x finds the same pairs as comparing every two.
std::vector<std::pair<std::size_t, std::size_t>> near_pairs(const std::vector<Vec2>& positions) {
  std::vector<std::size_t> by_x(positions.size());
  for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
  std::ranges::sort(by_x, [&](std::size_t a, std::size_t b) {
    return base::total_less_then_index(positions[a].x, a, positions[b].x, b);
  });
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t u = 0; u < by_x.size(); ++u)
    for (std::size_t v = u + 1; v < by_x.size() && positions[by_x[v]].x - positions[by_x[u]].x <= same_place; ++v)
      if (positions[by_x[u]].distance(positions[by_x[v]]) <= same_place)
        out.emplace_back(std::min(by_x[u], by_x[v]), std::max(by_x[u], by_x[v]));
  std::ranges::sort(out);
  return out;
}

std::vector<Candidate> candidates(const Sketch& s, const Listed& list, const fully_define::DefineOptions& options) {
  std::vector<Candidate> relations, dimensions, origin;
  if (options.relations) {
    for (const auto& [i, j] : near_pairs(list.positions)) {
      const std::uint64_t a = list.points[i], b = list.points[j];
      if (!joined(s, a, b)) relations.push_back({C::Coincident{a, b}, Source::Relation});
    }
    for (const std::uint64_t id : list.entities) {
      const auto l = s.line(id);
      if (s.entities[id].as<Entity::Line>() == nullptr || !l) continue;
      const Vec2 d = l->second - l->first;
      if (std::abs(d.y) <= same_place * d.length()) {
        relations.push_back({C::Horizontal{id}, Source::Relation});
      } else if (std::abs(d.x) <= same_place * d.length()) {
        relations.push_back({C::Vertical{id}, Source::Relation});
      }
    }
  }
  if (options.dimensions) {
    const auto dimension = [&](Constraint c) { dimensions.push_back({std::move(c), Source::Dimension}); };
    for (const std::uint64_t id : list.entities) {
      const Entity& e = s.entities[id];
      if (e.as<Entity::Line>() != nullptr) dimension(C::Length{id, 0.0});
      if (e.as<Entity::Circle>() != nullptr) dimension(C::Diameter{id, 0.0});
      if (e.as<Entity::Arc>() != nullptr) dimension(C::Radius{id, 0.0});
      if (const auto* k = e.as<Entity::Ellipse>()) {
        dimension(C::Radius{id, 0.0});
        dimension(C::Distance{k->center, k->major, 0.0});
      }
    }
    for (std::size_t i = 0; i < list.points.size(); ++i) {
      const std::uint64_t p = list.points[i];
      const Vec2 at = list.positions[i];
      const bool at_origin = at.length() <= same_place;
      if (at_origin) {
        dimension(C::Coincident{p, 0});
        continue;
      }
      if (std::abs(at.x) > same_place) dimension(C::HorizontalDistance{0, p, 0.0});
      if (std::abs(at.y) > same_place) dimension(C::VerticalDistance{0, p, 0.0});
      if (std::abs(at.x) <= same_place) origin.push_back({C::VerticalPoints{0, p}, Source::OriginRelation});
      if (std::abs(at.y) <= same_place) origin.push_back({C::HorizontalPoints{0, p}, Source::OriginRelation});
    }
  }
  relations.insert(relations.end(), dimensions.begin(), dimensions.end());
  relations.insert(relations.end(), origin.begin(), origin.end());
  return relations;
}

}  // namespace

std::expected<fully_define::DefineResult, std::string> Sketch::fully_define(
    const fully_define::DefineOptions& options) {
  Sketch work = *this;
  const solver::SolveReport first = solver::solve(work, solve_iterations, solve_tolerance);
  if (!first.solved()) return std::unexpected("Solve the sketch first: " + first.message);
  std::size_t freedom = first.degrees_of_freedom;

  fully_define::DefineResult result;
  for (Candidate& candidate : candidates(work, listed(work, options.selection), options)) {
    if (freedom == 0) break;
    Constraint& c = candidate.constraint;
    if (c.is_dimension()) {
      const auto value = work.measured_value(c);
      const auto measured = value ? c.with_value(*value) : std::nullopt;
      if (!measured) continue;
      c = *measured;
    }
    if (std::ranges::find(work.constraints.values, c) != work.constraints.values.end()) continue;
    Sketch trial = work;
    const auto id = trial.add_constraint(c);
    if (!id) continue;
    const solver::SolveReport report = solver::solve(trial, solve_iterations, solve_tolerance);
    if (!report.solved() || report.degrees_of_freedom >= freedom) continue;
    work = std::move(trial);
    freedom = report.degrees_of_freedom;
    (candidate.source == Source::Dimension ? result.dimensions : result.relations).push_back(*id);
  }
  result.degrees_of_freedom = freedom;
  *this = std::move(work);
  return result;
}

}  // namespace ombric_sketch::model
