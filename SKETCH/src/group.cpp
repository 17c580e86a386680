// Tool groups: their references, and adding, finding and dissolving them in a sketch.
#include "ombric_sketch/group.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::group {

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
  // A block holds its geometry with relations of its own, which only the block operations undo.
  if (std::holds_alternative<group::GroupKind::Block>(g->kind.kind))
    return std::unexpected(fmt::format("Group {} is a block, which cannot be exploded here", id));
  groups.retain([&](std::uint64_t gid, const group::Group&) { return gid != id; });
  return {};
}

}  // namespace ombric_sketch::model
