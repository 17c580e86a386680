// Point lists of sketch entities.
#include "ombric_sketch/model/entity.hpp"

namespace ombric_sketch::model {

namespace {

using Ids = std::vector<std::uint64_t>;

struct Points {
  Ids operator()(const Entity::Line& e) const { return {e.start, e.end}; }
  Ids operator()(const Entity::Circle& e) const { return {e.center}; }
  Ids operator()(const Entity::Arc& e) const { return {e.center, e.start, e.end}; }
  Ids operator()(const Entity::Spline& e) const { return e.points; }
  Ids operator()(const Entity::Ellipse& e) const {
    if (e.ends) return {e.center, e.major, e.ends->first, e.ends->second};
    return {e.center, e.major};
  }
  Ids operator()(const Entity::Text& e) const { return {e.anchor}; }
};

}  // namespace

std::vector<std::uint64_t> Entity::points() const { return std::visit(Points{}, kind); }

}  // namespace ombric_sketch::model
