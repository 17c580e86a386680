// Relations that hold beyond a curve's drawn extent, and the displayed grid step.
#include <cmath>
#include <numbers>

#include "ombric_sketch/grid.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::model {

namespace {

// Finds where a constraint holds on the continuation of a line or arc instead of its drawn part,
// and picks the grid step to show at a zoom. For each constraint a contact point is worked out
// from the current geometry and tested against the ends of the curve it belongs to; those outside
// are reported with their curve. The grid part scales the spacing by fives until its cells have a
// readable size on screen.
constexpr double EXTENT_SLACK = 1e-6;  // mm along a line, mm of arc on a circle
// Centres closer than this give no usable direction from one to the other, so such a pair has no
// tangency point.
constexpr double EXTENT_SAME_CENTRE = 1e-6;

bool beyond_curve(const Sketch& sketch, std::uint64_t curve, Vec2 p) {
  const auto c = sketch.curve(curve);
  if (!c) return false;
  if (const auto* l = std::get_if<profile::Curve2::Line>(&c->kind)) {
    const Vec2 d = l->end - l->start;
    const double length = d.length();
    // Written as a negation so that a NaN length is rejected along with zero, before the division.
    if (!(length > 0.0)) return false;
    // Distance in mm along the line from its start; the offset to the side does not count. For a
    // line from (0,0) to (10,0) the point (12,3) gives t = 12, which is beyond.
    const double t = (p - l->start).dot(d) / length;
    return t < -EXTENT_SLACK || t > length + EXTENT_SLACK;
  }
  if (const auto* a = std::get_if<profile::Curve2::Arc>(&c->kind)) {
    constexpr double TAU = 2.0 * std::numbers::pi;
    // A full circle has no ends to pass.
    if (!(a->sweep < TAU) || !(a->radius > 0.0)) return false;
    // Angle from the arc's start. fmod keeps the sign of its first operand, so a negative result
    // is moved up by a turn.
    double u = std::fmod(std::atan2(p.y - a->centre.y, p.x - a->centre.x) - a->start_angle, TAU);
    if (u < 0.0) u += TAU;
    // A tiny negative angle plus a turn can round to exactly TAU, which is the start again.
    if (u >= TAU) u = 0.0;
    const double slack = EXTENT_SLACK / a->radius;
    // The undrawn part runs from the sweep to a full turn, narrowed by the slack at both ends. A
    // point just before the start has u close to TAU and still counts as on the arc.
    return u > a->sweep + slack && u < TAU - slack;
  }
  return false;
}

// The point a tangency touches both curves at, when it has one: the foot of a round's centre on a line,
// or the point on one round's circle towards the other's centre (the first's, or for an inside tangency
// the larger's).
std::optional<Vec2> tangency_point(const Sketch& sketch, std::uint64_t a, std::uint64_t b, bool inside) {
  const auto ra = sketch.round(a), rb = sketch.round(b);
  if (ra && rb) {
    const Vec2 between = rb->first - ra->first;
    const double gap = between.length();
    if (!(gap > EXTENT_SAME_CENTRE)) return std::nullopt;
    // Centres (0,0) and (3,0) with radii 2 and 5 touch at (3,0) - (1,0) * 5 = (-2,0), on the far
    // side of the smaller circle.
    if (inside && ra->second < rb->second) return rb->first - between / gap * rb->second;
    return ra->first + between / gap * ra->second;
  }
  const auto circle = ra ? ra : rb;
  const auto line = sketch.line(ra ? b : a);
  if (!circle || !line) return std::nullopt;
  const Vec2 d = line->second - line->first;
  const double dd = d.dot(d);
  if (!(dd > 0.0)) return std::nullopt;
  return line->first + d * ((circle->first - line->first).dot(d) / dd);
}

}  // namespace

// A tangency can give two entries, one per curve; constraints of other kinds than the four below
// give none.
std::vector<std::pair<std::uint64_t, Vec2>> Sketch::beyond_extent(const Constraint& constraint) const {
  std::vector<std::pair<std::uint64_t, Vec2>> out;
  const auto keep = [&](std::uint64_t curve, Vec2 p) {
    if (beyond_curve(*this, curve, p)) out.emplace_back(curve, p);
  };
  const auto on_curve = [&](std::uint64_t pt, std::uint64_t curve) {
    if (const auto p = point(pt)) keep(curve, *p);
  };
  const auto tangent = [&](std::uint64_t a, std::uint64_t b, bool inside) {
    if (const auto p = tangency_point(*this, a, b, inside)) {
      keep(a, *p);
      keep(b, *p);
    }
  };
  if (const auto* on_line = constraint.as<Constraint::OnLine>()) {
    on_curve(on_line->point, on_line->line);
  } else if (const auto* on_circle = constraint.as<Constraint::OnCircle>()) {
    on_curve(on_circle->point, on_circle->curve);
  } else if (const auto* t = constraint.as<Constraint::Tangent>()) {
    tangent(t->a, t->b, false);
  } else if (const auto* inside = constraint.as<Constraint::InternalTangent>()) {
    tangent(inside->a, inside->b, true);
  }
  return out;
}

std::vector<Sketch::Extension> Sketch::extensions() const {
  std::vector<Extension> out;
  for (const auto& [id, c] : constraints)
    for (const auto& [curve, p] : beyond_extent(c)) out.push_back({p, id, curve});
  return out;
}

}  // namespace ombric_sketch::model

namespace ombric_sketch::grid {

namespace {

bool grid_step_valid(double mm) { return std::isfinite(mm) && mm >= MIN_SPACING && mm <= MAX_SPACING; }

// Zero and infinity must not reach the scaling loops: multiplying or dividing them by 5 changes
// nothing, so the loops would not end.
bool grid_positive_normal(double v) { return v > 0.0 && std::isnormal(v); }

}  // namespace

std::optional<double> GridSettings::display_spacing(double zoom) const {
  if (!show_grid || !grid_step_valid(spacing) || !grid_step_valid(snap_spacing) || !grid_positive_normal(zoom))
    return std::nullopt;
  double step = spacing;
  double px = spacing * zoom;
  if (!grid_positive_normal(px)) return std::nullopt;
  if (adaptive) {
    // At 1 mm and 2 px per mm the cell grows from 2 to 10 to 50 px and the step to 25 mm. At 300
    // px per mm it shrinks to 60 px and 0.2 mm. The limits are a factor of 5 apart, so one loop
    // does not set off the other.
    while (px < 20.0) {
      px *= 5.0;
      step *= 5.0;
    }
    while (px > 100.0) {
      px /= 5.0;
      step /= 5.0;
    }
  }
  // Without adaptive scaling, cells under 4 px are too dense and no grid is shown.
  if (px >= 4.0 && std::isfinite(step)) return step;
  return std::nullopt;
}

}  // namespace ombric_sketch::grid
