// Reading a 3D sketch's geometry: positions, curves, measures, end directions and joined ends.
#include <algorithm>

#include "ombric_sketch/sketch3d/model.hpp"
#include "sketch3d/refs.hpp"

namespace ombric_sketch::sketch3d::model {

// Id 0 resolves to the origin without a lookup, so geometry can refer to it though no such point
// is stored.
std::optional<Vec3> Sketch3::point(std::uint64_t id) const {
  if (id == 0) return Vec3{};
  const Vec3* p = points.get(id);
  if (p == nullptr) return std::nullopt;
  return *p;
}

// Empty when the id is unknown, names another kind of entity, or an end point is missing. The
// validation code uses this as its test for a line.
std::optional<std::pair<Vec3, Vec3>> Sketch3::line(std::uint64_t id) const {
  const Entity3* e = entities.get(id);
  const auto* l = e == nullptr ? nullptr : std::get_if<Entity3::Line>(&e->kind);
  if (l == nullptr) return std::nullopt;
  const auto s = point(l->start), t = point(l->end);
  if (!s || !t) return std::nullopt;
  return std::pair{*s, *t};
}

// The normal is passed on as stored, at whatever length; curve() is where it becomes a unit
// vector.
std::optional<Sketch3::ArcPoints> Sketch3::arc(std::uint64_t id) const {
  const Entity3* e = entities.get(id);
  const auto* a = e == nullptr ? nullptr : std::get_if<Entity3::Arc>(&e->kind);
  if (a == nullptr) return std::nullopt;
  const auto c = point(a->centre), s = point(a->start), t = point(a->end);
  if (!c || !s || !t) return std::nullopt;
  return ArcPoints{*c, *s, *t, a->normal};
}

// Resolves the control point ids to positions, and one missing point empties the whole result.
// Knots and weights are copied unchecked, as validate_entity holds their rules.
std::optional<spline::BSplineN<Vec3>> Sketch3::spline(std::uint64_t id) const {
  const Entity3* e = entities.get(id);
  const auto* sp = e == nullptr ? nullptr : std::get_if<Entity3::Spline>(&e->kind);
  if (sp == nullptr) return std::nullopt;
  spline::BSplineN<Vec3> out;
  out.control_points.reserve(sp->points.size());
  for (const std::uint64_t p : sp->points) {
    const auto at = point(p);
    if (!at) return std::nullopt;
    out.control_points.push_back(*at);
  }
  out.knots = sp->knots;
  out.weights = sp->weights;
  out.degree = static_cast<std::size_t>(sp->degree);
  return out;
}

// Gives a line's length but an arc's radius, not its arc length: centre (0,0,0) and start (2,0,0)
// measure 2. A spline has no measure.
std::optional<double> Sketch3::measure(std::uint64_t id) const {
  if (const auto l = line(id)) return l->first.distance(l->second);
  if (const auto a = arc(id)) return a->centre.distance(a->start);
  return std::nullopt;
}

// The unit direction of travel from start to end, not a direction pointing out of the curve, so a
// line gives the same vector at both ends.
std::optional<Vec3> Sketch3::end_direction(std::uint64_t entity, std::uint64_t end) const {
  const Entity3* e = entities.get(entity);
  if (e == nullptr) return std::nullopt;
  const auto [s, t] = e->ends();
  // The end must be the entity's own point id. For a point that is merely coincident with it,
  // partner_end finds the own id first.
  if (end != s && end != t) return std::nullopt;
  Vec3 v;
  if (const auto* a = std::get_if<Entity3::Arc>(&e->kind)) {
    const auto c = point(a->centre), q = point(end);
    if (!c || !q) return std::nullopt;
    // Travel runs counterclockwise about the normal: normal (0,0,1) and radius vector (1,0,0) give
    // (0,1,0).
    v = a->normal.cross(*q - *c);
  } else if (const auto* sp = std::get_if<Entity3::Spline>(&e->kind)) {
    const std::size_t n = sp->points.size();
    if (n < 2) return std::nullopt;
    // Travel at both ends: out of the first control point, into the last.
    const bool first = end == s;
    const auto p = point(sp->points[first ? 0 : n - 2]), q = point(sp->points[first ? 1 : n - 1]);
    if (!p || !q) return std::nullopt;
    v = *q - *p;
  } else {
    const auto l = line(entity);
    if (!l) return std::nullopt;
    v = l->second - l->first;
  }
  // Empty when the two positions coincide and leave no direction.
  return v.normalized();
}

// Stores each coincident pair smaller id first and sorted, the form joined() searches for. It is a
// snapshot: constraints changed later do not show up in it.
Joins3::Joins3(const Sketch3& s) {
  for (const auto& [id, c] : s.constraints)
    if (const auto* k = std::get_if<Constraint3::Coincident>(&c.kind)) pairs.emplace_back(std::minmax(k->a, k->b));
  std::sort(pairs.begin(), pairs.end());
}

bool Joins3::joined(std::uint64_t a, std::uint64_t b) const {
  // Ordering the key the same way makes the answer independent of argument order.
  const std::pair<std::uint64_t, std::uint64_t> key = std::minmax(a, b);
  return std::binary_search(pairs.begin(), pairs.end(), key);
}

// Returns the entity's own end that is the given point or is directly coincident with it, trying
// the start first. Relations are not chained: with 1-2 and 2-3 coincident, 1 and 3 do not match
// here, whereas PointAliases puts all three in one group.
std::optional<std::uint64_t> partner_end_in(const Sketch3& s, std::uint64_t entity, std::uint64_t point,
                                            const Joins3* joins) {
  const Entity3* e = s.entities.get(entity);
  if (e == nullptr) return std::nullopt;
  const auto joined = [&](std::uint64_t a, std::uint64_t b) {
    // The index and the scan below give the same answer; the index pays off when many queries run
    // against unchanged constraints.
    if (joins != nullptr) return joins->joined(a, b);
    for (const auto& [id, c] : s.constraints)
      if (const auto* k = std::get_if<Constraint3::Coincident>(&c.kind))
        if ((k->a == a && k->b == b) || (k->a == b && k->b == a)) return true;
    return false;
  };
  const auto [start, end] = e->ends();
  if (point == start || joined(start, point)) return start;
  if (point == end || joined(end, point)) return end;
  return std::nullopt;
}

// The result is an end of a, not of b; pass it to partner_end_in with b to get the matching end
// there.
std::optional<std::uint64_t> shared_end_in(const Sketch3& s, std::uint64_t a, std::uint64_t b, const Joins3* joins) {
  const Entity3* e = s.entities.get(a);
  if (e == nullptr) return std::nullopt;
  const auto [start, end] = e->ends();
  if (partner_end_in(s, b, start, joins)) return start;
  if (partner_end_in(s, b, end, joins)) return end;
  return std::nullopt;
}

std::optional<std::uint64_t> Sketch3::partner_end(std::uint64_t entity, std::uint64_t point) const {
  return partner_end_in(*this, entity, point, nullptr);
}

std::optional<std::uint64_t> Sketch3::shared_end(std::uint64_t a, std::uint64_t b) const {
  return shared_end_in(*this, a, b, nullptr);
}

}  // namespace ombric_sketch::sketch3d::model
