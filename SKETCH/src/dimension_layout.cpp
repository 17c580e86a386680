// Anchors of dimension labels, the span an Offset measures, and labels following their geometry.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

Vec2 midpoint(Vec2 a, Vec2 b) { return (a + b) * 0.5; }

// Guards the divisions that make unit directions; a NaN or infinite length fails too.
bool long_line(const std::pair<Vec2, Vec2>& l) {
  const double n = (l.second - l.first).length();
  return std::isfinite(n) && n > tolerance::ZERO_LENGTH;
}

// The kinds whose label also follows a change of radius.
bool radial(const Constraint& c) {
  return c.as<Constraint::Radius>() != nullptr || c.as<Constraint::Diameter>() != nullptr ||
         c.as<Constraint::ArcLength>() != nullptr;
}

// Call it just when radial holds: the last case is dereferenced without a test.
std::uint64_t radial_entity(const Constraint& c) {
  if (const auto* r = c.as<Constraint::Radius>()) return r->entity;
  if (const auto* d = c.as<Constraint::Diameter>()) return d->round;
  return c.as<Constraint::ArcLength>()->arc;
}

// Where a label sits on the constraint's geometry in the sketch.
std::optional<Vec2> anchor_of(const Sketch& s, const Constraint& c) {
  const auto between = [&](std::uint64_t a, std::uint64_t b) -> std::optional<Vec2> {
    const auto pa = s.point(a), pb = s.point(b);
    if (!pa || !pb) return std::nullopt;
    return midpoint(*pa, *pb);
  };
  std::optional<Vec2> at;
  if (const auto* d = c.as<Constraint::Distance>()) {
    at = between(d->a, d->b);
  } else if (const auto* h = c.as<Constraint::HorizontalDistance>()) {
    at = between(h->a, h->b);
  } else if (const auto* v = c.as<Constraint::VerticalDistance>()) {
    at = between(v->a, v->b);
  } else if (const auto* ld = c.as<Constraint::LineDistance>()) {
    const auto la = s.line(ld->a), lb = s.line(ld->b);
    // The first line alone needs a length, since the second gives just its midpoint.
    if (la && lb && long_line(*la)) {
      const Vec2 u = (la->second - la->first) / (la->second - la->first).length();
      const Vec2 m = midpoint(lb->first, lb->second);
      // Halfway between the second line's midpoint and its foot on the first. With a from (0, 0)
      // to (4, 0) and b from (1, 2) to (3, 2), the foot is (2, 0) and the label anchor (2, 1).
      at = midpoint(m, la->first + u * (m - la->first).dot(u));
    }
  } else if (const auto* pl = c.as<Constraint::PointLineDistance>()) {
    if (const auto foot = s.point_line_foot(pl->point, pl->line)) at = midpoint(foot->first, foot->second);
  } else if (const auto* o = c.as<Constraint::Offset>()) {
    if (const auto span = s.offset_span(o->pairs)) at = midpoint(span->first, span->second);
  } else if (const auto* len = c.as<Constraint::Length>()) {
    if (const auto l = s.line(len->line)) at = midpoint(l->first, l->second);
  } else if (radial(c)) {
    const std::uint64_t e = radial_entity(c);
    if (const auto r = s.round(e)) {
      at = r->first;
    } else if (const auto el = s.ellipse(e)) {
      at = el->center;
    }
  } else if (const auto* an = c.as<Constraint::Angle>()) {
    const auto la = s.line(an->a), lb = s.line(an->b);
    if (la && lb) {
      // Stands for parallel or very short lines, which have no usable crossing.
      at = midpoint(midpoint(la->first, la->second), midpoint(lb->first, lb->second));
      if (long_line(*la) && long_line(*lb)) {
        const Vec2 ua = (la->second - la->first) / (la->second - la->first).length();
        const Vec2 ub = (lb->second - lb->first) / (lb->second - lb->first).length();
        const double turn = ua.cross(ub);
        if (std::abs(turn) > tolerance::PARALLEL_SINE) {
          // The crossing of the two endless lines. For a along x from (0, 0) and b along y through
          // (3, 1), the cross product is 3 and turn is 1, so x = (3, 0).
          const Vec2 x = la->first + ua * ((lb->first - la->first).cross(ub) / turn);
          if (x.is_finite()) at = x;
        }
      }
    }
  }
  // Also catches divisions by a zero length, such as a base line without length in offset_span.
  if (at && !at->is_finite()) return std::nullopt;
  return at;
}

}  // namespace

std::optional<std::pair<Vec2, Vec2>> Sketch::offset_span(
    std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs) const {
  // The first pair that starts with a line decides the span; round curves are used when no pair
  // does.
  for (const auto& [first, second] : pairs) {
    const Entity* e = entities.get(first);
    if (e == nullptr || e->as<Entity::Line>() == nullptr) continue;
    const auto base = line(first);
    const auto other = line(second);
    if (!base || !other) return std::nullopt;
    const auto [a, b] = *base;
    const Vec2 s = other->first;
    // The foot as a fraction of the base line, so no unit vector is needed. For a = (0, 0), b =
    // (4, 0) and s = (1, 2), t is 4/16 and the span runs from (1, 0) to (1, 2).
    const double t = (b - a).dot(s - a) / (b - a).dot(b - a);
    return std::pair{a + t * (b - a), s};
  }
  if (pairs.empty()) return std::nullopt;
  const auto inner = round(pairs.front().first);
  const auto outer = round(pairs.front().second);
  if (!inner || !outer) return std::nullopt;
  // The span points to the middle of the second curve if it is an arc, so it lies on the drawn
  // part; a full circle uses the x direction.
  double g = 0.0;
  if (const auto c = curve(pairs.front().second))
    if (const auto* arc = c->as<profile::Curve2::Arc>(); arc != nullptr && std::abs(arc->sweep) < profile::FULL_TURN)
      g = arc->start_angle + 0.5 * arc->sweep;
  const Vec2 dir{std::cos(g), std::sin(g)};
  // Both ends start from the first curve's centre, so the span is exactly the difference of the
  // radii: 2 and 3 give a length of 1.
  return std::pair{inner->first + inner->second * dir, inner->first + outer->second * dir};
}

std::optional<Vec2> Sketch::dimension_anchor(std::uint64_t id) const {
  const Constraint* c = constraints.get(id);
  if (c == nullptr) return std::nullopt;
  return anchor_of(*this, *c);
}

// Moves a label by as much as its anchor moved since before. Labels stay put if they were moved
// meanwhile, or if their relation no longer means the same geometry. Results gather in a copy that
// is stored at the end.
void Sketch::rebase_dimension_positions(const Sketch& before) {
  std::vector<Vec2> moved = dimension_positions.values;
  std::vector<std::uint64_t> refs, refs_before, pts, pts_before;
  for (std::size_t i = 0; i < dimension_positions.size(); ++i) {
    const std::uint64_t id = dimension_positions.ids[i];
    const Vec2 p = dimension_positions.values[i];
    const Vec2* was = before.dimension_positions.get(id);
    if (was == nullptr || !(*was == p)) continue;
    const Constraint* c = constraints.get(id);
    const Constraint* cb = before.constraints.get(id);
    // The same id may now hold another kind of relation, whose anchor would not be comparable.
    if (c == nullptr || cb == nullptr || c->tag() != cb->tag()) continue;
    c->point_refs_into(refs);
    cb->point_refs_into(refs_before);
    if (refs != refs_before) continue;
    c->entity_refs_into(refs);
    cb->entity_refs_into(refs_before);
    if (refs != refs_before) continue;
    // Entities can keep their id while their points change, as after a trim; the anchor would then
    // jump instead of follow.
    const bool same_geometry = std::ranges::all_of(refs, [&](std::uint64_t e) {
      const Entity* now = entities.get(e);
      const Entity* then = before.entities.get(e);
      if (now == nullptr || then == nullptr || now->kind.index() != then->kind.index()) return false;
      now->points_into(pts);
      then->points_into(pts_before);
      return pts == pts_before;
    });
    if (!same_geometry) continue;
    const auto anchor = anchor_of(*this, *c);
    const auto anchor_before = anchor_of(before, *cb);
    if (!anchor || !anchor_before) continue;
    // For radial kinds the anchor is the centre, so this covers the centre's move and the change
    // of radius is added below.
    Vec2 d = *anchor - *anchor_before;
    if (radial(*c)) {
      const std::uint64_t e = radial_entity(*c);
      const auto r0 = before.round(e), r1 = round(e);
      if (!r0 || !r1) continue;
      const Vec2 out = p - r0->first;
      const double reach = out.length();
      if (!std::isfinite(reach)) continue;
      const double grow = r1->second - r0->second;
      // Pushes the label outwards by the growth: with the centre fixed at (0, 0) and the radius
      // going from 2 to 3, a label at (4, 0) moves to (5, 0). A label on the centre has no
      // direction, so it takes the diagonal.
      d = d + (reach == 0.0 ? grow * Vec2{0.7071067811865476, 0.7071067811865476} : grow * (out / reach));
    }
    const Vec2 to = p + d;
    if (d.is_finite() && to.is_finite()) moved[i] = to;
  }
  dimension_positions.values = std::move(moved);
}

}  // namespace ombric_sketch::model
