// References of tool groups.
#include "ombric_sketch/group.hpp"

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
