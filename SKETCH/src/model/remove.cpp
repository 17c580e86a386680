// Taking entities, points and constraints out of a sketch together with what depends on them.
#include <fmt/format.h>

#include <algorithm>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

namespace {

using Ids = std::vector<std::uint64_t>;

// Binary search, so the first argument must be ascending; remove_entities passes only vectors that
// went through sort_unique.
bool holds(const Ids& sorted, std::uint64_t id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

bool holds_any(const Ids& sorted, const Ids& ids) {
  return std::ranges::any_of(ids, [&](std::uint64_t id) { return holds(sorted, id); });
}

// Sorting comes first because std::unique drops only neighbouring duplicates.
void sort_unique(Ids& ids) {
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

// Unknown ids and linked entities are skipped silently; delete_entities clears the linked flag
// first to get past that test. If no id is left, the sketch stays untouched.
void Sketch::remove_entities(std::span<const std::uint64_t> ids) {
  Ids removed;
  for (const std::uint64_t id : ids)
    if (entities.contains(id) && !linked.contains(id)) removed.push_back(id);
  if (removed.empty()) return;
  sort_unique(removed);

  // The survivors keep the names they have now: the third line stays "Line 3".
  kept_names = numbered();
  kept_names.retain([&](std::uint64_t id, const KeptName&) { return !holds(removed, id); });

  Ids orphans, refs;
  for (const std::uint64_t id : removed) {
    entities[id].points_into(refs);
    orphans.insert(orphans.end(), refs.begin(), refs.end());
  }
  // Entities go before the scan below, so that only survivors can keep a shared point alive.
  entities.retain([&](std::uint64_t id, const Entity&) { return !holds(removed, id); });
  sort_unique(orphans);
  // Id 0 is the origin. Left among the orphans, it would take constraints between surviving
  // geometry and the origin with it. After sorting it can only be in front.
  if (!orphans.empty() && orphans.front() == 0) orphans.erase(orphans.begin());
  if (!orphans.empty()) {
    // Flags run parallel to orphans. With orphans {4, 5, 7} and a survivor on point 5, only the
    // middle flag is set and the loop below leaves {4, 7}, still ascending for holds.
    std::vector<bool> used(orphans.size());
    for (const auto& [id, e] : entities) {
      e.points_into(refs);
      for (const std::uint64_t p : refs) {
        const auto at = std::ranges::lower_bound(orphans, p);
        if (at != orphans.end() && *at == p) used[static_cast<std::size_t>(at - orphans.begin())] = true;
      }
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < orphans.size(); ++i)
      if (!used[i]) orphans[n++] = orphans[i];
    orphans.resize(n);
  }
  points.retain([&](std::uint64_t id, const Vec2&) { return !holds(orphans, id); });

  for (const std::uint64_t id : removed) construction.erase(id);
  conic_kinds.retain([&](std::uint64_t id, const conic::ConicKind&) { return !holds(removed, id); });
  text_along.retain([&](std::uint64_t text, std::uint64_t line) { return !holds(removed, text) && !holds(removed, line); });
  // A constraint goes if it names a removed entity or an orphaned point; one on a corner point
  // that another entity still uses stays.
  constraints.retain([&](std::uint64_t, const Constraint& c) {
    c.entity_refs_into(refs);
    if (holds_any(removed, refs)) return false;
    c.point_refs_into(refs);
    return !holds_any(orphans, refs);
  });
  prune_annotations();
  // One missing member or reference drops the whole group. The test reads entities, so it has to
  // come after their removal.
  groups.retain([&](std::uint64_t, const group::Group& g) {
    const auto present = [&](std::uint64_t id) { return entities.contains(id); };
    return std::ranges::all_of(g.members, present) && std::ranges::all_of(g.references(), present);
  });
}

void Sketch::delete_entities(std::span<const std::uint64_t> ids) {
  for (const std::uint64_t id : ids)
    if (linked.contains(id) && entities.contains(id)) {
      // Both flags go together, because validate refuses a lost id that is not linked.
      linked.erase(id);
      lost.erase(id);
    }
  remove_entities(ids);
}

// False means that the point is unknown or that an entity still uses it, and nothing has changed.
// Otherwise the constraints naming the point go with it.
bool Sketch::remove_point(std::uint64_t id) {
  if (!points.contains(id)) return false;
  Ids refs;
  for (const auto& [eid, e] : entities) {
    e.points_into(refs);
    if (std::ranges::find(refs, id) != refs.end()) return false;
  }
  points.retain([&](std::uint64_t p, const Vec2&) { return p != id; });
  constraints.retain([&](std::uint64_t, const Constraint& c) {
    c.point_refs_into(refs);
    return std::ranges::find(refs, id) == refs.end();
  });
  prune_annotations();
  return true;
}

std::optional<Constraint> Sketch::remove_constraint(std::uint64_t id) {
  std::optional<Constraint> out;
  const idmap::Position at = idmap::find(constraints.ids, id);
  if (at.found) {
    const auto i = static_cast<std::ptrdiff_t>(at.index);
    // Moved out before the erase destroys the slot. ids and values are parallel, so both lose the
    // same index.
    out = std::move(constraints.values[at.index]);
    constraints.ids.erase(constraints.ids.begin() + i);
    constraints.values.erase(constraints.values.begin() + i);
  }
  prune_annotations();
  return out;
}

std::expected<void, std::string> Sketch::set_driven(std::uint64_t id, bool make_driven) {
  const Constraint* c = constraints.get(id);
  if (c == nullptr || !c->is_dimension()) return std::unexpected(fmt::format("Constraint {} is not a dimension", id));
  if (make_driven) {
    driven.insert(id);
    // A reference dimension follows the geometry, so it has no formula.
    expressions.retain([&](std::uint64_t key, const std::string&) { return key != id; });
  } else {
    // The formula dropped when the dimension became driven is not brought back.
    driven.erase(id);
  }
  return {};
}

// These side tables are keyed by constraint id, so callers erase the constraints first and then
// call this.
void Sketch::prune_annotations() {
  const auto present = [&](std::uint64_t id, const auto&) { return constraints.contains(id); };
  const auto missing = [&](std::uint64_t id) { return !constraints.contains(id); };
  dimension_positions.retain(present);
  std::erase_if(driven, missing);
  expressions.retain(present);
  dimension_names.retain(present);
  std::erase_if(ordinate, missing);
}

}  // namespace ombric_sketch::model
