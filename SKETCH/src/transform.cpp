// Move, rotate, scale and copy selected sketch geometry, and stretch a sketch by moving points.
#include "ombric_sketch/transform.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/order.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::transform {

using model::Constraint;
using model::Vec2;

// The offset from the centre is turned, then scaled, and the translation is added last, so the
// translation itself is neither turned nor scaled. With centre (1, 0), a quarter turn, scale 2 and
// translation (0, 3), the point (2, 0) has offset (1, 0), which becomes (0, 1), then (0, 2), and
// lands on (1, 5).
Vec2 Transform2::apply(Vec2 p) const {
  // The same sum, in the same order, as the copy's point mapper: moved and copied points agree bit for bit.
  const double c = std::cos(angle), s = std::sin(angle);
  const Vec2 d = p - centre;
  return centre + Vec2{d.x * c - d.y * s, d.x * s + d.y * c} * scale + translation;
}

// Rewrites a relation so that it still holds for geometry turned by `angle` and scaled by `scale`.
// Gives nullopt when a relation tied to the sketch axes has no counterpart after the turn. A
// `Fixed` relation's coordinates are not mapped here, so callers keep that kind away: `transform`
// refuses it and `copy_transformed` skips it.
std::optional<Constraint> Transform2::adapt(const Constraint& relation, double angle, double scale) {
  const double q = angle / (std::numbers::pi / 2.0);
  const double n = std::round(q);
  // A zero angle counts as a quarter turn too (n = 0), so a plain move or scaling keeps the axis
  // relations.
  const bool quarter = std::abs(q - n) <= tolerance::QUARTER_TURN;
  // An odd number of quarter turns swaps the two axes, an even one keeps them. `fmod` keeps the
  // sign, so -90 degrees gives -1, which is also nonzero and therefore odd.
  const bool odd = quarter && std::fmod(n, 2.0) != 0.0;
  Constraint out = relation;
  // The visitor does two jobs: it writes the swapped relation into `out`, and it returns whether
  // the kind depends on the axes at all.
  const bool axis = std::visit(
      [&](const auto& k) -> bool {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Constraint::Horizontal>) {
          if (odd) out = Constraint::Vertical{k.line};
          return true;
        } else if constexpr (std::is_same_v<K, Constraint::Vertical>) {
          if (odd) out = Constraint::Horizontal{k.line};
          return true;
        } else if constexpr (std::is_same_v<K, Constraint::HorizontalDistance>) {
          // The value is carried over unscaled here; the scale is applied once, further down.
          if (odd) out = Constraint::VerticalDistance{k.a, k.b, k.value};
          return true;
        } else if constexpr (std::is_same_v<K, Constraint::VerticalDistance>) {
          if (odd) out = Constraint::HorizontalDistance{k.a, k.b, k.value};
          return true;
        } else if constexpr (std::is_same_v<K, Constraint::HorizontalPoints>) {
          if (odd) out = Constraint::VerticalPoints{k.a, k.b};
          return true;
        } else if constexpr (std::is_same_v<K, Constraint::VerticalPoints>) {
          if (odd) out = Constraint::HorizontalPoints{k.a, k.b};
          return true;
        } else {
          return false;
        }
      },
      relation.kind);
  if (axis && !quarter) return std::nullopt;
  // Every dimension but the angle measures a length.
  if (out.is_dimension() && out.as<Constraint::Angle>() == nullptr) {
    // The value is read from `out`, so a distance swapped to the other axis is scaled like any
    // other. A length of 20 at scale 1.5 becomes 30.
    double value = 0.0;
    std::visit(
        [&value](const auto& k) {
          if constexpr (requires { k.value; }) value = k.value;
        },
        out.kind);
    return out.with_value(value * scale);
  }
  // An angle, or a relation that measures nothing, needs no new value: a turn with one scale for
  // both directions keeps angles.
  return out;
}

// The binary search needs `points` in ascending order, which `selection_scope` sets up.
bool Scope::holds(std::uint64_t point) const { return std::ranges::binary_search(points, point); }

}  // namespace ombric_sketch::transform

namespace ombric_sketch::model {

using transform::Scope;
using transform::Transform2;
using transform::TransformOutcome;

namespace {

// A circle's radius, an ellipse's minor semi-axis and a text's size scale; a text turns.
void resize(Entity& e, const Transform2& t) {
  // Each call multiplies or adds to what is stored, so an entity must pass through here once per
  // transform. Defining points are not touched; the callers place those separately.
  if (auto* c = e.as<Entity::Circle>()) c->radius *= t.scale;
  if (auto* el = e.as<Entity::Ellipse>()) el->minor *= t.scale;
  if (auto* text = e.as<Entity::Text>()) {
    text->angle += t.angle;
    text->height *= t.scale;
  }
}

}  // namespace

// Shared gate of `transform` and `copy_transformed`, run before either copies the sketch.
std::expected<void, std::string> Sketch::check_transform(std::span<const std::uint64_t> selected,
                                                         const Transform2& t) const {
  // Infinity would pass the comparison, hence the separate finite test on the scale. A scale of
  // exactly `MIN_SCALE` is refused.
  if (!std::isfinite(t.angle) || !t.centre.is_finite() || !t.translation.is_finite() || !std::isfinite(t.scale) ||
      !(t.scale > tolerance::MIN_SCALE))
    return std::unexpected("Transform needs finite values and a positive scale");
  // `any_of` is false for an empty selection, so emptiness is tested by itself. Past this check
  // each id names an entity, which the callers rely on when they dereference their lookups.
  if (selected.empty() || std::ranges::any_of(selected, [this](std::uint64_t id) { return !entities.contains(id); }))
    return std::unexpected("Select geometry to transform");
  if (std::ranges::any_of(selected, [this](std::uint64_t id) { return linked.contains(id); }))
    return std::unexpected("Linked geometry is owned by the host");
  return {};
}

// Collects the points that the selected entities use, sorted and without repeats, and the
// relations that refer to nothing outside the selection. A distance from a selected point to an
// unselected one is left out.
Scope Sketch::selection_scope(std::span<const std::uint64_t> selected) const {
  Scope out;
  std::vector<std::uint64_t> chosen;
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : selected) {
    const Entity* e = entities.get(id);
    if (e == nullptr) continue;
    chosen.push_back(id);
    e->points_into(ids);
    out.points.insert(out.points.end(), ids.begin(), ids.end());
  }
  // A corner shared by two selected lines arrives twice. `transform` moves each listed point once
  // per entry, so a repeat left here would move that corner twice.
  std::ranges::sort(out.points);
  out.points.erase(std::ranges::unique(out.points).begin(), out.points.end());
  std::ranges::sort(chosen);
  std::vector<std::uint64_t> refs;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint& c = constraints.values[i];
    c.point_refs_into(ids);
    c.entity_refs_into(refs);
    // `all_of` is true for an empty list, so a relation that refers to nothing would otherwise
    // belong to every selection.
    if (ids.empty() && refs.empty()) continue;
    if (!std::ranges::all_of(ids, [&out](std::uint64_t p) { return out.holds(p); })) continue;
    if (!std::ranges::all_of(refs, [&chosen](std::uint64_t e) { return std::ranges::binary_search(chosen, e); }))
      continue;
    // Relations keep the storage order of `constraints`. `transform` later searches its removed
    // ids by bisection and so depends on that order being ascending.
    out.relations.push_back(constraints.ids[i]);
  }
  return out;
}

// Moves the selection in place. The work happens on a copy that replaces this sketch only after
// validation, so an error leaves the sketch as it was.
std::expected<TransformOutcome, std::string> Sketch::transform(std::span<const std::uint64_t> selected,
                                                               const Transform2& t) {
  BASE_TRY(check_transform(selected, t));
  const Scope scope = selection_scope(selected);
  // A pinned point blocks the whole operation, even when the transform would leave that point
  // where it is.
  for (const Constraint& c : constraints.values)
    if (const auto* fixed = c.as<Constraint::Fixed>(); fixed != nullptr && scope.holds(fixed->point))
      return std::unexpected("Fixed geometry cannot move");
  // The origin stays where it is: only a turn or a scaling about it keeps it in place.
  if (scope.holds(0) && t.apply(Vec2{}).distance(Vec2{}) > tolerance::SAME_PLACE)
    return std::unexpected("Fixed geometry cannot move");

  Sketch copy = *this;
  // Points move, not entities: an unselected line that shares a point with the selection follows
  // with that end.
  for (const std::uint64_t p : scope.points)
    if (Vec2* at = copy.points.get_mut(p)) *at = t.apply(*at);
  // Going through first occurrences keeps an id listed twice from being scaled twice.
  for (const std::uint64_t id : order::first_occurrences(selected)) resize(*copy.entities.get_mut(id), t);

  TransformOutcome out;
  out.entities.assign(selected.begin(), selected.end());
  for (const std::uint64_t id : scope.relations) {
    Constraint* c = copy.constraints.get_mut(id);
    auto adapted = Transform2::adapt(*c, t.angle, t.scale);
    if (!adapted) {
      // Collected first and erased together after the loop; the label of a dropped dimension is
      // not moved.
      out.removed.push_back(id);
      continue;
    }
    *c = std::move(*adapted);
    if (Vec2* label = copy.dimension_positions.get_mut(id)) *label = t.apply(*label);
  }
  if (!out.removed.empty()) {
    copy.constraints.retain(
        [&out](std::uint64_t id, const Constraint&) { return !std::ranges::binary_search(out.removed, id); });
    // Runs after the relations are gone, so that it prunes against the reduced set.
    copy.prune_annotations();
  }
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return out;
}

// Adds a transformed copy of the selection and leaves the sources alone, which is why fixed points
// and the origin are no obstacle here.
std::expected<TransformOutcome, std::string> Sketch::copy_transformed(std::span<const std::uint64_t> selected,
                                                                      const Transform2& t) {
  BASE_TRY(check_transform(selected, t));
  const std::vector<std::uint64_t> sources = order::first_occurrences(selected);
  Sketch copy = *this;
  auto mapper = pattern::PointMapper::transform(t.centre, t.angle, t.scale, t.translation);
  // The mapper is used again below: its map then leads from each source point to its copy. The new
  // entities are matched to `sources` by index.
  BASE_ASSIGN_OR_RETURN(pattern::Copies copies, copy.copy_entities(sources, mapper));
  for (const std::uint64_t id : copies.entities) resize(*copy.entities.get_mut(id), t);

  // Source entity -> copy, ascending by source.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entity_copies;
  entity_copies.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) entity_copies.emplace_back(sources[i], copies.entities[i]);
  std::ranges::sort(entity_copies);
  // Searching for {e, 0} finds the pair whose source is e, because no copy id is below 0. Among
  // {3, 10} and {7, 11}, {7, 0} lands on {7, 11}. The result is dereferenced unchecked:
  // `selection_scope` admits only relations whose entities are all in `sources`.
  const auto copy_of_entity = [&entity_copies](std::uint64_t e) {
    return std::ranges::lower_bound(entity_copies, std::pair{e, std::uint64_t{0}})->second;
  };
  const auto copy_of_point = [&mapper](std::uint64_t p) { return *mapper.map.get(p); };

  TransformOutcome out;
  out.entities = copies.entities;
  // Scope, relations and labels are read from this sketch, not from `copy`, so relations added in
  // the loop are not visited.
  for (const std::uint64_t id : selection_scope(sources).relations) {
    Constraint c = *constraints.get(id);
    // A fixed position belongs to the source point, so the copy is left unpinned.
    if (c.as<Constraint::Fixed>() != nullptr) continue;
    c.map_refs(copy_of_point, copy_of_entity);
    auto adapted = Transform2::adapt(c, t.angle, t.scale);
    // Not reported in `out.removed`, since the source keeps its relation.
    if (!adapted) continue;
    BASE_ASSIGN_OR_RETURN(const std::uint64_t added, copy.add_constraint(std::move(*adapted)));
    if (const Vec2* label = dimension_positions.get(id)) copy.dimension_positions.insert(added, t.apply(*label));
    out.added.push_back(added);
  }
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  return out;
}

// Moves the given points by the offset, pins them there with temporary `Fixed` relations and lets
// the solver bring the rest along. With offset (3, 0), a point at (1, 2) is held at (4, 2) during
// the solve. Nothing is kept if the solver fails.
std::expected<void, std::string> Sketch::stretch(std::span<const std::uint64_t> point_ids, double dx, double dy) {
  if (point_ids.empty()) return std::unexpected("Select geometry or points to stretch");
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::unexpected("Stretch needs a finite offset");
  Sketch copy = *this;
  std::vector<std::uint64_t> pins;
  pins.reserve(point_ids.size());
  // A repeated id would otherwise shift its point twice.
  for (const std::uint64_t p : order::first_occurrences(point_ids)) {
    if (is_linked_point(p)) return std::unexpected("The origin and model references cannot be stretched");
    Vec2* at = copy.points.get_mut(p);
    if (at == nullptr) return std::unexpected("Unknown point");
    *at = *at + Vec2{dx, dy};
    // Added after the point has moved, because the pin stores the coordinates it finds.
    BASE_ASSIGN_OR_RETURN(const std::uint64_t pin, copy.add_constraint(Constraint::Fixed{p, at->x, at->y}));
    pins.push_back(pin);  // ascending: fresh ids
  }
  const solver::SolveReport report = solver::solve(copy, 100, solver::thresholds::RESIDUAL_TOLERANCE);
  if (!report.solved())
    return std::unexpected("Cannot stretch: relations or dimensions hold the selection in place (" + report.message +
                           ")");
  // The pins only serve the solve; without this step they would stay behind as relations of the
  // sketch.
  copy.constraints.retain(
      [&pins](std::uint64_t id, const Constraint&) { return !std::ranges::binary_search(pins, id); });
  copy.prune_annotations();
  *this = std::move(copy);
  return {};
}

}  // namespace ombric_sketch::model
