// Residual rows of the planar problem: zero exactly when a relation, dimension or internal condition
// holds. Rows are lengths; direction rows are dimensionless and then multiplied by the length scale S.
// Notation: for a line s, e and d = e - s; for a round its centre c and radius r.
#include <cmath>
#include <limits>
#include <numbers>

#include "base/panic.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver/geometry.hpp"

namespace ombric_sketch::solver {

namespace {

using detail::LineAt;
using detail::RoundAt;
using detail::safe;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using C = Constraint;

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Stops the program for an entity reference that a validated sketch could not hold.
[[noreturn]] void bad_entity(const Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  if (e == nullptr) idmap::missing_id();
  for (const std::uint64_t p : e->points()) {
    if (!sketch.point(p)) idmap::missing_id();
  }
  base::panic("entity of the wrong kind for this relation");
}

Vec2 pos(const Sketch& sketch, std::uint64_t id) {
  const auto p = sketch.point(id);
  if (!p) idmap::missing_id();
  return *p;
}

LineAt line(const Sketch& sketch, std::uint64_t id) {
  const auto l = detail::line_at(sketch, id);
  if (!l) bad_entity(sketch, id);
  return *l;
}

RoundAt round(const Sketch& sketch, std::uint64_t id) {
  const auto r = detail::round_at(sketch, id);
  if (!r) bad_entity(sketch, id);
  return *r;
}

const Entity& entity(const Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  if (e == nullptr) idmap::missing_id();
  return *e;
}

// The ellipse residual of a position for an ellipse entity.
double on_ellipse(const Sketch& sketch, std::uint64_t id, Vec2 p) {
  const auto params = sketch.ellipse_of(entity(sketch, id));
  if (!params) bad_entity(sketch, id);
  return ellipse::residual(p, params->center, params->axis, params->minor);
}

// wrap(x) in [-π, π).
double wrap(double x) {
  double f = std::fmod(x + std::numbers::pi, 2.0 * std::numbers::pi);
  if (f < 0.0) f += 2.0 * std::numbers::pi;
  return f - std::numbers::pi;
}

// A line's length, a round's radius, else an ellipse's minor semi-axis.
double size(const Sketch& sketch, std::uint64_t id) {
  if (const auto l = detail::line_at(sketch, id)) return l->d().length();
  if (const auto r = detail::round_at(sketch, id)) return r->r;
  const Entity& e = entity(sketch, id);
  if (e.as<Entity::Ellipse>() == nullptr) bad_entity(sketch, id);
  return e.as<Entity::Ellipse>()->minor;
}

// What the sketch model measures for a dimension. Measuring fails only for missing geometry (an internal
// error) or geometry without a direction (a zero-length line under a foot), whose row is not a number.
double measured(const Sketch& sketch, const Constraint& c) {
  if (const auto m = sketch.measured_value(c)) return *m;
  std::vector<std::uint64_t> refs;
  c.point_refs_into(refs);
  for (const std::uint64_t p : refs) pos(sketch, p);
  if (const auto* k = c.as<C::PointLineDistance>()) line(sketch, k->line);
  if (const auto* k = c.as<C::PointRoundDistance>()) round(sketch, k->round);
  if (const auto* k = c.as<C::LineRoundDistance>()) {
    line(sketch, k->line);
    round(sketch, k->round);
  }
  if (const auto* k = c.as<C::RoundRoundDistance>()) {
    round(sketch, k->a);
    round(sketch, k->b);
  }
  if (const auto* k = c.as<C::Length>()) line(sketch, k->line);
  if (const auto* k = c.as<C::Radius>()) size(sketch, k->entity);
  if (const auto* k = c.as<C::Diameter>()) round(sketch, k->round);
  if (const auto* k = c.as<C::ArcLength>()) {
    if (round(sketch, k->arc).arc == nullptr) bad_entity(sketch, k->arc);
  }
  return not_a_number;
}

// S · cross(dA, dB) / safe(|dA|·|dB|): the lines are parallel.
double parallel_row(const LineAt& a, const LineAt& b, double scale) {
  const Vec2 da = a.d(), db = b.d();
  return scale * da.cross(db) / safe(da.length() * db.length());
}

// The joint lies on the line through both centres, or the radius at the joint is perpendicular to the line.
double joint_row(const Sketch& sketch, std::uint64_t a, std::uint64_t b, Vec2 joint) {
  const auto ra = detail::round_at(sketch, a), rb = detail::round_at(sketch, b);
  if (ra && rb) {
    const Vec2 between = rb->c - ra->c;
    return between.cross(joint - ra->c) / safe(between.length());
  }
  const bool a_is_line = detail::line_at(sketch, a).has_value();
  const LineAt l = line(sketch, a_is_line ? a : b);
  const RoundAt r = round(sketch, a_is_line ? b : a);
  return l.d().dot(joint - r.c) / safe(l.d().length());
}

struct Rows {
  const Sketch& sketch;
  const Setup& setup;
  std::uint64_t id;
  const Constraint& c;
  std::vector<double>& out;

  void add(double v) const { out.push_back(v); }
  void add(Vec2 v) const {
    out.push_back(v.x);
    out.push_back(v.y);
  }
  Vec2 pos(std::uint64_t p) const { return solver::pos(sketch, p); }
  void dimension(double value) const { add(measured(sketch, c) - value); }

  // The two lines are parallel and B's start lies at distance D from the line through A.
  void line_pair(std::uint64_t a, std::uint64_t b, double distance) const {
    const LineAt la = line(sketch, a), lb = line(sketch, b);
    add(parallel_row(la, lb, setup.scale));
    add(std::fabs(la.d().cross(lb.s - la.s)) / safe(la.d().length()) - distance);
  }

  void operator()(const C::Coincident& k) const { add(pos(k.a) - pos(k.b)); }
  void operator()(const C::Horizontal& k) const { add(line(sketch, k.line).d().y); }
  void operator()(const C::Vertical& k) const { add(line(sketch, k.line).d().x); }
  void operator()(const C::Distance& k) const { dimension(k.value); }
  void operator()(const C::HorizontalDistance& k) const { dimension(k.value); }
  void operator()(const C::VerticalDistance& k) const { dimension(k.value); }
  void operator()(const C::LineDistance& k) const { line_pair(k.a, k.b, k.value); }
  void operator()(const C::PointLineDistance& k) const { dimension(k.value); }
  void operator()(const C::PointRoundDistance& k) const { dimension(k.value); }
  void operator()(const C::LineRoundDistance& k) const { dimension(k.value); }
  void operator()(const C::RoundRoundDistance& k) const { dimension(k.value); }
  void operator()(const C::Offset& k) const {
    for (const auto& [a, b] : k.pairs) {
      if (detail::line_at(sketch, a)) {
        line_pair(a, b, k.value);
        continue;
      }
      const auto gap = sketch.offset_gap(a, b);
      if (!gap) {
        round(sketch, a);
        round(sketch, b);
      }
      add(gap ? *gap - k.value : not_a_number);
    }
  }
  void operator()(const C::Length& k) const { dimension(k.value); }
  void operator()(const C::Radius& k) const { dimension(k.value); }
  void operator()(const C::Diameter& k) const { dimension(k.value); }
  void operator()(const C::ArcLength& k) const { dimension(k.value); }
  void operator()(const C::Angle& k) const {
    const Vec2 da = line(sketch, k.a).d(), db = line(sketch, k.b).d();
    add(setup.scale * wrap(std::atan2(da.cross(db), da.dot(db)) - k.value));
  }
  void operator()(const C::Parallel& k) const {
    add(parallel_row(line(sketch, k.a), line(sketch, k.b), setup.scale));
  }
  void operator()(const C::Perpendicular& k) const {
    const Vec2 da = line(sketch, k.a).d(), db = line(sketch, k.b).d();
    add(setup.scale * da.dot(db) / safe(da.length() * db.length()));
  }
  void operator()(const C::Equal& k) const { add(size(sketch, k.a) - size(sketch, k.b)); }
  void operator()(const C::Tangent& k) const {
    entity(sketch, k.a);
    entity(sketch, k.b);
    if (sketch.spline_contact(k.a, k.b)) {
      add(sketch.spline_tangency(k.a, k.b, setup.scale).value_or(not_a_number));
      return;
    }
    if (const std::uint64_t* j = setup.joints.get(id)) {
      add(joint_row(sketch, k.a, k.b, pos(*j)));
      return;
    }
    const auto ra = detail::round_at(sketch, k.a), rb = detail::round_at(sketch, k.b);
    if (ra && rb) {
      add(ra->c.distance(rb->c) - ra->r - rb->r);
      return;
    }
    const bool a_is_line = detail::line_at(sketch, k.a).has_value();
    const LineAt l = line(sketch, a_is_line ? k.a : k.b);
    const RoundAt r = round(sketch, a_is_line ? k.b : k.a);
    add(std::fabs(l.d().cross(r.c - l.s)) / safe(l.d().length()) - r.r);
  }
  void operator()(const C::InternalTangent& k) const {
    if (const std::uint64_t* j = setup.joints.get(id)) {
      add(joint_row(sketch, k.a, k.b, pos(*j)));
      return;
    }
    const RoundAt ra = round(sketch, k.a), rb = round(sketch, k.b);
    add(ra.c.distance(rb.c) - std::fabs(ra.r - rb.r));
  }
  void operator()(const C::EqualCurvature& k) const {
    entity(sketch, k.a);
    entity(sketch, k.b);
    add(sketch.spline_tangency(k.a, k.b, setup.scale).value_or(not_a_number));
    add(sketch.spline_curvature(k.a, k.b, setup.scale).value_or(not_a_number));
  }
  void operator()(const C::HorizontalPoints& k) const { add(pos(k.b).y - pos(k.a).y); }
  void operator()(const C::VerticalPoints& k) const { add(pos(k.b).x - pos(k.a).x); }
  void operator()(const C::Collinear& k) const {
    const LineAt la = line(sketch, k.a), lb = line(sketch, k.b);
    add(parallel_row(la, lb, setup.scale));
    add(la.d().cross(lb.s - la.s) / safe(la.d().length()));
  }
  void operator()(const C::Coradial& k) const {
    const RoundAt ra = round(sketch, k.a), rb = round(sketch, k.b);
    add(ra.c - rb.c);
    add(ra.r - rb.r);
  }
  void operator()(const C::Concentric& k) const { add(round(sketch, k.a).c - round(sketch, k.b).c); }
  void operator()(const C::Fixed& k) const {
    const Vec2 p = pos(k.point);
    add(p.x - k.x);
    add(p.y - k.y);
  }
  void operator()(const C::OnLine& k) const {
    const LineAt l = line(sketch, k.line);
    add(l.d().cross(pos(k.point) - l.s) / safe(l.d().length()));
  }
  void operator()(const C::OnCircle& k) const {
    const Vec2 p = pos(k.point);
    if (entity(sketch, k.curve).as<Entity::Ellipse>() != nullptr) {
      add(on_ellipse(sketch, k.curve, p));
      return;
    }
    const RoundAt r = round(sketch, k.curve);
    add(p.distance(r.c) - r.r);
  }
  void operator()(const C::OnSpline& k) const {
    const Vec2 p = pos(k.point);
    entity(sketch, k.spline);
    add(sketch.spline_distance(k.spline, p).value_or(not_a_number));
  }
  void operator()(const C::Midpoint& k) const {
    const LineAt l = line(sketch, k.line);
    add(pos(k.point) - (l.s + l.e) * 0.5);
  }
  void operator()(const C::Symmetric& k) const {
    const LineAt l = line(sketch, k.line);
    const Vec2 a = pos(k.a), b = pos(k.b), d = l.d();
    const double length = safe(d.length());
    add(d.cross((a + b) * 0.5 - l.s) / length);
    add(d.dot(a - b) / length);
  }
  void operator()(const C::Translated& k) const {
    const LineAt l = line(sketch, k.line);
    add(pos(k.b) - pos(k.a) - l.d());
  }
  void operator()(const C::Rotated& k) const {
    const Vec2 p = pos(k.a), q = pos(k.b), centre = pos(k.center), w = p - centre;
    const double cos = std::cos(k.angle), sin = std::sin(k.angle);
    add(q - (centre + Vec2{w.x * cos - w.y * sin, w.x * sin + w.y * cos}));
  }
  void operator()(const C::Rigid& k) const {
    // a is held at local (x, y) in the frame of origin b whose x axis points at c.
    const Vec2 p = pos(k.a), o = pos(k.b);
    if (k.c == k.a) {
      add(p.distance(o) - k.x);
      return;
    }
    const Vec2 w = pos(k.c) - o;
    const Vec2 unit = w / safe(w.length());
    add(p - o - Vec2{k.x * unit.x - k.y * unit.y, k.x * unit.y + k.y * unit.x});
  }
};

void entity_rows(const Sketch& sketch, std::uint64_t id, std::vector<double>& out) {
  const Entity& e = entity(sketch, id);
  if (const auto* a = e.as<Entity::Arc>()) {
    const Vec2 c = pos(sketch, a->center);
    out.push_back(pos(sketch, a->start).distance(c) - pos(sketch, a->end).distance(c));
    return;
  }
  if (const auto* el = e.as<Entity::Ellipse>(); el != nullptr && el->ends) {
    out.push_back(on_ellipse(sketch, id, pos(sketch, el->ends->first)));
    out.push_back(on_ellipse(sketch, id, pos(sketch, el->ends->second)));
  }
}

}  // namespace

void block_residual(const Sketch& sketch, const Setup& setup, const Block& block, std::vector<double>& out) {
  if (block.kind == Block::Kind::Entity) {
    entity_rows(sketch, block.id, out);
    return;
  }
  const Constraint* c = sketch.constraints.get(block.id);
  if (c == nullptr) idmap::missing_id();
  std::visit(Rows{sketch, setup, block.id, *c, out}, c->kind);
}

}  // namespace ombric_sketch::solver
