// Tool groups: their references, and adding, finding and dissolving them in a sketch.
#include "ombric_sketch/group.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"

namespace ombric_sketch::group {

// Tells which entities a tool group builds on, finds the group an entity belongs to, dissolves a
// group, and rebuilds one at a new count. A group is a member list plus a kind, and the kind
// decides how each of these works. A count change runs on a copy of the sketch: the old group and
// its members go, a visitor makes new members for the kind, and the group returns under its old
// id. The copy replaces the sketch only once it validates, so a refusal on the way changes
// nothing.
std::vector<std::uint64_t> Group::references() const {
  if (const auto* p = std::get_if<GroupKind::Polygon>(&kind.kind)) return {p->guide};
  if (const auto* p = std::get_if<GroupKind::LinearPattern>(&kind.kind)) {
    std::vector<std::uint64_t> refs = p->sources;
    refs.push_back(p->direction);
    return refs;
  }
  if (const auto* p = std::get_if<GroupKind::CircularPattern>(&kind.kind)) return p->sources;
  return {};
}

}  // namespace ombric_sketch::group

namespace ombric_sketch::model {

void Sketch::add_group(group::Group group) {
  const std::uint64_t id = this->id();
  groups.insert(id, std::move(group));
}

// Besides the members, a linear pattern's direction and a polygon's guide count as part of the
// group. Pattern sources do not, although references() reports them, so an id that is only a
// source gives nullopt. The first matching group wins.
std::optional<std::uint64_t> Sketch::group_of(std::uint64_t id) const {
  using group::GroupKind;
  for (const auto& [gid, g] : groups) {
    if (std::ranges::find(g.members, id) != g.members.end()) return gid;
    if (const auto* p = std::get_if<GroupKind::LinearPattern>(&g.kind.kind); p != nullptr && p->direction == id)
      return gid;
    if (const auto* p = std::get_if<GroupKind::Polygon>(&g.kind.kind); p != nullptr && p->guide == id) return gid;
  }
  return std::nullopt;
}

std::expected<void, std::string> Sketch::explode_group(std::uint64_t id) {
  const group::Group* g = groups.get(id);
  if (g == nullptr) return std::unexpected(fmt::format("Unknown group {}", id));
  // A block holds its geometry with relations of its own, which its explode takes away.
  if (std::holds_alternative<group::GroupKind::Block>(g->kind.kind)) return explode_block(id);
  // Only the group record goes; the members stay in the sketch as plain geometry.
  groups.retain([&](std::uint64_t gid, const group::Group&) { return gid != id; });
  return {};
}

namespace {

using group::GroupKind;
using Members = std::expected<std::vector<std::uint64_t>, std::string>;

bool pattern_count(std::size_t count) { return count >= pattern::MIN_INSTANCES && count <= pattern::MAX_INSTANCES; }

// The polygon's new edges, turned as the old first edge was: its middle points along the rotation when
// the edges touch the guide, its start when they end on it.
Members rebuild_polygon(const Sketch& before, Sketch& copy, const group::Group& g, std::uint64_t guide,
                        std::size_t count) {
  const auto circle = before.round(guide);
  if (!circle) return std::unexpected("Polygon guide is missing");
  const auto first = g.members.empty() ? std::nullopt : before.line(g.members.front());
  if (!first) return std::unexpected("Polygon edge is missing");
  // Whether the edges touch the guide is read from this relation, matched by value in the old
  // sketch, because `copy` has already lost the edge.
  const Constraint touching = Constraint::Tangent{g.members.front(), guide};
  const bool tangent = std::ranges::find(before.constraints.values, touching) != before.constraints.values.end();
  const Vec2 reference = tangent ? (first->first + first->second) * 0.5 : first->first;
  // The direction from the guide's centre to the reference point becomes the new rotation. With
  // the centre at (0, 0) and a first edge from (1, 0) to (0, 1), edges ending on the guide give
  // angle 0, while touching edges use the midpoint (0.5, 0.5) and give pi/4.
  const Vec2 d = reference - circle->first;
  return copy.polygon_edges(guide, count, tangent, std::atan2(d.y, d.x));
}

// New members for a group's kind at the new count, made on `copy` (which has lost the old members);
// `before` is the sketch as it was.
struct Rebuild {
  const Sketch& before;
  Sketch& copy;
  const group::Group& g;
  std::size_t count;

  Members operator()(const GroupKind::Polygon& k) const { return rebuild_polygon(before, copy, g, k.guide, count); }
  Members operator()(const GroupKind::LinearPattern& k) const {
    if (!pattern_count(count)) return std::unexpected(pattern::count_refusal());
    BASE_ASSIGN_OR_RETURN(const pattern::Instances made, copy.linear_instances(k.sources, k.direction, count));
    return made.members();
  }
  Members operator()(const GroupKind::CircularPattern& k) const {
    if (!pattern_count(count)) return std::unexpected(pattern::count_refusal());
    BASE_ASSIGN_OR_RETURN(const pattern::Instances made, copy.circular_instances(k.sources, k.center, count));
    return made.members();
  }
  // Blocks, rectangles and slots are refused whatever the count. By then the members are gone from
  // `copy` only, which the caller discards.
  Members operator()(const GroupKind::Block&) const { return std::unexpected(pattern::count_refusal()); }
  Members operator()(const GroupKind::Rectangle&) const { return std::unexpected("This group has no editable count"); }
  Members operator()(const GroupKind::Slot&) const { return std::unexpected("This group has no editable count"); }
};

}  // namespace

std::expected<void, std::string> Sketch::set_group_count(std::uint64_t id, std::size_t count) {
  const group::Group* found = groups.get(id);
  if (found == nullptr) return std::unexpected(fmt::format("Unknown group {}", id));
  const group::Group g = *found;
  Sketch copy = *this;
  copy.groups.retain([&](std::uint64_t gid, const group::Group&) { return gid != id; });
  copy.remove_entities(g.members);
  Members members = std::visit(Rebuild{*this, copy, g, count}, g.kind.kind);
  if (!members) return std::unexpected(std::move(members.error()));
  // Reusing the id keeps whatever names this group pointing at it. The kind is carried over
  // unchanged, since the count shows only in the member list.
  copy.groups.insert(id, {std::move(*members), g.kind});
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return {};
}

}  // namespace ombric_sketch::model
