// Point lists of sketch entities.
#include "ombric_sketch/model/entity.hpp"

namespace ombric_sketch::model {

namespace {

using Ids = std::vector<std::uint64_t>;

struct Points {
  Ids& out;
  void operator()(const Entity::Line& e) const {
    out.push_back(e.start);
    out.push_back(e.end);
  }
  void operator()(const Entity::Circle& e) const { out.push_back(e.center); }
  void operator()(const Entity::Arc& e) const {
    out.push_back(e.center);
    out.push_back(e.start);
    out.push_back(e.end);
  }
  void operator()(const Entity::Spline& e) const {
    for (const std::uint64_t p : e.points) out.push_back(p);
  }
  void operator()(const Entity::Ellipse& e) const {
    out.push_back(e.center);
    out.push_back(e.major);
    if (e.ends) {
      out.push_back(e.ends->first);
      out.push_back(e.ends->second);
    }
  }
  void operator()(const Entity::Text& e) const { out.push_back(e.anchor); }
};

}  // namespace

std::vector<std::uint64_t> Entity::points() const {
  Ids ids;
  points_into(ids);
  return ids;
}

void Entity::points_into(std::vector<std::uint64_t>& out) const {
  out.clear();
  std::visit(Points{out}, kind);
}

}  // namespace ombric_sketch::model
