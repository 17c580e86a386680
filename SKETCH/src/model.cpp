// Id allocation, adding plain geometry, and lookups by id in the sketch document.
#include "ombric_sketch/model.hpp"

#include <cstdint>

#include "base/panic.hpp"

namespace ombric_sketch::model {

// Points, entities, constraints and groups share one id space, so an id is free only when none of
// the four tables holds it.
bool Sketch::id_in_use(std::uint64_t id) const {
  return points.contains(id) || entities.contains(id) || constraints.contains(id) || groups.contains(id);
}

// Hands out the next free id and moves the watermark past it. Zero is never given out, because
// point() reads it as the origin.
std::uint64_t Sketch::id() {
  // Ids stop below 2^63: the sketch text reads no larger id, and the watermark after the last one,
  // 2^63, is the largest it reads.
  constexpr std::uint64_t LAST = std::uint64_t{1} << 63;
  // Ids already taken at or above the watermark are skipped: with next_id 5 and ids 5 and 6 in
  // use, this returns 7 and leaves next_id at 8.
  std::uint64_t i = next_id > 1 ? next_id : 1;
  while (i < LAST && id_in_use(i)) ++i;
  if (i >= LAST) base::panic("sketch ids are exhausted");
  // Advancing here, before the caller stores anything, is what makes several calls in a row return
  // different ids.
  next_id = i + 1;
  return i;
}

// Every add takes all its ids before storing anything, so a refused allocation changes no table.

std::uint64_t Sketch::add_point(double x, double y) {
  const std::uint64_t p = id();
  points.insert(p, {x, y});
  return p;
}

// The ids are taken left to right, so the ends come before the line: in an empty sketch with
// next_id 1 they are 1 and 2, and the line is 3.
std::uint64_t Sketch::add_line(double x1, double y1, double x2, double y2) {
  const std::uint64_t a = id(), b = id(), line = id();
  points.insert(a, {x1, y1});
  points.insert(b, {x2, y2});
  entities.insert(line, Entity::Line{a, b});
  return line;
}

// No radius is stored; round() derives it from the centre and the start point.
std::uint64_t Sketch::add_arc(double cx, double cy, double sx, double sy, double ex, double ey) {
  const std::uint64_t c = id(), s = id(), e = id(), arc = id();
  points.insert(c, {cx, cy});
  points.insert(s, {sx, sy});
  points.insert(e, {ex, ey});
  entities.insert(arc, Entity::Arc{c, s, e});
  return arc;
}

std::uint64_t Sketch::add_circle(double cx, double cy, double radius) {
  const std::uint64_t c = id(), circle = id();
  points.insert(c, {cx, cy});
  entities.insert(circle, Entity::Circle{c, radius});
  return circle;
}

// Id 0 stands for the origin and needs no table entry, so references to it resolve in any sketch.
std::optional<Vec2> Sketch::point(std::uint64_t id) const {
  if (id == 0) return Vec2{0.0, 0.0};
  const Vec2* p = points.get(id);
  if (p == nullptr) return std::nullopt;
  return *p;
}

// Gives nothing for an unknown id, for another kind of entity, and for a line with an end that
// doesn't resolve.
std::optional<std::pair<Vec2, Vec2>> Sketch::line(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  const auto* l = e != nullptr ? e->as<Entity::Line>() : nullptr;
  if (l == nullptr) return std::nullopt;
  const auto a = point(l->start), b = point(l->end);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

std::optional<std::pair<Vec2, double>> Sketch::round(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<Entity::Circle>()) {
    const auto center = point(c->center);
    if (!center) return std::nullopt;
    return std::pair{*center, c->radius};
  }
  if (const auto* a = e->as<Entity::Arc>()) {
    const auto center = point(a->center), start = point(a->start);
    if (!center || !start) return std::nullopt;
    // The end point plays no part in an arc's radius: centre (0, 0) and start (3, 4) give 5
    // wherever the end lies.
    return std::pair{*center, center->distance(*start)};
  }
  return std::nullopt;
}

// Length of a line, or radius of a circle or arc; other kinds have no single size here and give
// nothing.
std::optional<double> Sketch::measure(std::uint64_t id) const {
  if (const auto l = line(id)) return l->first.distance(l->second);
  if (const auto r = round(id)) return r->second;
  return std::nullopt;
}

}  // namespace ombric_sketch::model
