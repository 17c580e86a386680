// Round shape builders: straight and arc slots, tangent arcs, arcs and circles through three positions,
// each with the relations that hold its shape.
#include <cmath>

#include "base/try.hpp"
#include "builders.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/shapes.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "turn.hpp"

namespace ombric_sketch::shapes {

// Solves for the centre relative to a, where d is twice the cross product of the two sides. Its
// sign follows the order of the points but cancels in the division. For (0, 0), (2, 0) and (0, 2),
// d is 8 and both centre coordinates are 8 / 8 = 1. An empty result covers points in a line,
// coinciding points and overflow.
std::optional<std::pair<model::Vec2, double>> circle_through(model::Vec2 a, model::Vec2 b, model::Vec2 c) {
  const model::Vec2 u = b - a, v = c - a;
  const double d = 2.0 * (u.x * v.y - u.y * v.x);
  const double uu = u.dot(u), vv = v.dot(v);
  // The threshold grows with the longer side, so the test for points in a line suits large shapes
  // too. Writing it as a negated comparison also refuses a NaN d.
  if (!(std::abs(d) > std::max({u.length(), v.length(), 1.0}) * tolerance::SAME_PLACE)) return std::nullopt;
  const model::Vec2 center = a + model::Vec2{(v.y * uu - u.y * vv) / d, (u.x * vv - v.x * uu) / d};
  const double radius = center.distance(a);
  if (!center.is_finite() || !std::isfinite(radius)) return std::nullopt;
  return std::pair{center, radius};
}

}  // namespace ombric_sketch::shapes

namespace ombric_sketch::model {

namespace {

using tolerance::SAME_PLACE;

using builders::all_finite;
using builders::put;
using builders::refuse;

// Relations in order, each refusal ending the build.
std::expected<void, std::string> relate(Sketch& s, std::initializer_list<Constraint> relations) {
  for (const Constraint& c : relations) BASE_TRY(s.add_constraint(c));
  return {};
}

// The angle of a position about a centre, from the first one, in [0, 2π).
double sweep_to(Vec2 center, double from, Vec2 p) {
  double a = std::fmod(std::atan2(p.y - center.y, p.x - center.x) - from, TWO_PI);
  if (a < 0.0) a += TWO_PI;
  // A tiny negative remainder plus 2π can round to 2π itself, so that case becomes 0 to keep the
  // range half-open.
  return a < TWO_PI ? a : 0.0;
}

}  // namespace

// Like the other builders that work on a copy, this replaces the sketch only once every relation
// has been accepted, so a refusal leaves no stray points or curves behind.
std::expected<shapes::Sides, std::string> Sketch::add_slot(Vec2 a, Vec2 b, double width) {
  const double h = a.distance(b);
  if (!all_finite({a, b}) || !(width > SAME_PLACE) || !std::isfinite(width) || !(h > SAME_PLACE) || !std::isfinite(h))
    return refuse("Slot requires distinct finite centers and a positive width");
  // n points to the left of the way from a to b and is half the width long. For a (0, 0), b (10,
  // 0) and width 4 it is (0, 2).
  const Vec2 n = Vec2{-(b.y - a.y), b.x - a.x} * (width / 2.0) / h;
  if (!all_finite({a - n, a + n, b - n, b + n})) return refuse("Slot coordinates overflow");
  Sketch copy = *this;
  const std::uint64_t pa = copy.add_point(a.x, a.y), pb = copy.add_point(b.x, b.y);
  // The corners run counter-clockwise: in the same example (0, -2), (10, -2), (10, 2), (0, 2).
  // Arcs run counter-clockwise from start to end, so this order makes each cap bulge outward.
  const Vec2 corners[] = {a - n, b - n, b + n, a + n};
  std::uint64_t c[4];
  for (std::size_t i = 0; i < 4; ++i) c[i] = copy.add_point(corners[i].x, corners[i].y);
  // Neighbouring sides share corner point ids, which joins them without further relations. The
  // order here, side, cap at b, side, cap at a, is what add_center_slot indexes by.
  const shapes::Sides sides{put(copy, Entity::Line{c[0], c[1]}), put(copy, Entity::Arc{pb, c[1], c[2]}),
                            put(copy, Entity::Line{c[2], c[3]}), put(copy, Entity::Arc{pa, c[3], c[0]})};
  const auto [first, cap_b, second, cap_a] = sides;
  BASE_TRY(relate(copy, {Constraint::Equal{cap_a, cap_b}, Constraint::Tangent{first, cap_a},
                         Constraint::Tangent{first, cap_b}, Constraint::Tangent{second, cap_a},
                         Constraint::Tangent{second, cap_b}}));
  copy.add_group({{sides.begin(), sides.end()}, group::GroupKind::Slot{}});
  *this = std::move(copy);
  return sides;
}

std::expected<shapes::CenterSlot, std::string> Sketch::add_center_slot(Vec2 center, Vec2 end, double width) {
  Sketch copy = *this;
  // The other end is the mirror image of end in the centre: centre (5, 0) and end (10, 0) give (0,
  // 0). add_slot's own checks then cover the input.
  BASE_ASSIGN_OR_RETURN(const shapes::Sides sides, copy.add_slot(center * 2.0 - end, end, width));
  // Index 3 is the cap about the mirrored end and index 1 the cap about the given end. Changing
  // the order of sides in add_slot would change which ends are found here.
  const std::uint64_t first_end = copy.entities[sides[3]].as<Entity::Arc>()->center;
  const std::uint64_t second_end = copy.entities[sides[1]].as<Entity::Arc>()->center;
  BASE_ASSIGN_OR_RETURN(const std::uint64_t axis, copy.add_line_between(first_end, second_end));
  copy.construction.insert(axis);
  const std::uint64_t middle = copy.add_point(center.x, center.y);
  // The midpoint relation ties the centre to the axis between the two cap centres.
  BASE_TRY(copy.add_constraint(Constraint::Midpoint{middle, axis}));
  *this = std::move(copy);
  return shapes::CenterSlot{sides, middle};
}

// toward gives only a direction; the end lies at the radius set by start. With centre (0, 0),
// start (10, 0) and toward (0, 3), the end is (0, 10).
std::expected<shapes::Sides, std::string> Sketch::add_arc_slot(Vec2 center, Vec2 start, Vec2 toward, double width) {
  const double r = start.distance(center), reach = toward.distance(center);
  if (!all_finite({center, start, toward}) || !std::isfinite(r) || !std::isfinite(reach))
    return refuse("Shape coordinates must be finite");
  const double h = width / 2.0;
  // The inner arc has radius r - h, which must stay clearly above zero. Radius 10 with width 4
  // gives inner 8 and outer 12, while width 20 is refused.
  if (!std::isfinite(width) || !(h > SAME_PLACE) || !(r > h + SAME_PLACE))
    return refuse("Arc slot needs a width smaller than its diameter");
  if (!(reach > SAME_PLACE)) return refuse("Arc slot needs an end direction");
  const Vec2 us = (start - center) / r, ue = (toward - center) / reach;
  // Unit vectors are compared, so the test depends on the angle between the two directions and not
  // on the radius.
  if (!(us.distance(ue) > SAME_PLACE)) return refuse("Arc slot needs distinct start and end angles");
  const Vec2 end = center + ue * r;
  const Vec2 outer_start = start + us * h, outer_end = end + ue * h;
  const Vec2 inner_start = start - us * h, inner_end = end - ue * h;
  if (!all_finite({end, outer_start, outer_end, inner_start, inner_end}))
    return refuse("Shape coordinates must be finite");

  Sketch copy = *this;
  const std::uint64_t o = copy.add_point(center.x, center.y);
  const std::uint64_t s = copy.add_point(start.x, start.y);
  const std::uint64_t e = copy.add_point(end.x, end.y);
  // The centre line runs counter-clockwise from start to end, so exchanging the two directions
  // yields the slot round the rest of the circle.
  copy.construction.insert(put(copy, Entity::Arc{o, s, e}));
  const std::uint64_t os = copy.add_point(outer_start.x, outer_start.y);
  const std::uint64_t oe = copy.add_point(outer_end.x, outer_end.y);
  const std::uint64_t is = copy.add_point(inner_start.x, inner_start.y);
  const std::uint64_t ie = copy.add_point(inner_end.x, inner_end.y);
  // The caps run in opposite senses, outer to inner at the end and inner to outer at the start, so
  // that both counter-clockwise arcs bulge away from the slot.
  const shapes::Sides sides{put(copy, Entity::Arc{o, os, oe}), put(copy, Entity::Arc{e, oe, ie}),
                            put(copy, Entity::Arc{o, is, ie}), put(copy, Entity::Arc{s, is, os})};
  const auto [outer, end_cap, inner, start_cap] = sides;
  // Each cap lies inside the outer circle but outside the inner one, hence the two kinds of
  // tangency.
  BASE_TRY(relate(copy, {Constraint::Equal{start_cap, end_cap}, Constraint::InternalTangent{outer, start_cap},
                         Constraint::Tangent{inner, start_cap}, Constraint::InternalTangent{outer, end_cap},
                         Constraint::Tangent{inner, end_cap}}));
  copy.add_group({{sides.begin(), sides.end()}, group::GroupKind::Slot{}});
  *this = std::move(copy);
  return sides;
}

// Continues a line or arc smoothly from one of its end points to a new position. The new arc
// reuses the point id start, so the two curves stay joined.
std::expected<std::uint64_t, std::string> Sketch::add_tangent_arc(std::uint64_t curve, std::uint64_t start, Vec2 end) {
  const auto q = point(start);
  if (!q) return refuse("Unknown start point");
  const Entity* c = entities.get(curve);
  if (c == nullptr) return refuse("Unknown curve");
  // The direction of travel leaving the curve at its end q.
  std::optional<Vec2> t;
  if (const auto* l = c->as<Entity::Line>(); l != nullptr && (l->start == start || l->end == start)) {
    if (const auto other = point(l->start == start ? l->end : l->start)) t = *q - *other;
  } else if (const auto* a = c->as<Entity::Arc>(); a != nullptr && (a->start == start || a->end == start)) {
    if (const auto centre = point(a->center)) {
      const Vec2 r = *q - *centre;
      // Leaving at the arc's end follows its counter-clockwise run; leaving at its start goes
      // against it. For centre (0, 0) and q (1, 0) these are (0, 1) and (0, -1).
      t = a->end == start ? Vec2{-r.y, r.x} : Vec2{r.y, -r.x};
    }
  }
  if (!t) return refuse("Start a tangent arc on the end of a line or arc");
  if (!end.is_finite()) return refuse("Shape coordinates must be finite");
  const double tl = t->length();
  // n is the unit normal to the left of travel. A zero tangent gives a zero n instead of a
  // division by zero, and the length test below then refuses it.
  const Vec2 n = tl > 0.0 ? Vec2{-t->y, t->x} / tl : Vec2{};
  const double off = (end - *q).dot(n);
  if (!(tl > SAME_PLACE) || !(std::abs(off) > SAME_PLACE))
    return refuse("A tangent arc needs an end point off the tangent line");
  const Vec2 d = end - *q;
  // The centre lies on the normal at q, equally far from q and end. Leaving (0, 0) along +x for
  // (1, 1), off is 1 and d.dot(d) is 2, so the centre is (0, 1).
  const Vec2 centre = *q + n * (d.dot(d) / (2.0 * off));
  if (!centre.is_finite()) return refuse("Shape coordinates must be finite");
  Sketch copy = *this;
  const std::uint64_t o = copy.add_point(centre.x, centre.y);
  const std::uint64_t p = copy.add_point(end.x, end.y);
  // An end to the right of travel needs a clockwise path. Since arcs run counter-clockwise, the
  // end points are swapped, and start becomes the stored arc's end.
  const std::uint64_t arc = put(copy, off > 0.0 ? Entity::Arc{o, start, p} : Entity::Arc{o, p, start});
  BASE_TRY(copy.add_constraint(Constraint::Tangent{curve, arc}));
  *this = std::move(copy);
  return arc;
}

std::expected<std::uint64_t, std::string> Sketch::add_three_point_arc(Vec2 start, Vec2 end, Vec2 through) {
  const auto circle = shapes::circle_through(start, end, through);
  if (!circle) return refuse("Arc needs three points not in a line");
  const Vec2 c = circle->first;
  const double from = std::atan2(start.y - c.y, start.x - c.x);
  // Counter-clockwise from the start, the third point comes first exactly when the arc runs start to end.
  const bool forward = sweep_to(c, from, through) < sweep_to(c, from, end);
  // From (1, 0) to (-1, 0) through (0, 1), the third point lies at π/2, before the end at π, so
  // the order is kept. Through (0, -1) it lies at 3π/2, so the ends are swapped.
  const Vec2 s = forward ? start : end, e = forward ? end : start;
  return add_arc(c.x, c.y, s.x, s.y, e.x, e.y);
}

// The three positions serve only to find the centre and radius; no points or relations are added
// to keep the circle passing through them.
std::expected<std::uint64_t, std::string> Sketch::add_perimeter_circle(Vec2 a, Vec2 b, Vec2 c) {
  const auto circle = shapes::circle_through(a, b, c);
  if (!circle) return refuse("Circle needs three points not in a line");
  return add_circle(circle->first.x, circle->first.y, circle->second);
}

}  // namespace ombric_sketch::model
