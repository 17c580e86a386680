// Ellipse lookups on the sketch document, points by parametric angle and the spline of an ellipse.
#include "ombric_sketch/ellipse.hpp"

#include <cmath>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "profile/common.hpp"
#include "turn.hpp"

namespace ombric_sketch::ellipse {

using profile::wrap_angle;

// The axis runs from the centre to the major end, so its length is one semi-axis and must not be
// zero. The other is the axis turned a quarter counter-clockwise and scaled to minor: axis (4, 0)
// with minor 2 gives k = 0.5 and across (0, 2). The parameter is not the polar angle: t = π/4
// gives the offset (2.83, 1.41), which lies at about 26.6 degrees.
model::Vec2 point_at(model::Vec2 center, model::Vec2 axis, double minor, double t) {
  const double k = minor / axis.length();
  const model::Vec2 across{-axis.y * k, axis.x * k};
  return center + axis * std::cos(t) + across * std::sin(t);
}

// Undoes point_at by measuring along and across the axis, then dividing each by its semi-axis,
// which turns the ellipse into a unit circle. With axis (4, 0) and minor 2, offset (2.83, 1.41)
// becomes (0.71, 0.71), so π/4. A position off the ellipse gets an angle too.
double parameter(model::Vec2 center, model::Vec2 axis, double minor, model::Vec2 position) {
  const model::Vec2 u = axis / axis.length();
  const model::Vec2 d = position - center;
  const double x = d.x * u.x + d.y * u.y;
  const double y = u.x * d.y - u.y * d.x;
  return wrap_angle(std::atan2(y / minor, x / axis.length()));
}

// Zero on the ellipse, negative inside and positive outside. For axis (4, 0), minor 2 and offset
// (5, 0) it is (10 - 8) / 3, about 0.67. Dividing by the mean semi-axis makes it a length, and on
// a circle it equals the distance from the centre minus the radius.
double residual(model::Vec2 position, model::Vec2 center, model::Vec2 axis, double minor) {
  const double a = axis.length();
  const model::Vec2 u = axis / a;
  const model::Vec2 d = position - center;
  const double x = d.x * u.x + d.y * u.y;
  const double y = u.x * d.y - u.y * d.x;
  const double bx = minor * x, ay = a * y;
  return (std::sqrt(bx * bx + ay * ay) - a * minor) / ((a + minor) / 2.0);
}

}  // namespace ombric_sketch::ellipse

namespace ombric_sketch::model {

// The major end is stored as a point, so the axis is worked out from the present positions on each
// call and follows either point when it moves.
std::optional<ellipse::EllipseParams> Sketch::ellipse_of(const Entity& entity) const {
  const auto* e = entity.as<Entity::Ellipse>();
  if (e == nullptr) return std::nullopt;
  const auto center = point(e->center), major = point(e->major);
  if (!center || !major) return std::nullopt;
  return ellipse::EllipseParams{*center, *major - *center, e->minor};
}

std::optional<ellipse::EllipseParams> Sketch::ellipse(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  return ellipse_of(*e);
}

std::optional<std::pair<double, double>> Sketch::ellipse_range(const Entity& entity) const {
  const auto params = ellipse_of(entity);
  if (!params) return std::nullopt;
  const auto& ends = entity.as<Entity::Ellipse>()->ends;
  // An ellipse without end points is whole and covers one full turn from its major end.
  if (!ends) return std::pair{0.0, TWO_PI};
  // A missing end point counts as the centre.
  const auto angle = [&](std::uint64_t id) {
    return ellipse::parameter(params->center, params->axis, params->minor, point(id).value_or(params->center));
  };
  const double t0 = angle(ends->first);
  // The sweep runs counter-clockwise from the first end to the second. From 3π/2 to π/2 the
  // difference -π wraps to π, so the range ends at 5π/2; the end may pass 2π but stays above the
  // start.
  const double sweep = profile::wrap_angle(angle(ends->second) - t0);
  // Ends at the same angle mean a full turn, not an empty arc.
  return std::pair{t0, t0 + (sweep == 0.0 ? TWO_PI : sweep)};
}

std::optional<spline::BSplineN<Vec2>> Sketch::ellipse_spline(const Entity& entity) const {
  const auto params = ellipse_of(entity);
  const auto range = ellipse_range(entity);
  if (!params || !range) return std::nullopt;
  // The function refers to params in this scope, so it must not be kept beyond this call.
  const spline::CurveFunction at = [&p = *params](double t) { return ellipse::point_at(p.center, p.axis, p.minor, t); };
  auto fit = spline::approximate(at, range->first, range->second, tolerance::ELLIPSE_FIT);
  if (!fit) return std::nullopt;
  return std::move(*fit);
}

std::expected<std::uint64_t, std::string> Sketch::add_ellipse(Vec2 center, Vec2 axis_end, double minor) {
  // Every check comes before the first point is added, so a refused ellipse leaves the sketch as
  // it was.
  if (!center.is_finite() || !axis_end.is_finite() || !std::isfinite(minor))
    return std::unexpected("Ellipse needs finite values");
  // Minor need not be the shorter semi-axis; both only have to exceed the tolerance.
  if (!(minor > tolerance::ZERO_LENGTH) || !(center.distance(axis_end) > tolerance::ZERO_LENGTH))
    return std::unexpected("Ellipse semi-axes must be positive");
  const std::uint64_t c = add_point(center.x, center.y);
  const std::uint64_t k = add_point(axis_end.x, axis_end.y);
  const std::uint64_t e = id();
  entities.insert(e, Entity::Ellipse{c, k, minor, std::nullopt});
  return e;
}

std::expected<std::uint64_t, std::string> Sketch::add_elliptical_arc(Vec2 center, Vec2 axis_end, double minor,
                                                                     double start, double end) {
  // Angles a whole turn apart, such as 0 and 2π, are refused as equal. Testing before add_ellipse
  // keeps a refusal from leaving a whole ellipse behind.
  if (!std::isfinite(start) || !std::isfinite(end) || !(profile::wrap_angle(end - start) > tolerance::ZERO_LENGTH))
    return std::unexpected("Elliptical arc needs distinct end angles");
  const auto e = add_ellipse(center, axis_end, minor);
  if (!e) return e;
  const auto p = *ellipse(*e);
  const Vec2 a = ellipse::point_at(p.center, p.axis, p.minor, start);
  const Vec2 b = ellipse::point_at(p.center, p.axis, p.minor, end);
  const std::uint64_t s = add_point(a.x, a.y);
  const std::uint64_t t = add_point(b.x, b.y);
  // add_ellipse made a whole ellipse; setting its ends turns it into the arc from start
  // counter-clockwise to end, so their order matters.
  entities.get_mut(*e)->as<Entity::Ellipse>()->ends = std::pair{s, t};
  return e;
}

std::string_view Sketch::constraint_name(const Constraint& constraint) const {
  if (const auto* d = constraint.as<Constraint::Distance>()) {
    for (const auto& [id, e] : entities) {
      const auto* el = e.as<Entity::Ellipse>();
      if (el == nullptr) continue;
      // A distance between an ellipse's centre and its major end is that semi-axis, whichever of
      // the two points comes first.
      if ((d->a == el->center && d->b == el->major) || (d->a == el->major && d->b == el->center)) return "Major radius";
    }
  }
  if (const auto* r = constraint.as<Constraint::Radius>()) {
    // A radius on an ellipse measures its minor semi-axis, in line with radius_of.
    const Entity* e = entities.get(r->entity);
    if (e != nullptr && e->as<Entity::Ellipse>() != nullptr) return "Minor radius";
  }
  return constraint.name();
}

// Circles and arcs are tried first; for an ellipse the answer is the minor semi-axis, and any
// other entity gives nothing.
std::optional<double> Sketch::radius_of(std::uint64_t id) const {
  if (const auto r = round(id)) return r->second;
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* el = e->as<Entity::Ellipse>()) return el->minor;
  return std::nullopt;
}

}  // namespace ombric_sketch::model
