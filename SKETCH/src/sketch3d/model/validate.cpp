// The 3D sketch's invariants: the whole document, one entity, one constraint; the first broken rule's
// sentence.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "ombric_sketch/sketch3d/model.hpp"
#include "sketch3d/refs.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

using C3 = Constraint3;

// The finite test is there for infinity, which would pass the comparison; NaN fails both.
bool positive3(double v) { return std::isfinite(v) && v > 0.0; }

// The kind's own rule, on a constraint whose references all exist.
bool kind_rule3(const Sketch3& s, const C3& c, const Joins3* joins) {
  // Goes through line(), so the kind must be right and both end points must resolve.
  const auto is_line = [&](std::uint64_t id) { return s.line(id).has_value(); };
  const auto is_arc = [&](std::uint64_t id) { return s.arc(id).has_value(); };
  const auto uses = [&](std::uint64_t entity, std::uint64_t point) {
    // Indexes the map directly and so needs an existing entity; check_constraint3 makes sure of
    // that before it calls this function.
    return any_point_of(s.entities[entity], [point](std::uint64_t p) { return p == point; });
  };
  const auto is_plane = [&](std::uint64_t id) { return s.planes.contains(id); };
  // Each kind must have a branch below that returns, since nothing follows the last one.
  return std::visit(
      [&](const auto& k) -> bool {
        using K = std::decay_t<decltype(k)>;
        // Compares ids, not positions: two points at the same place may still be related.
        if constexpr (std::is_same_v<K, C3::Coincident>) return k.a != k.b;
        if constexpr (std::is_same_v<K, C3::OnCurve>)
          return (is_line(k.curve) || is_arc(k.curve)) && !uses(k.curve, k.point);
        if constexpr (std::is_same_v<K, C3::Fixed>) return k.at.is_finite();
        if constexpr (std::is_same_v<K, C3::Along>) return is_line(k.line);
        // The curves must already meet at an end, through a shared point or a Coincident relation.
        // When building a sketch, that relation has to be added before the tangency.
        if constexpr (std::is_same_v<K, C3::Tangent> || std::is_same_v<K, C3::EqualCurvature>)
          return k.a != k.b && shared_end_in(s, k.a, k.b, joins).has_value();
        if constexpr (std::is_same_v<K, C3::Length>) return is_line(k.line) && positive3(k.value);
        // Both bounds are open, so 0 and pi are refused, and NaN fails the comparisons.
        if constexpr (std::is_same_v<K, C3::Angle>)
          return k.a != k.b && is_line(k.a) && is_line(k.b) && k.value > 0.0 && k.value < std::numbers::pi;
        if constexpr (std::is_same_v<K, C3::Radius>) return is_arc(k.arc) && positive3(k.value);
        if constexpr (std::is_same_v<K, C3::Distance>) return k.a != k.b && positive3(k.value);
        if constexpr (std::is_same_v<K, C3::Parallel> || std::is_same_v<K, C3::Perpendicular>)
          return k.a != k.b && is_line(k.a) && is_line(k.b);
        // A line paired with an arc fails, and so does any pair with a spline.
        if constexpr (std::is_same_v<K, C3::Equal>)
          return k.a != k.b && ((is_line(k.a) && is_line(k.b)) || (is_arc(k.a) && is_arc(k.b)));
        if constexpr (std::is_same_v<K, C3::Midpoint>) return is_line(k.line) && !uses(k.line, k.point);
        // The sign is free here: -3 passes, while Distance above needs a value over zero.
        if constexpr (std::is_same_v<K, C3::AxisDistance>) return k.a != k.b && std::isfinite(k.value);
        // Only reference planes count. The id of a curved face passes the missing-geometry check
        // but fails here.
        if constexpr (std::is_same_v<K, C3::PointOnPlane> || std::is_same_v<K, C3::CurveOnPlane>)
          return is_plane(k.plane);
        if constexpr (std::is_same_v<K, C3::ParallelPlane> || std::is_same_v<K, C3::PerpendicularPlane>)
          return is_line(k.line) && is_plane(k.plane);
        if constexpr (std::is_same_v<K, C3::PlaneDistance>) return std::isfinite(k.value) && is_plane(k.plane);
        // Nothing is left to test, as check_constraint3 has already found the point and the face.
        if constexpr (std::is_same_v<K, C3::PointOnFace>) return true;
        // The point must not be one of the lines' own ends.
        if constexpr (std::is_same_v<K, C3::Sharp>)
          return k.a != k.b && is_line(k.a) && is_line(k.b) && !uses(k.a, k.point) && !uses(k.b, k.point);
      },
      c.kind);
}

// Existence is tested before the kind's rule because kind_rule3 indexes entities directly. The two
// failures carry different sentences, each with the name of the constraint.
std::expected<void, std::string> check_constraint3(const Sketch3& s, const C3& c, const Joins3* joins) {
  const Refs3 points = point_refs(c), entities = entity_refs3(c);
  const auto plane = plane_ref(c);
  // Point 0 is the origin and counts as present; entity ids get no such exception.
  const bool missing =
      std::any_of(points.begin(), points.end(), [&](std::uint64_t p) { return p != 0 && !s.points.contains(p); }) ||
      std::any_of(entities.begin(), entities.end(), [&](std::uint64_t e) { return !s.entities.contains(e); }) ||
      (plane && !s.planes.contains(*plane) && !s.curved_faces.contains(*plane));
  if (missing) return std::unexpected(std::string(constraint_name3(c)) + " references missing geometry");
  if (!kind_rule3(s, c, joins))
    return std::unexpected("Invalid geometry or value for " + std::string(constraint_name3(c)));
  return {};
}

}  // namespace

// Works on an entity that need not be in the sketch yet, so add_entity and validate() share it.
// The line and arc rules compare point ids, not positions.
std::expected<void, std::string> Sketch3::validate_entity(const Entity3& entity) const {
  if (any_point_of(entity, [&](std::uint64_t p) { return p != 0 && !points.contains(p); }))
    return std::unexpected("Entity references a missing point");
  if (const auto* l = std::get_if<Entity3::Line>(&entity.kind)) {
    if (l->start == l->end) return std::unexpected("A line needs two different points");
  } else if (const auto* a = std::get_if<Entity3::Arc>(&entity.kind)) {
    if (a->centre == a->start || a->centre == a->end || a->start == a->end)
      return std::unexpected("An arc needs three different points");
    if (!a->normal.normalized()) return std::unexpected("An arc needs a nonzero normal");
  } else {
    const auto& sp = std::get<Entity3::Spline>(entity.kind);
    // Degree, knots and number of control points have to agree before the weights are looked at.
    if (auto ok = spline::validate_knots(static_cast<std::size_t>(sp.degree), sp.knots, sp.points.size()); !ok)
      return ok;
    // No weights at all means a plain, non-rational spline and is valid.
    if (!sp.weights.empty()) {
      if (sp.weights.size() != sp.points.size())
        return std::unexpected("A rational spline needs one weight per control point");
      if (!std::all_of(sp.weights.begin(), sp.weights.end(), positive3))
        return std::unexpected("Spline weights must be finite and positive");
    }
  }
  return {};
}

// Passes no join index, so a tangency scans the constraints; validate() builds the index because
// it checks them all.
std::expected<void, std::string> Sketch3::validate_constraint(const Constraint3& constraint) const {
  return check_constraint3(*this, constraint, nullptr);
}

// Stops at the first broken rule, so the order decides which sentence the caller gets. Entities
// are checked before constraints, whose rules read the geometry of those entities.
std::expected<void, std::string> Sketch3::validate() const {
  if (points.contains(0) || entities.contains(0) || constraints.contains(0))
    return std::unexpected("ID zero is reserved for the immutable origin");
  for (const auto& [id, p] : points)
    if (!p.is_finite()) return std::unexpected("Non-finite point");
  // A plane may not share its id with a point, entity or constraint. Its zero id is tested here,
  // as the check at the top leaves planes out.
  for (const auto& [id, plane] : planes)
    if (id == 0 || points.contains(id) || entities.contains(id) || constraints.contains(id) ||
        !plane.origin.is_finite() || !plane.normal.normalized())
      return std::unexpected("Invalid reference plane");
  if (auto ok = validate_links(); !ok) return ok;
  for (const std::uint64_t id : construction)
    if (!entities.contains(id)) return std::unexpected("Construction flag references missing geometry");
  for (const auto& [id, e] : entities)
    if (auto ok = validate_entity(e); !ok) return ok;
  if (constraints.empty()) return {};
  // Built once for the whole loop, so tangency checks search sorted pairs instead of rescanning
  // all constraints.
  const Joins3 joins(*this);
  for (const auto& [id, c] : constraints)
    if (auto ok = check_constraint3(*this, c, &joins); !ok) return ok;
  return {};
}

}  // namespace ombric_sketch::sketch3d::model
