// Profile curves: evaluation, length, box, nearest point, reversal, halving, the flatness test, and the
// curve of a sketch entity.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common.hpp"
#include "base/panic.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

// Parts of each knot span in the spline length quadrature.
constexpr std::size_t LENGTH_PARTS = 4;
// Squared segment length below which a projection treats the segment as a point.
constexpr double MIN_SQUARE_LENGTH = 1e-15;
// Distance from an arc's centre below which a position has no direction.
constexpr double MIN_CENTRE_DISTANCE = 1e-15;

// Callers read the first and last knot straight away, so an empty knot list is treated as a broken
// invariant and panics.
const spline::BSplineN<Vec2>& knotted(const Curve2::Spline& s) {
  if (s.spline.knots.empty()) base::panic("profile spline has no knots");
  return s.spline;
}

void include(Box& box, Vec2 p) {
  box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
  box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
}

// The parameter is clamped, so a position past an end gives that end: for (0, 0) to (10, 0) and
// position (12, 3), 120 / 100 becomes 1. The floor on the divisor keeps a zero-length segment from
// dividing by zero.
Vec2 project(Vec2 start, Vec2 end, Vec2 p) {
  const Vec2 d = end - start;
  const double s = std::clamp((p - start).dot(d) / std::max(d.dot(d), MIN_SQUARE_LENGTH), 0.0, 1.0);
  return start + d * s;
}

}  // namespace

// The box is inside out, so the first included point sets both corners without a special case.
Box Box::empty() {
  constexpr double INF = std::numeric_limits<double>::infinity();
  return {{INF, INF}, {-INF, -INF}};
}

bool Curve2::full_circle() const {
  const Arc* a = as<Arc>();
  // Exact comparison works because Sketch::curve gives circles FULL_TURN itself, and reversed only
  // changes the sign.
  return a != nullptr && std::fabs(a->sweep) == FULL_TURN;
}

// t runs from 0 to 1 for each kind of curve, and evaluate(0.0) and evaluate(1.0) are the ends of
// an arc.
Vec2 Curve2::evaluate(double t) const {
  if (const Line* l = as<Line>()) return l->start + (l->end - l->start) * t;
  if (const Arc* a = as<Arc>()) {
    const double angle = a->start_angle + t * a->sweep;
    return a->centre + Vec2{std::cos(angle), std::sin(angle)} * a->radius;
  }
  const auto& s = knotted(*as<Spline>());
  const double k0 = s.knots.front();
  // Maps t onto the spline's own knot range: with knots from 2 to 6, t 0.25 becomes 3.
  return s.point(k0 + t * (s.knots.back() - k0));
}

double Curve2::length() const {
  if (const Line* l = as<Line>()) return l->start.distance(l->end);
  if (const Arc* a = as<Arc>()) return a->radius * std::fabs(a->sweep);
  const auto speed = [](const Vec2&, const Vec2& d, const Vec2&) { return d.length(); };
  // Spline length is a numerical integral of the speed and so approximate, while lines and arcs
  // use closed formulas.
  return knotted(*as<Spline>()).integrate(LENGTH_PARTS, Vec2{}, speed);
}

Box Curve2::bounds() const {
  Box box = Box::empty();
  if (const Line* l = as<Line>()) {
    include(box, l->start);
    include(box, l->end);
  } else if (const Arc* a = as<Arc>()) {
    include(box, evaluate(0.0));
    include(box, evaluate(1.0));
    // Measuring from the smaller end angle lets clockwise and counter-clockwise arcs share the
    // test below.
    const double lowest = std::min(a->start_angle, a->start_angle + a->sweep);
    const double r = a->radius;
    const Vec2 extremes[4] = {{r, 0.0}, {0.0, r}, {-r, 0.0}, {0.0, -r}};
    for (int j = 0; j < 4; ++j) {
      // Adds the axis extremes the arc passes. For start angle 0 and sweep -π/2, lowest is -π/2:
      // the right and bottom extremes lie at offsets π/2 and 0 and are added, while the top at π
      // is not.
      if (wrap_angle(j * (FULL_TURN / 4.0) - lowest) <= std::fabs(a->sweep)) include(box, a->centre + extremes[j]);
    }
  } else {
    // A B-spline stays within the hull of its control points, so this box encloses the curve but
    // may be larger. spline_crossings needs only that for its early exit.
    for (const Vec2& p : as<Spline>()->spline.control_points) include(box, p);
  }
  return box;
}

Vec2 Curve2::closest_point(Vec2 position, double tolerance) const {
  if (const Line* l = as<Line>()) return project(l->start, l->end, position);
  if (const Arc* a = as<Arc>()) {
    const Vec2 v = position - a->centre;
    const double r = v.length();
    // Within the sweep the nearest point lies along the radius. Otherwise, or at the centre where
    // there is no direction, the nearer end is used, and a tie gives the start.
    if (r > MIN_CENTRE_DISTANCE && angular_offset(*a, position) <= std::fabs(a->sweep))
      return a->centre + v * (a->radius / r);
    const Vec2 start = evaluate(0.0), end = evaluate(1.0);
    return end.distance(position) < start.distance(position) ? end : start;
  }
  const auto& s = as<Spline>()->spline;
  // The result lies on a chord of the flattened spline, so its accuracy depends on the tolerance
  // passed in.
  const std::vector<Vec2> polyline = s.flatten(tolerance);
  if (polyline.size() < 2) return s.control_points.front();
  Vec2 best = project(polyline[0], polyline[1], position);
  double best_distance = best.distance(position);
  for (std::size_t i = 2; i < polyline.size(); ++i) {
    const Vec2 p = project(polyline[i - 1], polyline[i], position);
    const double d = p.distance(position);
    if (d < best_distance) {
      best = p;
      best_distance = d;
    }
  }
  return best;
}

Curve2 Curve2::reversed() const {
  if (const Line* l = as<Line>()) return Line{l->end, l->start};
  // The arc starts at the old end angle and runs back: start 0 with sweep π/2 becomes start π/2
  // with sweep -π/2. The angle may leave [0, 2π), which angular_offset allows for by wrapping.
  if (const Arc* a = as<Arc>()) return Arc{a->centre, a->radius, a->start_angle + a->sweep, -a->sweep};
  return Spline{as<Spline>()->spline.reversed()};
}

// Lines and arcs come back whole as a single element. Only splines are cut, and a failed split
// gives an empty list.
std::vector<Curve2> halves(const Curve2& curve) {
  const auto* s = curve.as<Curve2::Spline>();
  if (s == nullptr) return {curve};
  const auto& knots = knotted(*s).knots;
  // The cut is at the middle of the knot range, which need not be the middle of the length.
  auto parts = s->spline.split((knots.front() + knots.back()) / 2.0);
  if (!parts) return {};
  return {Curve2::Spline{std::move(parts->first)}, Curve2::Spline{std::move(parts->second)}};
}

// An empty result tells the caller to subdivide further. force ends that recursion at the depth
// limit by accepting the chord whatever the deviation.
std::optional<Curve2> flat(const Curve2& curve, bool force, double tolerance) {
  const auto* s = curve.as<Curve2::Spline>();
  if (s == nullptr) return curve;
  const auto& points = s->spline.control_points;
  if (points.empty()) base::panic("profile spline has no control points");
  const Vec2 first = points.front(), last = points.back();
  const Vec2 chord = last - first;
  const double c = chord.length();
  double h = 0.0;
  // h is the largest distance of a control point from the line through the ends, or from the first
  // point when the ends coincide. Control points (0, 0), (5, 1) and (10, 0) give 10 / 10 = 1, so
  // the spline is flat only for a tolerance of at least 1.
  for (const Vec2& p : points) h = std::max(h, c > 0.0 ? std::fabs(chord.cross(p - first)) / c : p.distance(first));
  // A spline shrunk to within the tolerance of one point is a zero-length chord; a closed spline whose
  // ends meet but whose other control points do not is not flat.
  if (force || h <= tolerance) return Curve2::Line{first, last};
  return std::nullopt;
}

}  // namespace ombric_sketch::profile

namespace ombric_sketch::model {

// Resolves an entity's point ids into plain coordinates for the profile algorithms. The result is
// empty for an unknown id, a missing point or an entity kind not handled below.
std::optional<profile::Curve2> Sketch::curve(std::uint64_t id) const {
  using profile::Curve2;
  const Entity* entity = entities.get(id);
  if (entity == nullptr) return std::nullopt;
  if (const auto* l = entity->as<Entity::Line>()) {
    const auto a = point(l->start), b = point(l->end);
    if (!a || !b) return std::nullopt;
    return Curve2::Line{*a, *b};
  }
  if (const auto* c = entity->as<Entity::Circle>()) {
    const auto centre = point(c->center);
    if (!centre) return std::nullopt;
    return Curve2::Arc{*centre, c->radius, 0.0, profile::FULL_TURN};
  }
  if (const auto* a = entity->as<Entity::Arc>()) {
    const auto centre = point(a->center), start = point(a->start), end = point(a->end);
    if (!centre || !start || !end) return std::nullopt;
    const Vec2 s = *start - *centre, e = *end - *centre;
    const double start_angle = std::atan2(s.y, s.x);
    // The radius comes from the start point alone; the end point supplies only a direction. A
    // start at π/2 and an end at 0 give -π/2, wrapped to a sweep of 3π/2. Equal angles give sweep
    // 0, not a full circle.
    return Curve2::Arc{*centre, s.length(), start_angle, profile::wrap_angle(std::atan2(e.y, e.x) - start_angle)};
  }
  if (entity->as<Entity::Spline>() != nullptr) {
    auto s = spline_curve(*entity);
    if (!s) return std::nullopt;
    return Curve2::Spline{std::move(*s)};
  }
  // Ellipses become splines here, so the profile algorithms need no separate case for them.
  if (entity->as<Entity::Ellipse>() != nullptr) {
    auto s = ellipse_spline(*entity);
    if (!s) return std::nullopt;
    return Curve2::Spline{std::move(*s)};
  }
  return std::nullopt;
}

}  // namespace ombric_sketch::model
