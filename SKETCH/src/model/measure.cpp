// What a dimension currently spans in the sketch's geometry, whatever value it stores: lengths in mm,
// angles in degrees, and the ends of the spans that edge distances measure.
#include <cmath>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_sketch::model {

namespace {

using ombric_expr::quantity::DEGREES_PER_RADIAN;
// A centre-to-anchor (or centre-to-centre) distance at or below this (mm) gives no direction.
constexpr double MIN_SPAN_DIRECTION = 1e-15;

// +1 towards the far edge, -1 towards the near one.
double side(ArcCondition far) { return far == ArcCondition::Max ? 1.0 : -1.0; }

// The foot of p on the infinite line through a and b; nothing when a and b coincide.
std::optional<Vec2> foot(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double dd = d.dot(d);
  if (dd == 0.0) return std::nullopt;
  // The foot may fall outside the segment. For a = (0, 0), b = (4, 0) and p = (1, 3) the factor is
  // 4 / 16 = 0.25 and the foot is (1, 0); p = (8, 3) gives factor 2 and the foot (8, 0).
  return a + d * ((p - a).dot(d) / dd);
}

}  // namespace

// The point comes first and its foot second. A missing reference or a line of zero length gives
// nothing.
std::optional<std::pair<Vec2, Vec2>> Sketch::point_line_foot(std::uint64_t point_id, std::uint64_t line_id) const {
  const auto p = point(point_id);
  const auto l = line(line_id);
  if (!p || !l) return std::nullopt;
  const auto f = foot(*p, l->first, l->second);
  if (!f) return std::nullopt;
  return std::pair{*p, *f};
}

// The kind of a decides the rule, and b must be of a matching kind. For lines this is the unsigned
// distance from b's start to the infinite line through a; b's end isn't looked at, so the result
// describes the whole line only when the two are parallel.
std::optional<double> Sketch::offset_gap(std::uint64_t a, std::uint64_t b) const {
  if (const auto la = line(a)) {
    const auto lb = line(b);
    if (!lb) return std::nullopt;
    const auto f = foot(lb->first, la->first, la->second);
    if (!f) return std::nullopt;
    return lb->first.distance(*f);
  }
  const auto ra = round(a), rb = round(b);
  if (!ra || !rb) return std::nullopt;
  // Signed, and blind to where the centres are: radii 5 and 8 give 3, and the same rounds swapped
  // give -3.
  return rb->second - ra->second;
}

// Brings the point-to-round and line-to-round distances to one form, an anchor facing a centre, so
// that round_span and measured_value treat them alike. Other kinds, the distance between two
// rounds included, give nothing.
std::optional<RoundReach> Sketch::round_reach(const Constraint& constraint) const {
  std::uint64_t round_id = 0;
  ArcCondition far = ArcCondition::Min;
  const auto* by_point = constraint.as<Constraint::PointRoundDistance>();
  const auto* by_line = constraint.as<Constraint::LineRoundDistance>();
  if (by_point != nullptr) {
    round_id = by_point->round;
    far = by_point->far;
  } else if (by_line != nullptr) {
    round_id = by_line->round;
    far = by_line->far;
  } else {
    return std::nullopt;
  }
  const auto r = round(round_id);
  if (!r) return std::nullopt;
  std::optional<Vec2> anchor;
  // For a line the anchor is the foot of the round's centre on it. The early return above
  // guarantees that by_line is set whenever by_point is not.
  if (by_point != nullptr) {
    anchor = point(by_point->point);
  } else if (const auto l = line(by_line->line)) {
    anchor = foot(r->first, l->first, l->second);
  }
  if (!anchor) return std::nullopt;
  return RoundReach{*anchor, r->first, r->second, far};
}

// Gives the two ends of the span whose length measured_value reports. Unlike the value, the ends
// need a direction, so they are missing when anchor and centre, or the two centres, coincide.
std::optional<std::pair<Vec2, Vec2>> Sketch::round_span(const Constraint& constraint) const {
  if (const auto* k = constraint.as<Constraint::RoundRoundDistance>()) {
    const auto ra = round(k->a), rb = round(k->b);
    if (!ra || !rb) return std::nullopt;
    const double d = ra->first.distance(rb->first);
    if (d <= MIN_SPAN_DIRECTION) return std::nullopt;
    // The unit vector points from a to b. With centres (0, 0) and (10, 0) and radii 2 and 3, two
    // near edges give (2, 0) and (7, 0), a span of 5; two far edges give (-2, 0) and (13, 0), a
    // span of 15.
    const Vec2 u = (rb->first - ra->first) / d;
    // a's far edge lies away from b, b's far edge away from a.
    return std::pair{ra->first + u * (-side(k->far_a) * ra->second), rb->first + u * (side(k->far_b) * rb->second)};
  }
  const auto reach = round_reach(constraint);
  if (!reach) return std::nullopt;
  const Vec2 out = reach->anchor - reach->center;
  const double h = out.length();
  if (h <= MIN_SPAN_DIRECTION) return std::nullopt;
  // Dividing by h scales out to the radius. With the anchor at (10, 0), the centre at the origin
  // and radius 3, the near edge is (3, 0) and the far edge (-3, 0).
  return std::pair{reach->anchor, reach->center + out * (-side(reach->far) * reach->radius / h)};
}

// Reads the geometry only, never the constraint's stored value, so the two can differ. Nothing
// comes back for kinds that aren't dimensions or for references that don't resolve.
std::optional<double> Sketch::measured_value(const Constraint& constraint) const {
  using C = Constraint;
  const auto points_of = [this](std::uint64_t a, std::uint64_t b) -> std::optional<std::pair<Vec2, Vec2>> {
    const auto pa = point(a), pb = point(b);
    if (!pa || !pb) return std::nullopt;
    return std::pair{*pa, *pb};
  };
  if (const auto* k = constraint.as<C::Distance>()) {
    const auto p = points_of(k->a, k->b);
    if (!p) return std::nullopt;
    return p->first.distance(p->second);
  }
  if (const auto* k = constraint.as<C::HorizontalDistance>()) {
    const auto p = points_of(k->a, k->b);
    if (!p) return std::nullopt;
    // The sign is dropped, so swapping a and b doesn't change the result.
    return std::fabs(p->first.x - p->second.x);
  }
  if (const auto* k = constraint.as<C::VerticalDistance>()) {
    const auto p = points_of(k->a, k->b);
    if (!p) return std::nullopt;
    return std::fabs(p->first.y - p->second.y);
  }
  if (const auto* k = constraint.as<C::LineDistance>()) return offset_gap(k->a, k->b);
  if (const auto* k = constraint.as<C::PointLineDistance>()) {
    const auto f = point_line_foot(k->point, k->line);
    if (!f) return std::nullopt;
    return f->first.distance(f->second);
  }
  if (constraint.as<C::PointRoundDistance>() != nullptr || constraint.as<C::LineRoundDistance>() != nullptr) {
    const auto r = round_reach(constraint);
    if (!r) return std::nullopt;
    // The near distance turns negative once the anchor is inside the round: an anchor 1 from the
    // centre of a round of radius 3 gives -2, while the far distance gives 4.
    return r->anchor.distance(r->center) + side(r->far) * r->radius;
  }
  if (const auto* k = constraint.as<C::RoundRoundDistance>()) {
    const auto ra = round(k->a), rb = round(k->b);
    if (!ra || !rb) return std::nullopt;
    return ra->first.distance(rb->first) + side(k->far_a) * ra->second + side(k->far_b) * rb->second;
  }
  if (const auto* k = constraint.as<C::Offset>()) {
    if (k->pairs.empty()) return std::nullopt;
    // The first pair speaks for the whole offset. If it joins two rounds, the result carries the
    // sign that offset_gap gives it.
    return offset_gap(k->pairs.front().first, k->pairs.front().second);
  }
  if (const auto* k = constraint.as<C::Length>()) {
    const auto l = line(k->line);
    if (!l) return std::nullopt;
    return l->first.distance(l->second);
  }
  if (const auto* k = constraint.as<C::Radius>()) return radius_of(k->entity);
  if (const auto* k = constraint.as<C::Diameter>()) {
    const auto r = round(k->round);
    if (!r) return std::nullopt;
    return 2.0 * r->second;
  }
  if (const auto* k = constraint.as<C::ArcLength>()) {
    const auto curve = this->curve(k->arc);
    const auto* arc = curve ? curve->as<profile::Curve2::Arc>() : nullptr;
    if (arc == nullptr) return std::nullopt;
    // The product is a length because the sweep is in radians.
    return arc->radius * arc->sweep;
  }
  if (const auto* k = constraint.as<C::Angle>()) {
    const auto la = line(k->a), lb = line(k->b);
    if (!la || !lb) return std::nullopt;
    const Vec2 da = la->second - la->first, db = lb->second - lb->first;
    // The angle is signed, from a's direction to b's, between -180 and 180. Directions (1, 0) and
    // (0, 1) give 90, and swapping the lines gives -90. Each line runs from start to end, so
    // reversing b turns 30 into -150.
    return std::atan2(da.cross(db), da.dot(db)) * DEGREES_PER_RADIAN;
  }
  return std::nullopt;
}

}  // namespace ombric_sketch::model
