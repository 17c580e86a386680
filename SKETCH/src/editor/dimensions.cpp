// Dimensions on the canvas: each dimension's drafting graphic from the sketch's geometry, and where its
// label goes when the user has not placed it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "editor/label_stack.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/drafting.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/order.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using Ends = std::pair<Vec2, Vec2>;

// Turns dimension constraints into what the canvas draws. For a graphic, the constraint is
// resolved against the sketch into a measure (end points, centre, radius or angles), which the
// drafting layout then shapes with the given label position. Label positions come from a separate
// pass over all constraints: it picks an anchor and an outward direction for each dimension,
// pushes some labels clear of the sketch's box, and finally stacks those the user hasn't placed.
// Geometry that can't be resolved gives an empty result in both paths, and that dimension is
// skipped.
Vec2 dim_mid(Vec2 a, Vec2 b) { return (a + b) * 0.5; }

std::optional<Ends> dim_points(const Sketch& s, std::uint64_t a, std::uint64_t b) {
  const auto pa = s.point(a), pb = s.point(b);
  if (!pa || !pb) return std::nullopt;
  return Ends{*pa, *pb};
}

// The end of an ellipse's minor semi-axis, counter-clockwise of its major axis.
std::optional<Ends> dim_minor_axis(const Sketch& s, std::uint64_t id) {
  const Entity* e = s.entities.get(id);
  if (e == nullptr || e->as<Entity::Ellipse>() == nullptr) return std::nullopt;
  const auto el = s.ellipse_of(*e);
  if (!el) return std::nullopt;
  const double n = el->axis.length();
  // Written as a negated comparison so that NaN is rejected along with zero, before the division.
  if (!(n > 0.0)) return std::nullopt;
  const Vec2 u = el->axis / n;
  // Turning (x, y) into (-y, x) is a quarter turn counter-clockwise. With centre (1, 1), axis (4,
  // 0) and minor 2, the end is (1, 3).
  return Ends{el->center, el->center + Vec2{-u.y, u.x} * el->minor};
}

// Returns a copy because the curve it is taken from is local. Curves of another kind, a full
// circle included, give nothing.
std::optional<profile::Curve2::Arc> dim_arc(const Sketch& s, std::uint64_t id) {
  const auto c = s.curve(id);
  if (!c) return std::nullopt;
  const auto* arc = c->as<profile::Curve2::Arc>();
  if (arc == nullptr) return std::nullopt;
  return *arc;
}

// What the dimension measures, without its label position.
std::optional<drafting::Measure> dim_measure(const Sketch& s, const Constraint& c, bool ordinate) {
  using drafting::MeasureKind;
  drafting::Measure m;
  // Fills the shared measure and returns a copy of it; missing ends pass straight through as an
  // empty result, so callers needn't check them.
  const auto linear = [&](std::optional<Ends> ends, std::uint8_t direction) -> std::optional<drafting::Measure> {
    if (!ends) return std::nullopt;
    m.kind = MeasureKind::Linear;
    m.direction = direction;
    m.a = ends->first;
    m.b = ends->second;
    return m;
  };
  if (const auto* d = c.as<Constraint::Distance>()) return linear(dim_points(s, d->a, d->b), drafting::ALIGNED);
  if (const auto* h = c.as<Constraint::HorizontalDistance>()) {
    auto out = linear(dim_points(s, h->a, h->b), drafting::HORIZONTAL);
    // An ordinate keeps the same two points, but its direction is rewritten as 0 for horizontal
    // and 1 for vertical.
    if (out && ordinate) out->kind = MeasureKind::Ordinate, out->direction = 0;
    return out;
  }
  if (const auto* v = c.as<Constraint::VerticalDistance>()) {
    auto out = linear(dim_points(s, v->a, v->b), drafting::VERTICAL);
    if (out && ordinate) out->kind = MeasureKind::Ordinate, out->direction = 1;
    return out;
  }
  if (const auto* ld = c.as<Constraint::LineDistance>()) {
    const auto la = s.line(ld->a), lb = s.line(ld->b);
    if (!la || !lb) return std::nullopt;
    const Vec2 d = la->second - la->first;
    const double n = d.length();
    if (!(n > 0.0) || !std::isfinite(n)) return std::nullopt;
    const Vec2 u = d / n;
    // Projects the second line's first point onto the first line. With a first line from (0, 0) to
    // (10, 0) and a second starting at (3, 4), the foot is (3, 0) and the span measures 4. The
    // foot may lie beyond the first line's ends.
    const Vec2 foot = la->first + u * (lb->first - la->first).dot(u);
    return linear(Ends{foot, lb->first}, drafting::ALIGNED);
  }
  if (const auto* pl = c.as<Constraint::PointLineDistance>()) return linear(s.point_line_foot(pl->point, pl->line), drafting::ALIGNED);
  if (c.as<Constraint::PointRoundDistance>() != nullptr || c.as<Constraint::LineRoundDistance>() != nullptr ||
      c.as<Constraint::RoundRoundDistance>() != nullptr)
    return linear(s.round_span(c), drafting::ALIGNED);
  if (const auto* o = c.as<Constraint::Offset>()) return linear(s.offset_span(o->pairs), drafting::ALIGNED);
  if (const auto* len = c.as<Constraint::Length>()) return linear(s.line(len->line), drafting::ALIGNED);
  if (const auto* r = c.as<Constraint::Radius>()) {
    // The ellipse is tried first, because a Radius on one measures its minor semi-axis and is
    // drawn as a linear span instead of a radius.
    if (const auto minor = dim_minor_axis(s, r->entity)) return linear(minor, drafting::ALIGNED);
    const auto round = s.round(r->entity);
    if (!round) return std::nullopt;
    m.kind = MeasureKind::Radius;
    m.centre = round->first;
    m.radius = round->second;
    return m;
  }
  if (const auto* dia = c.as<Constraint::Diameter>()) {
    const auto round = s.round(dia->round);
    if (!round) return std::nullopt;
    m.kind = MeasureKind::Diameter;
    m.centre = round->first;
    m.radius = round->second;
    return m;
  }
  if (const auto* al = c.as<Constraint::ArcLength>()) {
    const auto arc = dim_arc(s, al->arc);
    if (!arc) return std::nullopt;
    m.kind = MeasureKind::ArcLength;
    m.radius = arc->radius;
    m.start = arc->start_angle;
    m.sweep = arc->sweep;
    m.centre = arc->centre;
    return m;
  }
  if (const auto* an = c.as<Constraint::Angle>()) {
    const auto l1 = s.line(an->a), l2 = s.line(an->b);
    if (!l1 || !l2) return std::nullopt;
    const Vec2 d1 = l1->second - l1->first, d2 = l2->second - l2->first;
    const double cross = d1.cross(d2);
    // Parallel lines have no crossing point to put the vertex on, so they get no graphic; this
    // also keeps the division below away from zero.
    if (!(std::abs(cross) > 1e-15)) return std::nullopt;
    // Where the two lines meet when extended. Lines (0, 0)–(2, 0) and (4, -1)–(4, 1) have a cross
    // product of 4 and a numerator of 8, so the vertex is the first start plus twice (2, 0), which
    // is (4, 0).
    const Vec2 vertex = l1->first + d1 * ((l2->first - l1->first).cross(d2) / cross);
    m.kind = MeasureKind::Angle;
    m.centre = vertex;
    // The arms are swapped when the cross product is negative, so going from a to b is always a
    // counter-clockwise turn of less than 180 degrees.
    m.a = vertex + (cross > 0.0 ? d1 : d2);
    m.b = vertex + (cross > 0.0 ? d2 : d1);
    return m;
  }
  return std::nullopt;
}

// Pixels of the label layout.
constexpr double LABEL_STEP = label_stack::STEP;
constexpr double LABEL_TINY = 1e-15;
constexpr double SQRT_HALF = 0.7071067811865476;

// Working record for one label while it is being positioned. The lane is filled only for labels
// that were pushed clear and not placed by the user; order is the dimension's value, which decides
// who is stacked first.
struct LabelPlan {
  std::uint64_t id = 0;
  Vec2 position;  // screen
  Vec2 normal;    // screen
  std::optional<label_stack::Lane> lane;
  double order = 0.0;
  bool placed = false;
};

// The box of the sketch the labels are pushed out of; nothing when it holds no geometry.
std::optional<profile::Box> label_extent(const Sketch& s) {
  profile::Box box = profile::Box::empty();
  // Tells an untouched box from a real one, so a sketch without geometry returns nothing rather
  // than the empty box's limits.
  bool any = false;
  const auto take = [&](Vec2 p) {
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
    any = true;
  };
  for (const std::uint64_t id : s.entities.ids)
    if (const auto c = s.curve(id)) {
      const profile::Box b = c->bounds();
      take(b.min);
      take(b.max);
    }
  for (const Vec2& p : s.points.values) take(p);
  std::vector<std::uint64_t> refs;
  for (const auto& c : s.constraints.values) {
    if (!c.is_dimension()) continue;
    c.point_refs_into(refs);
    // Id 0 is the origin, which isn't among the stored points. A dimension that refers to it
    // stretches the box to (0, 0), and one such dimension is enough, hence the break.
    if (std::ranges::find(refs, 0U) != refs.end()) {
      take({0.0, 0.0});
      break;
    }
  }
  if (!any) return std::nullopt;
  return box;
}

}  // namespace

double dimension_value(const Constraint& constraint) {
  return std::visit(
      [](const auto& k) -> double {
        using K = std::decay_t<decltype(k)>;
        // Angle also has a value member, so it must be tested before the general case. Its stored
        // radians come back as positive degrees: -π/2 gives 90. Kinds without a value give 0.
        if constexpr (std::is_same_v<K, Constraint::Angle>) {
          return std::abs(k.value) * ombric_expr::quantity::DEGREES_PER_RADIAN;
        } else if constexpr (requires { k.value; }) {
          return k.value;
        } else {
          return 0.0;
        }
      },
      constraint.kind);
}

std::optional<drafting::Graphic> Editor::dimension_graphic(const Constraint& constraint, bool driven, bool ordinate,
                                                           double label_x, double label_y) const {
  if (!constraint.is_dimension()) return std::nullopt;
  auto measure = dim_measure(sketch, constraint, ordinate);
  if (!measure) return std::nullopt;
  measure->label_at = {label_x, label_y};
  measure->driven = driven;
  return drafting::layout(*measure, drafting::Style::at_zoom(scale, panels));
}

// Results are in screen pixels and follow the order of the constraints. Dimensions whose geometry
// can't be resolved have no entry, so match labels by id and not by position.
std::vector<DimensionLabel> Editor::dimension_labels() const {
  const Sketch& s = sketch;
  const std::optional<profile::Box> extent = label_extent(s);
  const Vec2 centre = extent ? dim_mid(extent->min, extent->max) : Vec2{};
  std::array<Vec2, 4> corners{};
  if (extent)
    corners = {to_screen(extent->min), to_screen({extent->max.x, extent->min.y}), to_screen(extent->max),
               to_screen({extent->min.x, extent->max.y})};

  // Chains of horizontal and vertical distances: every link takes the side of the chain's first link.
  struct Link {
    std::uint64_t a = 0, b = 0, id = 0;
    bool vertical = false;
  };
  std::vector<Link> links;
  for (const auto& [id, c] : s.constraints) {
    if (s.ordinate.contains(id)) continue;
    if (const auto* h = c.as<Constraint::HorizontalDistance>()) links.push_back({h->a, h->b, id, false});
    if (const auto* v = c.as<Constraint::VerticalDistance>()) links.push_back({v->a, v->b, id, true});
  }
  // (orientation, second point, link index), so that a link's first predecessor is one search away.
  std::vector<std::tuple<bool, std::uint64_t, std::size_t>> by_end;
  by_end.reserve(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) by_end.emplace_back(links[i].vertical, links[i].b, i);
  std::ranges::sort(by_end);
  const auto predecessor = [&](const Link& l) -> std::optional<std::size_t> {
    // Searching with index 0 lands on the lowest-numbered link of the same orientation that ends
    // where this one starts.
    const auto at = std::ranges::lower_bound(by_end, std::tuple{l.vertical, l.a, std::size_t{0}});
    if (at == by_end.end() || std::get<0>(*at) != l.vertical || std::get<1>(*at) != l.a) return std::nullopt;
    return std::get<2>(*at);
  };
  idmap::IdMap<std::size_t> chain_head;  // link id -> index of the link whose midpoint picks the side
  for (std::size_t i = 0; i < links.size(); ++i) {
    std::size_t cur = i;
    // Walks back link by link to the head: for 1→2, 2→3, 3→4 the last link ends up at the first.
    // Coming back to the start stops the walk, and the step limit ends one caught in a loop that
    // doesn't contain the start.
    for (std::size_t step = 0; step < links.size(); ++step) {
      const auto pred = predecessor(links[cur]);
      if (!pred || *pred == i) break;
      cur = *pred;
    }
    chain_head.insert(links[i].id, cur);
  }
  const auto side_anchor = [&](std::uint64_t id) -> std::optional<Vec2> {
    const std::size_t* head = chain_head.get(id);
    if (head == nullptr) return std::nullopt;
    const auto ends = dim_points(s, links[*head].a, links[*head].b);
    if (!ends) return std::nullopt;
    return dim_mid(ends->first, ends->second);
  };

  // The span's normal away from the sketch's centre, in screen orientation.
  const auto outward = [&](const Ends& span) {
    const Vec2 d = span.second - span.first, m = dim_mid(span.first, span.second);
    // Of the span's two normals, takes the one pointing away from the centre. For a span along
    // (10, 0) with its middle at (5, 8) and a centre of (5, 5) that is (0, 1), which becomes (0,
    // -1) on screen because y runs downward there.
    Vec2 n = d.y * (m.x - centre.x) > d.x * (m.y - centre.y) ? Vec2{d.y, -d.x} : Vec2{-d.y, d.x};
    // The lower bound on the length turns a span of zero length into a zero normal instead of a
    // division by zero.
    n = n / std::max(n.length(), LABEL_TINY);
    return Vec2{n.x, -n.y};
  };
  const Vec2 up{0.0, -1.0};

  std::vector<LabelPlan> plans;
  for (const auto& [id, c] : s.constraints) {
    if (!c.is_dimension()) continue;
    std::optional<Vec2> anchor;
    Vec2 normal = up;
    std::optional<Ends> lane_span;  // set for labels pushed clear of the sketch
    const auto pushed = [&](std::optional<Ends> span) {
      if (!span) return;
      anchor = dim_mid(span->first, span->second);
      normal = outward(*span);
      lane_span = span;
    };
    // Sets only the anchor, so the label keeps the default upward direction, isn't pushed out of
    // the sketch's box and has no lane.
    const auto middle = [&](std::optional<Ends> span) {
      if (span) anchor = dim_mid(span->first, span->second);
    };
    // A line's midpoint, or a circle's or arc's centre.
    const auto stand_in = [&](std::uint64_t e) -> std::optional<Vec2> {
      if (const auto l = s.line(e)) return dim_mid(l->first, l->second);
      if (const auto r = s.round(e)) return r->first;
      return std::nullopt;
    };
    if (const auto* d = c.as<Constraint::Distance>()) {
      pushed(dim_points(s, d->a, d->b));
    } else if (c.as<Constraint::HorizontalDistance>() != nullptr || c.as<Constraint::VerticalDistance>() != nullptr) {
      const auto* h = c.as<Constraint::HorizontalDistance>();
      const auto* v = c.as<Constraint::VerticalDistance>();
      const auto span = h != nullptr ? dim_points(s, h->a, h->b) : dim_points(s, v->a, v->b);
      if (s.ordinate.contains(id)) {
        middle(span);
      } else if (span) {
        const Vec2 side = side_anchor(id).value_or(dim_mid(span->first, span->second));
        pushed(span);
        // Replaces the normal that pushed() has just set, so it must come after it. The side comes
        // from the chain's head: if that lies above the centre, a later link below it still gets
        // its label on top. The anchor stays the link's own middle.
        normal = h != nullptr ? (side.y > centre.y ? up : Vec2{0.0, 1.0})
                              : (side.x > centre.x ? Vec2{1.0, 0.0} : Vec2{-1.0, 0.0});
      }
    } else if (const auto* ld = c.as<Constraint::LineDistance>()) {
      const auto ma = stand_in(ld->a), mb = stand_in(ld->b);
      if (ma && mb) anchor = dim_mid(*ma, *mb);
    } else if (const auto* pl = c.as<Constraint::PointLineDistance>()) {
      pushed(s.point_line_foot(pl->point, pl->line));
    } else if (c.as<Constraint::PointRoundDistance>() != nullptr || c.as<Constraint::LineRoundDistance>() != nullptr ||
               c.as<Constraint::RoundRoundDistance>() != nullptr) {
      pushed(s.round_span(c));
    } else if (const auto* o = c.as<Constraint::Offset>()) {
      middle(s.offset_span(o->pairs));
    } else if (const auto* len = c.as<Constraint::Length>()) {
      pushed(s.line(len->line));
    } else if (c.as<Constraint::Radius>() != nullptr || c.as<Constraint::Diameter>() != nullptr) {
      const auto* r = c.as<Constraint::Radius>();
      const std::uint64_t e = r != nullptr ? r->entity : c.as<Constraint::Diameter>()->round;
      if (const auto round = s.round(e)) {
        // The point on the circle at 45 degrees: radius 10 around (0, 0) gives about (7.07, 7.07).
        anchor = round->first + Vec2{SQRT_HALF, SQRT_HALF} * round->second;
      } else if (r != nullptr) {
        middle(dim_minor_axis(s, e));  // an ellipse's minor radius: the middle of its span
      }
    } else if (const auto* al = c.as<Constraint::ArcLength>()) {
      if (const auto arc = dim_arc(s, al->arc)) {
        const double mid = arc->start_angle + arc->sweep / 2.0;
        anchor = arc->centre + Vec2{std::cos(mid), std::sin(mid)} * arc->radius;
      }
    } else if (const auto* an = c.as<Constraint::Angle>()) {
      const auto l1 = s.line(an->a), l2 = s.line(an->b);
      if (l1 && l2) anchor = (l1->first + l1->second + l2->first + l2->second) * 0.25;
    }
    if (!anchor) continue;

    LabelPlan plan;
    plan.id = id;
    plan.normal = normal;
    plan.order = dimension_value(c);
    // Positions chosen by the user are stored in model coordinates and used as they are, without
    // any push or lane.
    if (const Vec2* stored = s.dimension_positions.get(id)) {
      plan.position = to_screen(*stored);
      plan.placed = true;
    } else {
      plan.position = to_screen(*anchor) + normal * LABEL_STEP;
      if (lane_span) {
        if (extent) {
          double reach = -std::numeric_limits<double>::infinity();
          for (const Vec2& k : corners) reach = std::max(reach, normal.dot(k));
          // How far the label falls short of one step beyond the box's farthest corner along the
          // normal. Going up, with the box's top at y 100 and the label at y 150, that is 50 plus
          // a step, which puts it one step above the top. A label already farther out isn't pulled
          // back.
          const double beyond = reach + LABEL_STEP - normal.dot(plan.position);
          if (beyond > 0.0) plan.position = plan.position + normal * beyond;
        }
        // The direction along the span. The lane is the stretch the span covers on it, sorted so
        // the smaller end comes first: a normal of (0, -1) gives (1, 0), and ends at x 120 and 40
        // give 40 to 120.
        const Vec2 t{-normal.y, normal.x};
        const double p0 = t.dot(to_screen(lane_span->first)), p1 = t.dot(to_screen(lane_span->second));
        plan.lane = label_stack::Lane{t, std::min(p0, p1), std::max(p0, p1)};
      }
    }
    plans.push_back(plan);
  }

  // Stacking: placed labels stay; the others, smallest value first, step outward off what is placed.
  std::vector<Vec2> fixed, normals;
  std::vector<label_stack::Label> moving;
  std::vector<double> values;
  std::vector<std::size_t> automatic;
  // The lists for unplaced labels are filled side by side, so one index means the same label in
  // all of them, and automatic leads from it back to the plan.
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (plans[i].placed) {
      fixed.push_back(plans[i].position);
    } else {
      automatic.push_back(i);
      moving.push_back({plans[i].position, plans[i].lane});
      normals.push_back(plans[i].normal);
      values.push_back(plans[i].order);
    }
  }
  label_stack::stack(fixed, moving, normals, order::order_f64(values));
  // stack() has updated the positions in moving; they are copied back to their plans, while placed
  // labels keep theirs.
  for (std::size_t k = 0; k < automatic.size(); ++k) plans[automatic[k]].position = moving[k].position;

  std::vector<DimensionLabel> out;
  out.reserve(plans.size());
  for (const LabelPlan& p : plans) out.push_back({p.id, p.position.x, p.position.y});
  return out;
}

}  // namespace ombric_sketch::editor
