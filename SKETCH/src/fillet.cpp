// Fillets and chamfers at corners: the curves are cut back to new ends, an arc or a line joins them, and
// the old corner point stays held on each trimmed line or arc so that dimensions to it keep their meaning.
#include <cmath>
#include <numbers>

#include "base/panic.hpp"
#include "corner_index.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_sketch::model {

namespace {

using C = Constraint;

using ombric_expr::quantity::DEGREES_PER_RADIAN;

// Replaces a corner between two curves with an arc or a straight line. Both operations first find
// the corner and compute the two cut points, then work on a copy of the sketch: the curves are
// trimmed, the joining curve is added between the new ends, and constraints fix its size. The copy
// replaces the sketch only after it validates, so an error on the way leaves nothing half cut.
// When the two curves no longer form a corner but a fillet already joins them, asking for a fillet
// sets the radius of that one.
bool positive_size(double v) { return v > tolerance::ZERO_LENGTH && std::isfinite(v); }

std::string length_text(double mm) {
  return ombric_expr::format::fmt(ombric_expr::format::Kind::Length, ombric_expr::format::MESSAGE_STYLE, 0, mm);
}

// Cuts a spline back to the parameter nearest `end`, keeping the piece away from the corner under the
// same id and far-end point; answers the new corner-side end.
std::expected<std::uint64_t, std::string> cut_spline(Sketch& sketch, std::uint64_t id,
                                                     const corner::Support::Spline& s, Vec2 end) {
  const auto pieces = s.curve.split(s.curve.closest_parameter(end));
  if (!pieces) return std::unexpected(pieces.error());
  // With the corner at the spline's start, the piece after the cut is kept, otherwise the piece
  // before it.
  const auto& kept = s.at_start ? pieces->second : pieces->first;
  auto& entity = *sketch.entities.get_mut(id)->as<Entity::Spline>();
  // Copied because the entity is overwritten below, while the old ids are still needed for the far
  // end and the clean-up.
  const std::vector<std::uint64_t> old = entity.points;
  const std::size_t n = kept.control_points.size();
  const std::size_t far = s.at_start ? n - 1 : 0;
  std::vector<std::uint64_t> ids(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == far) {
      // The far end keeps its point id, so whatever else refers to that point stays connected.
      ids[i] = s.at_start ? old.back() : old.front();
    } else {
      // All other control points get new ids, the corner-side end included, since splitting
      // changes their positions.
      ids[i] = sketch.id();
      sketch.points.insert(ids[i], kept.control_points[i]);
    }
  }
  entity = Entity::Spline{kept.knots, ids, kept.weights, kept.degree};
  // Removes only the old inner points, after the entity has stopped referring to them. The first
  // and last are left: one is the reused far end, the other the corner point. Writing i + 1 < size
  // avoids an unsigned wrap for an empty list.
  for (std::size_t i = 1; i + 1 < old.size(); ++i) sketch.remove_point(old[i]);
  return s.at_start ? ids.front() : ids.back();
}

// Re-points a line's or an arc's end from the corner point to a new point at `end`.
std::uint64_t move_end(Sketch& sketch, std::uint64_t id, std::uint64_t corner_point, Vec2 end) {
  // The corner point itself is not moved, since the other curve and existing dimensions may still
  // refer to it.
  const std::uint64_t p = sketch.id();
  sketch.points.insert(p, end);
  Entity& e = *sketch.entities.get_mut(id);
  const auto swap_end = [&](std::uint64_t& ref) {
    // Only the end that was at the corner is changed; the far end and an arc's centre keep their
    // points.
    if (ref == corner_point) ref = p;
  };
  if (auto* l = e.as<Entity::Line>()) {
    swap_end(l->start);
    swap_end(l->end);
  } else if (auto* a = e.as<Entity::Arc>()) {
    swap_end(a->start);
    swap_end(a->end);
  }
  return p;
}

}  // namespace

// Trims both curves to the given ends and returns the new end points in the same order. It edits
// this sketch directly and can fail after the first cut, so fillet and chamfer_by call it on a
// copy.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> Sketch::cut_corner(const corner::Corner& c,
                                                                                      std::array<Vec2, 2> ends) {
  const std::array<const corner::Support*, 2> supports{&c.first, &c.second};
  const std::array<std::uint64_t, 2> ids{c.first_entity, c.second_entity};
  const std::array<std::uint64_t, 2> corner_points{c.first_point, c.second_point};
  std::array<std::uint64_t, 2> made{};
  for (std::size_t i = 0; i < 2; ++i) {
    if (const auto* s = std::get_if<corner::Support::Spline>(&supports[i]->kind)) {
      const auto end = cut_spline(*this, ids[i], *s, ends[i]);
      if (!end) return std::unexpected(end.error());
      made[i] = *end;
    } else {
      made[i] = move_end(*this, ids[i], corner_points[i], ends[i]);
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    // A corner point no longer among the points gets no hold; id 0 is accepted without being
    // looked up there.
    if (corner_points[i] != 0 && !points.contains(corner_points[i])) continue;
    std::optional<Constraint> hold;
    // The held point now lies past the trimmed end, so the constraint refers to the curve's
    // continuation. A spline gets no hold.
    if (std::holds_alternative<corner::Support::Line>(supports[i]->kind))
      hold = Constraint{C::OnLine{corner_points[i], ids[i]}};
    else if (std::holds_alternative<corner::Support::Arc>(supports[i]->kind))
      hold = Constraint{C::OnCircle{corner_points[i], ids[i]}};
    if (!hold) continue;
    if (const auto added = add_constraint(*hold); !added) return std::unexpected(added.error());
  }
  return std::pair{made[0], made[1]};
}

namespace {

// Sets an earlier fillet's radius: its first driving radius dimension takes the value, unless a formula
// sets it; without a driving one a new one is added. Driven dimensions impose nothing, so writing to
// them would leave the fillet as it was.
std::expected<corner::CornerOutcome, std::string> refillet(Sketch& sketch, const corner::ExistingFillet& fillet,
                                                           double radius) {
  for (const auto& [id, c] : sketch.constraints) {
    const auto* k = c.as<C::Radius>();
    if (k == nullptr || k->entity != fillet.arc || sketch.driven.contains(id)) continue;
    if (sketch.expressions.contains(id))
      return std::unexpected("A formula sets this fillet's radius; clear its formula to change it.");
    // Changes only the dimension's value. The arc keeps its old shape until the sketch is solved.
    sketch.constraints.get_mut(id)->as<C::Radius>()->value = radius;
    return corner::CornerOutcome{{id}, fillet.points, fillet.arc};
  }
  const auto added = sketch.add_constraint({C::Radius{fillet.arc, radius}});
  if (!added) return std::unexpected(added.error());
  return corner::CornerOutcome{{*added}, fillet.points, fillet.arc};
}

}  // namespace

std::expected<corner::CornerOutcome, std::string> Sketch::fillet(std::uint64_t first, std::uint64_t second,
                                                                 double radius) {
  if (!positive_size(radius)) return std::unexpected("Fillet radius must be positive");
  const auto c = corner(first, second);
  if (!c) {
    // An earlier fillet has separated the two curves, so a failed corner search may mean that the
    // pair is already rounded.
    if (const auto earlier = existing_fillet(first, second)) return refillet(*this, *earlier, radius);
    return std::unexpected(c.error());
  }
  const auto fit = fillet_fit(*c, radius);
  if (!fit) {
    if (const auto largest = max_fillet_radius(first, second))
      return std::unexpected("A " + length_text(radius) + " fillet does not fit this corner; the largest that fits is " +
                             length_text(*largest));
    return std::unexpected("No fillet fits this corner");
  }
  // With both touching points in one place there is no arc to draw.
  if (fit->on_first.distance(fit->on_second) <= tolerance::SAME_PLACE)
    return std::unexpected("The curves are tangent at this corner");

  Sketch copy = *this;
  const auto ends = copy.cut_corner(*c, {fit->on_first, fit->on_second});
  if (!ends) return std::unexpected(ends.error());
  const std::uint64_t center = copy.id();
  copy.points.insert(center, fit->center);
  // An arc runs counterclockwise from start to end, and a positive cross product means that the
  // first point comes first in that direction. For a corner at (0,0) with centre (2,2), points
  // (2,0) and (0,2) give offsets (0,-2) and (-2,0) and a cross product of -4, so the arc starts at
  // (0,2) and sweeps the short 90 degrees to (2,0).
  const bool forward = (fit->on_first - fit->center).cross(fit->on_second - fit->center) > 0.0;
  const std::uint64_t arc = copy.id();
  copy.entities.insert(arc, Entity::Arc{center, forward ? ends->first : ends->second,
                                        forward ? ends->second : ends->first});
  std::uint64_t dimension = 0;
  // The radius must stay last: the loop leaves the id of the last added constraint in dimension,
  // and that id is returned as the fillet's dimension.
  for (const Constraint& k : {Constraint{C::Tangent{first, arc}}, Constraint{C::Tangent{second, arc}},
                              Constraint{C::Radius{arc, radius}}}) {
    const auto added = copy.add_constraint(k);
    if (!added) return std::unexpected(added.error());
    dimension = *added;
  }
  if (const auto valid = copy.validate(); !valid) return std::unexpected(valid.error());
  *this = std::move(copy);
  return corner::CornerOutcome{{dimension}, corner::dedup(c->first_point, c->second_point), arc};
}

// Cuts the corner by one distance on both curves, by two distances, or by a distance on the first
// and an angle to it. Unlike fillet, it does not adjust an earlier chamfer.
std::expected<corner::CornerOutcome, std::string> Sketch::chamfer_by(std::uint64_t first, std::uint64_t second,
                                                                     const corner::ChamferSizes& sizes) {
  using S = corner::ChamferSizes;
  const auto c = corner(first, second);
  if (!c) return std::unexpected(c.error());
  const Vec2 at = c->position;
  const auto* equal = std::get_if<S::EqualDistance>(&sizes.kind);
  const auto* two = std::get_if<S::DistanceDistance>(&sizes.kind);
  const auto* angled = std::get_if<S::AngleDistance>(&sizes.kind);
  const double d1 = equal != nullptr ? equal->distance : two != nullptr ? two->first : angled->distance;
  if (!positive_size(d1) || (two != nullptr && !positive_size(two->second)))
    return std::unexpected("Chamfer distances must be positive");
  // A point at distance d from the corner, or none when the curve does not reach that far.
  const auto on_curve = [&](const corner::Support& s, double d) -> std::optional<Vec2> {
    const auto p = s.at_distance(at, d);
    if (!p || !s.holds(*p, at)) return std::nullopt;
    return p;
  };
  const auto p1 = on_curve(c->first, d1);
  if (!p1) return std::unexpected("Chamfer distance does not fit the corner");
  double d2 = equal != nullptr ? d1 : two != nullptr ? two->second : 0.0;
  if (angled != nullptr) {
    // A point very near the corner on the second curve gives its direction there, even when it is
    // curved.
    const auto probe = c->second.at_distance(at, d1 * 0.001);
    if (!probe || probe->distance(at) <= tolerance::ZERO_LENGTH)
      return std::unexpected("Chamfer distance does not fit the corner");
    const Vec2 u = (*p1 - at) / p1->distance(at), v = (*probe - at) / probe->distance(at);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const double opening = std::acos(std::clamp(u.dot(v), -1.0, 1.0));
    const double alpha = angled->angle;
    // The angles at the first cut and at the corner must leave room for a third one in the
    // triangle; otherwise the chamfer line misses the second curve.
    if (!(alpha > 0.0) || !(alpha + opening < std::numbers::pi))
      return std::unexpected("The chamfer angle does not fit the corner");
    // Law of sines in the triangle of corner and cut points; sin(alpha + opening) equals the sine
    // of the third angle. With d1 = 10, a 90 degree opening and alpha = 30 degrees, d2 = 10 * 0.5
    // / 0.866 = 5.77.
    d2 = d1 * std::sin(alpha) / std::sin(alpha + opening);
  }
  const auto p2 = on_curve(c->second, d2);
  if (!p2) return std::unexpected("Chamfer distance does not fit the corner");

  Sketch copy = *this;
  const auto ends = copy.cut_corner(*c, {*p1, *p2});
  if (!ends) return std::unexpected(ends.error());
  const std::uint64_t chamfer = copy.id();
  copy.entities.insert(chamfer, Entity::Line{ends->first, ends->second});
  // Measured from the old corner point, which cut_corner left in place.
  const auto first_distance = copy.add_constraint({C::Distance{c->first_point, ends->first, d1}});
  if (!first_distance) return std::unexpected(first_distance.error());

  std::optional<Constraint> second_dimension;
  // Only a straight first curve can carry the angle dimension; otherwise the computed second
  // distance is used.
  if (angled != nullptr && std::holds_alternative<corner::Support::Line>(c->first.kind)) {
    // Measured angles are in degrees, while the constraint stores radians.
    const double alpha = angled->angle * DEGREES_PER_RADIAN;
    const auto v = copy.measured_value({C::Angle{first, chamfer, 0.0}});
    // Depending on the chamfer line's direction, the measured angle is the wanted one or its
    // supplement. For alpha = 30 and a measured 150 the differences are 120 and 0, so the line is
    // reversed and then measures 30.
    if (v && std::abs(std::abs(*v) - alpha) > std::abs(180.0 - std::abs(*v) - alpha)) {
      auto& line = *copy.entities.get_mut(chamfer)->as<Entity::Line>();
      std::swap(line.start, line.end);
    }
    if (const auto w = copy.measured_value({C::Angle{first, chamfer, 0.0}})) {
      const double value = std::abs(*w) / DEGREES_PER_RADIAN;
      // The order of the two lines carries the sign, which keeps the stored value positive: a
      // measured -30 becomes 30 degrees from the chamfer to the first line.
      second_dimension = *w < 0.0 ? Constraint{C::Angle{chamfer, first, value}} : Constraint{C::Angle{first, chamfer, value}};
    }
  }
  if (!second_dimension) second_dimension = Constraint{C::Distance{c->second_point, ends->second, d2}};
  const auto second_added = copy.add_constraint(*second_dimension);
  if (!second_added) return std::unexpected(second_added.error());
  if (const auto valid = copy.validate(); !valid) return std::unexpected(valid.error());
  *this = std::move(copy);
  return corner::CornerOutcome{
      {*first_distance, *second_added}, corner::dedup(c->first_point, c->second_point), chamfer};
}

}  // namespace ombric_sketch::model
