// The sketch lines of a do call: the one entry every sketch call word goes through, the argument readers
// they share, the nine drawing calls, the relation calls and the editing calls.
#include <cmath>

#include "base/casemap.hpp"
#include "base/white_space.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_sketch/fully_define.hpp"
#include "ombric_sketch/line_edit.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/shapes.hpp"
#include "numbers.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using detail::no;
using ombric_part::part::Part;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;
using K = Target::Kind;
using Result = std::expected<void, std::string>;

// Keeps the formula beside the value, so that a dimension made from this size can carry both.
std::optional<Size> size_of(const std::optional<params::FieldValue>& value) {
  if (!value) return std::nullopt;
  return Size{value->value, value->formula};
}

// An optional x,y value read directly: a bad one is refused with the x,y sentence alone.
std::expected<std::optional<Vec2>, std::string> direct(const Invocation& call, std::string_view key) {
  // There are three outcomes: an error for a bad value, an empty optional for an absent key, and
  // the point itself. Callers must test the outer result before the inner one.
  const auto text = arg(call.args, key);
  if (!text) return std::optional<Vec2>{};
  const auto read = xy(*text);
  if (!read) return no(read.error());
  return std::optional<Vec2>{Vec2{read->first, read->second}};
}

// Like direct, this sets a bad value apart from an absent one: the outer result fails for the
// first, and the inner optional is empty for the second.
std::expected<std::optional<Size>, std::string> length(const Part& part, const Invocation& call, std::string_view key) {
  const auto read = size(part, call.args, key, params::Kind::Length);
  if (!read) return no(read.error());
  return size_of(*read);
}

// Adds a typed dimension to the working copy.
Result sized(const Values& values, Sketch& sketch, const Constraint& constraint, const std::optional<Size>& size) {
  // Callers give the constraint with 0.0 as its value; the real number and its formula travel
  // separately in size.
  const auto added = dimension(values, sketch, constraint, size, std::nullopt, false);
  if (!added) return no(added.error());
  return {};
}

// Every target a curve: the first that isn't is refused as "<call> takes curves, not <noun>".
std::expected<std::vector<std::uint64_t>, std::string> curves_only(const Sketch& copy, const Invocation& call,
                                                                  std::span<const Target> targets) {
  std::vector<std::uint64_t> out;
  out.reserve(targets.size());
  for (const auto& t : targets) {
    // Targets are checked in the order given, and one that isn't a curve refuses the call before
    // the sketch is changed.
    if (t.kind != K::Curve) return no(call.id + " takes curves, not " + noun(copy, t));
    out.push_back(t.id);
  }
  return out;
}

// ---- drawing ----

Result draw_line(const Part& part, Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto from = point_arg(call, "from");
  if (!from) return no(from.error());
  const auto to = point_arg(call, "to");
  if (!to) return no(to.error());
  const auto typed = length(part, call, "length");
  if (!typed) return no(typed.error());
  // The edit holds the values read above by reference, as most edits here do, so it must not
  // outlive this call.
  return open.change(
      number,
      [&](Sketch& s, const Values& values) -> Result {
        const auto id = s.add_line(from->x, from->y, to->x, to->y);
        // The two points place the line first; length= then adds a dimension to it and isn't used
        // to compute the end.
        if (*typed) return sized(values, s, Constraint::Length{id, 0.0}, *typed);
        return {};
      },
      construction);
}

// Draws a chain of lines through the points. The points are made first and the lines refer to them
// by id, so neighbouring lines share a real corner and need no coincident relation to hold them
// together.
Result draw_polyline(Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto text = need(call, "points");
  if (!text) return no(text.error());
  const auto read = xy_list(*text);
  if (!read) return no(read.error());
  const std::vector<Vec2>& points = *read;
  if (points.size() < 2) return no("sketch.polyline needs at least two points: points=0,0 60,0");
  // Closing needs three points or more, because with two the closing line would run back over the
  // first one. Three points give two lines when open and three when closed.
  const bool closed = on(call.args) && points.size() > 2;
  return open.change(
      number,
      [&](Sketch& s, const Values&) -> Result {
        std::vector<std::uint64_t> ids;
        ids.reserve(points.size());
        for (const auto& p : points) ids.push_back(s.add_point(p.x, p.y));
        // The bound is written as i + 1 < size so that the last point starts no line here; the
        // closing line below handles it.
        for (std::size_t i = 0; i + 1 < ids.size(); ++i)
          if (auto made = s.add_line_between(ids[i], ids[i + 1]); !made) return no(made.error());
        if (closed)
          if (auto made = s.add_line_between(ids.back(), ids.front()); !made) return no(made.error());
        return {};
      },
      construction);
}

// Width along the bottom side, height along the right side.
Result size_sides(const Values& values, Sketch& s, const ombric_sketch::shapes::Sides& sides,
                  const std::optional<Size>& width, const std::optional<Size>& height) {
  // Either size may be absent, and a missing one leaves that direction without a dimension. The
  // order of the sides matters: index 0 takes the width and index 1 the height.
  if (width)
    if (auto d = sized(values, s, Constraint::Length{sides[0], 0.0}, width); !d) return d;
  if (height)
    if (auto d = sized(values, s, Constraint::Length{sides[1], 0.0}, height); !d) return d;
  return {};
}

// Takes two opposite corners, or one corner with both sizes. Sizes given along with to= don't
// place the other corner, but they are still added as dimensions.
Result draw_rectangle(const Part& part, Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto width = length(part, call, "width");
  if (!width) return no(width.error());
  const auto height = length(part, call, "height");
  if (!height) return no(height.error());
  // corner= wins when both words are present, and from= is read just when corner= is absent.
  const auto corner = direct(call, arg(call.args, "corner") ? "corner" : "from");
  if (!corner) return no(corner.error());
  const auto to = direct(call, "to");
  if (!to) return no(to.error());
  const auto refused = [] { return no("sketch.rectangle needs from= and to=, or corner= width= height="); };
  if (!*corner) return refused();
  Vec2 other;
  if (*to) {
    other = **to;
  } else if (*width && *height) {
    // The sizes are added to the corner, so corner=10,5 with width=60 and height=40 puts the
    // opposite corner at 70,45.
    other = {(*corner)->x + (*width)->value, (*corner)->y + (*height)->value};
  } else {
    return refused();
  }
  return open.change(
      number,
      [&](Sketch& s, const Values& values) -> Result {
        const auto sides = s.add_rectangle(**corner, other);
        if (!sides) return no(sides.error());
        return size_sides(values, s, *sides, *width, *height);
      },
      construction);
}

// Finds one corner from the centre and lets add_center_rectangle build the rest. When both sizes
// are given they decide the corner, and corner= is left unused, though a corner= that can't be
// read is still refused.
Result draw_centre_rectangle(const Part& part, Open& open, const Invocation& call, std::uint64_t number,
                             bool construction) {
  const auto width = length(part, call, "width");
  if (!width) return no(width.error());
  const auto height = length(part, call, "height");
  if (!height) return no(height.error());
  const auto center = point_arg(call, "center");
  if (!center) return no(center.error());
  const auto corner = direct(call, "corner");
  if (!corner) return no(corner.error());
  Vec2 at;
  if (*width && *height) {
    // Half of each size reaches from the centre to the corner: center=0,0 with width=60 and
    // height=40 gives 30,20.
    at = {center->x + (*width)->value / 2.0, center->y + (*height)->value / 2.0};
  } else if (*corner) {
    at = **corner;
  } else {
    return no("sketch.rectangle.centre needs width= and height=, or corner=");
  }
  return open.change(
      number,
      [&](Sketch& s, const Values& values) -> Result {
        const auto made = s.add_center_rectangle(*center, at);
        if (!made) return no(made.error());
        // With corner= and a single size, that size still becomes a dimension here.
        return size_sides(values, s, made->sides, *width, *height);
      },
      construction);
}

// Works out the radius before touching the sketch, taking d= first, then r=, then through=. The
// same order picks the dimension, so r= adds none when d= is given, and a circle drawn with
// through= gets no dimension at all.
Result draw_circle(const Part& part, Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto center = point_arg(call, "center");
  if (!center) return no(center.error());
  const auto d = length(part, call, "d");
  if (!d) return no(d.error());
  const auto r = length(part, call, "r");
  if (!r) return no(r.error());
  const auto through = direct(call, "through");
  if (!through) return no(through.error());
  double radius = 0.0;
  if (*d) radius = (*d)->value / 2.0;
  else if (*r) radius = (*r)->value;
  else if (*through) radius = std::hypot((*through)->x - center->x, (*through)->y - center->y);
  else return no("sketch.circle needs d= or r= (3.4 mm, or a formula), or through=x,y");
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones.
  if (!(radius > 0.0)) {
    if (*d || *r) return no("a dimension takes a size above 0");
    // Reading the argument again without a test is sound here, because without d= and r= the
    // radius can only have come from through=.
    return no("sketch.circle through=" + std::string(*arg(call.args, "through")) + " is its centre: a circle takes a radius above 0");
  }
  return open.change(
      number,
      [&](Sketch& s, const Values& values) -> Result {
        const auto id = s.add_circle(center->x, center->y, radius);
        if (*d) return sized(values, s, Constraint::Diameter{id, 0.0}, *d);
        if (*r) return sized(values, s, Constraint::Radius{id, 0.0}, *r);
        return {};
      },
      construction);
}

// Draws an arc about a given centre or through a third point; center= wins when both are given.
// Only r= adds a dimension.
Result draw_arc(const Part& part, Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto from = point_arg(call, "from");
  if (!from) return no(from.error());
  const auto to = point_arg(call, "to");
  if (!to) return no(to.error());
  const auto r = length(part, call, "r");
  if (!r) return no(r.error());
  const auto center = direct(call, "center");
  if (!center) return no(center.error());
  const auto through = direct(call, "through");
  if (!through) return no(through.error());
  if (!*center && !*through) return no("sketch.arc needs center= (from \u2192 to counterclockwise) or through=");
  return open.change(
      number,
      [&](Sketch& s, const Values& values) -> Result {
        std::uint64_t id = 0;
        if (*center) {
          const Vec2 c = **center;
          // from= alone sets the radius in this branch; to= gives just the direction in which the
          // arc ends.
          const double radius = std::hypot(from->x - c.x, from->y - c.y);
          const double dx = to->x - c.x, dy = to->y - c.y, reach = std::hypot(dx, dy);
          // Either distance being zero leaves no arc to draw, and a zero reach would also divide
          // by zero in the next step.
          if (!(radius > 0.0) || !(reach > 0.0)) return no("sketch.arc's from= and to= lie off its center=");
          // Moves the end onto the circle through from=. With center=0,0, from=10,0 and to=0,5,
          // the radius is 10 and the reach 5, so the arc ends at 0,10.
          id = s.add_arc(c.x, c.y, from->x, from->y, c.x + dx / reach * radius, c.y + dy / reach * radius);
        } else {
          const auto made = s.add_three_point_arc(*from, *to, **through);
          if (!made) return no(made.error());
          id = *made;
        }
        if (*r) return sized(values, s, Constraint::Radius{id, 0.0}, *r);
        return {};
      },
      construction);
}

// Starts an arc at an existing end point. The id names a point, but add_tangent_arc also needs the
// curve that the point belongs to, so that curve is looked up first.
Result draw_tangent_arc(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number,
                        bool construction) {
  const auto id = need(call, "id");
  if (!id) return no(id.error());
  const auto named = open.targets(copy, *id);
  if (!named) return no(named.error());
  if (named->size() != 1 || named->front().kind != K::Point)
    return no("sketch.arc.tangent id= names a line's or arc's end ($2.e, e7.s)");
  const std::uint64_t point = named->front().id;
  const auto to = point_arg(call, "to");
  if (!to) return no(to.error());
  std::uint64_t curve = 0;
  bool found = false;
  // Takes the first line or arc, in the sketch's own order, that has this point as an end. Where
  // several curves meet at the point, that order decides which one the new arc is tangent to.
  for (const auto e : copy.entities.ids) {
    const auto ends = copy.curve_ends(e);
    const Entity* entity = copy.entities.get(e);
    // Curves without ends, and kinds other than lines and arcs, are passed over even if they touch
    // the point.
    if (!ends || entity == nullptr || (entity->as<Entity::Line>() == nullptr && entity->as<Entity::Arc>() == nullptr))
      continue;
    if (ends->first == point || ends->second == point) {
      curve = e;
      found = true;
      break;
    }
  }
  if (!found) return no("sketch.arc.tangent starts at the end of a line or arc");
  return open.change(
      number,
      [&](Sketch& s, const Values&) -> Result {
        const auto made = s.add_tangent_arc(curve, point, *to);
        if (!made) return no(made.error());
        return {};
      },
      construction);
}

// width= is required because it shapes the slot; length= is optional and adds just a dimension.
Result draw_slot(const Part& part, Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto from = point_arg(call, "from");
  if (!from) return no(from.error());
  const auto to = point_arg(call, "to");
  if (!to) return no(to.error());
  const auto width = length(part, call, "width");
  if (!width) return no(width.error());
  if (!*width) return no("sketch.slot needs width= (6 mm)");
  const auto span = length(part, call, "length");
  if (!span) return no(span.error());
  return open.change(
      number,
      [&](Sketch& s, const Values& values) -> Result {
        const auto sides = s.add_slot(*from, *to, (*width)->value);
        if (!sides) return no(sides.error());
        // The width is held as the diameter of one cap, the entity at index 1, so width=6 means a
        // cap of radius 3.
        if (auto d = sized(values, s, Constraint::Diameter{(*sides)[1], 0.0}, *width); !d) return d;
        if (!*span) return {};
        // length= runs between the centres of the two caps, not over the whole slot: width=6 with
        // length=20 makes a slot 26 long overall. Index 3 and index 1 are the caps, so this
        // depends on the order in which add_slot returns its sides.
        const auto a = end_point(s, (*sides)[3], 'c'), b = end_point(s, (*sides)[1], 'c');
        if (!a || !b) return no("a slot's cap");
        return sized(values, s, Constraint::Distance{*a, *b, 0.0}, *span);
      },
      construction);
}

Result draw_point(Open& open, const Invocation& call, std::uint64_t number, bool construction) {
  const auto at = point_arg(call, "at");
  if (!at) return no(at.error());
  return open.change(
      number,
      [&](Sketch& s, const Values&) -> Result {
        s.add_point(at->x, at->y);
        return {};
      },
      construction);
}

// ---- relations ----

Edit adding(std::vector<Constraint> constraints) {
  return [constraints = std::move(constraints)](Sketch& s, const Values&) -> Result {
    for (const auto& c : constraints)
      if (auto added = s.add_constraint(c); !added) return no(added.error());
    return {};
  };
}

// Resolves the ids against the copy and lets relation() choose the constraint from the kinds of
// the two targets, so the refusal for a wrong pair comes from there.
Result two_ids(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  if (ids->size() != 2) return no(call.id + " takes two ids, not " + std::to_string(ids->size()));
  const auto made = relation(copy, call.id, (*ids)[0], (*ids)[1]);
  if (!made) return no(made.error());
  return open.change(number, adding({*made}));
}

Result equal(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  if (ids->size() < 2) return no("sketch.equal takes two ids or more");
  std::vector<Constraint> made;
  // Links each id to the next one, which is enough to make them all equal: ids a, b and c give a
  // with b and b with c. The relations are all built before the change, so one bad pair adds
  // nothing.
  for (std::size_t i = 0; i + 1 < ids->size(); ++i) {
    const auto c = relation(copy, call.id, (*ids)[i], (*ids)[i + 1]);
    if (!c) return no(c.error());
    made.push_back(*c);
  }
  return open.change(number, adding(std::move(made)));
}

// Handles both horizontal and vertical. Exactly two points get a relation between the points;
// anything else must be lines, so three points are refused by curves_only.
Result level(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number, bool horizontal) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  if (ids->size() == 2 && (*ids)[0].kind == K::Point && (*ids)[1].kind == K::Point) {
    const std::uint64_t a = (*ids)[0].id, b = (*ids)[1].id;
    return open.change(number, adding({horizontal ? Constraint{Constraint::HorizontalPoints{a, b}}
                                                  : Constraint{Constraint::VerticalPoints{a, b}}}));
  }
  const auto curves = curves_only(copy, call, *ids);
  if (!curves) return no(curves.error());
  auto made = hv_relations(copy, *curves, horizontal, call.id);
  if (!made) return no(made.error());
  return open.change(number, adding(std::move(*made)));
}

// The order of the ids matters: the third is the axis and the first two are the pair. The pair
// must be of one kind, so a point with a curve is refused.
Result symmetric(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  if (ids->size() != 3 || (*ids)[2].kind != K::Curve)
    return no("sketch.symmetric takes three ids: two points or curves, then the line between");
  const std::uint64_t axis = (*ids)[2].id;
  if (!line_of(copy, axis)) return no("sketch.symmetric's last id is the line between them");
  const Target &a = (*ids)[0], &b = (*ids)[1];
  if (a.kind == K::Point && b.kind == K::Point)
    return open.change(number, adding({Constraint::Symmetric{a.id, b.id, axis}}));
  if (a.kind == K::Curve && b.kind == K::Curve) {
    // A pair of curves can need several relations, so the sketch works out a list of them, and all
    // of it goes in as one change.
    auto made = copy.symmetric_entities(a.id, b.id, axis);
    if (!made) return no(made.error());
    return open.change(number, adding(std::move(*made)));
  }
  return no("sketch.symmetric takes two points or two curves");
}

// Pins points where they stand in the copy. A curve is held through its points, so a line gives a
// Fixed relation for each of its two ends.
Result fix(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  std::vector<Constraint> made;
  std::vector<Constraint> radii;
  const auto hold = [&](std::uint64_t point) {
    // Id 0 is the origin, which has no stored point to pin.
    if (point == 0) return;
    const Vec2 p = position(copy, point);
    made.emplace_back(Constraint::Fixed{point, p.x, p.y});
  };
  for (const auto& t : *ids) {
    if (t.kind == K::Point) {
      hold(t.id);
    } else if (t.kind == K::Curve) {
      const Entity* e = copy.entities.get(t.id);
      if (e == nullptr) continue;
      for (const auto p : e->points()) hold(p);
      // Pinning the centre leaves a circle free to grow, so its present radius is held as well.
      if (const auto* c = e->as<Entity::Circle>()) radii.emplace_back(Constraint::Radius{t.id, c->radius});
    }
  }
  // The radii go in after all the point relations, whatever the order of the ids.
  made.insert(made.end(), radii.begin(), radii.end());
  return open.change(number, adding(std::move(made)));
}

Result suggest(Open& open, std::uint64_t number) {
  // This edit uses nothing from the call but its number: the default options let fully_define work
  // on the whole sketch.
  return open.change(number, [](Sketch& s, const Values&) -> Result {
    const auto defined = s.fully_define(ombric_sketch::fully_define::DefineOptions{});
    if (!defined) return no(defined.error());
    return {};
  });
}

// Flips each named dimension between driven and driving. The ids are checked first, so a curve or
// point among them refuses the call before a flip is made.
Result driven_driving(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  std::vector<std::uint64_t> dimensions;
  for (const auto& t : *ids) {
    if (t.kind != K::Constraint) return no("sketch.driven_driving takes dimensions (d12)");
    dimensions.push_back(t.id);
  }
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    for (const auto id : dimensions)
      if (auto set = s.set_driven(id, !s.driven.contains(id)); !set) return no(set.error());
    return {};
  });
}

// ---- editing ----

Result construction_line(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  const auto curves = curves_only(copy, call, *ids);
  if (!curves) return no(curves.error());
  // Just the exact word "false" switches construction off; without on=, the curves become
  // construction. Giving a curve the state it already has changes nothing.
  const bool switched_on = arg(call.args, "on") != "false";
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    for (const auto id : *curves) {
      if (switched_on) s.construction.insert(id);
      else s.construction.erase(id);
    }
    return {};
  });
}

// Offsets the curves towards a side point. The side is worked out from the copy: the middle of the
// curves for "in", a point far outside for "out" or no side=, or the x,y given.
Result offset(const Part& part, Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  const auto curves = curves_only(copy, call, *ids);
  if (!curves) return no(curves.error());
  const auto distance = length(part, call, "distance");
  if (!distance) return no(distance.error());
  if (!*distance) return no("sketch.offset needs distance= (2 mm)");
  // The middle is the mean of the curves' points, with a shared corner counted once for each curve
  // that uses it. Four lines around a square from 0,0 to 10,10 give eight points with an x sum of
  // 40, so the middle is 5,5.
  Vec2 centre{0.0, 0.0};
  std::size_t count = 0;
  for (const auto id : *curves) {
    const Entity* e = copy.entities.get(id);
    if (e == nullptr) continue;
    for (const auto p : e->points()) {
      // The origin is let through by its id because it isn't looked up like other points. Another
      // missing id must be skipped, since position() would give 0,0 for it and pull the middle
      // towards the origin.
      if (p != 0 && !copy.points.contains(p)) continue;
      const Vec2 at = position(copy, p);
      centre.x += at.x;
      centre.y += at.y;
      ++count;
    }
  }
  // Counting at least one avoids a division by zero when no point was found; the middle then stays
  // at 0,0.
  centre.x /= static_cast<double>(std::max<std::size_t>(count, 1));
  centre.y /= static_cast<double>(std::max<std::size_t>(count, 1));
  // This is the default and also the answer for "out": for the square with its middle at 5,5 it is
  // 1000005,370005.
  Vec2 side{centre.x + 1000000.0, centre.y + 370000.0};
  if (const auto text = arg(call.args, "side")) {
    if (*text == "in") {
      side = centre;
    } else if (*text != "out") {
      const auto read = xy(*text);
      if (!read) return no(read.error());
      side = {read->first, read->second};
    }
  }
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    const auto made = s.offset_by(*curves, false, (*distance)->value, side);
    if (!made) return no(made.error());
    return {};
  });
}

// Reads two sets of ids: the curves to mirror, then axis=, which must come down to a single line.
// Both are resolved against the copy before the change starts.
Result mirror(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  const auto curves = curves_only(copy, call, *ids);
  if (!curves) return no(curves.error());
  const auto axis_word = need(call, "axis");
  if (!axis_word) return no(axis_word.error());
  const auto axis = open.targets(copy, *axis_word);
  if (!axis) return no(axis.error());
  if (axis->size() != 1 || axis->front().kind != K::Curve || !line_of(copy, axis->front().id))
    return no("sketch.mirror_symmetric axis= is one line");
  const std::uint64_t line = axis->front().id;
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    const auto made = s.mirror(*curves, line);
    if (!made) return no(made.error());
    return {};
  });
}

// Serves both trim and extend, which need the same two things: one curve and a point on at=. The
// flag picks the sketch call, and call.id keeps the refusal in the caller's own word.
Result trim(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number, bool extend) {
  const auto id = need(call, "id");
  if (!id) return no(id.error());
  const auto named = open.targets(copy, *id);
  if (!named) return no(named.error());
  if (named->size() != 1 || named->front().kind != K::Curve) return no(call.id + " id= is one curve");
  const std::uint64_t curve = named->front().id;
  const auto at = point_arg(call, "at");
  if (!at) return no(at.error());
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    const auto made = extend ? s.extend(curve, *at) : s.trim(curve, *at);
    if (!made) return no(made.error());
    return {};
  });
}

// Sorts the ids by kind first, because curves, points and constraints each have their own removal
// call. Mixed ids are therefore accepted, and curves go first whatever the order given.
Result erase(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  std::vector<std::uint64_t> curves, points, constraints;
  for (const auto& t : *ids) {
    if (t.kind == K::Curve) curves.push_back(t.id);
    else if (t.kind == K::Point && t.id != 0) points.push_back(t.id);
    else if (t.kind == K::Constraint) constraints.push_back(t.id);
  }
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    s.delete_entities(curves);
    for (const auto p : points) s.remove_point(p);
    for (const auto c : constraints) s.remove_constraint(c);
    return {};
  });
}

Result unlink(Open& open, const Sketch& copy, const Invocation& call, std::uint64_t number) {
  const auto ids = open.ids(copy, call);
  if (!ids) return no(ids.error());
  const auto curves = curves_only(copy, call, *ids);
  if (!curves) return no(curves.error());
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    // Drops just the curves' entries in the two link records; the curves themselves stay in the
    // sketch. A curve that has no entry is left as it is.
    for (const auto id : *curves) {
      s.linked.erase(id);
      s.lost.erase(id);
    }
    return {};
  });
}

}  // namespace

// Reads a point that the call can't do without. Unlike direct, it refuses an absent key and puts
// the key before the error for a bad value, so the message says which argument was wrong.
std::expected<Vec2, std::string> point_arg(const Invocation& call, std::string_view key) {
  const auto text = arg(call.args, key);
  if (!text) return no(call.id + " needs " + std::string(key) + "=");
  const auto read = xy(*text);
  if (!read) return no(std::string(key) + "=" + read.error());
  return Vec2{read->first, read->second};
}

// Gives the words used in refusals. A curve that isn't found, or is of a kind not named below,
// falls back to "a curve", so this can be called with a target that no longer exists.
std::string noun(const Sketch& sketch, const Target& target) {
  if (target.kind == K::Point) return "a point";
  if (target.kind == K::Constraint) return "a relation";
  const Entity* e = sketch.entities.get(target.id);
  if (e == nullptr) return "a curve";
  if (e->as<Entity::Line>() != nullptr) return "a line";
  if (e->as<Entity::Circle>() != nullptr) return "a circle";
  if (e->as<Entity::Arc>() != nullptr) return "an arc";
  return "a curve";
}

// Turns a call word and two targets into one constraint. It changes nothing in the sketch; it
// reads it to tell lines from round curves. A pair that fits no case falls through to the refusal
// at the end.
std::expected<Constraint, std::string> relation(const Sketch& sketch, std::string_view call, const Target& a,
                                                const Target& b) {
  const bool pa = a.kind == K::Point, pb = b.kind == K::Point;
  const bool ca = a.kind == K::Curve, cb = b.kind == K::Curve;
  const bool la = ca && line_of(sketch, a.id), lb = cb && line_of(sketch, b.id);
  const bool ra = ca && round(sketch, a.id), rb = cb && round(sketch, b.id);
  if (call == "sketch.coincident") {
    if (pa && pb) return Constraint::Coincident{a.id, b.id};
    // The constraint takes the point first, so the ids are swapped when the line was named first:
    // a line e4 and a point p7 give the same OnLine as p7 and e4.
    if (pa && lb) return Constraint::OnLine{a.id, b.id};
    if (la && pb) return Constraint::OnLine{b.id, a.id};
    if (pa && rb) return Constraint::OnCircle{a.id, b.id};
    if (ra && pb) return Constraint::OnCircle{b.id, a.id};
    // Two round curves can't meet in the sense that points do, so coincident makes them share a
    // centre, the same result as sketch.concentric.
    if (ra && rb) return Constraint::Concentric{a.id, b.id};
  } else if (call == "sketch.concentric") {
    if (ra && rb) return Constraint::Concentric{a.id, b.id};
  } else if (call == "sketch.midpoint") {
    if (pa && lb) return Constraint::Midpoint{a.id, b.id};
    if (la && pb) return Constraint::Midpoint{b.id, a.id};
  } else if (ca && cb) {
    if (call == "sketch.parallel") return Constraint::Parallel{a.id, b.id};
    if (call == "sketch.perpendicular") return Constraint::Perpendicular{a.id, b.id};
    if (call == "sketch.tangent") return Constraint::Tangent{a.id, b.id};
    if (call == "sketch.collinear") return Constraint::Collinear{a.id, b.id};
    if (call == "sketch.equal") return Constraint::Equal{a.id, b.id};
  }
  return no(std::string(call) + " doesn't take " + noun(sketch, a) + " and " + noun(sketch, b));
}

// Matches the call word exactly and passes the call on. Each handler checks its arguments and then
// makes its change through open.change with the same number; a word that matches nothing is
// refused at the end.
std::expected<void, std::string> line(Part& part, Open& open, const Invocation& call, std::uint64_t number,
                                      const agent::Resolver& resolve) {
  // Drawn geometry is construction just when the call says exactly "true".
  const bool construction = arg(call.args, "construction") == "true";
  // Handlers look ids up in this copy, taken before the change, while their edits write to the
  // sketch that open.change hands them.
  const Sketch copy = open.sketch();
  const std::string_view w = call.id;
  if (w == "sketch.line") return draw_line(part, open, call, number, construction);
  if (w == "sketch.polyline") return draw_polyline(open, call, number, construction);
  if (w == "sketch.rectangle") return draw_rectangle(part, open, call, number, construction);
  if (w == "sketch.rectangle.centre") return draw_centre_rectangle(part, open, call, number, construction);
  if (w == "sketch.circle") return draw_circle(part, open, call, number, construction);
  if (w == "sketch.arc") return draw_arc(part, open, call, number, construction);
  if (w == "sketch.arc.tangent") return draw_tangent_arc(open, copy, call, number, construction);
  if (w == "sketch.slot") return draw_slot(part, open, call, number, construction);
  if (w == "sketch.point") return draw_point(open, call, number, construction);
  if (w == "sketch.construction") return construction_line(open, copy, call, number);
  if (w == "sketch.coincident" || w == "sketch.concentric" || w == "sketch.parallel" || w == "sketch.perpendicular" ||
      w == "sketch.tangent" || w == "sketch.collinear" || w == "sketch.midpoint")
    return two_ids(open, copy, call, number);
  if (w == "sketch.equal") return equal(open, copy, call, number);
  // One handler serves both words, so the flag must come from the word itself.
  if (w == "sketch.horizontal" || w == "sketch.vertical") return level(open, copy, call, number, w == "sketch.horizontal");
  if (w == "sketch.symmetric") return symmetric(open, copy, call, number);
  if (w == "sketch.fix") return fix(open, copy, call, number);
  if (w == "sketch.dimension") return dimension_line(part, open, call, number, copy);
  if (w == "sketch.dimension.suggest") return suggest(open, number);
  if (w == "sketch.driven_driving") return driven_driving(open, copy, call, number);
  if (w == "sketch.offset") return offset(part, open, copy, call, number);
  if (w == "sketch.mirror_symmetric") return mirror(open, copy, call, number);
  if (w == "sketch.trim" || w == "sketch.trim.extend") return trim(open, copy, call, number, w == "sketch.trim.extend");
  if (w == "sketch.delete") return erase(open, copy, call, number);
  if (w == "sketch.unlink") return unlink(open, copy, call, number);
  // This is the one branch that needs the resolver, since from= names model faces and edges and
  // not sketch ids.
  if (w == "sketch.project") return project(part, open, call, number, resolve);
  if (w == "sketch.insert") return insert(part, open, call, number);
  if (w == "sketch.tool") return run_tool(open, copy, call, number);
  return no("no verb " + call.id);
}

}  // namespace tarnel_fe::engine::agent_sketch
