// Geometry held by the host: the guard over user edits, refreshing and replacing linked curves,
// lost marks, unlinking in place, attaching points to curves, and the queries on held points.
#include "ombric_sketch/linked.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

// Guards and updates geometry that the host owns, marked by id in the sketch's linked set. User
// edits are compared with the sketch before them and refused if they disturb a linked entity,
// while the host pushes new shapes in through a refresh that changes values and positions but
// keeps ids. Replacing several curves or unlinking works on a copy that is stored only if every
// step succeeds. Unlinking hands geometry back to the user, with relations that hold it where it
// was.
constexpr const char* status_refusal = "Only the host can change linked geometry status";
constexpr const char* missing_linked = "Linked flag references missing geometry";
constexpr const char* kind_refusal = "Linked refresh must preserve the entity type";
// How far an attached point may lie from an end or a curve, in mm.
constexpr double ATTACH_REACH = 0.001;
// How far a replaced entity's curve may stray from its new curve, in mm.
constexpr double REPLACE_FIT = 1e-6;

// Calls f with each point id of the entity in its fixed order, without building the list.
template <class F>
bool any_point(const Entity& e, F f) {
  // Evaluation stops at the first point for which f returns true.
  if (const auto* l = e.as<Entity::Line>()) return f(l->start) || f(l->end);
  if (const auto* c = e.as<Entity::Circle>()) return f(c->center);
  if (const auto* a = e.as<Entity::Arc>()) return f(a->center) || f(a->start) || f(a->end);
  if (const auto* s = e.as<Entity::Spline>()) return std::ranges::any_of(s->points, f);
  if (const auto* el = e.as<Entity::Ellipse>())
    return f(el->center) || f(el->major) || (el->ends && (f(el->ends->first) || f(el->ends->second)));
  // Whatever is left is taken to be text and dereferenced without a check, so a new entity kind
  // needs its own branch above this line.
  return f(e.as<Entity::Text>()->anchor);
}

Vec2 position_or_origin(const Sketch& s, std::uint64_t id) { return s.point(id).value_or(Vec2{}); }

// Whether a curve from a to b fits the ends p (first) and q (last) better the other way round.
bool swapped(Vec2 p, Vec2 q, Vec2 a, Vec2 b) { return p.distance(b) + q.distance(a) < p.distance(a) + q.distance(b); }

// The new shape of a linked entity from a profile curve, or nothing when the kinds do not fit.
std::optional<linked::LinkedGeometry> shape_for(const Sketch& before, const Entity& e, const profile::Curve2& curve) {
  if (const auto* l = e.as<Entity::Line>()) {
    const auto* c = curve.as<profile::Curve2::Line>();
    if (c == nullptr) return std::nullopt;
    // Keeps each point at the end it already marks, so relations on it do not jump across. For a
    // line from (0, 0) to (10, 0) and a curve from (10, 1) to (0, 1), the straight pairing costs
    // about 20.1 and the swapped one 2, so the curve is turned round.
    if (swapped(position_or_origin(before, l->start), position_or_origin(before, l->end), c->start, c->end))
      return linked::LinkedGeometry::Line{c->end, c->start};
    return linked::LinkedGeometry::Line{c->start, c->end};
  }
  if (e.as<Entity::Circle>() != nullptr) {
    const auto* c = curve.as<profile::Curve2::Arc>();
    // Circles and arcs both arrive as arc curves, and only the sweep tells them apart: a full turn
    // or more fits a circle, anything less an arc.
    if (c == nullptr || !(std::abs(c->sweep) >= profile::FULL_TURN)) return std::nullopt;
    return linked::LinkedGeometry::Circle{c->centre, c->radius};
  }
  if (e.as<Entity::Arc>() != nullptr) {
    const auto* c = curve.as<profile::Curve2::Arc>();
    if (c == nullptr || !(std::abs(c->sweep) < profile::FULL_TURN)) return std::nullopt;
    // A clockwise curve becomes the counter-clockwise arc over the same points.
    const double a0 = c->start_angle + std::min(c->sweep, 0.0);
    const double a1 = a0 + std::abs(c->sweep);
    return linked::LinkedGeometry::Arc{c->centre, c->centre + Vec2{std::cos(a0), std::sin(a0)} * c->radius,
                                       c->centre + Vec2{std::cos(a1), std::sin(a1)} * c->radius};
  }
  if (const auto* s = e.as<Entity::Spline>()) {
    const auto* c = curve.as<profile::Curve2::Spline>();
    // The entity's points stand one for one for the control points and its degree is not
    // refreshed, so both must match; a curve with more control points cannot be taken in.
    if (c == nullptr || c->spline.degree != s->degree || s->points.empty() ||
        c->spline.control_points.size() != s->points.size())
      return std::nullopt;
    const auto& cp = c->spline.control_points;
    if (swapped(position_or_origin(before, s->points.front()), position_or_origin(before, s->points.back()), cp.front(),
                cp.back()))
      return linked::LinkedGeometry::Spline{c->spline.reversed()};
    return linked::LinkedGeometry::Spline{c->spline};
  }
  // Ellipses and text end up here, so replace_linked refuses them.
  return std::nullopt;
}

// Every sample of `from` lies within the fit of `to`.
bool follows(const profile::Curve2& from, const profile::Curve2& to) {
  // Checks 17 evenly spaced parameters, both ends included. A short curve lying on a longer one
  // passes in one direction, which is why the caller tests both.
  for (int k = 0; k <= 16; ++k) {
    const Vec2 p = from.evaluate(k / 16.0);
    if (!(p.distance(to.closest_point(p, REPLACE_FIT)) <= REPLACE_FIT)) return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> Sketch::validate_user_edit(const Sketch& before) const {
  const Sketch& after = *this;
  // The linked set may only grow during a user edit, so unlinking is refused here. Both sets must
  // be in ascending order for this test.
  if (!std::ranges::includes(after.linked, before.linked)) return std::unexpected(status_refusal);
  // A newly linked id is accepted only if its entity is new as well; existing geometry cannot be
  // turned into linked geometry by an edit.
  for (const std::uint64_t id : after.linked)
    if (!before.linked.contains(id) && before.entities.contains(id)) return std::unexpected(status_refusal);
  for (const std::uint64_t id : before.linked) {
    const Entity* was = before.entities.get(id);
    if (was == nullptr) return std::unexpected(missing_linked);
    const Entity* now = after.entities.get(id);
    const auto moved = [&](std::uint64_t p) {
      // The origin has no entry in the point table and cannot move.
      if (p == 0) return false;
      const Vec2 *a = before.points.get(p), *b = after.points.get(p);
      // A point missing from both sketches counts as unmoved, and one missing from a single side
      // as moved. Coordinates are compared exactly, so even a tiny drift is refused.
      if (a == nullptr || b == nullptr) return a != b;
      return !(a->x == b->x && a->y == b->y);
    };
    // The entity's own values hold point ids, not positions, so comparing entities alone would
    // miss a dragged end; the points are checked as well.
    if (now == nullptr || !(*now == *was) || any_point(*was, moved))
      return std::unexpected(fmt::format("Linked entity #{} can only be changed by its host", id));
  }
  return {};
}

std::expected<void, std::string> Sketch::refresh_linked_entity(std::uint64_t id,
                                                               const linked::LinkedGeometry& geometry) {
  using G = linked::LinkedGeometry;
  if (!linked.contains(id)) return std::unexpected("Only linked geometry can be refreshed");
  Entity* e = entities.get_mut(id);
  if (e == nullptr) return std::unexpected(missing_linked);
  // Every check runs before anything changes, so a refusal leaves the sketch as it was. Only the entity's
  // own values and its points' positions change: the rest of the sketch keeps the validity it had.
  std::vector<std::pair<std::uint64_t, Vec2>> moves;
  // The new values wait in these until all checks have passed. Which of them is filled depends on
  // the entity's kind.
  std::optional<double> radius;
  std::optional<spline::BSplineN<Vec2>> refreshed;
  if (const auto* l = e->as<Entity::Line>(); l != nullptr && std::holds_alternative<G::Line>(geometry.kind)) {
    const auto& g = std::get<G::Line>(geometry.kind);
    const double length = g.start.distance(g.end);
    if (!(length > tolerance::ZERO_LENGTH) || !std::isfinite(length))
      return std::unexpected("Linked line must have nonzero length");
    moves = {{l->start, g.start}, {l->end, g.end}};
  } else if (const auto* c = e->as<Entity::Circle>(); c != nullptr && std::holds_alternative<G::Circle>(geometry.kind)) {
    const auto& g = std::get<G::Circle>(geometry.kind);
    if (!(g.radius > tolerance::ZERO_LENGTH) || !std::isfinite(g.radius))
      return std::unexpected("Linked circle radius must be positive and finite");
    radius = g.radius;
    moves = {{c->center, g.center}};
  } else if (const auto* a = e->as<Entity::Arc>(); a != nullptr && std::holds_alternative<G::Arc>(geometry.kind)) {
    const auto& g = std::get<G::Arc>(geometry.kind);
    const double r1 = g.center.distance(g.start), r2 = g.center.distance(g.end);
    const auto good = [](double r) { return std::isfinite(r) && r > tolerance::ZERO_LENGTH; };
    // An arc stores three points and no radius, so the centre must be equally far from both ends
    // within the tolerance for the points to describe one arc.
    if (!good(r1) || !good(r2) || !(std::abs(r1 - r2) <= tolerance::EQUAL_RADII))
      return std::unexpected("Linked arc endpoints must have equal positive radii");
    moves = {{a->center, g.center}, {a->start, g.start}, {a->end, g.end}};
  } else if (const auto* sp = e->as<Entity::Spline>();
             sp != nullptr && std::holds_alternative<G::Spline>(geometry.kind)) {
    const auto& g = std::get<G::Spline>(geometry.kind).spline;
    if (g.control_points.size() != sp->points.size()) return std::unexpected(kind_refusal);
    // Building the curve is itself the check on knots and weights, made with the degree the entity
    // already has.
    auto curve = spline::BSplineN<Vec2>::rational(sp->degree, g.knots, g.control_points, g.weights);
    if (!curve) return std::unexpected(std::move(curve.error()));
    for (std::size_t i = 0; i < sp->points.size(); ++i) {
      // One point may serve as several control points, and it can hold only one position. With
      // point ids 7, 8, 7, the first and third new control points must be equal.
      for (std::size_t j = 0; j < i; ++j)
        if (sp->points[j] == sp->points[i] && !(g.control_points[j] == g.control_points[i]))
          return std::unexpected("Repeated spline control point needs one position");
      moves.emplace_back(sp->points[i], g.control_points[i]);
    }
    refreshed = std::move(*curve);
  } else {
    return std::unexpected(kind_refusal);
  }
  for (const auto& [p, at] : moves) {
    if (!at.is_finite()) return std::unexpected("Linked geometry coordinates must be finite");
    // The origin may be part of linked geometry, but only where the new shape also puts that point
    // at exactly (0, 0).
    if (p == 0) {
      if (!(at.x == 0.0 && at.y == 0.0)) return std::unexpected("Linked refresh cannot move the origin");
      continue;
    }
    // Finding every point here is what lets the next loop write through get_mut without a check.
    if (points.get(p) == nullptr) return std::unexpected("Entity references missing point");
  }
  for (const auto& [p, at] : moves) {
    if (p != 0) *points.get_mut(p) = at;
  }
  if (auto* c = e->as<Entity::Circle>(); c != nullptr && radius) c->radius = *radius;
  if (auto* sp = e->as<Entity::Spline>(); sp != nullptr && refreshed) {
    sp->knots = std::move(refreshed->knots);
    sp->weights = std::move(refreshed->weights);
  }
  return {};
}

std::expected<void, linked::LinkedMismatch> Sketch::replace_linked(std::span<const std::uint64_t> ids,
                                                                   const std::vector<profile::Curve2>& curves) {
  // Each refusal also reports the relations that touch the given entities, so the caller can see
  // what depends on them.
  const auto refuse = [&](std::string message) {
    return std::unexpected(linked::LinkedMismatch{std::move(message), linked_dependents(ids)});
  };
  if (ids.size() != curves.size())
    return refuse(fmt::format("{} linked entities but {} new curves", ids.size(), curves.size()));
  Sketch copy = *this;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint64_t id = ids[i];
    const Entity* e = copy.entities.get(id);
    if (e == nullptr || !copy.linked.contains(id)) return refuse(fmt::format("#{} is not linked geometry", id));
    // Orientation is judged against the original sketch, because refreshing an earlier entity may
    // already have moved a shared point in the copy.
    const auto shape = shape_for(*this, *e, curves[i]);
    if (!shape) return refuse(fmt::format("#{} cannot take the new curve's kind", id));
    if (auto done = copy.refresh_linked_entity(id, *shape); !done)
      return refuse(fmt::format("#{}: {}", id, done.error()));
  }
  // This needs a loop of its own after all refreshes, since a later entity can move a point that
  // an earlier one uses. If two lines share a point and their new curves end at (10, 0) and (10,
  // 1), the second position wins and the first line no longer fits its curve.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto now = copy.curve(ids[i]);
    if (!now || !follows(*now, curves[i]) || !follows(curves[i], *now))
      return refuse(fmt::format("#{}: new curves disagree on a shared point", ids[i]));
  }
  *this = std::move(copy);
  return {};
}

std::expected<void, std::string> Sketch::set_lost(std::uint64_t id, bool flag) {
  // The lost mark is meaningful only for linked geometry, and clearing it is refused for other
  // entities just as setting it is.
  if (!linked.contains(id)) return std::unexpected(fmt::format("{} {} is not projected geometry", entity_noun(id), id));
  if (flag) {
    lost.insert(id);
  } else {
    lost.erase(id);
  }
  return {};
}

std::expected<std::vector<std::uint64_t>, std::string> Sketch::unlink_in_place(std::span<const std::uint64_t> ids) {
  Sketch copy = *this;
  for (const std::uint64_t id : ids) {
    // An id given twice is refused the second time, as its flag has already been cleared in the
    // copy.
    if (!copy.linked.contains(id))
      return std::unexpected(fmt::format("{} {} is not projected geometry", copy.entity_noun(id), id));
    if (!copy.entities.contains(id)) return std::unexpected(missing_linked);
    copy.linked.erase(id);
    copy.lost.erase(id);
  }
  std::vector<std::uint64_t> added;
  // A point shared by several unlinked entities is fixed once: two lines with a common corner give
  // three relations, not four.
  std::set<std::uint64_t> handled;
  for (const std::uint64_t id : ids) {
    const Entity entity = copy.entities[id];
    for (const std::uint64_t p : entity.points()) {
      // All the given ids have lost their flag by now, so this skips just the origin and points
      // still held by an entity that stays linked.
      if (copy.is_linked_point(p) || !handled.insert(p).second) continue;
      const Vec2* at = copy.points.get(p);
      if (at == nullptr) return std::unexpected("Missing point");
      const auto fixed = copy.add_constraint(Constraint::Fixed{p, at->x, at->y});
      if (!fixed) return std::unexpected(fixed.error());
      added.push_back(*fixed);
    }
    // Fixing the centre does not settle a circle's size, so its radius gets a relation too. An arc
    // needs none, as its three points are fixed.
    if (const auto* c = entity.as<Entity::Circle>()) {
      const auto radius = copy.add_constraint(Constraint::Radius{id, c->radius});
      if (!radius) return std::unexpected(radius.error());
      added.push_back(*radius);
    }
  }
  *this = std::move(copy);
  return added;
}

std::expected<std::uint64_t, std::string> Sketch::attach(std::uint64_t point_id, std::uint64_t entity) {
  const auto at = point(point_id);
  if (!at) return std::unexpected("Attach references a missing point");
  const Entity* e = entities.get(entity);
  if (e == nullptr) return std::unexpected("Attach references missing geometry");
  // These points are tried before the curve, in this order, because meeting an end is the stronger
  // relation: a point 0.0005 mm from a line's end becomes coincident with it, although it lies
  // within reach of the line as well.
  std::vector<std::uint64_t> candidates;
  if (const auto* l = e->as<Entity::Line>()) {
    candidates = {l->start, l->end};
  } else if (const auto* c = e->as<Entity::Circle>()) {
    candidates = {c->center};
  } else if (const auto* a = e->as<Entity::Arc>()) {
    candidates = {a->start, a->end, a->center};
  } else if (const auto* s = e->as<Entity::Spline>()) {
    // Only the outer control points stand for a spline's ends; the inner ones are not offered.
    if (!s->points.empty()) candidates = {s->points.front(), s->points.back()};
  } else if (const auto* el = e->as<Entity::Ellipse>()) {
    candidates = {el->center};
  }
  for (const std::uint64_t c : candidates) {
    // Skips the point itself, which would otherwise match at distance zero and be made coincident
    // with itself.
    if (c == point_id) continue;
    const auto there = point(c);
    if (there && at->distance(*there) <= ATTACH_REACH) return add_constraint(Constraint::Coincident{point_id, c});
  }
  if (const auto path = curve(entity); path && at->distance(path->closest_point(*at, ATTACH_REACH)) <= ATTACH_REACH) {
    if (e->as<Entity::Line>() != nullptr) return add_constraint(Constraint::OnLine{point_id, entity});
    if (e->as<Entity::Spline>() != nullptr) return add_constraint(Constraint::OnSpline{point_id, entity});
    return add_constraint(Constraint::OnCircle{point_id, entity});
  }
  return std::unexpected(fmt::format("{} is not on {}", point_name_in(point_id, 1.0), entity_name_in(entity, 1.0)));
}

bool Sketch::is_linked_point(std::uint64_t p) const {
  // The origin counts as held, so unlink_in_place adds no Fixed relation for it.
  if (p == 0) return true;
  for (const std::uint64_t id : linked) {
    const Entity* e = entities.get(id);
    if (e != nullptr && any_point(*e, [p](std::uint64_t q) { return q == p; })) return true;
  }
  return false;
}

std::optional<Vec2> Sketch::reattach_handle(std::uint64_t entity) const {
  const Entity* e = entities.get(entity);
  if (e == nullptr) return std::nullopt;
  // An arc gives its start, which lies on the curve; other kinds give the first point in their own
  // order, so a circle gives its centre. A missing entity, or one without points, gives nothing.
  if (const auto* a = e->as<Entity::Arc>()) return point(a->start);
  const auto ps = e->points();
  if (ps.empty()) return std::nullopt;
  return point(ps.front());
}

std::vector<std::uint64_t> Sketch::linked_dependents(std::span<const std::uint64_t> ids) const {
  std::vector<std::uint64_t> wanted(ids.begin(), ids.end());
  // The copy is sorted for the binary search below, so callers may pass the ids in any order. A
  // relation that touches several of them is still listed once.
  std::ranges::sort(wanted);
  std::vector<std::uint64_t> out;
  for (const auto& [id, c] : constraints) {
    const auto touched = participants(c).second;
    if (std::ranges::any_of(touched, [&](std::uint64_t e) { return std::ranges::binary_search(wanted, e); }))
      out.push_back(id);
  }
  return out;
}

}  // namespace ombric_sketch::model
