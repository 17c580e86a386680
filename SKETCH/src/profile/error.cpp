// The structural text of profile errors: kind name, then a quoted message or the fields in braces.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "base/quote.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

// The ids keep the order they are stored in: {3, 7} prints as "[3, 7]" and an empty list as "[]".
std::string ids(const std::vector<std::uint64_t>& list) { return fmt::format("[{}]", fmt::join(list, ", ")); }

}  // namespace

std::string ProfileError::display() const {
  if (const auto* e = as<Invalid>()) return "Invalid(" + base::debug_quoted(e->message) + ")";
  if (as<Unsolved>() != nullptr) return "Unsolved";
  if (const auto* e = as<IntersectingBoundaries>())
    return "IntersectingBoundaries { entities: " + ids(e->entities) + " }";
  // Doubled braces are fmt's escape for literal ones; only the single pairs take arguments.
  if (const auto* e = as<OpenVertex>())
    return fmt::format("OpenVertex {{ position: {}, entity: {} }}", e->position.debug(), e->entity);
  if (const auto* e = as<BranchedVertex>())
    return fmt::format("BranchedVertex {{ position: {}, entities: {} }}", e->position.debug(), ids(e->entities));
  if (const auto* e = as<AmbiguousVertex>()) return "AmbiguousVertex { position: " + e->position.debug() + " }";
  // This kind is reached by elimination and its pointer is used without a null test, so a newly
  // added kind needs its own branch above this line.
  return "DegenerateWire { entities: " + ids(as<DegenerateWire>()->entities) + " }";
}

}  // namespace ombric_sketch::profile
