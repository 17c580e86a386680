// Fully Define: relations and dimensions proposed from the geometry as it lies, each measured where it
// is and kept only when the sketch still solves with fewer degrees of freedom, so nothing moves and
// nothing is over-defined. A candidate is tried on the part of the sketch it touches, which answers as
// the whole sketch would, and on the whole sketch only when that part has to move.
#include "ombric_sketch/fully_define.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/order.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

using C = Constraint;
using tolerance::SAME_PLACE;

// The editor's solve.
constexpr std::size_t SOLVE_ITERATIONS = 100;
constexpr double SOLVE_TOLERANCE = 1e-7;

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

// The point pairs a coincident relation joins, each as (smaller id, larger id), sorted.
std::vector<std::pair<std::uint64_t, std::uint64_t>> coincident_pairs(const Sketch& s) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const Constraint& c : s.constraints.values)
    if (const auto* k = c.as<C::Coincident>()) out.emplace_back(std::min(k->a, k->b), std::max(k->a, k->b));
  std::ranges::sort(out);
  return out;
}

bool joined(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs, std::uint64_t a, std::uint64_t b) {
  return std::ranges::binary_search(pairs, std::pair{std::min(a, b), std::max(a, b)});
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
    for (std::size_t v = u + 1; v < by_x.size() && positions[by_x[v]].x - positions[by_x[u]].x <= SAME_PLACE; ++v)
      if (positions[by_x[u]].distance(positions[by_x[v]]) <= SAME_PLACE)
        out.emplace_back(std::min(by_x[u], by_x[v]), std::max(by_x[u], by_x[v]));
  std::ranges::sort(out);
  return out;
}

std::vector<Candidate> candidates(const Sketch& s, const Listed& list, const fully_define::DefineOptions& options) {
  std::vector<Candidate> relations, dimensions, origin;
  if (options.relations) {
    const auto pairs = coincident_pairs(s);
    for (const auto& [i, j] : near_pairs(list.positions)) {
      const std::uint64_t a = list.points[i], b = list.points[j];
      if (!joined(pairs, a, b)) relations.push_back({C::Coincident{a, b}, Source::Relation});
    }
    for (const std::uint64_t id : list.entities) {
      const auto l = s.line(id);
      if (s.entities[id].as<Entity::Line>() == nullptr || !l) continue;
      const Vec2 d = l->second - l->first;
      if (std::abs(d.y) <= SAME_PLACE * d.length()) {
        relations.push_back({C::Horizontal{id}, Source::Relation});
      } else if (std::abs(d.x) <= SAME_PLACE * d.length()) {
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
      const bool at_origin = at.length() <= SAME_PLACE;
      if (at_origin) {
        dimension(C::Coincident{p, 0});
        continue;
      }
      if (std::abs(at.x) > SAME_PLACE) dimension(C::HorizontalDistance{0, p, 0.0});
      if (std::abs(at.y) > SAME_PLACE) dimension(C::VerticalDistance{0, p, 0.0});
      if (std::abs(at.x) <= SAME_PLACE) origin.push_back({C::VerticalPoints{0, p}, Source::OriginRelation});
      if (std::abs(at.y) <= SAME_PLACE) origin.push_back({C::HorizontalPoints{0, p}, Source::OriginRelation});
    }
  }
  relations.insert(relations.end(), dimensions.begin(), dimensions.end());
  relations.insert(relations.end(), origin.begin(), origin.end());
  return relations;
}

// Points and entities joined through curves and constraints; the origin joins nothing. Each class holds
// whole solver clusters, so a candidate changes the solve of its own classes only. Each class keeps its
// points and entities, and the constraints whose first stored point or entity lies in it, so that a
// candidate's classes are taken without a pass over the whole sketch.
class Joins {
 public:
  explicit Joins(const Sketch& s) : ids_(s.points.ids) {
    ids_.insert(ids_.end(), s.entities.ids.begin(), s.entities.ids.end());
    std::ranges::sort(ids_);
    parent_.resize(ids_.size());
    nodes_.resize(ids_.size());
    constraints_.resize(ids_.size());
    for (std::size_t i = 0; i < parent_.size(); ++i) {
      parent_[i] = i;
      nodes_[i].push_back(ids_[i]);
    }
    std::vector<std::uint64_t> nodes;
    for (const auto& [id, e] : s.entities) {
      e.points_into(nodes);
      for (const std::uint64_t p : nodes) join(id, p);
    }
    for (const auto& [id, c] : s.constraints) add(id, c);
  }

  void add(std::uint64_t id, const Constraint& c) {
    nodes_of(c, scratch_);
    for (std::size_t i = 1; i < scratch_.size(); ++i) join(scratch_[0], scratch_[i]);
    if (!scratch_.empty()) constraints_[root(scratch_[0])].push_back(id);
  }

  // The stored points and entities a constraint names.
  static void nodes_of(const Constraint& c, std::vector<std::uint64_t>& out) {
    c.point_refs_into(out);
    std::vector<std::uint64_t> entities;
    c.entity_refs_into(entities);
    out.insert(out.end(), entities.begin(), entities.end());
    std::erase(out, 0);
  }

  std::size_t root(std::uint64_t id) {
    std::size_t i = index(id);
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }

  // The classes of the constraint's points and entities, without repeats.
  std::vector<std::size_t> roots_of(const Constraint& c) {
    nodes_of(c, scratch_);
    std::vector<std::size_t> roots;
    for (const std::uint64_t n : scratch_) roots.push_back(root(n));
    std::ranges::sort(roots);
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
  }
  const std::vector<std::uint64_t>& nodes(std::size_t root) const { return nodes_[root]; }
  const std::vector<std::uint64_t>& constraints(std::size_t root) const { return constraints_[root]; }

 private:
  std::size_t index(std::uint64_t id) const {
    return static_cast<std::size_t>(std::ranges::lower_bound(ids_, id) - ids_.begin());
  }
  void join(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return;
    const std::size_t ra = root(a), rb = root(b);
    if (ra == rb) return;
    const std::size_t kept = std::min(ra, rb), gone = std::max(ra, rb);
    parent_[gone] = kept;
    // The smaller lists move into the larger ones.
    for (auto* lists : {&nodes_, &constraints_}) {
      auto& into = (*lists)[kept];
      auto& from = (*lists)[gone];
      if (into.size() < from.size()) std::swap(into, from);
      into.insert(into.end(), from.begin(), from.end());
      from.clear();
      from.shrink_to_fit();
    }
  }

  std::vector<std::uint64_t> ids_;
  std::vector<std::size_t> parent_;
  std::vector<std::vector<std::uint64_t>> nodes_;        // by root
  std::vector<std::vector<std::uint64_t>> constraints_;  // by root
  std::vector<std::uint64_t> scratch_;
};

// The sorted ids of the listed classes' members of one kind.
std::vector<std::uint64_t> class_ids(const std::vector<std::size_t>& roots,
                                     const std::function<const std::vector<std::uint64_t>&(std::size_t)>& members) {
  std::vector<std::uint64_t> ids;
  for (const std::size_t r : roots) {
    const auto& m = members(r);
    ids.insert(ids.end(), m.begin(), m.end());
  }
  std::ranges::sort(ids);
  return ids;
}

// The classes the candidate touches, cut out of the working sketch with the candidate's constraints and
// the marks the solve reads, plus a free line as long as the whole sketch's length scale (`scale`) so that
// the scale, and with it every row, is the same as in the whole sketch.
Sketch touched_part(const Sketch& work, Joins& joins, const Constraint& candidate, double scale) {
  const std::vector<std::size_t> roots = joins.roots_of(candidate);
  Sketch part;
  part.next_id = work.next_id;
  for (const std::uint64_t id : class_ids(roots, [&](std::size_t r) -> const auto& { return joins.nodes(r); })) {
    if (const Vec2* p = work.points.get(id)) part.points.insert(id, *p);
    if (const Entity* e = work.entities.get(id)) part.entities.insert(id, *e);
  }
  for (const std::uint64_t id : class_ids(roots, [&](std::size_t r) -> const auto& { return joins.constraints(r); }))
    part.constraints.insert(id, work.constraints[id]);
  const auto kept = [&](const std::set<std::uint64_t>& marks) {
    std::set<std::uint64_t> out;
    for (const std::uint64_t id : part.entities.ids)
      if (marks.contains(id)) out.insert(id);
    for (const std::uint64_t id : part.constraints.ids)
      if (marks.contains(id)) out.insert(id);
    return out;
  };
  part.construction = kept(work.construction);
  part.linked = kept(work.linked);
  part.lost = kept(work.lost);
  part.driven = kept(work.driven);
  for (const std::uint64_t id : part.entities.ids) {
    if (const auto* line = work.text_along.get(id)) part.text_along.insert(id, *line);
    if (const auto* kind = work.conic_kinds.get(id)) part.conic_kinds.insert(id, *kind);
  }
  part.add_line(0.0, 0.0, scale, 0.0);
  return part;
}

// Whether the sketch holds the constraint already: one equal to it names the same points and entities, so
// it sits in the class of their first.
bool held_already(const Sketch& work, Joins& joins, const Constraint& c) {
  std::vector<std::uint64_t> nodes;
  Joins::nodes_of(c, nodes);
  if (nodes.empty()) return std::ranges::find(work.constraints.values, c) != work.constraints.values.end();
  const auto& same = joins.constraints(joins.root(nodes[0]));
  return std::ranges::any_of(same, [&](std::uint64_t id) { return work.constraints[id] == c; });
}

// What the candidate does to the touched part alone, when the part behaves there as it does inside the
// whole sketch (it was solved where it lies).
struct LocalTrial {
  bool helps = false;       // solved with less freedom
  std::size_t removed = 0;  // degrees of freedom it removes
  bool moved = false;       // the solve had to move geometry
};

std::optional<LocalTrial> try_locally(const Sketch& work, Joins& joins, const Constraint& candidate, double scale) {
  Sketch before = touched_part(work, joins, candidate, scale);
  Sketch after = before;
  if (!after.add_constraint(candidate)) return std::nullopt;
  const solver::SolveReport was = solver::solve(before, SOLVE_ITERATIONS, SOLVE_TOLERANCE);
  if (!was.solved() || was.iterations != 0) return std::nullopt;
  const solver::SolveReport now = solver::solve(after, SOLVE_ITERATIONS, SOLVE_TOLERANCE);
  LocalTrial out;
  out.helps = now.solved() && now.degrees_of_freedom < was.degrees_of_freedom;
  out.removed = out.helps ? was.degrees_of_freedom - now.degrees_of_freedom : 0;
  out.moved = now.iterations != 0;
  return out;
}

}  // namespace

std::expected<fully_define::DefineResult, std::string> Sketch::fully_define(
    const fully_define::DefineOptions& options) {
  Sketch work = *this;
  const solver::SolveReport first = solver::solve(work, SOLVE_ITERATIONS, SOLVE_TOLERANCE);
  if (!first.solved()) return std::unexpected("Solve the sketch first: " + first.message);
  std::size_t freedom = first.degrees_of_freedom;

  fully_define::DefineResult result;
  Joins joins(work);
  // Geometry only moves when a whole-sketch trial is kept.
  double scale = solver::length_scale(work);
  for (Candidate& candidate : candidates(work, listed(work, options.selection), options)) {
    if (freedom == 0) break;
    Constraint& c = candidate.constraint;
    if (c.is_dimension()) {
      const auto value = work.measured_value(c);
      const auto measured = value ? c.with_value(*value) : std::nullopt;
      if (!measured) continue;
      c = *measured;
    }
    if (held_already(work, joins, c)) continue;
    // The candidate's own part of the sketch answers as the whole would: the rest solves as before. When
    // nothing moves there, the whole sketch's solve would leave it as it is.
    const auto local = try_locally(work, joins, c, scale);
    if (local && !local->helps) continue;
    std::optional<std::uint64_t> added;
    if (local && !local->moved) {
      const auto id = work.add_constraint(c);
      if (!id) continue;
      added = *id;
      freedom -= local->removed;
    } else {
      Sketch trial = work;
      const auto id = trial.add_constraint(c);
      if (!id) continue;
      const solver::SolveReport report = solver::solve(trial, SOLVE_ITERATIONS, SOLVE_TOLERANCE);
      if (!report.solved() || report.degrees_of_freedom >= freedom) continue;
      work = std::move(trial);
      scale = solver::length_scale(work);
      freedom = report.degrees_of_freedom;
      added = *id;
    }
    joins.add(*added, c);
    (candidate.source == Source::Dimension ? result.dimensions : result.relations).push_back(*added);
  }
  // Once more as a whole, so that what runs after a solve has run on the additions kept without one.
  const solver::SolveReport last = solver::solve(work, SOLVE_ITERATIONS, SOLVE_TOLERANCE);
  if (last.solved()) freedom = last.degrees_of_freedom;
  result.degrees_of_freedom = freedom;
  *this = std::move(work);
  return result;
}

}  // namespace ombric_sketch::model
