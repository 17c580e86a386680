// Where profile curves meet: exact line and circle cases, recursive subdivision of splines, and the
// box sweep that finds the pairs worth testing.
//
// Notation: tol is the tolerance; an angular offset o of a point on an arc is measured from the arc's
// start in its running direction, in [0, 2π). Positions on a segment are fractions of its length.
#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "ombric_sketch/order.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

using Line = Curve2::Line;
using Arc = Curve2::Arc;

// Cross products within this many units of rounding of |da|·|db| count as parallel.
constexpr double PARALLEL_ROUNDING = 16.0 * 2.220446049250313e-16;

// Inside the arc's angular range, with slack tol/radius past either end.
bool within_sweep(const Arc& arc, Vec2 p, double tol) {
  // An offset is never negative, so a point just before the start comes out near a full turn and
  // needs the second test. With radius 2 and tol 0.02 the slack is 0.01; an offset of 6.28 leaves
  // about 0.003 to the full turn and is accepted.
  const double o = angular_offset(arc, p);
  const double slack = tol / arc.radius;
  return o <= std::fabs(arc.sweep) + slack || FULL_TURN - o <= slack;
}

// Tests the whole circle and ignores the sweep, so callers that need a point on the arc itself
// also test its angular range.
bool on_circle(const Arc& arc, Vec2 p, double tol) { return std::fabs(p.distance(arc.centre) - arc.radius) <= tol; }

void line_line(const Line& a, const Line& b, double tol, Intersections& out) {
  const Vec2 da = a.end - a.start, db = b.end - b.start, w = b.start - a.start;
  const double la = da.length(), lb = db.length();
  const double c = da.cross(db);
  // The cross product is |da|·|db|·sin of the angle between them, so scaling the bound by both
  // lengths makes this a test of angle alone.
  if (std::fabs(c) <= la * lb * PARALLEL_ROUNDING) {
    // The quotient is the distance of b's start from a's line. Parallel lines further apart than
    // tol cannot meet, and the negated comparison also returns when the quotient is NaN.
    if (!(std::fabs(w.cross(da)) / la <= tol)) return;
    // Both ends of b are projected onto a as fractions of its length, then clipped to [0, 1]. With
    // a running from 0 to 10 and b from 12 to 8, s0 is 1.2 and s1 is 0.8, which leaves 0.8 to 1
    // shared: a length of 2, so an overlap if tol is smaller.
    const double s0 = da.dot(w) / (la * la), s1 = da.dot(b.end - a.start) / (la * la);
    const double hi = std::min(std::max(s0, s1), 1.0), lo = std::max(std::min(s0, s1), 0.0);
    if ((hi - lo) * la > tol) out.overlap = true;
    else if (hi >= lo - tol / la) out.points.push_back(a.start + da * ((lo + hi) / 2.0));
    return;
  }
  // Solves a.start + s·da = b.start + u·db by crossing both sides with db and with da. The
  // parallel case has returned by now, so c is not zero.
  const double s = w.cross(db) / c, u = w.cross(da) / c;
  // The slack is tol divided by each segment's own length, so the same distance is allowed past
  // the ends of short and long segments.
  if (-tol / la <= s && s <= 1.0 + tol / la && -tol / lb <= u && u <= 1.0 + tol / lb) out.points.push_back(a.start + da * s);
}

void line_arc(const Line& a, const Arc& b, double tol, Intersections& out) {
  const Vec2 da = a.end - a.start;
  const double f = da.length();
  const Vec2 d = da / f;
  // Distance from a's start to the foot of the perpendicular from the centre; e below is the
  // length of that perpendicular.
  const double along = (b.centre - a.start).dot(d);
  const double e = (a.start + d * along).distance(b.centre);
  if (!(e <= tol + b.radius)) return;
  // Half the chord the line cuts from the circle: radius 5 and e = 3 give 4. If the line passes
  // just outside the circle, the product is negative and is clamped to 0, so both candidates fall
  // on the foot and the same point may be added twice.
  const double h = std::sqrt(std::max((b.radius - e) * (b.radius + e), 0.0));
  for (const double g : {along - h, along + h}) {
    const Vec2 p = a.start + d * g;
    if (-tol <= g && g <= f + tol && on_circle(b, p, tol) && within_sweep(b, p, tol)) out.points.push_back(p);
  }
}

// Points of `first` at t = 0, ½, 1 that lie on `second`, both on one circle.
void arc_on_arc(const Arc& first, const Arc& second, double tol, Intersections& out) {
  const double sweep = std::fabs(second.sweep);
  const double slack = tol / second.radius;
  const double length = second.radius * sweep;
  for (const double t : {0.0, 0.5, 1.0}) {
    const Vec2 p = Curve2(first).evaluate(t);
    if (!on_circle(second, p, tol)) continue;
    const double o = angular_offset(second, p);
    double h = 0.0;
    // Fraction of the way along `second`. It stays 0 for a point that lies within the slack before
    // the start.
    if (o <= slack + sweep) h = std::fmin(o / sweep, 1.0);
    else if (!(FULL_TURN - o <= slack)) continue;
    out.points.push_back(p);
    // The middle of `first` lying on `second` counts as a shared stretch. An end counts only when
    // it is more than tol from both ends of `second`; otherwise the arcs merely touch there. With
    // length 10 and tol 0.1, h must lie between 0.01 and 0.99.
    if (t == 0.5 || (tol / length < h && h < 1.0 - tol / length)) out.overlap = true;
  }
}

void arc_arc(const Arc& a, const Arc& b, double tol, Intersections& out) {
  const Vec2 between = b.centre - a.centre;
  const double dist = between.length(), s = std::fabs(a.radius - b.radius);
  if (dist <= tol && s <= tol) {
    if (Curve2(a).full_circle() && Curve2(b).full_circle()) out.overlap = true;
    // Both directions are needed: a short arc inside a long one can miss the long arc's three
    // sample points, while its own samples all lie on the long arc.
    arc_on_arc(a, b, tol, out);
    arc_on_arc(b, a, tol, out);
    return;
  }
  // Rejects circles too far apart, one lying inside the other, and nearly concentric circles of
  // different radii. It also keeps the divisions by dist below away from zero.
  if (!(dist > tol && dist <= tol + a.radius + b.radius && dist >= s - tol)) return;
  const Vec2 u = between / dist;
  // Signed distance from a's centre to the common chord, measured towards b's centre. Radii 3 and
  // 4 at distance 5 give m = 1.8 and h = 2.4.
  const double m = (a.radius * a.radius - b.radius * b.radius + dist * dist) / (2.0 * dist);
  const double h = std::sqrt(std::max((a.radius - m) * (a.radius + m), 0.0));
  const Vec2 foot = a.centre + u * m, across = Vec2{-u.y, u.x} * h;
  for (const Vec2 p : {foot + across, foot - across}) {
    if (on_circle(a, p, tol) && on_circle(b, p, tol) && within_sweep(a, p, tol) && within_sweep(b, p, tol))
      out.points.push_back(p);
  }
}

// Both curves are lines or arcs.
void exact(const Curve2& a, const Curve2& b, double tol, Intersections& out) {
  const auto* la = a.as<Line>();
  const auto* lb = b.as<Line>();
  if (la != nullptr && lb != nullptr) line_line(*la, *lb, tol, out);
  else if (la != nullptr) line_arc(*la, *b.as<Arc>(), tol, out);
  else if (lb != nullptr) line_arc(*lb, *a.as<Arc>(), tol, out);
  else arc_arc(*a.as<Arc>(), *b.as<Arc>(), tol, out);
}

bool apart(const Box& a, const Box& b, double tol) {
  return a.min.x > b.max.x + tol || b.min.x > a.max.x + tol || a.min.y > b.max.y + tol || b.min.y > a.max.y + tol;
}

}  // namespace

Intersections intersections(const Curve2& a, const Curve2& b, double tolerance) {
  Intersections out;
  if (a.as<Curve2::Spline>() != nullptr || b.as<Curve2::Spline>() != nullptr)
    subdivided_intersections(a, b, 0, out, tolerance);
  else
    exact(a, b, tolerance, out);
  return out;
}

void subdivided_intersections(const Curve2& a, const Curve2& b, std::size_t depth, Intersections& found,
                              double tolerance) {
  // Prunes the recursion: only halves whose boxes come within the tolerance of each other are
  // divided further.
  if (apart(a.bounds(), b.bounds(), tolerance)) return;
  const bool force = depth >= MAX_DEPTH;
  const auto fa = flat(a, force, tolerance);
  if (!fa) {
    // Curve a is divided until it has a flat form before b is looked at, and depth counts the
    // splits of both curves together.
    for (const Curve2& half : halves(a)) subdivided_intersections(half, b, depth + 1, found, tolerance);
    return;
  }
  const auto fb = flat(b, force, tolerance);
  if (!fb) {
    for (const Curve2& half : halves(b)) subdivided_intersections(a, half, depth + 1, found, tolerance);
    return;
  }
  Intersections here;
  exact(*fa, *fb, tolerance, here);
  found.overlap = found.overlap || here.overlap;
  for (const Vec2 p : here.points) {
    // Neighbouring halves can both report a meeting at the point they share, so a point within the
    // tolerance of one already found is dropped.
    const bool known = std::any_of(found.points.begin(), found.points.end(),
                                   [&](const Vec2& q) { return q.distance(p) <= tolerance; });
    if (!known) found.points.push_back(p);
  }
}

std::vector<std::pair<std::size_t, std::size_t>> overlapping_pairs(std::span<const Box> boxes, double tolerance) {
  std::vector<double> lows(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) lows[i] = boxes[i].min.x;
  const std::vector<std::size_t> by_low = order::order_f64(lows);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t k = 0; k < by_low.size(); ++k) {
    const Box& bi = boxes[by_low[k]];
    for (std::size_t l = k + 1; l < by_low.size(); ++l) {
      const Box& bj = boxes[by_low[l]];
      // Boxes are visited by ascending left edge, so once one starts too far to the right, all
      // later ones do too.
      if (bj.min.x > bi.max.x + tolerance) break;
      if (bi.max.y + tolerance >= bj.min.y && bi.min.y <= bj.max.y + tolerance)
        pairs.emplace_back(std::min(by_low[k], by_low[l]), std::max(by_low[k], by_low[l]));
    }
  }
  // Each pair holds the lower index first and the list is sorted, so the result follows the order
  // of the boxes, not that of the sweep. Callers that report the first bad pair depend on this.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace ombric_sketch::profile
