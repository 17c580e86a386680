// Kind nouns of sketch curves, their ordinal numbers, and the geometry a relation touches.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

// The tests run in order and a kind that matches none of them falls through to the spline branch:
// without a conic rho it is a plain "Spline", with one it is a conic. The returned views point at
// string literals, so callers such as `numbered` may hold them without copying.
std::string_view Sketch::entity_noun(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return "Entity";
  if (e->as<Entity::Line>() != nullptr) return "Line";
  if (e->as<Entity::Circle>() != nullptr) return "Circle";
  if (e->as<Entity::Arc>() != nullptr) return "Arc";
  if (e->as<Entity::Ellipse>() != nullptr) return "Ellipse";
  if (e->as<Entity::Text>() != nullptr) return "Text";
  const auto rho = conic_rho(id);
  if (!rho) return "Spline";
  // A marked span is named by its mark; an unmarked one by its shape.
  if (const auto* kind = conic_kinds.get(id)) return *kind == conic::ConicKind::Parabola ? "Parabola" : "Conic";
  // A conic with rho 0.5 is exactly a parabola, so an unmarked span within the tolerance of that
  // value takes the name.
  return std::abs(*rho - 0.5) < tolerance::PARABOLA_RHO ? "Parabola" : "Conic";
}

// Works in two passes over the entities. The first raises each noun's counter to its highest kept
// number, and the second hands out numbers above it. In one pass a new line could take a number
// that a later line has kept. With three lines of which the second keeps 3, the result is 4, 3, 5.
idmap::IdMap<KeptName> Sketch::numbered() const {
  std::vector<std::string_view> nouns;
  nouns.reserve(entities.size());
  for (const auto& [id, e] : entities) nouns.push_back(entity_noun(id));
  // A kept name counts only while its noun still fits the curve. A span that has turned from
  // "Conic" into "Parabola" is numbered afresh under the new noun.
  const auto kept = [&](std::size_t i) -> const KeptName* {
    const KeptName* k = kept_names.get(entities.ids[i]);
    return k != nullptr && k->noun == nouns[i] ? k : nullptr;
  };
  std::map<std::string_view, std::uint64_t> counters;
  for (std::size_t i = 0; i < nouns.size(); ++i) {
    if (const KeptName* k = kept(i)) {
      auto& c = counters[nouns[i]];
      c = std::max(c, k->number);
    }
  }
  idmap::IdMap<KeptName> out;
  // Values are pushed in entity order below, one for each id, which keeps the two arrays of the
  // map parallel.
  out.ids = entities.ids;
  out.values.reserve(nouns.size());
  for (std::size_t i = 0; i < nouns.size(); ++i) {
    if (const KeptName* k = kept(i)) {
      out.values.push_back(*k);
    } else {
      // A kept number may be the largest there is; the next one stays there rather than wrap to 0.
      std::uint64_t& c = counters[nouns[i]];
      if (c != std::numeric_limits<std::uint64_t>::max()) ++c;
      out.values.push_back({std::string(nouns[i]), c});
    }
  }
  return out;
}

std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> Sketch::participants(
    const Constraint& constraint) const {
  const std::vector<std::uint64_t> own = constraint.point_refs();
  std::vector<std::uint64_t> touched_points = own;
  std::vector<std::uint64_t> curves = constraint.entity_refs();
  for (const std::uint64_t c : curves)
    if (const Entity* e = entities.get(c)) {
      const auto ps = e->points();
      touched_points.insert(touched_points.end(), ps.begin(), ps.end());
    }
  if (!own.empty()) {
    for (const auto& [id, e] : entities) {
      const auto ps = e.points();
      if (std::ranges::any_of(ps, [&](std::uint64_t p) { return std::ranges::find(own, p) != own.end(); }))
        curves.push_back(id);
    }
  }
  // A curve may be both named and found through a point, and curves may share ends, so both lists
  // are sorted and stripped of duplicates.
  for (auto* list : {&touched_points, &curves}) {
    std::ranges::sort(*list);
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return {std::move(touched_points), std::move(curves)};
}

// Spreads outward in rings: each round takes the constraints that touch a reached point, then adds
// their points for the next round. From points {1}, with constraints on {1, 2}, {2, 3} and {9},
// the rounds take the first, then the second, and the third stays out. The argument is not
// filtered out, so if it is stored and has a point besides the origin, it appears in the first
// ring.
std::vector<std::uint64_t> Sketch::connected_relations(const Constraint& constraint) const {
  // Participant points of a constraint: its own points and those of the curves it names, without the
  // origin, which links nothing.
  std::vector<std::uint64_t> refs, curve_points;
  const auto points_of = [&](const Constraint& c, std::vector<std::uint64_t>& out) {
    c.point_refs_into(refs);
    for (const std::uint64_t p : refs)
      if (p != 0) out.push_back(p);
    c.entity_refs_into(refs);
    for (const std::uint64_t id : refs)
      if (const Entity* e = entities.get(id)) {
        // `refs` is being walked here, so the curve's points need a buffer of their own.
        e->points_into(curve_points);
        for (const std::uint64_t p : curve_points)
          if (p != 0) out.push_back(p);
      }
  };
  std::vector<std::uint64_t> first;
  points_of(constraint, first);
  std::set<std::uint64_t> reached(first.begin(), first.end());
  // Every constraint's points once: constraint i owns flat[starts[i]..starts[i + 1]).
  std::vector<std::uint64_t> flat;
  std::vector<std::size_t> starts{0};
  starts.reserve(constraints.size() + 1);
  for (const Constraint& c : constraints.values) {
    points_of(c, flat);
    starts.push_back(flat.size());
  }
  std::vector<std::size_t> rest(constraints.size());
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = i;
  std::vector<std::uint64_t> out;
  std::vector<std::size_t> ring, left;
  while (!rest.empty()) {
    ring.clear();
    left.clear();
    for (const std::size_t i : rest) {
      const bool touches = std::any_of(flat.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                       flat.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]),
                                       [&](std::uint64_t p) { return reached.contains(p); });
      (touches ? ring : left).push_back(i);
    }
    // An empty ring means nothing left can be reached. Every other round shortens `rest`, so the
    // loop ends.
    if (ring.empty()) break;
    // `reached` grows only after the whole ring is chosen. Growing it during the scan would let a
    // constraint two steps away join early and change the order of the result.
    for (const std::size_t i : ring) {
      out.push_back(constraints.ids[i]);
      reached.insert(flat.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                     flat.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]));
    }
    rest.swap(left);
  }
  return out;
}

}  // namespace ombric_sketch::model
