// Where two sketch curves meet end to end, and the directions and curvatures of splines, lines and
// arcs at those ends: the residuals of tangency, equal curvature and point-on-spline with a spline.
#include <cmath>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::model {

namespace {

// The entity's curve, or nothing when its stored knots or weights could not be evaluated safely.
std::optional<spline::BSplineN<Vec2>> checked_curve(const Sketch& sketch, const Entity& entity) {
  auto curve = sketch.spline_curve(entity);
  // An entity whose curve cannot be built gives nothing here, before its control points are
  // counted.
  if (!curve) return std::nullopt;
  const std::size_t n = curve->control_points.size();
  if (!spline::validate_knots(curve->degree, curve->knots, n) || !spline::validate_weights(curve->weights, n))
    return std::nullopt;
  return curve;
}

}  // namespace

// The ids of the first and last points of a line, arc or spline; any other kind of entity gives
// nothing. A spline with one control point gives the same id twice.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Sketch::curve_ends(std::uint64_t entity) const {
  const Entity* e = entities.get(entity);
  if (e == nullptr) return std::nullopt;
  std::pair<std::uint64_t, std::uint64_t> ends;
  if (const auto* l = e->as<Entity::Line>()) {
    ends = {l->start, l->end};
  } else if (const auto* a = e->as<Entity::Arc>()) {
    ends = {a->start, a->end};
  } else if (const auto* s = e->as<Entity::Spline>()) {
    if (s->points.empty()) return std::nullopt;
    ends = {s->points.front(), s->points.back()};
  } else {
    return std::nullopt;
  }
  // Ends are handed out only when both points exist, so one missing end also rules out contact at
  // the other.
  if (!point(ends.first) || !point(ends.second)) return std::nullopt;
  return ends;
}

// The direction of travel at a point, from the curve's start towards its end, and not of unit
// length. The point is not checked to be an end: a line gives the same answer for any existing
// point, and a spline treats every id but its first as its last.
std::optional<Vec2> Sketch::end_direction(std::uint64_t entity, std::uint64_t at) const {
  const Entity* e = entities.get(entity);
  if (e == nullptr || !point(at)) return std::nullopt;
  if (e->as<Entity::Line>() != nullptr) {
    const auto l = line(entity);
    if (!l) return std::nullopt;
    return l->second - l->first;
  }
  if (const auto* a = e->as<Entity::Arc>()) {
    const auto c = point(a->center), p = point(at);
    if (!c) return std::nullopt;
    // Arcs run counter-clockwise: the radius vector turned a quarter turn left.
    return Vec2{-(p->y - c->y), p->x - c->x};
  }
  // A clamped spline leaves and reaches its ends along the outer legs of its control polygon, so
  // the two control points at that end give the direction without evaluating the curve.
  if (const auto* s = e->as<Entity::Spline>()) {
    const std::size_t n = s->points.size();
    if (n < 2) return std::nullopt;
    const bool at_start = at == s->points.front();
    const auto from = point(at_start ? s->points[0] : s->points[n - 2]);
    const auto to = point(at_start ? s->points[1] : s->points[n - 1]);
    if (!from || !to) return std::nullopt;
    return *to - *from;
  }
  return std::nullopt;
}

// Returns whether the point is the curve's end rather than its start, and the curvature there,
// positive where the curve turns left as it runs.
std::optional<std::pair<bool, double>> Sketch::end_curvature(std::uint64_t entity, std::uint64_t at) const {
  const auto ends = curve_ends(entity);
  const auto p = point(at);
  if (!ends || !p) return std::nullopt;
  const bool at_end = at == ends->second;
  // curve_ends has already found this entity, so the lookup cannot miss.
  const Entity& e = entities[entity];
  if (e.as<Entity::Line>() != nullptr) return std::pair{at_end, 0.0};
  if (const auto* a = e.as<Entity::Arc>()) {
    const auto c = point(a->center);
    if (!c) return std::nullopt;
    // Arcs run counter-clockwise, so their curvature is positive: radius 4 gives 0.25. A zero
    // radius gives infinity, which spline_curvature turns down.
    return std::pair{at_end, 1.0 / p->distance(*c)};
  }
  const auto curve = checked_curve(*this, e);
  if (!curve) return std::nullopt;
  // A spline of degree 1 is made of straight pieces, so it has no curvature at its ends.
  if (curve->degree < 2) return std::pair{at_end, 0.0};
  const double t = at_end ? curve->knots.back() : curve->knots.front();
  const auto [c, d1, d2] = curve->derivatives(t);
  const double speed = d1.length();
  // With no speed the division below would be 0 / 0; such an end counts as straight.
  if (speed == 0.0) return std::pair{at_end, 0.0};
  // Dividing by the cubed speed removes the effect of the parametrization: d1 = (2, 0) and d2 =
  // (0, 4) give 8 / 8 = 1.
  return std::pair{at_end, d1.cross(d2) / (speed * speed * speed)};
}

// The joint of two curves, of which at least one must be a spline. The first id returned belongs
// to a and the second to b, even where they are joined only by a relation.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Sketch::spline_contact(std::uint64_t a, std::uint64_t b) const {
  const Entity* ea = entities.get(a);
  const Entity* eb = entities.get(b);
  if (ea == nullptr || eb == nullptr) return std::nullopt;
  if (ea->as<Entity::Spline>() == nullptr && eb->as<Entity::Spline>() == nullptr) return std::nullopt;
  const auto ends_a = curve_ends(a), ends_b = curve_ends(b);
  if (!ends_a || !ends_b) return std::nullopt;
  const std::pair<std::uint64_t, std::uint64_t> tries[] = {{ends_a->first, ends_b->first},
                                                           {ends_a->first, ends_b->second},
                                                           {ends_a->second, ends_b->first},
                                                           {ends_a->second, ends_b->second}};
  // Where the curves meet at both ends the first match wins, so pairs with the start of a come
  // before those with its end.
  for (const auto& [p, q] : tries) {
    if (p == q) return std::pair{p, q};
    // A stored relation may name the two points in either order, so both are compared. Only a
    // direct relation counts; a chain through a third point is not followed.
    const Constraint forward = Constraint::Coincident{p, q};
    const Constraint backward = Constraint::Coincident{q, p};
    for (const Constraint& c : constraints.values)
      if (c == forward || c == backward) return std::pair{p, q};
  }
  return std::nullopt;
}

// Signed distance from the curve, positive to the left of its direction. Only the part across the
// tangent counts: for a straight spline from (0, 0) to (1, 0), the point (0.5, 2) gives 2.
std::optional<double> Sketch::spline_distance(std::uint64_t id, Vec2 x) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  const auto curve = checked_curve(*this, *e);
  if (!curve) return std::nullopt;
  const double t = curve->closest_parameter(x);
  const auto [c, d1, d2] = curve->derivatives(t);
  const Vec2 normal = Vec2{-d1.y, d1.x} / d1.length();
  // A zero first derivative makes the normal 0 / 0, so no distance is given.
  if (!normal.is_finite()) return std::nullopt;
  return normal.dot(x - c);
}

// The scaled sine of the angle between the two directions. It is zero for parallel and for opposed
// directions, so it does not matter which way each curve runs through the joint.
std::optional<double> Sketch::spline_tangency(std::uint64_t a, std::uint64_t b, double scale) const {
  const auto contact = spline_contact(a, b);
  if (!contact) return std::nullopt;
  const auto da = end_direction(a, contact->first), db = end_direction(b, contact->second);
  if (!da || !db) return std::nullopt;
  const double lengths = da->length() * db->length();
  // Written as a negation so that NaN is refused along with zero, which coinciding control points
  // give.
  if (!(lengths > 0.0)) return std::nullopt;
  return scale * da->cross(*db) / lengths;
}

std::optional<double> Sketch::spline_curvature(std::uint64_t a, std::uint64_t b, double scale) const {
  const auto contact = spline_contact(a, b);
  if (!contact) return std::nullopt;
  const auto ka = end_curvature(a, contact->first), kb = end_curvature(b, contact->second);
  if (!ka || !kb) return std::nullopt;
  // Both reaching the joint at their starts (or both at their ends): they run opposite ways through it.
  const double kb_along_a = ka->first == kb->first ? -kb->second : kb->second;
  // Curvature is one over a length, so the squared scale turns the difference into a length when
  // the scale is one. With both curves starting at the joint, 0.25 and -0.25 become 0.25 and 0.25,
  // and the residual is 0.
  const double r = scale * scale * (ka->second - kb_along_a);
  if (!std::isfinite(r)) return std::nullopt;
  return r;
}

}  // namespace ombric_sketch::model
