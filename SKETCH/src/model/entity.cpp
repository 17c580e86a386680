// Point lists of sketch entities.
#include "ombric_sketch/model/entity.hpp"

#include <concepts>
#include <type_traits>

namespace ombric_sketch::model {

namespace {

using Ids = std::vector<std::uint64_t>;

// Calls `fn` on each point id of a kind (const or not), in `Entity::points` order.
template <class Fn>
struct EachPoint {
  Fn fn;
  // Point order matters to callers that read the list by position: an arc gives centre, start,
  // end, and a spline its points in stored order.
  template <class K>
  void operator()(K& e) const {
    using T = std::remove_const_t<K>;
    if constexpr (std::same_as<T, Entity::Line>) {
      fn(e.start);
      fn(e.end);
    } else if constexpr (std::same_as<T, Entity::Circle>) {
      fn(e.center);
    } else if constexpr (std::same_as<T, Entity::Arc>) {
      fn(e.center);
      fn(e.start);
      fn(e.end);
    } else if constexpr (std::same_as<T, Entity::Spline>) {
      for (auto& p : e.points) fn(p);
    } else if constexpr (std::same_as<T, Entity::Ellipse>) {
      fn(e.center);
      fn(e.major);
      // The two ends are optional, so an ellipse lists either two ids or four.
      if (e.ends) {
        fn(e.ends->first);
        fn(e.ends->second);
      }
    } else {
      // Every remaining kind lands here and must have an anchor, so a new kind without one stops
      // the build instead of being skipped.
      fn(e.anchor);
    }
  }
};

}  // namespace

std::vector<std::uint64_t> Entity::points() const {
  Ids ids;
  points_into(ids);
  return ids;
}

void Entity::points_into(std::vector<std::uint64_t>& out) const {
  out.clear();
  std::visit(EachPoint{[&out](std::uint64_t p) { out.push_back(p); }}, kind);
}

// Only point ids change; a circle's radius stays as it was.
void Entity::map_points(const std::function<std::uint64_t(std::uint64_t)>& point) {
  std::visit(EachPoint{[&point](std::uint64_t& p) { p = point(p); }}, kind);
}

}  // namespace ombric_sketch::model
