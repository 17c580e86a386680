// Readable names of sketch curves and points for sentences: "the top line (40.00 mm)",
// "the center of the arc (R 5.00 mm)", "the point at (1.50, -2.00)".
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::model {

namespace {

constexpr double degrees_per_radian = 57.29577951308232;

// "top", "bottom", "left" or "right" when the line is an outer horizontal or vertical edge of the
// chain it belongs to.
const char* side_in_chain(const Sketch& sketch, std::uint64_t id, Vec2 start, bool horizontal, bool vertical) {
  const auto chain = sketch.chain_from(id, false);
  if (chain.size() <= 1) return nullptr;
  constexpr double inf = std::numeric_limits<double>::infinity();
  Vec2 lo{inf, inf}, hi{-inf, -inf};
  for (const std::uint64_t c : chain)
    for (const std::uint64_t p : sketch.entities[c].points())
      if (const auto at = sketch.point(p)) {
        lo = {std::min(lo.x, at->x), std::min(lo.y, at->y)};
        hi = {std::max(hi.x, at->x), std::max(hi.y, at->y)};
      }
  const double slack = 1e-6 * lo.distance(hi);
  if (horizontal) {
    if (start.y >= hi.y - slack) return "top";
    if (start.y <= lo.y + slack) return "bottom";
  } else if (vertical) {
    if (start.x >= hi.x - slack) return "right";
    if (start.x <= lo.x + slack) return "left";
  }
  return nullptr;
}

std::string line_name(const Sketch& sketch, std::uint64_t id, double unit) {
  const auto ends = sketch.line(id);
  if (!ends) return "the line";
  const Vec2 d = ends->second - ends->first;
  const double length = d.length();
  const bool horizontal = std::abs(d.y) <= 1e-6 * length;
  const bool vertical = std::abs(d.x) <= 1e-6 * length;
  std::string word;
  if (const char* side = side_in_chain(sketch, id, ends->first, horizontal, vertical)) {
    word = fmt::format("{} line", side);
  } else if (horizontal) {
    word = "horizontal line";
  } else if (vertical) {
    word = "vertical line";
  } else {
    double a = std::fmod(std::atan2(d.y, d.x) * degrees_per_radian, 180.0);
    if (a < 0.0) a += 180.0;
    word = fmt::format("line at {:.0f}\u00b0", std::round(a));
  }
  return fmt::format("the {} ({})", word, value::length_text(length, unit));
}

// The word for one end of a line, told by where it lies from the other end.
std::string line_end_name(const Sketch& sketch, std::uint64_t owner, const Entity::Line& line, std::uint64_t id,
                          double unit) {
  const std::uint64_t other = id == line.start ? line.end : line.start;
  const auto here = sketch.point(id), there = sketch.point(other);
  if (!here || !there) return "an end of " + sketch.entity_name_in(owner, unit);
  const Vec2 v = *here - *there;
  const char* side = std::abs(v.x) < std::abs(v.y) ? (v.y < 0.0 ? "lower" : "upper") : (v.x < 0.0 ? "left" : "right");
  return fmt::format("the {} end of {}", side, sketch.entity_name_in(owner, unit));
}

std::string role_of(const Entity& e, std::uint64_t id) {
  if (const auto* a = e.as<Entity::Arc>()) {
    if (id == a->center) return "the center";
    return id == a->start ? "the start" : "the end";
  }
  if (const auto* s = e.as<Entity::Spline>()) {
    if (id == s->points.front()) return "the start";
    if (id == s->points.back()) return "the end";
    const auto at = std::ranges::find(s->points, id) - s->points.begin();
    return fmt::format("control point {}", at + 1);
  }
  if (const auto* el = e.as<Entity::Ellipse>()) {
    if (id == el->center) return "the center";
    if (id == el->major) return "the major axis end";
    return el->ends && id == el->ends->first ? "the start" : "the end";
  }
  if (e.as<Entity::Text>() != nullptr) return "the anchor";
  return "the center";
}

}  // namespace

std::string Sketch::entity_name_in(std::uint64_t id, double unit) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return "a removed curve";
  if (e->as<Entity::Line>() != nullptr) return line_name(*this, id, unit);
  if (e->as<Entity::Circle>() != nullptr) {
    const auto r = round(id);
    return r ? fmt::format("the circle (\u00d8 {})", value::length_text(2.0 * r->second, unit)) : "the circle";
  }
  if (e->as<Entity::Arc>() != nullptr) {
    const auto r = round(id);
    return r ? fmt::format("the arc (R {})", value::length_text(r->second, unit)) : "the arc";
  }
  if (e->as<Entity::Spline>() != nullptr) return "the spline";
  if (const auto* el = e->as<Entity::Ellipse>()) return el->ends ? "the partial ellipse" : "the ellipse";
  return fmt::format("the text \"{}\"", e->as<Entity::Text>()->text);
}

std::string Sketch::point_name_in(std::uint64_t id, double unit) const {
  if (id == 0) return "the origin";
  // The first line using the point, else the first curve of any kind.
  std::optional<std::uint64_t> owner;
  for (const auto& [eid, e] : entities) {
    const auto ps = e.points();
    if (std::ranges::find(ps, id) == ps.end()) continue;
    if (e.as<Entity::Line>() != nullptr) {
      owner = eid;
      break;
    }
    if (!owner) owner = eid;
  }
  if (!owner) {
    const Vec2* p = points.get(id);
    if (p == nullptr) return "a removed point";
    const int d = value::decimals(unit);
    return fmt::format("the point at ({:.{}f}, {:.{}f})", p->x, d, p->y, d);
  }
  const Entity& e = entities[*owner];
  if (const auto* l = e.as<Entity::Line>()) return line_end_name(*this, *owner, *l, id, unit);
  return role_of(e, id) + " of " + entity_name_in(*owner, unit);
}

}  // namespace ombric_sketch::model
