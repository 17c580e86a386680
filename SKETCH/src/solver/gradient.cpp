// Analytic derivative rows of the planar residuals, kind by kind in the residuals' own row order.
// Notation as in the residuals: a line's s, e, d = e - s and L = |d|; a round's centre c and radius r;
// S the length scale. "g_x" is the derivative of a row by the vector x.
#include "ombric_sketch/solver/gradient.hpp"

#include <cmath>
#include <initializer_list>

#include "base/panic.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/profile.hpp"
#include "solver/geometry.hpp"

namespace ombric_sketch::solver::gradient {

namespace {

using detail::LineAt;
using detail::Lookup;
using detail::RoundAt;
using model::Constraint;
using model::Entity;
using model::Sketch;
using C = Constraint;
using K = Variable::Kind;

// The limit below which a row is refused rather than divided by a near-zero value. Some callers
// hold it against a length, others (arc length and angle) against a squared length, and
// `line_pair` against a product of two lengths, so changing it moves these limits by different
// amounts.
constexpr double FLOOR = thresholds::GRADIENT_FLOOR;

Vec2 perp(Vec2 v) { return {-v.y, v.x}; }  // v turned by +90°

// Zero counts as positive. This matters for internal tangency of two equal radii, where the
// difference is 0 and the first round is then treated as the larger one.
double sign(double v) { return v < 0.0 ? -1.0 : 1.0; }

// g_p, g_s and g_e of cross(d, p - s) / L, with f its value; nothing for a line of no length.
struct OnLine {
  Vec2 p, s, e;
};
// Here w = p - s. For d = (2, 0) and w = (1, 3) the value f is 3, g_p = (0, 1), g_s = (0, -0.5)
// and g_e = (0, -0.5): with p over the middle of the line, raising either end by one lowers the
// distance by a half.
std::optional<OnLine> on_line(Vec2 d, Vec2 w) {
  const double length = d.length();
  if (length <= FLOOR) return std::nullopt;
  const double f = d.cross(w) / length;
  const Vec2 gp = perp(d) / length;
  // Quotient rule: the first term is the derivative of the cross product by d, the second accounts
  // for the change of L.
  const Vec2 gd = Vec2{w.y, -w.x} / length - d * (f / (length * length));
  // Moving s shifts both w and d by the opposite amount, hence minus the sum. The three gradients
  // add up to zero, as they must for a value that ignores a common shift of all points.
  return OnLine{gp, gp * -1.0 - gd, gd};
}

// The rows of one constraint; `rows` is filled only through these members.
struct Builder {
  // The builder holds references alone, so it must not outlive the lookup, setup and rows it was
  // made from. Each call operator handles one constraint kind and returns false when it has no
  // analytic row. Rows may already have been taken from `rows` by then, so after false their
  // content means nothing.
  const Lookup& at;
  const Setup& setup;
  std::uint64_t id;
  Rows& rows;

  std::optional<Vec2> pos(std::uint64_t p) const { return at.point(p); }
  // Rows that read no geometry still answer nothing for a missing point.
  bool known(std::initializer_list<std::uint64_t> points) const {
    for (const std::uint64_t p : points) {
      if (!at.point(p)) return false;
    }
    return true;
  }
  std::optional<LineAt> line(std::uint64_t l) const { return detail::line_at(at, l); }

  bool coordinate_difference(K kind, std::uint64_t plus, std::uint64_t minus) const {
    // The coefficients are the constants 1 and -1, so the points are checked for existence and
    // their positions are not used.
    if (!known({plus, minus})) return false;
    Row& row = rows.next();
    row.add({kind, plus}, 1.0);
    row.add({kind, minus}, -1.0);
    return true;
  }
  bool two_points(std::uint64_t plus, std::uint64_t minus) const {
    if (!known({plus, minus})) return false;
    const Weighted p[] = {{plus, 1.0}}, m[] = {{minus, 1.0}};
    // The x row is taken in a statement of its own. Two calls of `next()` among the arguments of
    // one call could run in either order, which could swap the x and y rows against the residual's
    // order.
    Row& x = rows.next();
    difference(p, m, x, rows.next());
    return true;
  }
  // u = unit direction (a, b): [(a, u), (b, -u)].
  bool distance(std::uint64_t a, std::uint64_t b) const {
    // The derivative of |a - b| by a is the unit vector from b to a. Points that coincide within
    // the floor have no such direction, and the row is refused.
    const auto u = unit_direction(at, a, b);
    if (!u) return false;
    Row& row = rows.next();
    point(row, a, *u);
    point(row, b, *u * -1.0);
    return true;
  }
  bool axis_distance(K kind, std::uint64_t a, std::uint64_t b) const {
    const auto pa = pos(a), pb = pos(b);
    if (!pa || !pb) return false;
    // The row differentiates |b - a| along one axis. With a at 5 and b at 2 the difference is -3,
    // so b gets -1 and a gets +1: moving b up by one shortens the distance by one.
    const double delta = kind == K::X ? pb->x - pa->x : pb->y - pa->y;
    if (delta == 0.0) return false;  // |δ| has no derivative there
    Row& row = rows.next();
    row.add({kind, b}, sign(delta));
    row.add({kind, a}, -sign(delta));
    return true;
  }
  bool centres(std::uint64_t a, std::uint64_t b) const {
    // `center_of` knows circles and arcs, so a pair with an ellipse in it gets no analytic rows
    // here.
    const auto ca = center_of(at, a), cb = center_of(at, b);
    if (!ca || !cb) return false;
    return two_points(*ca, *cb);
  }

  bool operator()(const C::Coincident& k) const { return two_points(k.a, k.b); }
  bool operator()(const C::Horizontal& k) const {
    const auto l = line(k.line);
    return l && coordinate_difference(K::Y, l->end, l->start);
  }
  bool operator()(const C::Vertical& k) const {
    const auto l = line(k.line);
    return l && coordinate_difference(K::X, l->end, l->start);
  }
  bool operator()(const C::Distance& k) const { return distance(k.a, k.b); }
  bool operator()(const C::HorizontalDistance& k) const { return axis_distance(K::X, k.a, k.b); }
  bool operator()(const C::VerticalDistance& k) const { return axis_distance(K::Y, k.a, k.b); }
  bool operator()(const C::Length& k) const {
    const auto l = line(k.line);
    // A line's length is the distance of its end points, so a line shorter than the floor is
    // refused by the same test.
    return l && distance(l->end, l->start);
  }
  // The row is taken before `radius_row` has checked the entity. On failure it stays counted,
  // which is harmless because the caller drops all rows of a refused block.
  bool operator()(const C::Radius& k) const { return radius_row(at, k.entity, 1.0, rows.next()); }
  bool operator()(const C::Diameter& k) const { return radius_row(at, k.round, 2.0, rows.next()); }
  bool operator()(const C::ArcLength& k) const {
    // r · sweep, with r = |p0 - c| and the sweep running from the start's angle to the end's.
    const Entity* e = at.entity(k.arc);
    const auto* arc = e != nullptr ? e->as<Entity::Arc>() : nullptr;
    if (arc == nullptr) return false;
    const auto c = pos(arc->center), p0 = pos(arc->start), p1 = pos(arc->end);
    if (!c || !p0 || !p1) return false;
    const Vec2 w0 = *p0 - *c, w1 = *p1 - *c;
    const double q0 = w0.dot(w0), q1 = w1.dot(w1);
    if (q0 <= FLOOR || q1 <= FLOOR) return false;
    // The sweep is read from the profile curve rather than computed from the two angles, so that
    // the row uses the same turn as the curve itself, beyond what the end points alone can tell.
    const auto curve = at.sketch.curve(k.arc);
    const auto* profile_arc = curve ? curve->as<profile::Curve2::Arc>() : nullptr;
    if (profile_arc == nullptr) return false;
    const double r = std::sqrt(q0), sweep = profile_arc->sweep;
    // The angle of a vector w changes by perp(w) / |w|² per unit of w. For c = (0, 0), p0 = (2,
    // 0), p1 = (0, 2) and a sweep of π/2, r is 2 and g1 = (-1, 0): moving the end one unit to the
    // left lengthens the arc by about one.
    const Vec2 g1 = perp(w1) / q1 * r;           // r · d(sweep)/d(p1)
    // The start sets both the start angle and the radius, so it has two parts. In the same example
    // they are (0, -1) and (π/2, 0).
    const Vec2 g0 = perp(w0) / q0 * -r + w0 / r * sweep;  // r · d(sweep)/d(p0) + sweep · d(r)/d(p0)
    Row& row = rows.next();
    point(row, arc->start, g0);
    point(row, arc->end, g1);
    // Length depends on w0 and w1 alone, and the centre enters both with a minus sign.
    point(row, arc->center, (g0 + g1) * -1.0);
    return true;
  }
  bool operator()(const C::Angle& k) const {
    const auto a = line(k.a), b = line(k.b);
    if (!a || !b) return false;
    const Vec2 da = a->d(), db = b->d();
    const double qa = da.dot(da), qb = db.dot(db);
    if (qa <= FLOOR || qb <= FLOOR) return false;
    const double s = setup.scale;
    // Each line's angle is differentiated like the arc's, then multiplied by S to turn radians
    // into a length like the other rows. With S = 10 and db = (2, 0), gb is (0, 5): one unit at
    // the end turns the line by half a radian. The wanted angle is a constant and drops out.
    const Vec2 ga = perp(da) / qa * -s, gb = perp(db) / qb * s;
    Row& row = rows.next();
    point(row, a->end, ga);
    point(row, a->start, ga * -1.0);
    point(row, b->end, gb);
    point(row, b->start, gb * -1.0);
    return true;
  }
  bool operator()(const C::Parallel& k) const { return line_pair(at, setup.scale, k.a, k.b, true, rows.next()); }
  bool operator()(const C::Perpendicular& k) const {
    return line_pair(at, setup.scale, k.a, k.b, false, rows.next());
  }
  bool operator()(const C::Equal& k) const {
    Row& row = rows.next();
    // Both sizes go into one row with opposite signs. A line contributes its length and a round
    // its radius, so the two entities need not be of the same kind.
    return size_row(at, k.a, 1.0, row) && size_row(at, k.b, -1.0, row);
  }
  bool operator()(const C::Tangent& k) const {
    // Contact with a spline is left to the fallback of this builder, a false return, before a row
    // is taken.
    if (at.sketch.spline_contact(k.a, k.b)) return false;
    return tangent_row(at, setup.joints, id, k.a, k.b, false, rows.next());
  }
  bool operator()(const C::InternalTangent& k) const {
    return tangent_row(at, setup.joints, id, k.a, k.b, true, rows.next());
  }
  bool operator()(const C::HorizontalPoints& k) const { return coordinate_difference(K::Y, k.b, k.a); }
  bool operator()(const C::VerticalPoints& k) const { return coordinate_difference(K::X, k.b, k.a); }
  bool operator()(const C::Collinear& k) const {
    const auto b = line(k.b);
    // && fixes the order: first the parallel row, then the distance of b's start from line a.
    // Swapping the two operands would swap the rows.
    return b && line_pair(at, setup.scale, k.a, k.b, true, rows.next()) &&
           point_on_line(at, b->start, k.a, 1.0, rows.next());
  }
  bool operator()(const C::Coradial& k) const {
    if (!centres(k.a, k.b)) return false;
    // The third row, after the x and y rows of the centres, is the difference of the radii.
    Row& row = rows.next();
    return radius_row(at, k.a, 1.0, row) && radius_row(at, k.b, -1.0, row);
  }
  bool operator()(const C::Concentric& k) const { return centres(k.a, k.b); }
  bool operator()(const C::Fixed& k) const {
    if (!known({k.point})) return false;
    rows.next().add({K::X, k.point}, 1.0);
    rows.next().add({K::Y, k.point}, 1.0);
    return true;
  }
  bool operator()(const C::OnLine& k) const { return point_on_line(at, k.point, k.line, 1.0, rows.next()); }
  bool operator()(const C::OnCircle& k) const {
    const Entity* e = at.entity(k.curve);
    if (e == nullptr) return false;
    // Ellipses must branch off first, because `center_of` gives nothing for them and the circle
    // formula |p - c| - r does not fit.
    if (e->as<Entity::Ellipse>() != nullptr) return ellipse_point(k.curve, k.point);
    const auto centre = center_of(at, k.curve);
    if (!centre) return false;
    const auto u = unit_direction(at, k.point, *centre);
    if (!u) return false;
    Row& row = rows.next();
    point(row, k.point, *u);
    point(row, *centre, *u * -1.0);
    // For an arc the radius is itself |start - c|, so this adds a second pair of entries for the
    // centre to the row. Entries of one variable count as their sum, and none may be dropped as a
    // repeat.
    return radius_row(at, k.curve, -1.0, row);
  }
  bool operator()(const C::Midpoint& k) const {
    const auto l = line(k.line);
    if (!l || !known({k.point})) return false;
    // p - (s + e) / 2 is linear, so the weights are the derivatives and hold for any position of
    // the points, even a line of zero length.
    const Weighted p[] = {{k.point, 1.0}}, m[] = {{l->start, 0.5}, {l->end, 0.5}};
    Row& x = rows.next();
    difference(p, m, x, rows.next());
    return true;
  }
  bool operator()(const C::Symmetric& k) const {
    const auto l = line(k.line);
    const auto a = pos(k.a), b = pos(k.b);
    if (!l || !a || !b) return false;
    const Vec2 d = l->d();
    const double length = d.length();
    // cross(d, (a + b)/2 - s) / L: the midpoint lies on the line.
    const auto mid = on_line(d, (*a + *b) * 0.5 - l->s);
    if (!mid) return false;
    Row& first = rows.next();
    // Each of the two points moves the midpoint by half its own shift, so each takes half of the
    // midpoint's gradient.
    point(first, k.a, mid->p * 0.5);
    point(first, k.b, mid->p * 0.5);
    point(first, l->start, mid->s);
    point(first, l->end, mid->e);
    // dot(d, a - b) / L: a - b is perpendicular to the line.
    const Vec2 w = *a - *b;
    const double h = d.dot(w) / length;
    // The length was already checked through `mid`, so dividing by it here is sound. As in
    // `on_line`, the second term comes from the change of L when an end of the line moves.
    const Vec2 gd = w / length - d * (h / (length * length));
    Row& second = rows.next();
    point(second, k.a, d / length);
    point(second, k.b, d / -length);
    point(second, l->end, gd);
    point(second, l->start, gd * -1.0);
    return true;
  }
  bool operator()(const C::Translated& k) const {
    const auto l = line(k.line);
    if (!l || !known({k.a, k.b})) return false;
    // (b - a) - (e - s) sorted into plus and minus terms. If a is also the line's start, its two
    // entries cancel to zero.
    const Weighted p[] = {{k.b, 1.0}, {l->start, 1.0}}, m[] = {{k.a, 1.0}, {l->end, 1.0}};
    Row& x = rows.next();
    difference(p, m, x, rows.next());
    return true;
  }
  bool operator()(const C::Rotated& k) const {
    // q - c - R(θ)(p - c), θ constant.
    if (!known({k.a, k.b, k.center})) return false;
    const double cos = std::cos(k.angle), sin = std::sin(k.angle);
    Row& x = rows.next();
    x.add({K::X, k.b}, 1.0);
    // With θ = 90° the x row reads q.x - c.x + (p.y - c.y), so p gets (0, 1) and the centre (-1,
    // -1). The angle is in radians, as `std::cos` and `std::sin` expect.
    point(x, k.a, -cos, sin);
    point(x, k.center, cos - 1.0, -sin);
    Row& y = rows.next();
    y.add({K::Y, k.b}, 1.0);
    point(y, k.a, -sin, -cos);
    point(y, k.center, sin, cos - 1.0);
    return true;
  }
  // Measured distances, offsets, spline relations and rigid blocks are differentiated numerically.
  bool operator()(const auto&) const { return false; }

  // A point on an ellipse: offset, centre, axis point and minor semi-axis.
  bool ellipse_point(std::uint64_t ellipse_id, std::uint64_t point_id) const {
    const Entity* e = at.entity(ellipse_id);
    const auto params = e != nullptr ? at.sketch.ellipse_of(*e) : std::nullopt;
    const auto p = pos(point_id);
    if (!params || !p) return false;
    const auto g = ellipse_gradient(*p - params->center, params->axis, params->minor);
    if (!g) return false;
    // Both callers have already found this id to be an ellipse, so the pointer is not null.
    const auto& el = *e->as<Entity::Ellipse>();
    Row& row = rows.next();
    point(row, point_id, g->offset);
    // The offset p - c and the axis both start at the centre, so moving the centre changes both by
    // the opposite amount.
    point(row, el.center, (g->offset + g->axis) * -1.0);
    point(row, el.major, g->axis);
    // The minor semi-axis is stored as the ellipse's own Radius variable.
    row.add({K::Radius, ellipse_id}, g->minor);
    return true;
  }
};

bool entity_gradient(const Lookup& at, const Setup& setup, std::uint64_t id, Rows& rows) {
  const Entity* e = at.entity(id);
  if (e == nullptr) return false;
  if (const auto* arc = e->as<Entity::Arc>()) {
    // |p0 - c| - |p1 - c|
    const auto u0 = unit_direction(at, arc->center, arc->start), u1 = unit_direction(at, arc->center, arc->end);
    if (!u0 || !u1) return false;
    Row& row = rows.next();
    point(row, arc->center, *u0 - *u1);
    point(row, arc->start, *u0 * -1.0);
    point(row, arc->end, *u1);
    return true;
  }
  const auto* el = e->as<Entity::Ellipse>();
  // A full ellipse has no ends and so no rows of its own. With ends, each of them must lie on the
  // curve, which gives two rows, the first end before the second.
  if (el == nullptr || !el->ends) return false;
  const Builder b{at, setup, id, rows};
  return b.ellipse_point(id, el->ends->first) && b.ellipse_point(id, el->ends->second);
}

}  // namespace

void Row::add(Variable variable, double coefficient) {
  // Variables are not merged here, so a repeated point uses up capacity each time it is added.
  if (size_ == capacity) base::panic("gradient row longer than its capacity");
  entries_[size_++] = {variable, coefficient};
}

void Row::append(const Row& other, double factor) {
  for (const Entry& entry : other.entries()) add(entry.variable, entry.coefficient * factor);
}

Row& Rows::next() {
  if (count == capacity) base::panic("more gradient rows than a block has");
  Row& row = rows[count++];
  // Resetting `count` does not empty the rows, so each one is cleared when it is handed out again.
  // Without this, entries of the previous block would stay in it.
  row.clear();
  return row;
}

void point(Row& row, std::uint64_t id, double gx, double gy) {
  row.add({K::X, id}, gx);
  row.add({K::Y, id}, gy);
}

void difference(std::span<const Weighted> plus, std::span<const Weighted> minus, Row& x, Row& y) {
  for (const auto& [p, w] : plus) {
    x.add({K::X, p}, w);
    y.add({K::Y, p}, w);
  }
  for (const auto& [q, w] : minus) {
    x.add({K::X, q}, -w);
    y.add({K::Y, q}, -w);
  }
}

bool radius_row(const Lookup& at, std::uint64_t entity, double factor, Row& row) {
  const Entity* e = at.entity(entity);
  if (e == nullptr) return false;
  // Circles and ellipses have a radius variable. An arc has none: its radius is the distance from
  // centre to start, so the derivative goes to those two points.
  if (e->as<Entity::Circle>() != nullptr || e->as<Entity::Ellipse>() != nullptr) {
    row.add({K::Radius, entity}, factor);
    return true;
  }
  const auto* arc = e->as<Entity::Arc>();
  if (arc == nullptr) return false;
  const auto u = unit_direction(at, arc->start, arc->center);
  if (!u) return false;
  point(row, arc->start, *u * factor);
  point(row, arc->center, *u * -factor);
  return true;
}

bool size_row(const Lookup& at, std::uint64_t entity, double factor, Row& row) {
  const Entity* e = at.entity(entity);
  if (e == nullptr) return false;
  if (const auto* l = e->as<Entity::Line>()) {
    const auto u = unit_direction(at, l->end, l->start);
    if (!u) return false;
    point(row, l->end, *u * factor);
    point(row, l->start, *u * -factor);
    return true;
  }
  return radius_row(at, entity, factor, row);
}

std::optional<std::uint64_t> center_of(const Lookup& at, std::uint64_t entity) {
  const Entity* e = at.entity(entity);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<Entity::Circle>()) return c->center;
  if (const auto* a = e->as<Entity::Arc>()) return a->center;
  return std::nullopt;
}

bool point_on_line(const Lookup& at, std::uint64_t p, std::uint64_t line_id, double factor, Row& row) {
  const auto l = detail::line_at(at, line_id);
  const auto position = at.point(p);
  if (!l || !position) return false;
  const auto g = on_line(l->d(), *position - l->s);
  if (!g) return false;
  point(row, p, g->p * factor);
  point(row, l->start, g->s * factor);
  point(row, l->end, g->e * factor);
  return true;
}

// Points from q to p: p = (3, 4) and q = (0, 0) give (0.6, 0.8). Swapping the arguments flips the
// sign of the row built from it.
std::optional<Vec2> unit_direction(const Lookup& at, std::uint64_t p, std::uint64_t q) {
  const auto a = at.point(p), b = at.point(q);
  if (!a || !b) return std::nullopt;
  const Vec2 w = *a - *b;
  const double length = w.length();
  if (length <= FLOOR) return std::nullopt;
  return w / length;
}

bool line_pair(const Lookup& at, double scale, std::uint64_t a, std::uint64_t b, bool use_cross, Row& row) {
  const auto la = detail::line_at(at, a), lb = detail::line_at(at, b);
  if (!la || !lb) return false;
  const Vec2 da = la->d(), db = lb->d();
  const double qa = da.dot(da), qb = db.dot(db), product = std::sqrt(qa) * std::sqrt(qb);
  // Written as a negation so that a product that is not a number is refused too. Passing also
  // means that neither qa nor qb is zero, which the divisions below rely on.
  if (!(product > FLOOR)) return false;
  Vec2 ga, gb;
  if (use_cross) {
    const double g = da.cross(db) / product;
    // g is the sine of the angle between the lines, independent of their lengths. For da = (2, 0),
    // db = (1, 0) and S = 10, line b's end gets (0, 10) and line a's end (0, -5): the longer line
    // turns less for the same shift.
    ga = perp(db) / -product - da * (g / qa);
    gb = perp(da) / product - db * (g / qb);
  } else {
    const double g = da.dot(db) / product;
    // The same with the cosine, which is zero when the lines are perpendicular.
    ga = db / product - da * (g / qa);
    gb = da / product - db * (g / qb);
  }
  point(row, la->end, ga * scale);
  point(row, la->start, ga * -scale);
  point(row, lb->end, gb * scale);
  point(row, lb->start, gb * -scale);
  return true;
}

std::optional<EllipseDerivatives> ellipse_gradient(Vec2 w, Vec2 axis, double b) {
  // ell = (h - a·b) / m with a = |A|, U = b·dot(w, A)/a, V = cross(A, w), h = hypot(U, V), m = (a + b)/2.
  const double a = axis.length();
  if (a <= FLOOR) return std::nullopt;
  const double along = w.dot(axis);
  const double u = b * along / a, v = axis.cross(w);
  const double h = std::hypot(u, v);
  // At the ellipse's centre h is zero and its square root form has no derivative.
  if (h <= FLOOR) return std::nullopt;
  const double m = (a + b) / 2.0;
  // Zero on the curve: for A = (2, 0), b = 1 and w = (2, 0), U = 2 and V = 0, so h = 2 = a·b.
  // There the offset gradient is (2/3, 0), the axis gradient (-2/3, 0) and the minor one 0, since
  // widening the ellipse does not move its vertex.
  const double ell = (h - a * b) / m;
  const Vec2 unit = axis / a;
  const Vec2 hw = (unit * (u * b) + perp(axis) * v) / h;
  const Vec2 ha = ((w / a - axis * (along / (a * a * a))) * (u * b) + Vec2{w.y, -w.x} * v) / h;
  const double hb = u * (along / a) / h;
  // Quotient rule with m in the denominator: a and b each enter m with a half, which gives the
  // terms ell / (2m). The offset w does not enter m.
  return EllipseDerivatives{hw / m, (ha - unit * b) / m - unit * (ell / (2.0 * m)), (hb - a) / m - ell / (2.0 * m)};
}

bool tangent_row(const Lookup& at, const idmap::IdMap<std::uint64_t>& joints, std::uint64_t constraint,
                 std::uint64_t a, std::uint64_t b, bool internal, Row& row) {
  const auto ra = detail::round_at(at, a), rb = detail::round_at(at, b);
  const bool a_is_line = detail::line_at(at, a).has_value();
  // With a joint, tangency is a matter of direction at that point, so neither the radii nor
  // `internal` enter the row.
  if (const std::uint64_t* j = joints.get(constraint)) {
    const auto joint = at.point(*j);
    if (!joint) return false;
    if (ra && rb) {
      // cross(cB - cA, J - cA) / |cB - cA|
      const Vec2 between = rb->c - ra->c;
      // Two rounds touch at the joint when it lies on the line through both centres. Centres that
      // coincide give no such line.
      const double length = between.length();
      if (length <= FLOOR) return false;
      const Vec2 w = *joint - ra->c;
      const double f = between.cross(w) / length;
      const Vec2 gw = perp(between) / length;
      const Vec2 gd = Vec2{w.y, -w.x} / length - between * (f / (length * length));
      point(row, *j, gw);
      point(row, rb->center, gd);
      point(row, ra->center, (gw + gd) * -1.0);
      return true;
    }
    // dot(d, J - c) / L
    const auto l = detail::line_at(at, a_is_line ? a : b);
    // Picks whichever entity is the round. Two lines leave this empty and are refused below.
    const auto& r = a_is_line ? rb : ra;
    if (!l || !r) return false;
    const Vec2 d = l->d(), w = *joint - r->c;
    const double length = d.length();
    if (length <= FLOOR) return false;
    const double f = d.dot(w) / length;
    const Vec2 gw = d / length, gd = w / length - d * (f / (length * length));
    point(row, *j, gw);
    point(row, r->center, gw * -1.0);
    point(row, l->end, gd);
    point(row, l->start, gd * -1.0);
    return true;
  }
  if (ra && rb) {
    // |cA - cB| - rA - rB, or |cA - cB| - |rA - rB| inside.
    const auto u = unit_direction(at, ra->center, rb->center);
    if (!u) return false;
    point(row, ra->center, *u);
    point(row, rb->center, *u * -1.0);
    // -|rA - rB| has the derivative -side by rA and +side by rB. For rA = 5 and rB = 2 the side is
    // 1, so a gets -1 and b gets +1. Outside, both get -1.
    const double side = internal ? sign(ra->r - rb->r) : -1.0;
    return radius_row(at, a, internal ? -side : -1.0, row) && radius_row(at, b, side, row);
  }
  if (internal) return false;
  // |cross(d, c - s)| / L - r
  const auto l = detail::line_at(at, a_is_line ? a : b);
  const auto& r = a_is_line ? rb : ra;
  if (!l || !r) return false;
  // The cross product tells on which side of the line the centre lies. For d = (2, 0) and a centre
  // 3 below the line it is -6, so the row of the signed distance is taken with factor -1.
  const double across = l->d().cross(r->c - l->s);
  if (across == 0.0) return false;  // the centre on the line: |·| has no derivative
  return point_on_line(at, r->center, a_is_line ? a : b, sign(across), row) &&
         radius_row(at, a_is_line ? b : a, -1.0, row);
}

bool block_gradient(const Lookup& at, const Setup& setup, const Block& block, Rows& out) {
  out.count = 0;
  bool found = false;
  if (block.kind == Block::Kind::Entity) {
    found = entity_gradient(at, setup, block.id, out);
  } else if (const Constraint* c = at.constraint(block.id)) {
    found = std::visit(Builder{at, setup, block.id, out}, c->kind);
  }
  if (!found) return false;
  for (const Row& row : out.all()) {
    for (const Entry& entry : row.entries()) {
      // One coefficient that is infinite or not a number refuses the whole block, so that no such
      // value gets into the caller's matrix.
      if (!std::isfinite(entry.coefficient)) return false;
    }
  }
  return true;
}

}  // namespace ombric_sketch::solver::gradient

namespace ombric_sketch::solver {

bool Planar::gradient(const Block& block, numeric::GradientRows& out) const {
  gradient::Rows rows;
  // Nothing is written to `out` before the whole block has succeeded, so a false return leaves it
  // untouched.
  if (!gradient::block_gradient(detail::Lookup{sketch, index}, setup, block, rows)) return false;
  // Entries on constants (the origin, held points, linked radii) are dropped. A point's x and y entries
  // mostly follow each other: its unknowns are looked up once for both.
  std::uint64_t last_point = 0;
  std::size_t last_x = none;
  // The flag is needed because 0, the starting value of `last_point`, could also be the id of a
  // real point.
  bool looked_up = false;
  for (const gradient::Row& row : rows.all()) {
    for (const gradient::Entry& entry : row.entries()) {
      const Variable& v = entry.variable;
      if (v.kind == Variable::Kind::Radius) {
        if (const std::size_t r = radius(v.id); r != none) out.add(r, entry.coefficient);
        continue;
      }
      if (!looked_up || v.id != last_point) {
        last_point = v.id;
        last_x = point_x(v.id);
        looked_up = true;
      }
      // A point's y unknown directly follows its x unknown.
      if (last_x != none) out.add(v.kind == Variable::Kind::X ? last_x : last_x + 1, entry.coefficient);
    }
    // A row is closed even when all its entries were dropped, so that the row numbers stay in step
    // with the residual's.
    out.end_row();
  }
  return true;
}

}  // namespace ombric_sketch::solver
