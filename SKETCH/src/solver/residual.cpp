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
#include "solver/split.hpp"

namespace ombric_sketch::solver {

namespace {

using detail::LineAt;
using detail::Lookup;
using detail::RoundAt;
using detail::safe;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using C = Constraint;

// Turns one block of the problem into numbers appended to the caller's vector, which is not
// cleared here, so the rows of several blocks can be gathered in sequence. An entity block yields
// its internal conditions; a constraint block goes through std::visit to the matching overload in
// Rows. Ids are resolved through a Lookup by small helpers that stop the program on a missing id
// or a wrong kind, so the formulas can use their results unchecked. Geometry that resolves but
// cannot be measured gives a NaN row instead, which keeps the row count unchanged.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Stops the program for an entity reference that a validated sketch could not hold.
[[noreturn]] void bad_entity(const Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  if (e == nullptr) idmap::missing_id();
  // The points are checked before the kind is blamed: a lookup can come back empty because a point
  // is gone, and that is reported as a missing id.
  for (const std::uint64_t p : e->points()) {
    if (!sketch.point(p)) idmap::missing_id();
  }
  base::panic("entity of the wrong kind for this relation");
}

Vec2 pos(const Lookup& at, std::uint64_t id) {
  const auto p = at.point(id);
  if (!p) idmap::missing_id();
  return *p;
}

LineAt line(const Lookup& at, std::uint64_t id) {
  const auto l = detail::line_at(at, id);
  if (!l) bad_entity(at.sketch, id);
  return *l;
}

RoundAt round(const Lookup& at, std::uint64_t id) {
  const auto r = detail::round_at(at, id);
  if (!r) bad_entity(at.sketch, id);
  return *r;
}

const Entity& entity(const Lookup& at, std::uint64_t id) {
  const Entity* e = at.entity(id);
  if (e == nullptr) idmap::missing_id();
  return *e;
}

// The ellipse residual of a position for an ellipse entity.
double on_ellipse(const Lookup& at, std::uint64_t id, Vec2 p) {
  // entity() settles a missing id first, so an empty result here is left to bad_entity.
  const auto params = at.sketch.ellipse_of(entity(at, id));
  if (!params) bad_entity(at.sketch, id);
  return ellipse::residual(p, params->center, params->axis, params->minor);
}

// wrap(x) in [-π, π).
double wrap(double x) {
  // fmod keeps the sign of its dividend, so a negative remainder is lifted by one turn before π is
  // taken off again. For x = 3π/2 the remainder of 5π/2 is π/2 and the result is -π/2; for x = π
  // the remainder is 0 and the result is -π, not π.
  double f = std::fmod(x + std::numbers::pi, 2.0 * std::numbers::pi);
  if (f < 0.0) f += 2.0 * std::numbers::pi;
  return f - std::numbers::pi;
}

// A line's length, a round's radius, else an ellipse's minor semi-axis.
double size(const Lookup& at, std::uint64_t id) {
  if (const auto l = detail::line_at(at, id)) return l->d().length();
  if (const auto r = detail::round_at(at, id)) return r->r;
  const Entity& e = entity(at, id);
  if (e.as<Entity::Ellipse>() == nullptr) bad_entity(at.sketch, id);
  return e.as<Entity::Ellipse>()->minor;
}

// What the sketch model measures for a dimension. Measuring fails only for missing geometry (an internal
// error) or geometry without a direction (a zero-length line under a foot), whose row is not a number.
double measured(const Lookup& at, const Constraint& c) {
  // The common dimensions are read here without a search, as the sketch model measures them.
  if (const auto* k = c.as<C::Length>()) {
    // An empty lookup does not stop here; it falls through to the general path, whose checks at
    // the end find out why.
    if (const auto l = detail::line_at(at, k->line)) return l->s.distance(l->e);
  }
  if (const auto* k = c.as<C::Distance>()) {
    const auto a = at.point(k->a), b = at.point(k->b);
    if (a && b) return a->distance(*b);
  }
  if (const auto* k = c.as<C::Radius>()) {
    if (const auto r = detail::round_at(at, k->entity)) return r->r;
  }
  if (const auto* k = c.as<C::Diameter>()) {
    if (const auto r = detail::round_at(at, k->round)) return 2.0 * r->r;
  }
  const Sketch& sketch = at.sketch;
  if (const auto m = sketch.measured_value(c)) return *m;
  // Reached only when measuring failed. The calls below are made for their checks alone and their
  // results are dropped: each stops the program if its reference is missing or of the wrong kind.
  // If all of them pass, the geometry exists but has no measure, and the row is NaN.
  std::vector<std::uint64_t> refs;
  c.point_refs_into(refs);
  for (const std::uint64_t p : refs) pos(at, p);
  if (const auto* k = c.as<C::PointLineDistance>()) line(at, k->line);
  if (const auto* k = c.as<C::PointRoundDistance>()) round(at, k->round);
  if (const auto* k = c.as<C::LineRoundDistance>()) {
    line(at, k->line);
    round(at, k->round);
  }
  if (const auto* k = c.as<C::RoundRoundDistance>()) {
    round(at, k->a);
    round(at, k->b);
  }
  if (const auto* k = c.as<C::Length>()) line(at, k->line);
  // size and not round, because size also accepts an ellipse.
  if (const auto* k = c.as<C::Radius>()) size(at, k->entity);
  if (const auto* k = c.as<C::Diameter>()) round(at, k->round);
  if (const auto* k = c.as<C::ArcLength>()) {
    // round() alone would let through a round that is not an arc, so the arc pointer is tested as
    // well.
    if (round(at, k->arc).arc == nullptr) bad_entity(at.sketch, k->arc);
  }
  return NOT_A_NUMBER;
}

// S · cross(dA, dB) / safe(|dA|·|dB|): the lines are parallel.
double parallel_row(const LineAt& a, const LineAt& b, double scale) {
  // The quotient is the sine of the angle between the lines, so lines running in opposite
  // directions also give zero. With dA = (2, 0) and dB = (3, 3) it is 6 / 8.49 = 0.71, and S = 10
  // makes the row 7.1.
  const Vec2 da = a.d(), db = b.d();
  return scale * da.cross(db) / safe(da.length() * db.length());
}

// The joint lies on the line through both centres, or the radius at the joint is perpendicular to the line.
double joint_row(const Lookup& at, std::uint64_t a, std::uint64_t b, Vec2 joint) {
  // Serves both tangent kinds when the curves share a point. With the joint on both curves, a gap
  // row such as centre distance minus radii only touches zero at tangency without changing sign;
  // this row passes through zero. It does not tell outer from inner tangency, since the joint may
  // lie between the centres or beyond them.
  const auto ra = detail::round_at(at, a), rb = detail::round_at(at, b);
  if (ra && rb) {
    const Vec2 between = rb->c - ra->c;
    return between.cross(joint - ra->c) / safe(between.length());
  }
  // If neither is a line, b is passed to line(), which stops the program. The row is the signed
  // offset along the line from the foot of the centre to the joint: with d = (4, 0), centre (1, 3)
  // and joint (2, 0) it is 4 / 4 = 1.
  const bool a_is_line = detail::line_at(at, a).has_value();
  const LineAt l = line(at, a_is_line ? a : b);
  const RoundAt r = round(at, a_is_line ? b : a);
  return l.d().dot(joint - r.c) / safe(l.d().length());
}

// Visitor over the constraint kinds, made for a single call: it holds references only. `id` is the
// constraint's own id, the key under which a tangent looks up its joint.
struct Rows {
  const Lookup& at;
  const Setup& setup;
  std::uint64_t id;
  const Constraint& c;
  std::vector<double>& out;

  void add(double v) const { out.push_back(v); }
  void add(Vec2 v) const {
    out.push_back(v.x);
    out.push_back(v.y);
  }
  Vec2 pos(std::uint64_t p) const { return solver::pos(at, p); }
  void dimension(double value) const { add(measured(at, c) - value); }

  // The two lines are parallel and B's start lies at distance D from the line through A.
  void line_pair(std::uint64_t a, std::uint64_t b, double distance) const {
    // The distance is unsigned, so B may lie on either side of A. Measuring from B's start is
    // enough because the first row makes the lines parallel. For A from (0, 0) to (4, 0), B
    // starting at (1, 3) and D = 2, the second row is 12 / 4 - 2 = 1.
    const LineAt la = line(at, a), lb = line(at, b);
    add(parallel_row(la, lb, setup.scale));
    add(std::fabs(la.d().cross(lb.s - la.s)) / safe(la.d().length()) - distance);
  }

  void operator()(const C::Coincident& k) const { add(pos(k.a) - pos(k.b)); }
  void operator()(const C::Horizontal& k) const { add(line(at, k.line).d().y); }
  void operator()(const C::Vertical& k) const { add(line(at, k.line).d().x); }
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
      // A line pair adds two rows and a round pair one, so the row count depends on the pairs.
      // Only a is tested; line_pair stops if b is not a line.
      if (detail::line_at(at, a)) {
        line_pair(a, b, k.value);
        continue;
      }
      const auto gap = at.sketch.offset_gap(a, b);
      // Called to stop on a bad reference; if both are rounds the pair still gets its row, as NaN.
      if (!gap) {
        round(at, a);
        round(at, b);
      }
      add(gap ? *gap - k.value : NOT_A_NUMBER);
    }
  }
  void operator()(const C::Length& k) const { dimension(k.value); }
  void operator()(const C::Radius& k) const { dimension(k.value); }
  void operator()(const C::Diameter& k) const { dimension(k.value); }
  void operator()(const C::ArcLength& k) const { dimension(k.value); }
  void operator()(const C::Angle& k) const {
    // The signed angle from a to b, in radians, so reversing one line changes it by π. The
    // difference is wrapped to take the short way round: 170° measured against -170° wanted is
    // 340°, which becomes -20°.
    const Vec2 da = line(at, k.a).d(), db = line(at, k.b).d();
    add(setup.scale * wrap(std::atan2(da.cross(db), da.dot(db)) - k.value));
  }
  void operator()(const C::Parallel& k) const {
    add(parallel_row(line(at, k.a), line(at, k.b), setup.scale));
  }
  void operator()(const C::Perpendicular& k) const {
    const Vec2 da = line(at, k.a).d(), db = line(at, k.b).d();
    add(setup.scale * da.dot(db) / safe(da.length() * db.length()));
  }
  void operator()(const C::Equal& k) const { add(size(at, k.a) - size(at, k.b)); }
  void operator()(const C::Tangent& k) const {
    // Both ids are checked before the spline queries, whose empty result is turned into NaN and
    // would otherwise hide a missing entity.
    entity(at, k.a);
    entity(at, k.b);
    if (at.sketch.spline_contact(k.a, k.b)) {
      add(at.sketch.spline_tangency(k.a, k.b, setup.scale).value_or(NOT_A_NUMBER));
      return;
    }
    // A shared joint must be tried before the gap formulas below, for the reason given at
    // joint_row.
    if (const std::uint64_t* j = setup.joints.get(id)) {
      add(joint_row(at, k.a, k.b, pos(*j)));
      return;
    }
    const auto ra = detail::round_at(at, k.a), rb = detail::round_at(at, k.b);
    if (ra && rb) {
      // Outer tangency: centres 10 apart with radii 4 and 5 leave a gap of 1.
      add(ra->c.distance(rb->c) - ra->r - rb->r);
      return;
    }
    const bool a_is_line = detail::line_at(at, k.a).has_value();
    const LineAt l = line(at, a_is_line ? k.a : k.b);
    const RoundAt r = round(at, a_is_line ? k.b : k.a);
    add(std::fabs(l.d().cross(r.c - l.s)) / safe(l.d().length()) - r.r);
  }
  void operator()(const C::InternalTangent& k) const {
    if (const std::uint64_t* j = setup.joints.get(id)) {
      add(joint_row(at, k.a, k.b, pos(*j)));
      return;
    }
    // Either round may be the outer one. Radii 7 and 4 need centres 3 apart; equal radii need a
    // common centre.
    const RoundAt ra = round(at, k.a), rb = round(at, k.b);
    add(ra.c.distance(rb.c) - std::fabs(ra.r - rb.r));
  }
  void operator()(const C::EqualCurvature& k) const {
    entity(at, k.a);
    entity(at, k.b);
    add(at.sketch.spline_tangency(k.a, k.b, setup.scale).value_or(NOT_A_NUMBER));
    add(at.sketch.spline_curvature(k.a, k.b, setup.scale).value_or(NOT_A_NUMBER));
  }
  void operator()(const C::HorizontalPoints& k) const { add(pos(k.b).y - pos(k.a).y); }
  void operator()(const C::VerticalPoints& k) const { add(pos(k.b).x - pos(k.a).x); }
  void operator()(const C::Collinear& k) const {
    const LineAt la = line(at, k.a), lb = line(at, k.b);
    add(parallel_row(la, lb, setup.scale));
    // Signed, unlike the distance in line_pair: the target is zero, so the row can pass through it
    // without the kink an absolute value would add.
    add(la.d().cross(lb.s - la.s) / safe(la.d().length()));
  }
  void operator()(const C::Coradial& k) const {
    const RoundAt ra = round(at, k.a), rb = round(at, k.b);
    add(ra.c - rb.c);
    add(ra.r - rb.r);
  }
  void operator()(const C::Concentric& k) const { add(round(at, k.a).c - round(at, k.b).c); }
  void operator()(const C::Fixed& k) const {
    const Vec2 p = pos(k.point);
    add(p.x - k.x);
    add(p.y - k.y);
  }
  void operator()(const C::OnLine& k) const {
    const LineAt l = line(at, k.line);
    // Distance to the infinite line; a point beyond either end of the segment also satisfies it.
    add(l.d().cross(pos(k.point) - l.s) / safe(l.d().length()));
  }
  void operator()(const C::OnCircle& k) const {
    const Vec2 p = pos(k.point);
    // Ellipses are taken first because round() would stop on them. For an arc the whole circle
    // counts, not just its span.
    if (entity(at, k.curve).as<Entity::Ellipse>() != nullptr) {
      add(on_ellipse(at, k.curve, p));
      return;
    }
    const RoundAt r = round(at, k.curve);
    add(p.distance(r.c) - r.r);
  }
  void operator()(const C::OnSpline& k) const {
    const Vec2 p = pos(k.point);
    entity(at, k.spline);
    add(at.sketch.spline_distance(k.spline, p).value_or(NOT_A_NUMBER));
  }
  void operator()(const C::Midpoint& k) const {
    const LineAt l = line(at, k.line);
    add(pos(k.point) - (l.s + l.e) * 0.5);
  }
  void operator()(const C::Symmetric& k) const {
    const LineAt l = line(at, k.line);
    const Vec2 a = pos(k.a), b = pos(k.b), d = l.d();
    const double length = safe(d.length());
    // The midpoint of a and b lies on the line, then a - b has no component along it. For a line
    // along the x axis, a = (1, 2) and b = (1, -2) give midpoint (1, 0) and difference (0, 4), so
    // both rows are zero.
    add(d.cross((a + b) * 0.5 - l.s) / length);
    add(d.dot(a - b) / length);
  }
  void operator()(const C::Translated& k) const {
    const LineAt l = line(at, k.line);
    add(pos(k.b) - pos(k.a) - l.d());
  }
  void operator()(const C::Rotated& k) const {
    const Vec2 p = pos(k.a), q = pos(k.b), centre = pos(k.center), w = p - centre;
    const double cos = std::cos(k.angle), sin = std::sin(k.angle);
    // Turns w by the angle in radians, from x towards y: w = (2, 0) and π/2 give (0, 2), so q
    // belongs at centre + (0, 2).
    add(q - (centre + Vec2{w.x * cos - w.y * sin, w.x * sin + w.y * cos}));
  }
  void operator()(const C::Rigid& k) const {
    // a is held at local (x, y) in the frame of origin b whose x axis points at c.
    const Vec2 p = pos(k.a), o = pos(k.b);
    // Here the axis would point at the very point being placed, so no direction is left to fix:
    // one row holds the distance to b at x, and y is not read.
    if (k.c == k.a) {
      add(p.distance(o) - k.x);
      return;
    }
    const Vec2 w = pos(k.c) - o;
    const Vec2 unit = w / safe(w.length());
    // Local y runs a quarter turn from the axis. With the unit vector (0, 1) and local (3, 1), a
    // belongs at o + (-1, 3).
    add(p - o - Vec2{k.x * unit.x - k.y * unit.y, k.x * unit.y + k.y * unit.x});
  }
};

// An arc's ends must be equally far from its centre; an ellipse with ends needs both on its curve.
// Other entities add no rows.
void entity_rows(const Lookup& at, std::uint64_t id, std::vector<double>& out) {
  const Entity& e = entity(at, id);
  if (const auto* a = e.as<Entity::Arc>()) {
    const Vec2 c = pos(at, a->center);
    out.push_back(pos(at, a->start).distance(c) - pos(at, a->end).distance(c));
    return;
  }
  if (const auto* el = e.as<Entity::Ellipse>(); el != nullptr && el->ends) {
    out.push_back(on_ellipse(at, id, pos(at, el->ends->first)));
    out.push_back(on_ellipse(at, id, pos(at, el->ends->second)));
  }
}

void block_residual(const Lookup& at, const Setup& setup, const Block& block, std::vector<double>& out) {
  if (block.kind == Block::Kind::Entity) {
    entity_rows(at, block.id, out);
    return;
  }
  const Constraint* c = at.constraint(block.id);
  if (c == nullptr) idmap::missing_id();
  std::visit(Rows{at, setup, block.id, *c, out}, c->kind);
}

}  // namespace

namespace detail {

// The kinds whose rows above (and derivative rows) read `setup.scale`; a tangent reads it where a spline
// meets the other curve.
bool weighs_by_scale(const Constraint& c) {
  // Must stay in step with the overloads that read the scale. It answers by kind alone, so an
  // offset made only of rounds, or a tangent settled by a joint, also gives true.
  return c.as<C::LineDistance>() != nullptr || c.as<C::Offset>() != nullptr || c.as<C::Angle>() != nullptr ||
         c.as<C::Parallel>() != nullptr || c.as<C::Perpendicular>() != nullptr || c.as<C::Tangent>() != nullptr ||
         c.as<C::EqualCurvature>() != nullptr || c.as<C::Collinear>() != nullptr;
}

}  // namespace detail

void block_residual(const Sketch& sketch, const Setup& setup, const Block& block, std::vector<double>& out) {
  // The Lookup argument selects the overload above, so this is not a recursive call.
  block_residual(Lookup{sketch, {}}, setup, block, out);
}

void Planar::residual(const Block& block, std::vector<double>& out) const {
  // Same path, but the Lookup is given this object's index.
  block_residual(Lookup{sketch, index}, setup, block, out);
}

}  // namespace ombric_sketch::solver
