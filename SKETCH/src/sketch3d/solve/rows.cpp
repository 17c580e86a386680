// Residual and gradient rows of every block of the 3D sketch problem.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/panic.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"

namespace ombric_sketch::sketch3d::solve {

using model::Constraint3;
using model::Entity3;
using solver::numeric::GradientRows;

namespace {

// Stands in for a row that cannot be evaluated. The relation still pushes its usual number of
// rows, so the row layout stays the same.
constexpr double NAN3 = std::numeric_limits<double>::quiet_NaN();
// Floor for lengths used as divisors: a zero vector comes out of unit3 as zero rather than NaN,
// and anything shorter than the floor comes out shorter than 1.
constexpr double UNIT_FLOOR3 = 1e-15;
// Below this sine the angle's derivative is left to differences.
constexpr double ANGLE_SINE_FLOOR = 3.1622776601683794e-08;

// Nested hypot keeps the squares from overflowing or underflowing.
double norm3(Vec3 v) { return std::hypot(std::hypot(v.x, v.y), v.z); }
Vec3 unit3(Vec3 v) { return v / std::max(norm3(v), UNIT_FLOOR3); }
double comp3(Vec3 v, unsigned axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The gradient of unit(v)·g with respect to v.
Vec3 unit_gradient(Vec3 v, Vec3 g) {
  // Only the part of g across v counts, since stretching v does not turn it. With v = (2, 0, 0), g
  // = (0, 1, 0) gives (0, 0.5, 0) and g = (1, 0, 0) gives zero.
  const Vec3 h = unit3(v);
  return (g - h * h.dot(g)) / std::max(norm3(v), UNIT_FLOOR3);
}

// The reference axis of perp(t).
Vec3 perp_axis(Vec3 t) {
  // The axis returned is one where t is not the largest, so for a unit t the part of the axis
  // across t is at least about 0.707 long and can be divided by. t along Z gives X, along X gives
  // Y, along Y gives Z.
  const double ax = std::fabs(t.x), ay = std::fabs(t.y), az = std::fabs(t.z);
  if (az >= ax && az >= ay) return {1.0, 0.0, 0.0};
  if (ay <= ax) return {0.0, 1.0, 0.0};
  return {0.0, 0.0, 1.0};
}

// Derivatives of u·v and w·v with respect to t, (u, w) = perp(t), the reference axis held.
std::pair<Vec3, Vec3> pair_gradients(Vec3 t, Vec3 v) {
  // t must be the unit vector given to perp. The results are gradients with respect to that unit
  // vector, so callers pass them through unit_gradient to reach the raw direction.
  const Vec3 e = perp_axis(t);
  const Vec3 a = e - t * t.dot(e);
  const double la = std::max(norm3(a), UNIT_FLOOR3);
  const Vec3 u = a / la;
  const double te = t.dot(e);
  // d(u·x)/dt for a fixed x, through a = e − t (t·e).
  const auto through_u = [&](Vec3 x) {
    // q is the gradient of u·x with respect to a; the next line carries it on to t, which appears
    // twice in a = e − t (t·e).
    const Vec3 q = (x - u * u.dot(x)) / la;
    return q * (-te) - e * q.dot(t);
  };
  const Vec3 gu = through_u(v);
  // w·v = (t × u)·v holds t directly and again inside u: the first term holds u, the second holds
  // the direct t by writing the product as u·(v × t).
  const Vec3 gw = u.cross(v) + through_u(v.cross(t));
  return {gu, gw};
}

// Adds gradient terms to the row now open in `out`. One row can name the same unknown more than
// once, as an arc's centre does in its equal-radius row, so the terms count on being summed.
struct Frame3Rows {
  const Spatial& s;
  GradientRows& out;

  // A point without an unknown is skipped, which treats it as constant. Otherwise its x, y and z
  // sit at three consecutive unknowns.
  void point(std::uint64_t id, Vec3 g) const {
    if (const auto at = s.point_unknown(id)) {
      out.add(*at, g.x);
      out.add(*at + 1, g.y);
      out.add(*at + 2, g.z);
    }
  }
  // An arc's normal has three unknowns of its own, apart from the arc's points.
  void normal(std::uint64_t arc, Vec3 g) const {
    if (const auto at = s.normal_unknown(arc)) {
      out.add(*at, g.x);
      out.add(*at + 1, g.y);
      out.add(*at + 2, g.z);
    }
  }
  void point_axis(std::uint64_t id, unsigned axis, double g) const {
    if (const auto at = s.point_unknown(id)) out.add(*at + axis, g);
  }
  // Spreads a gradient with respect to a direction vector onto its unknowns.
  void direction(const Direction& d, Vec3 g) const {
    // A chord is `to` minus `from`, hence the opposite signs. A direction of neither kind adds
    // nothing.
    if (const auto* c = std::get_if<Direction::Chord>(&d.kind)) {
      point(c->to, g);
      point(c->from, g * -1.0);
    } else if (const auto* t = std::get_if<Direction::ArcTangent>(&d.kind)) {
      const Entity3* e = s.sketch.entities.get(t->arc);
      const auto* a = e == nullptr ? nullptr : std::get_if<Entity3::Arc>(&e->kind);
      if (a == nullptr) return;
      // The tangent is normal × r, and g·(n × r) can be read as n·(r × g) or as r·(g × n), which
      // gives the two gradients. For n = Z, r = X and g = Y, g × n is X: a longer r lengthens the
      // tangent.
      const Vec3 r = s.p(t->end) - s.p(t->centre);
      normal(t->arc, r.cross(g));
      const Vec3 gn = g.cross(a->normal);
      point(t->end, gn);
      point(t->centre, gn * -1.0);
    }
  }
  // Both rows of parallel_rows(unit(va), unit(vb), k).
  void parallel(const Direction& da, const Direction& db, double k) const {
    const Vec3 va = s.direction_vector(da), vb = s.direction_vector(db);
    const Vec3 ta = unit3(va), tb = unit3(vb);
    // Turning `db` moves only the vector being measured, while turning `da` moves the pair (u, w)
    // it is measured against. Each row therefore takes one term from each side.
    const auto [u, w] = perp(ta);
    const auto [gu, gw] = pair_gradients(ta, tb);
    direction(db, unit_gradient(vb, u) * k);
    direction(da, unit_gradient(va, gu) * k);
    out.end_row();
    direction(db, unit_gradient(vb, w) * k);
    direction(da, unit_gradient(va, gw) * k);
    out.end_row();
  }
};

// Null means either a missing id or another kind of entity; callers that need an arc must tell the
// cases apart or panic.
const Entity3::Arc* arc_of(const Sketch3& sketch, std::uint64_t id) {
  const Entity3* e = sketch.entities.get(id);
  return e == nullptr ? nullptr : std::get_if<Entity3::Arc>(&e->kind);
}

const Entity3& curve_of3(const Sketch3& sketch, std::uint64_t id) {
  const Entity3* e = sketch.entities.get(id);
  if (e == nullptr) base::panic("3D solver: missing curve " + std::to_string(id));
  return *e;
}

const model::Plane3& plane_of3(const Sketch3& sketch, std::uint64_t id) {
  const model::Plane3* p = sketch.planes.get(id);
  if (p == nullptr) base::panic("3D solver: missing plane " + std::to_string(id));
  return *p;
}

double measure_of3(const Sketch3& sketch, std::uint64_t id) {
  const auto m = sketch.measure(id);
  if (!m) base::panic("3D solver: no measure for curve " + std::to_string(id));
  return *m;
}

// Runs from the first to the second of line_ends, at the solver's current positions. Coincident
// ends give a zero vector, which unit3 leaves at zero.
Vec3 chord_of(const Spatial& s, std::uint64_t curve) {
  const auto [a, b] = s.line_ends(curve);
  return s.p(b) - s.p(a);
}

// Names the ends in the same order as chord_of subtracts them; swapping them would flip the
// gradient's sign against the residual.
Direction chord_direction(const Spatial& s, std::uint64_t curve) {
  const auto [a, b] = s.line_ends(curve);
  return {Direction::Chord{a, b}};
}

// The first id is the joined point on the relation's curve `a`, the second the one on curve `b`.
// tangent_ends must hold an entry for the relation before any row is computed.
const std::pair<std::uint64_t, std::uint64_t>& ends_of(const Spatial& s, std::uint64_t relation) {
  const auto it = s.tangent_ends.find(relation);
  if (it == s.tangent_ends.end()) base::panic("3D solver: no joined ends for relation " + std::to_string(relation));
  return it->second;
}

// The curve frame at the point: at the curve's end when it is its last point, else at its start.
std::optional<path::EndFrame> frame_of(const Spatial& s, std::uint64_t curve, std::uint64_t point) {
  const auto c = s.sketch.curve(curve);
  if (!c) return std::nullopt;
  // A point that is not the curve's last one selects the start, even if it is not the first
  // either.
  const path::EndFrame f = c->frame_at(s.line_ends(curve).second == point);
  if (!f.tangent.is_finite() || !f.curvature.is_finite() || norm3(f.tangent) <= 1e-12) return std::nullopt;
  return f;
}

// Distinct points of a curve in its point order.
std::vector<std::uint64_t> distinct_points3(const Entity3& e) {
  // A closed curve that lists points 4, 7, 4 yields 4, 7, so no plane row is repeated. Residual
  // and gradient both use this list and so agree in row count and order.
  std::vector<std::uint64_t> out;
  for (const std::uint64_t p : e.points())
    if (std::ranges::find(out, p) == out.end()) out.push_back(p);
  return out;
}

// Four rows tie an arc together: equal distance of both ends from the centre, each end in the
// plane through the centre across the normal, and a normal of length 1. Spatial::gradient writes
// its rows in this same order.
void arc_rows(const Spatial& s, std::uint64_t id, std::vector<double>& out) {
  const Entity3::Arc* a = arc_of(s.sketch, id);
  if (a == nullptr) base::panic("3D solver: missing arc " + std::to_string(id));
  const Vec3 c = s.p(a->centre), sv = s.p(a->start) - c, ev = s.p(a->end) - c;
  out.push_back(norm3(sv) - norm3(ev));
  out.push_back(a->normal.dot(sv));
  out.push_back(a->normal.dot(ev));
  // The length error of the normal is a plain ratio, so `scale` brings it to the size of a length:
  // with scale 50, a normal of length 1.02 gives 1.0.
  out.push_back(s.scale * (norm3(a->normal) - 1.0));
}

// Appends the rows of one relation to `out`. GradientRows3 differentiates these rows one by one,
// so a change to their number, order or sign here has to be made there too.
struct ResidualRows3 {
  const Spatial& s;
  std::uint64_t id;
  std::vector<double>& out;

  void push3(Vec3 v) const {
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
  }
  void pair(const std::array<double, 2>& r) const { out.insert(out.end(), r.begin(), r.end()); }
  // Signed height along the plane's normal: origin z = 5, normal (0, 0, 1) and a point at z = 3
  // give −2.
  double plane_height(std::uint64_t point, std::uint64_t plane) const {
    const auto& pl = plane_of3(s.sketch, plane);
    return (s.p(point) - pl.origin).dot(pl.normal);
  }

  void operator()(const Constraint3::Coincident& k) const { push3(s.p(k.a) - s.p(k.b)); }
  void operator()(const Constraint3::OnCurve& k) const {
    const Vec3 p = s.p(k.point);
    // On an arc the rows are the height above its plane and the difference from its radius. They
    // hold on the whole circle, not just between the arc's ends.
    if (const Entity3::Arc* a = arc_of(s.sketch, k.curve)) {
      const Vec3 c = s.p(a->centre);
      out.push_back(unit3(a->normal).dot(p - c));
      out.push_back(norm3(p - c) - norm3(s.p(a->start) - c));
      return;
    }
    // Offsets from the endless line through both ends, in two directions across it. For a line
    // along X from the origin and a point (5, 3, 4) the rows are 3 and 4.
    const auto [a, b] = s.line_ends(k.curve);
    const auto [u, w] = perp(unit3(s.p(b) - s.p(a)));
    out.push_back(u.dot(p - s.p(a)));
    out.push_back(w.dot(p - s.p(a)));
  }
  void operator()(const Constraint3::Fixed& k) const { push3(s.p(k.point) - k.at); }
  void operator()(const Constraint3::Along& k) const {
    // The two components off the axis must vanish, so the line may run either way: along Y, a
    // chord (0.1, 7, 0.2) gives 0.1 and 0.2.
    const Vec3 d = chord_of(s, k.line);
    const auto axis = static_cast<unsigned>(k.axis);
    for (unsigned i = 0; i < 3; ++i)
      if (i != axis) out.push_back(comp3(d, i));
  }
  void operator()(const Constraint3::Tangent& k) const {
    const auto& [shared, partner] = ends_of(s, id);
    const auto ta = s.sketch.end_direction(k.a, shared), tb = s.sketch.end_direction(k.b, partner);
    if (!ta || !tb) {
      out.insert(out.end(), {NAN3, NAN3});
      return;
    }
    pair(parallel_rows(*ta, *tb, s.scale));
  }
  void operator()(const Constraint3::Length& k) const { out.push_back(norm3(chord_of(s, k.line)) - k.value); }
  void operator()(const Constraint3::Angle& k) const {
    const Vec3 a = unit3(chord_of(s, k.a)), b = unit3(chord_of(s, k.b));
    // atan2 of sine and cosine stays accurate near 0 and π, where acos loses digits. The angle is
    // unsigned, from 0 to π.
    out.push_back(s.scale * (std::atan2(norm3(a.cross(b)), a.dot(b)) - k.value));
  }
  void operator()(const Constraint3::Radius& k) const {
    if (const Entity3::Arc* a = arc_of(s.sketch, k.arc)) {
      out.push_back(norm3(s.p(a->start) - s.p(a->centre)) - k.value);
      return;
    }
    out.push_back(measure_of3(s.sketch, k.arc) - k.value);
  }
  void operator()(const Constraint3::Distance& k) const { out.push_back(norm3(s.p(k.a) - s.p(k.b)) - k.value); }
  void operator()(const Constraint3::Parallel& k) const {
    pair(parallel_rows(unit3(chord_of(s, k.a)), unit3(chord_of(s, k.b)), s.scale));
  }
  void operator()(const Constraint3::Perpendicular& k) const {
    out.push_back(s.scale * unit3(chord_of(s, k.a)).dot(unit3(chord_of(s, k.b))));
  }
  void operator()(const Constraint3::Equal& k) const {
    out.push_back(measure_of3(s.sketch, k.a) - measure_of3(s.sketch, k.b));
  }
  void operator()(const Constraint3::Midpoint& k) const {
    const auto [a, b] = s.line_ends(k.line);
    push3(s.p(k.point) - (s.p(a) + s.p(b)) * 0.5);
  }
  void operator()(const Constraint3::AxisDistance& k) const {
    // Signed from `a` to `b`: with a at x = 8 and b at x = 3, a value of −5 is met and 5 is not.
    out.push_back(comp3(s.p(k.b) - s.p(k.a), static_cast<unsigned>(k.axis)) - k.value);
  }
  void operator()(const Constraint3::PointOnPlane& k) const { out.push_back(plane_height(k.point, k.plane)); }
  void operator()(const Constraint3::CurveOnPlane& k) const {
    const auto& pl = plane_of3(s.sketch, k.plane);
    // For an arc, the centre's height and a normal parallel to the plane's, in either sense, are
    // enough: the arc's own rows hold its ends in its plane.
    if (const Entity3::Arc* a = arc_of(s.sketch, k.curve)) {
      out.push_back((s.p(a->centre) - pl.origin).dot(pl.normal));
      pair(parallel_rows(pl.normal, unit3(a->normal), s.scale));
      return;
    }
    for (const std::uint64_t p : distinct_points3(curve_of3(s.sketch, k.curve)))
      out.push_back((s.p(p) - pl.origin).dot(pl.normal));
  }
  void operator()(const Constraint3::ParallelPlane& k) const {
    out.push_back(s.scale * unit3(chord_of(s, k.line)).dot(plane_of3(s.sketch, k.plane).normal));
  }
  void operator()(const Constraint3::PerpendicularPlane& k) const {
    // Both components of the line's direction within the plane must vanish, which leaves it along
    // the normal.
    const auto [u, w] = perp(plane_of3(s.sketch, k.plane).normal);
    const Vec3 t = unit3(chord_of(s, k.line));
    out.push_back(s.scale * u.dot(t));
    out.push_back(s.scale * w.dot(t));
  }
  void operator()(const Constraint3::PlaneDistance& k) const {
    out.push_back(plane_height(k.point, k.plane) - k.value);
  }
  void operator()(const Constraint3::EqualCurvature& k) const {
    const auto& [shared, partner] = ends_of(s, id);
    const auto fa = frame_of(s, k.a, shared), fb = frame_of(s, k.b, partner);
    if (!fa || !fb) {
      out.insert(out.end(), {NAN3, NAN3, NAN3, NAN3});
      return;
    }
    pair(parallel_rows(fa->tangent, fb->tangent, s.scale));
    const auto [u, w] = perp(fa->tangent);
    // Only the difference across the tangent is compared. Curvature is one over a length, so two
    // factors of `scale` make a length of it.
    const Vec3 dk = fa->curvature - fb->curvature;
    out.push_back(s.scale * s.scale * u.dot(dk));
    out.push_back(s.scale * s.scale * w.dot(dk));
  }
  void operator()(const Constraint3::PointOnFace& k) const {
    // A face id that is a plane of the sketch is handled as one; other ids go through face_links
    // to a surface.
    if (s.sketch.planes.contains(k.face)) {
      out.push_back(plane_height(k.point, k.face));
      return;
    }
    const auto link = s.face_links.find(k.face);
    const linked::SurfaceRef* surface =
        link == s.face_links.end() || s.faces == nullptr || !*s.faces ? nullptr : (*s.faces)(link->second);
    if (surface == nullptr) {
      out.push_back(NAN3);
      return;
    }
    const Vec3 p = s.p(k.point);
    const linked::SurfacePoint q = surface->closest(p);
    // The height over the surface's tangent plane changes sign across the surface, whereas a plain
    // distance would have a kink at zero.
    out.push_back(q.normal.dot(p - q.point));
  }
  void operator()(const Constraint3::Sharp& k) const {
    const auto [a0, a1] = s.line_ends(k.a);
    const auto [b0, b1] = s.line_ends(k.b);
    const Vec3 p = s.p(k.point), ua = unit3(s.p(a1) - s.p(a0)), ub = unit3(s.p(b1) - s.p(b0));
    // The first two rows put the point on the endless line through `a`; the third fixes where
    // along it.
    const auto [u, w] = perp(ua);
    out.push_back(u.dot(p - s.p(a0)));
    out.push_back(w.dot(p - s.p(a0)));
    const Vec3 x = ua.cross(ub);
    const double lx = norm3(x);
    // Parallel lines have no single crossing, and x would give no direction to divide out.
    if (!x.is_finite() || !(lx > 1e-12)) {
      out.push_back(NAN3);
      return;
    }
    // kk lies across `b` in the plane of both directions, so a gap between skew lines does not
    // count. With `a` the X axis and `b` along Y through (4, 0, 2), the row is 4 − p.x, which puts
    // the point at (4, 0, 0).
    const Vec3 kk = (x / lx).cross(ub);
    out.push_back(kk.dot(p - s.p(b0)));
  }
};

// Each overload returns true once it has written every row of its relation, or false when it has
// no closed form for the present geometry.
struct GradientRows3 {
  const Spatial& s;
  GradientRows& out;

  Frame3Rows f() const { return {s, out}; }
  // Without `b` the other side is a constant position, which has no derivative.
  void difference3(std::uint64_t a, std::optional<std::uint64_t> b) const {
    for (unsigned i = 0; i < 3; ++i) {
      f().point_axis(a, i, 1.0);
      if (b) f().point_axis(*b, i, -1.0);
      out.end_row();
    }
  }
  // d|P(a) − P(b)|.
  void distance_terms(std::uint64_t a, std::uint64_t b, double sign) const {
    // Leaves the row open so that callers can combine several distances. Coincident points give a
    // zero gradient instead of NaN.
    const Vec3 g = unit3(s.p(a) - s.p(b)) * sign;
    f().point(a, g);
    f().point(b, g * -1.0);
  }
  // d(measure) of a line or an arc.
  void measure_terms(std::uint64_t curve, double sign) const {
    if (const Entity3::Arc* a = arc_of(s.sketch, curve)) {
      distance_terms(a->start, a->centre, sign);
      return;
    }
    const auto [p, q] = s.line_ends(curve);
    distance_terms(q, p, sign);
  }
  void plane_row(std::uint64_t point, std::uint64_t plane) const {
    // The plane is not an unknown, so only the point gets a term; a target distance is constant
    // too, which lets PlaneDistance share this row.
    f().point(point, plane_of3(s.sketch, plane).normal);
    out.end_row();
  }

  bool operator()(const Constraint3::Coincident& k) const {
    difference3(k.a, k.b);
    return true;
  }
  bool operator()(const Constraint3::OnCurve& k) const {
    const Vec3 p = s.p(k.point);
    if (const Entity3::Arc* a = arc_of(s.sketch, k.curve)) {
      const Vec3 c = s.p(a->centre), n = unit3(a->normal);
      f().point(k.point, n);
      f().point(a->centre, n * -1.0);
      f().normal(k.curve, unit_gradient(a->normal, p - c));
      out.end_row();
      distance_terms(k.point, a->centre, 1.0);
      distance_terms(a->start, a->centre, -1.0);
      out.end_row();
      return true;
    }
    if (!std::holds_alternative<Entity3::Line>(curve_of3(s.sketch, k.curve).kind)) return false;
    const auto [a, b] = s.line_ends(k.curve);
    const Vec3 d = s.p(b) - s.p(a), r = p - s.p(a), t = unit3(d);
    const auto [u, w] = perp(t);
    const auto [gu, gw] = pair_gradients(t, r);
    const Vec3 du = unit_gradient(d, gu), dw = unit_gradient(d, gw);
    f().point(k.point, u);
    // `a` moves both the offset r and the line's direction, `b` only the direction. The three
    // terms sum to zero, since shifting point and line together changes nothing.
    f().point(a, u * -1.0 - du);
    f().point(b, du);
    out.end_row();
    f().point(k.point, w);
    f().point(a, w * -1.0 - dw);
    f().point(b, dw);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::Fixed& k) const {
    difference3(k.point, std::nullopt);
    return true;
  }
  bool operator()(const Constraint3::Along& k) const {
    const auto [a, b] = s.line_ends(k.line);
    const auto axis = static_cast<unsigned>(k.axis);
    for (unsigned i = 0; i < 3; ++i) {
      if (i == axis) continue;
      f().point_axis(b, i, 1.0);
      f().point_axis(a, i, -1.0);
      out.end_row();
    }
    return true;
  }
  bool operator()(const Constraint3::Tangent& k, std::uint64_t id) const {
    const auto& [shared, partner] = ends_of(s, id);
    const Direction da = s.direction(k.a, shared), db = s.direction(k.b, partner);
    if (std::holds_alternative<Direction::None>(da.kind) || std::holds_alternative<Direction::None>(db.kind))
      return false;
    f().parallel(da, db, s.scale);
    return true;
  }
  bool operator()(const Constraint3::Length& k) const {
    measure_terms_chord(k.line, 1.0);
    out.end_row();
    return true;
  }
  // Takes the end-to-end distance whatever the curve kind, unlike measure_terms, which reads an
  // arc as its radius.
  void measure_terms_chord(std::uint64_t curve, double sign) const {
    const auto [p, q] = s.line_ends(curve);
    distance_terms(q, p, sign);
  }
  bool operator()(const Constraint3::Angle& k) const {
    const Vec3 va = chord_of(s, k.a), vb = chord_of(s, k.b);
    const Vec3 a = unit3(va), b = unit3(vb);
    const Vec3 x = a.cross(b);
    const double c = norm3(x);
    // Near 0 and π the cross product is too short to give the direction m.
    if (c <= ANGLE_SINE_FLOOR) return false;
    const double dot = a.dot(b), q = c * c + dot * dot;
    const Vec3 m = x / c;
    // Derivative of atan2(c, dot): (dot·dc − c·d(dot)) / q, where b × m and m × a are the
    // gradients of c. For a = X and b = Y, ga is −Y: turning a towards b narrows the angle.
    const Vec3 ga = (b.cross(m) * dot - b * c) / q, gb = (m.cross(a) * dot - a * c) / q;
    f().direction(chord_direction(s, k.a), unit_gradient(va, ga) * s.scale);
    f().direction(chord_direction(s, k.b), unit_gradient(vb, gb) * s.scale);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::Radius& k) const {
    if (arc_of(s.sketch, k.arc) == nullptr) return false;
    measure_terms(k.arc, 1.0);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::Distance& k) const {
    distance_terms(k.a, k.b, 1.0);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::Parallel& k) const {
    f().parallel(chord_direction(s, k.a), chord_direction(s, k.b), s.scale);
    return true;
  }
  bool operator()(const Constraint3::Perpendicular& k) const {
    const Vec3 va = chord_of(s, k.a), vb = chord_of(s, k.b);
    f().direction(chord_direction(s, k.a), unit_gradient(va, unit3(vb)) * s.scale);
    f().direction(chord_direction(s, k.b), unit_gradient(vb, unit3(va)) * s.scale);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::Equal& k) const {
    measure_terms(k.a, 1.0);
    measure_terms(k.b, -1.0);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::Midpoint& k) const {
    const auto [a, b] = s.line_ends(k.line);
    for (unsigned i = 0; i < 3; ++i) {
      f().point_axis(k.point, i, 1.0);
      f().point_axis(a, i, -0.5);
      f().point_axis(b, i, -0.5);
      out.end_row();
    }
    return true;
  }
  bool operator()(const Constraint3::AxisDistance& k) const {
    const auto axis = static_cast<unsigned>(k.axis);
    f().point_axis(k.b, axis, 1.0);
    f().point_axis(k.a, axis, -1.0);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::PointOnPlane& k) const {
    plane_row(k.point, k.plane);
    return true;
  }
  bool operator()(const Constraint3::CurveOnPlane& k) const {
    const auto& pl = plane_of3(s.sketch, k.plane);
    if (const Entity3::Arc* a = arc_of(s.sketch, k.curve)) {
      plane_row(a->centre, k.plane);
      // The plane's pair (u, w) is constant, so only the arc's normal gets terms, unlike in
      // `parallel`, where both directions can move.
      const auto [u, w] = perp(pl.normal);
      f().normal(k.curve, unit_gradient(a->normal, u) * s.scale);
      out.end_row();
      f().normal(k.curve, unit_gradient(a->normal, w) * s.scale);
      out.end_row();
      return true;
    }
    for (const std::uint64_t p : distinct_points3(curve_of3(s.sketch, k.curve))) plane_row(p, k.plane);
    return true;
  }
  bool operator()(const Constraint3::ParallelPlane& k) const {
    const Vec3 d = chord_of(s, k.line);
    f().direction(chord_direction(s, k.line), unit_gradient(d, plane_of3(s.sketch, k.plane).normal) * s.scale);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::PerpendicularPlane& k) const {
    const Vec3 d = chord_of(s, k.line);
    const auto [u, w] = perp(plane_of3(s.sketch, k.plane).normal);
    f().direction(chord_direction(s, k.line), unit_gradient(d, u) * s.scale);
    out.end_row();
    f().direction(chord_direction(s, k.line), unit_gradient(d, w) * s.scale);
    out.end_row();
    return true;
  }
  bool operator()(const Constraint3::PlaneDistance& k) const {
    plane_row(k.point, k.plane);
    return true;
  }
  bool operator()(const Constraint3::EqualCurvature&) const { return false; }
  bool operator()(const Constraint3::PointOnFace&) const { return false; }
  bool operator()(const Constraint3::Sharp&) const { return false; }
};

}  // namespace

// For a unit t, (t, u, w) is a right-handed set of unit vectors: t = Z gives u = X and w = Y. The
// pair can jump where perp_axis changes axis, so single rows may change there while their combined
// size does not.
std::pair<Vec3, Vec3> perp(Vec3 t) {
  const Vec3 e = perp_axis(t);
  const Vec3 u = unit3(e - t * t.dot(e));
  return {u, t.cross(u)};
}

// The components of v across t, zero when v points along t or against it. For t = Z, v = (0.6, 0,
// 0.8) and k = 10 the rows are 6 and 0.
std::array<double, 2> parallel_rows(Vec3 t, Vec3 v, double k) {
  const auto [u, w] = perp(t);
  return {k * u.dot(v), k * w.dot(v)};
}

void Spatial::residual(const Block& block, std::vector<double>& out) const {
  if (block.kind == Block::Kind::Entity) {
    arc_rows(*this, block.id, out);
    return;
  }
  const Constraint3* c = sketch.constraints.get(block.id);
  if (c == nullptr) base::panic("3D solver: missing relation " + std::to_string(block.id));
  std::visit(ResidualRows3{*this, block.id, out}, c->kind);
}

bool Spatial::gradient(const Block& block, GradientRows& out) const {
  const GradientRows3 rows{*this, out};
  if (block.kind == Block::Kind::Entity) {
    const Entity3::Arc* a = arc_of(sketch, block.id);
    if (a == nullptr) base::panic("3D solver: missing arc " + std::to_string(block.id));
    const Vec3 c = p(a->centre), sv = p(a->start) - c, ev = p(a->end) - c;
    const Frame3Rows fr{*this, out};
    rows.distance_terms(a->start, a->centre, 1.0);
    rows.distance_terms(a->end, a->centre, -1.0);
    out.end_row();
    fr.point(a->start, a->normal);
    fr.point(a->centre, a->normal * -1.0);
    // The row is normal·(start − centre), linear in the normal, so its gradient is simply that
    // offset.
    fr.normal(block.id, sv);
    out.end_row();
    fr.point(a->end, a->normal);
    fr.point(a->centre, a->normal * -1.0);
    fr.normal(block.id, ev);
    out.end_row();
    fr.normal(block.id, unit3(a->normal) * scale);
    out.end_row();
    return true;
  }
  const Constraint3* c = sketch.constraints.get(block.id);
  if (c == nullptr) base::panic("3D solver: missing relation " + std::to_string(block.id));
  const bool analytic = std::visit(
      [&](const auto& k) {
        // Picks the overload that also takes the relation's id where there is one, as for Tangent,
        // which looks up its joined ends by that id.
        if constexpr (requires { rows(k, block.id); })
          return rows(k, block.id);
        else
          return rows(k);
      },
      c->kind);
  // A refused relation leaves no rows behind, and the false result tells the caller to get the
  // derivatives another way.
  if (!analytic) out.clear();
  return analytic;
}

}  // namespace ombric_sketch::sketch3d::solve
