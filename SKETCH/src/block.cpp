// Blocks: selected geometry held rigid about an insertion point, placed again, previewed and exploded.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/order.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "ombric_sketch/transform.hpp"

namespace ombric_sketch::model {

namespace {

using Ids = std::vector<std::uint64_t>;
using group::GroupKind;

// Null for a group of another kind. The callers that dereference the result have gone through
// find_block, which refuses such groups.
const GroupKind::Block* block_of(const group::Group& g) { return std::get_if<GroupKind::Block>(&g.kind.kind); }

// Sorted and without duplicates, the form that among needs for its binary search.
Ids ascending(std::span<const std::uint64_t> ids) {
  Ids out(ids.begin(), ids.end());
  std::ranges::sort(out);
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

bool among(const Ids& ascending, std::uint64_t id) { return std::ranges::binary_search(ascending, id); }

// The block group under the id, or why there is none.
std::expected<const group::Group*, std::string> find_block(const Sketch& s, std::uint64_t id) {
  const group::Group* g = s.groups.get(id);
  if (g == nullptr) return std::unexpected("Unknown block");
  if (block_of(*g) == nullptr) return std::unexpected("Not a block");
  return g;
}

// Panics instead of returning an error, so it may be called only for points already known to
// exist.
Vec2 position(const Sketch& s, std::uint64_t point) {
  const auto at = s.point(point);
  if (!at) base::panic("a block member's points exist");
  return *at;
}

}  // namespace

// Returns the first reason against making a block, or nothing when the selection will do.
// Existence is tested before group membership.
std::optional<std::string> Sketch::block_problem(std::span<const std::uint64_t> ids) const {
  if (ids.empty()) return "Select geometry to make a block";
  if (std::ranges::any_of(ids, [this](std::uint64_t id) { return !entities.contains(id); }))
    return "A block member is missing";
  if (std::ranges::any_of(ids, [this](std::uint64_t id) { return linked.contains(id); }))
    return "Linked geometry cannot join a block";
  const Ids chosen = ascending(ids);
  const auto inside = [&chosen](std::uint64_t id) { return among(chosen, id); };
  for (const std::uint64_t id : ids) {
    const auto owner = group_of(id);
    if (!owner) continue;
    const group::Group& g = groups[*owner];
    // Another group may be absorbed when all its members and references are selected: with members
    // 4, 5 and 6, choosing 4 and 5 is refused. A member of an existing block is refused in any
    // case, so blocks do not nest.
    if (block_of(g) != nullptr || !std::ranges::all_of(g.members, inside) ||
        !std::ranges::all_of(g.references(), inside))
      return "Select the whole group (or explode it) to make a block";
  }
  return std::nullopt;
}

// Ids without an entity are skipped. A point shared by two curves is listed once, where it first
// appears, and rigidity relies on that order to settle ties.
std::vector<std::uint64_t> Sketch::member_points(std::span<const std::uint64_t> ids) const {
  Ids all, some;
  for (const std::uint64_t id : ids) {
    const Entity* e = entities.get(id);
    if (e == nullptr) continue;
    e->points_into(some);
    all.insert(all.end(), some.begin(), some.end());
  }
  return order::first_occurrences(all);
}

// Fixes each member point by its coordinates in a frame that starts at the insertion point and
// turns with a reference point. It returns the constraints without adding them, but may add a
// helper point to this sketch, so make_block and insert_block call it on their working copy.
std::expected<std::vector<Constraint>, std::string> Sketch::rigidity(std::span<const std::uint64_t> ids,
                                                                     std::uint64_t insertion) {
  const auto origin = point(insertion);
  if (!origin) return std::unexpected("Missing insertion point");
  Ids members = member_points(ids);
  std::vector<std::pair<std::uint64_t, double>> sizes;
  for (const std::uint64_t id : ids) {
    // Points alone do not hold the size of a round curve or an ellipse, so a radius, or the
    // ellipse's minor value, is recorded with its id.
    if (const auto r = round(id)) {
      sizes.emplace_back(id, r->second);
    } else if (const Entity* e = entities.get(id); e != nullptr && e->as<Entity::Ellipse>() != nullptr) {
      if (const auto params = ellipse_of(*e)) sizes.emplace_back(id, params->minor);
    }
  }
  if (members.empty()) return std::unexpected("A block needs geometry");

  // The farthest member point, the later one on a tie, turns the frame.
  std::uint64_t reference = 0;
  // Starting below zero lets a member at distance 0 be taken as reference.
  double d = -1.0;
  for (const std::uint64_t p : members) {
    const double far = position(*this, p).distance(*origin);
    if (far >= d) {
      d = far;
      reference = p;
    }
  }
  // With all points on the insertion point there is no direction to turn with, so a helper is
  // added to its right at the largest recorded size, or at 1 if there is none. Two circles of
  // radius 2 and 5 whose only point is a shared centre get a helper 5 away.
  if (d <= tolerance::ZERO_LENGTH) {
    double r = sizes.empty() ? 1.0 : -std::numeric_limits<double>::infinity();
    for (const auto& [id, size] : sizes) r = std::max(r, size);
    reference = add_point(origin->x + r, origin->y);
    members.push_back(reference);
    d = r;
  }

  const Vec2 e1 = (position(*this, reference) - *origin) / d;
  std::vector<Constraint> out;
  out.reserve(members.size() + sizes.size());
  for (const std::uint64_t p : members) {
    // The reference lies on the frame's first axis by definition, so its coordinates are written
    // as exactly (d, 0) without rounding.
    if (p == reference) {
      out.emplace_back(Constraint::Rigid{p, insertion, reference, d, 0.0});
      continue;
    }
    const Vec2 w = position(*this, p) - *origin;
    // The dot and cross products with e1 are the coordinates in the frame. With the origin at (0,
    // 0), the reference at (0, 5) and a member at (-2, 3), e1 is (0, 1) and the result is (3, 2).
    out.emplace_back(Constraint::Rigid{p, insertion, reference, e1.x * w.x + e1.y * w.y, e1.x * w.y - e1.y * w.x});
  }
  for (const auto& [id, size] : sizes) out.emplace_back(Constraint::Radius{id, size});
  return out;
}

std::expected<std::uint64_t, std::string> Sketch::make_block(std::span<const std::uint64_t> selected,
                                                             std::string name) {
  const Ids ids = ascending(selected);
  if (auto problem = block_problem(ids)) return std::unexpected(std::move(*problem));
  Sketch copy = *this;
  // Groups the selection contains whole are dissolved. The owner is looked up in this sketch, not
  // in the copy, so the lookup is unaffected by groups already removed.
  for (const std::uint64_t id : ids)
    if (const auto owner = group_of(id))
      copy.groups.retain([&](std::uint64_t gid, const group::Group&) { return gid != *owner; });

  // The infinite starting values make the first point set both corners. The box covers the points
  // and not the curves between them: points (0, 0) and (4, 2) put the insertion point at (2, 1).
  Vec2 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Vec2 high = low * -1.0;
  for (const std::uint64_t p : copy.member_points(ids)) {
    const Vec2 at = position(copy, p);
    low = {std::min(low.x, at.x), std::min(low.y, at.y)};
    high = {std::max(high.x, at.x), std::max(high.y, at.y)};
  }
  const std::uint64_t insertion = copy.add_point((low.x + high.x) / 2.0, (low.y + high.y) / 2.0);

  // The relations wholly inside the selection wait in the group record.
  const Ids inside = copy.selection_scope(ids).relations;
  std::vector<Constraint> aside;
  aside.reserve(inside.size());
  // The constraints are copied out before the next step removes them, because their ids lead
  // nowhere afterwards. explode_block puts them back.
  for (const std::uint64_t id : inside) aside.push_back(copy.constraints[id]);
  copy.constraints.retain([&inside](std::uint64_t id, const Constraint&) { return !among(inside, id); });
  copy.prune_annotations();

  BASE_ASSIGN_OR_RETURN(const std::vector<Constraint> holds, copy.rigidity(ids, insertion));
  // A refused constraint returns from here with the original sketch untouched, since all work so
  // far was on the copy.
  for (const Constraint& c : holds) BASE_TRY(copy.add_constraint(c));
  const std::uint64_t block = copy.id();
  copy.groups.insert(block, group::Group{ids, GroupKind::Block{insertion, std::move(aside), std::move(name)}});
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return block;
}

// Places a moved copy of the block with its insertion point at (x, y). The group pointer and the
// source refer into this sketch, which stays unchanged until the final assignment; they must not
// be read after it.
std::expected<std::uint64_t, std::string> Sketch::insert_block(std::uint64_t id, double x, double y) {
  BASE_ASSIGN_OR_RETURN(const group::Group* g, find_block(*this, id));
  const GroupKind::Block& source = *block_of(*g);
  const auto at = point(source.insertion);
  if (!at) return std::unexpected("Missing insertion point");
  // The copy is shifted without turning or scaling: an insertion point at (2, 1) placed at (10, 1)
  // moves everything by (8, 0).
  const Vec2 offset = Vec2{x, y} - *at;

  Sketch copy = *this;
  // Every point the copies use is placed first, so the mapper only looks its answers up.
  auto mapper = pattern::PointMapper::transform(Vec2{}, 0.0, 1.0, offset);
  for (const std::uint64_t p : member_points(g->members)) {
    const Vec2 moved = position(*this, p) + offset;
    mapper.map.insert(p, copy.add_point(moved.x, moved.y));
  }
  const std::uint64_t insertion = copy.add_point(x, y);
  // Mapping the old insertion point to the new one lets relations that refer to it be carried
  // over.
  mapper.map.insert(source.insertion, insertion);
  BASE_ASSIGN_OR_RETURN(const pattern::Copies copies, copy.copy_entities(g->members, mapper));

  // Source entity -> copy, ascending by source.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  pairs.reserve(g->members.size());
  // Members and copies are matched by position in the list, so this must come before the sort,
  // which then allows the binary search in entity_copy.
  for (std::size_t i = 0; i < g->members.size(); ++i) pairs.emplace_back(g->members[i], copies.entities[i]);
  std::ranges::sort(pairs);
  Ids members;
  members.reserve(pairs.size());
  for (const auto& pair : pairs) members.push_back(pair.second);

  // The constraints are worked out afresh from the copied geometry, so the new block gets its own
  // reference, and its own helper point if it needs one.
  BASE_ASSIGN_OR_RETURN(const std::vector<Constraint> holds, copy.rigidity(members, insertion));
  for (const Constraint& c : holds) BASE_TRY(copy.add_constraint(c));

  const auto entity_copy = [&pairs](std::uint64_t e) -> const std::uint64_t* {
    // Zero is the lowest possible second value, so the search lands on the first pair with this
    // source id, if there is one.
    const auto it = std::ranges::lower_bound(pairs, std::pair{e, std::uint64_t{0}});
    return it != pairs.end() && it->first == e ? &it->second : nullptr;
  };
  std::vector<Constraint> relations;
  Ids refs;
  for (Constraint c : source.relations) {
    c.point_refs_into(refs);
    // A relation that names a point or entity without a copy is left out. Both tests must precede
    // map_refs, whose lookups are dereferenced unchecked.
    if (!std::ranges::all_of(refs, [&mapper](std::uint64_t p) { return mapper.map.contains(p); })) continue;
    c.entity_refs_into(refs);
    if (!std::ranges::all_of(refs, [&](std::uint64_t e) { return entity_copy(e) != nullptr; })) continue;
    c.map_refs([&mapper](std::uint64_t p) { return *mapper.map.get(p); },
               [&](std::uint64_t e) { return *entity_copy(e); });
    relations.push_back(std::move(c));
  }
  const std::uint64_t block = copy.id();
  copy.groups.insert(block,
                     group::Group{std::move(members), GroupKind::Block{insertion, std::move(relations), source.name}});
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return block;
}

// Builds a separate sketch holding just the moved points and curves, without constraints or
// groups, and leaves this one alone. Anything missing gives no preview.
std::optional<Sketch> Sketch::block_ghost(std::uint64_t id, double x, double y) const {
  const auto found = find_block(*this, id);
  if (!found) return std::nullopt;
  const group::Group& g = **found;
  const auto at = point(block_of(g)->insertion);
  if (!at) return std::nullopt;
  const Vec2 offset = Vec2{x, y} - *at;

  Sketch ghost;
  idmap::IdMap<std::uint64_t> map;
  for (const std::uint64_t p : member_points(g.members)) {
    const auto from = point(p);
    if (!from) return std::nullopt;
    const Vec2 moved = *from + offset;
    map.insert(p, ghost.add_point(moved.x, moved.y));
  }
  for (const std::uint64_t m : g.members) {
    const Entity* e = entities.get(m);
    if (e == nullptr) return std::nullopt;
    Entity copy = *e;
    // The lookup cannot fail: the map was filled from the points of these same members.
    copy.map_points([&map](std::uint64_t p) { return *map.get(p); });
    const std::uint64_t eid = ghost.id();
    ghost.entities.insert(eid, std::move(copy));
  }
  return ghost;
}

std::expected<void, std::string> Sketch::explode_block(std::uint64_t id) {
  BASE_ASSIGN_OR_RETURN(const group::Group* g, find_block(*this, id));
  const GroupKind::Block& block = *block_of(*g);
  const std::uint64_t insertion = block.insertion;
  const Ids members = ascending(g->members);
  const Ids member_pts = ascending(member_points(g->members));

  Sketch copy = *this;
  copy.groups.retain([id](std::uint64_t gid, const group::Group&) { return gid != id; });
  Ids auxiliary;
  // A helper point from rigidity is recognised as the reference of a Rigid constraint about this
  // insertion point that is no member's point. It must be found now, while those constraints still
  // exist.
  for (const Constraint& c : copy.constraints.values)
    if (const auto* r = c.as<Constraint::Rigid>(); r != nullptr && r->b == insertion && !among(member_pts, r->c))
      auxiliary.push_back(r->c);
  auxiliary = ascending(auxiliary);
  // Releases the block's hold: the Rigid constraints about its insertion point and each Radius on
  // a member. A Radius that was set aside when the block was made returns with the stored
  // relations below.
  copy.constraints.retain([&](std::uint64_t, const Constraint& c) {
    if (const auto* r = c.as<Constraint::Rigid>()) return r->b != insertion;
    if (const auto* r = c.as<Constraint::Radius>()) return !among(members, r->entity);
    return true;
  });
  // A point the user has built on since stays, with what refers to it.
  for (const std::uint64_t p : auxiliary) copy.remove_point(p);
  // The insertion point goes after the Rigid constraints that refer to it.
  copy.remove_point(insertion);
  // Relations the sketch no longer takes stay out.
  for (const Constraint& c : block.relations) (void)copy.add_constraint(c);
  copy.prune_annotations();
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return {};
}

}  // namespace ombric_sketch::model
