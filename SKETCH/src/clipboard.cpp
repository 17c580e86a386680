// Copy and paste: the selected geometry with the relations among it as a small sketch of its own, and
// that sketch added to another under new ids.
#include <algorithm>
#include <cmath>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/transform.hpp"

namespace ombric_sketch::model {

namespace {

using Ids = std::vector<std::uint64_t>;

// Old ids ascending with their new ids alongside.
struct Renumbering {
  // Has to be ascending, as the lookup is a binary search; to[k] is the new id of from[k].
  Ids from;
  Ids to;

  // With from {3, 7, 9} and to {21, 22, 23}, id 7 is found at index 1 and becomes 22. An id that
  // is not in the list panics, so callers validate first.
  std::uint64_t operator()(std::uint64_t id) const {
    const auto at = std::ranges::lower_bound(from, id);
    if (at == from.end() || *at != id) base::panic("a validated fragment refers only to what it holds");
    return to[static_cast<std::size_t>(at - from.begin())];
  }
};

}  // namespace

// Cuts a full copy down to the selection. What stays keeps its old ids; paste is what renumbers
// them.
std::expected<Sketch, std::string> Sketch::fragment(std::span<const std::uint64_t> ids) const {
  // One unknown id refuses the whole copy.
  if (ids.empty() || entities.empty() ||
      std::ranges::any_of(ids, [this](std::uint64_t id) { return !entities.contains(id); }))
    return std::unexpected("Select geometry to copy");
  const transform::Scope scope = selection_scope(ids);
  Ids chosen(ids.begin(), ids.end());
  std::ranges::sort(chosen);
  const auto selected = [&chosen](std::uint64_t id) { return std::ranges::binary_search(chosen, id); };

  Sketch out = *this;
  out.linked.clear();
  out.lost.clear();
  out.groups = {};
  out.pictures = {};
  out.kept_names = {};
  out.entities.retain([&](std::uint64_t id, const Entity&) { return selected(id); });
  out.points.retain([&scope](std::uint64_t id, const Vec2&) { return scope.holds(id); });
  // Fixed relations are dropped even when they lie within the scope, so none of them pins the
  // pasted geometry to the old place.
  out.constraints.retain([&scope](std::uint64_t id, const Constraint& c) {
    return c.as<Constraint::Fixed>() == nullptr && std::ranges::binary_search(scope.relations, id);
  });
  std::erase_if(out.construction, [&](std::uint64_t id) { return !selected(id); });
  out.conic_kinds.retain([&](std::uint64_t id, const conic::ConicKind&) { return selected(id); });
  // Both ends of the pair must be selected, or the entry would name an entity that the fragment no
  // longer holds.
  out.text_along.retain([&](std::uint64_t text, std::uint64_t line) { return selected(text) && selected(line); });
  // Dimension positions, driven marks and formulas are keyed by relation id, so this follows the
  // cut in relations.
  out.prune_annotations();
  BASE_TRY(out.validate());
  return out;
}

// Builds the result in a copy and assigns it at the end, so an error on the way leaves this sketch
// as it was.
std::expected<transform::TransformOutcome, std::string> Sketch::paste(const Sketch& fragment, double dx, double dy) {
  // Turns a dangling reference into an error here, before the renumbering below could panic on it.
  BASE_TRY(fragment.validate());
  if (fragment.entities.empty() || !std::isfinite(dx) || !std::isfinite(dy)) return std::unexpected("Nothing to paste");

  Sketch copy = *this;
  const auto room = [](auto& table, std::size_t more) {
    table.ids.reserve(table.size() + more);
    table.values.reserve(table.size() + more);
  };
  room(copy.points, fragment.points.size());
  room(copy.entities, fragment.entities.size());
  room(copy.constraints, fragment.constraints.size());
  // The new ids are pushed in table order, which keeps both lists in step by index.
  Renumbering points_to{fragment.points.ids, {}};
  points_to.to.reserve(points_to.from.size());
  for (const Vec2& at : fragment.points.values) points_to.to.push_back(copy.add_point(at.x + dx, at.y + dy));
  // The origin is never copied: geometry on it stays on it.
  const auto point_copy = [&points_to](std::uint64_t p) { return p == 0 ? 0 : points_to(p); };

  // The new entities must all exist before the text links and relations, which look their ids up
  // here.
  Renumbering entities_to{fragment.entities.ids, {}};
  entities_to.to.reserve(entities_to.from.size());
  for (const auto& [old, e] : fragment.entities) {
    Entity pasted = e;
    pasted.map_points(point_copy);
    const std::uint64_t id = copy.id();
    copy.entities.insert(id, std::move(pasted));
    if (fragment.construction.contains(old)) copy.construction.insert(id);
    if (const conic::ConicKind* kind = fragment.conic_kinds.get(old)) copy.conic_kinds.insert(id, *kind);
    entities_to.to.push_back(id);
  }
  // Waits until the loop is over because a text may come before its line in the table.
  for (const auto& [text, line] : fragment.text_along) copy.text_along.insert(entities_to(text), entities_to(line));

  transform::TransformOutcome out;
  out.added.reserve(fragment.constraints.size());
  for (const auto& [old, c] : fragment.constraints) {
    Constraint pasted = c;
    pasted.map_refs(point_copy, entities_to);
    BASE_ASSIGN_OR_RETURN(const std::uint64_t id, copy.add_constraint(std::move(pasted)));
    // The label moves by the same offset as the points, so it keeps its place beside the geometry.
    if (const Vec2* label = fragment.dimension_positions.get(old))
      copy.dimension_positions.insert(id, *label + Vec2{dx, dy});
    if (fragment.driven.contains(old)) copy.driven.insert(id);
    if (const std::string* formula = fragment.expressions.get(old)) copy.expressions.insert(id, *formula);
    out.added.push_back(id);
  }
  // Checks old and pasted content together before it replaces the sketch.
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  out.entities = std::move(entities_to.to);
  return out;
}

}  // namespace ombric_sketch::model
