// The 3D sketch's id allocation, additions and removals with their cascades.
#include <algorithm>

#include "base/panic.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "sketch3d/refs.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

using Ids3 = std::vector<std::uint64_t>;

// Needs ids in ascending order; on an unsorted list the binary search can miss an id that is
// there.
bool holds3(const Ids3& sorted, std::uint64_t id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

void sort_unique3(Ids3& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Points, entities, constraints, planes and curved faces draw on one id space, so an id taken in
// one map is refused for all five.
bool id_in_use3(const Sketch3& s, std::uint64_t id) {
  return s.points.contains(id) || s.entities.contains(id) || s.constraints.contains(id) || s.planes.contains(id) ||
         s.curved_faces.contains(id);
}

}  // namespace

// Hands out the first free id at or above next_id, then moves next_id past it, so the id of a
// removed item does not come back. With next_id 5 and ids 5 and 6 in use, it returns 7 and leaves
// next_id at 8.
std::uint64_t Sketch3::id() {
  // The text form reads ids below 2^63 only, and 2^63 as the largest watermark.
  constexpr std::uint64_t LAST = std::uint64_t{1} << 63;
  // Zero stands for the origin, so a fresh counter starts at 1.
  std::uint64_t c = next_id == 0 ? 1 : next_id;
  while (c < LAST && id_in_use3(*this, c)) ++c;
  // The last id given out is 2^63 - 1, which leaves next_id at 2^63.
  if (c >= LAST) base::panic("3D sketch ids are exhausted");
  next_id = c + 1;
  return c;
}

std::uint64_t Sketch3::add_point(Vec3 position) {
  const std::uint64_t p = id();
  points.insert(p, position);
  return p;
}

// Validation comes before id(), so a refused entity uses up no id and changes no map.
std::expected<std::uint64_t, std::string> Sketch3::add_entity(Entity3 entity) {
  if (auto ok = validate_entity(entity); !ok) return std::unexpected(std::move(ok.error()));
  const std::uint64_t e = id();
  entities.insert(e, std::move(entity));
  return e;
}

// The geometry must be in the sketch first, since validate_constraint looks up each reference
// here.
std::expected<std::uint64_t, std::string> Sketch3::add_constraint(Constraint3 constraint) {
  if (auto ok = validate_constraint(constraint); !ok) return std::unexpected(std::move(ok.error()));
  const std::uint64_t c = id();
  constraints.insert(c, std::move(constraint));
  return c;
}

std::expected<std::uint64_t, std::string> Sketch3::add_plane(Vec3 origin, Vec3 normal, std::string name) {
  // The plane stores this unit vector, not the normal as given.
  const auto unit = normal.normalized();
  if (!unit) return std::unexpected("A plane needs a nonzero normal");
  if (!origin.is_finite()) return std::unexpected("A plane needs a finite origin");
  const std::uint64_t p = id();
  planes.insert(p, Plane3{std::move(name), origin, *unit});
  return p;
}

// Drops the entities, then the points that nothing else uses, then the construction flags, and
// last the constraints naming anything dropped. Unknown ids and linked entities are skipped
// without an error.
void Sketch3::remove_entities(std::span<const std::uint64_t> ids) {
  Ids3 removed;
  for (const std::uint64_t id : ids)
    if (entities.contains(id)) removed.push_back(id);
  sort_unique3(removed);
  const Ids3 linked = links.empty() ? Ids3{} : linked_ids3(*this);
  if (!linked.empty()) std::erase_if(removed, [&](std::uint64_t id) { return holds3(linked, id); });
  if (removed.empty()) return;

  Ids3 orphans;
  // The points are gathered while the entities still exist. Point 0 is the origin and is no
  // candidate for removal.
  for (const std::uint64_t id : removed)
    any_point_of(entities[id], [&](std::uint64_t p) {
      if (p != 0) orphans.push_back(p);
      return false;
    });
  entities.retain([&](std::uint64_t id, const Entity3&) { return !holds3(removed, id); });
  // Two removed lines that share a point list it twice; after this each candidate has a single
  // slot in kept.
  sort_unique3(orphans);
  if (!orphans.empty()) {
    // Points another entity still uses stay, and so do linked points (a vertex link's target).
    std::vector<bool> kept(orphans.size());
    const auto keep = [&](std::uint64_t p) {
      const auto at = std::lower_bound(orphans.begin(), orphans.end(), p);
      if (at != orphans.end() && *at == p) kept[static_cast<std::size_t>(at - orphans.begin())] = true;
      return false;
    };
    for (const auto& [id, e] : entities) any_point_of(e, keep);
    for (const std::uint64_t id : linked) keep(id);
    std::size_t n = 0;
    // Closes the gaps in place and in order, so the list stays sorted for holds3 below.
    for (std::size_t i = 0; i < orphans.size(); ++i)
      if (!kept[i]) orphans[n++] = orphans[i];
    orphans.resize(n);
    points.retain([&](std::uint64_t id, const Vec3&) { return !holds3(orphans, id); });
  }
  for (const std::uint64_t id : removed) construction.erase(id);
  // Needs the final orphans list: a constraint on a point that was kept stays, unless it also
  // names a removed entity.
  constraints.retain([&](std::uint64_t, const Constraint3& c) {
    const Refs3 e = entity_refs3(c), p = point_refs(c);
    return std::none_of(e.begin(), e.end(), [&](std::uint64_t id) { return holds3(removed, id); }) &&
           std::none_of(p.begin(), p.end(), [&](std::uint64_t id) { return holds3(orphans, id); });
  });
}

// Does nothing when the point is unknown, linked or still used by an entity; unlike
// remove_entities it never takes an entity along.
void Sketch3::remove_point(std::uint64_t id) {
  if (!points.contains(id) || is_linked(id)) return;
  for (const auto& [eid, e] : entities)
    if (any_point_of(e, [id](std::uint64_t p) { return p == id; })) return;
  erase_id3(points, id);
  constraints.retain([id](std::uint64_t, const Constraint3& c) {
    const Refs3 p = point_refs(c);
    return std::find(p.begin(), p.end(), id) == p.end();
  });
}

void Sketch3::remove_plane(std::uint64_t id) {
  if (!planes.contains(id) || is_linked(id)) return;
  erase_id3(planes, id);
  // A constraint without a plane yields an empty optional, which differs from every id, so it
  // stays.
  constraints.retain([id](std::uint64_t, const Constraint3& c) { return plane_ref(c) != id; });
}

}  // namespace ombric_sketch::sketch3d::model
