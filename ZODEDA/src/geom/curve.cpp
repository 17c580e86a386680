// Curve kinds of the kernel: per-kind evaluation, sampling, bounds, inversion and copies, and the
// polyline's arc-length bookkeeping.
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/sample_trace.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/convert.hpp"
#include "base/order.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/placement.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::geom::curve {

using math::BBox;
using math::Frame;
using math::Vec3;
using nurbs::curve::NurbsCurve;
namespace place = geom::placement;

namespace {

using math::TWO_PI;
// Chord and angle of the sampling behind the chord-sum length.
constexpr double LENGTH_CHORD = 1e-4;
constexpr double LENGTH_ANGLE = 0.05;
// Circles and ellipses: a nearly flat ellipse makes the chord step vanish; never more samples than this.
constexpr double MAX_CONIC_STEPS = 100000.0;
// Polylines: gaps are split into steps of 200 chords, 1 to 16 of them.
constexpr double POLY_CHORDS_PER_STEP = 200.0;
constexpr std::size_t POLY_MAX_STEPS = 16;
// Break values closer than this are one.
constexpr double BREAK_GAP = tol::PARAM;
// NURBS chord refinement halves an interval at most this often.
constexpr int NURBS_MAX_DEPTH = 12;
// Halvings of an accepted NURBS interval's control polygon when checking that the piece stays near its chord.
constexpr int NURBS_HULL_DEPTH = 8;
// Relative step of the difference quotient on projected polyline segments.
constexpr double POLY_DIFF_STEP = 1e-4;
// Squared sine of the angle between two surfaces below which their cross product gives no tangent.
constexpr double POLY_TANGENT_FLOOR = 1e-12;
// Newton steps that refine a projected polyline's inversion.
constexpr int POLY_REFINE_STEPS = 4;
// Bisection steps of the point–ellipse distance.
constexpr int ELLIPSE_STEPS = 200;

// x brought into [0, p): a tiny negative remainder that rounds up to p itself gives 0.
double wrap(double x, double p) {
  // fmod keeps the sign of x, so -1 with p = 4 gives -1 and then 3. With p = 0 the remainder is
  // NaN, the last comparison fails and the result is 0.
  double r = std::fmod(x, p);
  if (r < 0.0) r += std::abs(p);
  return r < p ? r : 0.0;
}

Vec3 lerp(Vec3 a, Vec3 b, double s) { return a + (b - a) * s; }

double dist2(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return d.dot(d);
}

// Clamped projection parameter of p on segment [a, b].
double segment_param(Vec3 p, Vec3 a, Vec3 b) {
  // The floor on the divisor keeps a segment of no length from dividing by zero; its parameter
  // comes out as 0.
  const Vec3 d = b - a;
  return std::clamp((p - a).dot(d) / std::max(d.dot(d), tol::DIVISOR_FLOOR), 0.0, 1.0);
}

// A closed polyline has one more segment, from the last point back to the first: 4 points make 4
// segments closed and 3 open.
std::size_t segment_count(const PolyCurve& c) {
  const std::size_t n = c.pts.size();
  if (n == 0) return 0;
  return c.closed ? n : n - 1;
}

// (index, parameter) of the segment nearest to p; the first wins ties.
std::pair<std::size_t, double> nearest_segment(const PolyCurve& c, Vec3 p) {
  const std::size_t n = c.pts.size();
  std::size_t best = 0;
  double best_s = 0.0, best_d = INFINITY;
  for (std::size_t i = 0; i < segment_count(c); ++i) {
    const Vec3 a = c.pts[i], b = c.pts[(i + 1) % n];
    const double s = segment_param(p, a, b);
    const double d = dist2(p, lerp(a, b, s));
    // Squared distances order the same way as distances and save the root.
    if (base::total_less(d, best_d)) {
      best = i;
      best_s = s;
      best_d = d;
    }
  }
  return {best, best_s};
}

// Needs at least one point, since indices are taken modulo the number of points.
Vec3 poly_eval(const PolyCurve& c, double t) {
  const auto [i, s] = c.locate(t);
  const std::size_t n = c.pts.size();
  const Vec3 p = lerp(c.pts[i % n], c.pts[(i + 1) % n], s);
  // Vertices are returned as stored. Points between them are moved from the chord onto both
  // surfaces, and where that projection gives nothing the chord point stands.
  if (c.on && s > 0.0 && s < 1.0) {
    if (auto q = surface::project_to_intersection(c.on->first, c.on->second, p)) return *q;
  }
  return p;
}

// The parameter is arc length along the chords, so without surfaces the derivative is the unit
// direction of the chord. With surfaces it is a difference quotient of poly_eval, since the
// projected points no longer follow the chord.
Vec3 poly_deriv(const PolyCurve& c, double t) {
  const auto [i, s] = c.locate(t);
  const std::size_t n = c.pts.size();
  const Vec3 chord = c.pts[(i + 1) % n] - c.pts[i % n];
  if (c.on) {
    const double len = c.cum[i + 1] - c.cum[i];
    // ta is the parameter at which the segment starts. The window of h either side is cut to the
    // segment, so that it does not reach across a corner; at a vertex the quotient becomes
    // one-sided. For a segment of length 2 starting at 0, t = 0 uses 0 to 0.0002.
    const double ta = t - s * len, h = POLY_DIFF_STEP * len;
    const double lo = std::max(t - h, ta), hi = std::min(t + h, ta + len);
    if (hi - lo > tol::DIVISOR_FLOOR) return (poly_eval(c, hi) - poly_eval(c, lo)) / (hi - lo);
  }
  const double len = chord.length();
  // A chord without length has no direction, so a fixed unit vector stands in and callers do not
  // divide by zero.
  if (len <= tol::DIVISOR_FLOOR) return {1.0, 0.0, 0.0};
  return chord / len;
}

// poly_deriv kept to its part along the surfaces' common tangent at the middle of the step: the projection
// stops at a residual relative to the distance from the origin, which lies across the curve and which the
// short step magnifies.
Vec3 poly_deriv_fine(const PolyCurve& c, double t) {
  const auto [i, s] = c.locate(t);
  if (!c.on) return poly_deriv(c, t);
  const double len = c.cum[i + 1] - c.cum[i];
  const double ta = t - s * len, h = POLY_DIFF_STEP * len;
  const double lo = std::max(t - h, ta), hi = std::min(t + h, ta + len);
  // Written as a negation so that a NaN width also falls back to poly_deriv.
  if (!(hi - lo > tol::DIVISOR_FLOOR)) return poly_deriv(c, t);
  const Vec3 a = poly_eval(c, lo), b = poly_eval(c, hi);
  const Vec3 d = (b - a) / (hi - lo);
  const Vec3 m = (a + b) * 0.5;
  // The curve lies on both surfaces, so its tangent is perpendicular to both gradients and runs
  // along their cross product. Without either gradient the plain quotient is returned.
  const auto g1 = c.on->first.grad(m), g2 = c.on->second.grad(m);
  if (!g1 || !g2) return d;
  const Vec3 w = g1->cross(*g2);
  const double ww = w.dot(w);
  if (!(ww > POLY_TANGENT_FLOOR)) return d;
  // Projects d onto w; dividing by ww makes up for w not having unit length, and the sign of w
  // cancels. With d = (1, 0.1, 0) and w = (2, 0, 0), w.dot(d) is 2 and ww is 4, which gives (1, 0,
  // 0).
  return w * (w.dot(d) / ww);
}

// Values equal within BREAK_GAP of the last kept one are dropped.
void push_break(std::vector<double>& out, double v) {
  // Only the last kept value is compared, so values must arrive in ascending order for close ones
  // to be found.
  if (out.empty() || !(std::abs(v - out.back()) < BREAK_GAP)) out.push_back(v);
}

// Evenly spaced parameters whose step meets both the chord and the angle limit; rho is the radius
// that the chord limit is worked out for.
std::vector<double> sample_conic(double rho, double t0, double t1, double chord, double angle) {
  double step = angle;
  // An arc of radius rho and angle s rises rho * (1 - cos(s / 2)) above its chord, and this solves
  // that for s. With rho = 1 and chord = 0.5 it gives about 2.09, which angle may then lower. Once
  // chord reaches rho the angle alone decides.
  if (chord < rho) step = std::min(2.0 * std::acos(1.0 - chord / rho), angle);
  // Rounded up so that the step does not exceed its limit: a full turn at a step of 0.5 gives
  // 12.57, so 13 intervals and 14 values.
  const double want = std::ceil((t1 - t0) / step);
  // NaN and negative counts give 0; a vanishing step is capped instead of running away.
  const auto n = std::max<std::size_t>(base::saturating_cast<std::size_t>(std::min(want, MAX_CONIC_STEPS)), 1);
  std::vector<double> out(n + 1);
  for (std::size_t i = 0; i <= n; ++i) out[i] = t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n);
  return out;
}

// The vertices inside the range become breaks, so no step runs across a corner, and the gaps
// between breaks are then divided evenly.
std::vector<double> sample_poly(const PolyCurve& c, double t0, double t1, double chord) {
  std::vector<double> vertices;
  auto take = [&](double v) {
    // Strictly inside, because t0 and t1 are added on their own below.
    if (v > t0 && v < t1) vertices.push_back(v);
  };
  if (c.closed) {
    const double len = c.total();
    // base is where the period holding t0 starts. Three periods from there cover a range of up to
    // two periods wherever it begins: with length 10 and t0 = -3, base is -10 and the vertices
    // reach up to 20. The point where two periods join is taken twice and merged by push_break.
    const double base = len * std::floor(t0 / len);
    for (int period = 0; period < 3; ++period)
      for (double v : c.cum) take(base + period * len + v);
  } else {
    for (double v : c.cum) take(v);
  }
  std::vector<double> all{t0};
  all.insert(all.end(), vertices.begin(), vertices.end());
  all.push_back(t1);
  std::stable_sort(all.begin(), all.end(), base::TotalLess{});
  std::vector<double> breaks;
  for (double v : all) push_break(breaks, v);
  std::vector<double> out{breaks.front()};
  // The lower limit keeps a chord of 0 from making the piece length 0, which is divided by below.
  const double piece = std::max(POLY_CHORDS_PER_STEP * chord, BREAK_GAP);
  for (std::size_t g = 0; g + 1 < breaks.size(); ++g) {
    const double u = breaks[g], w = breaks[g + 1];
    // With chord 0.0001 a piece is 0.02 long, so a gap of 0.05 gives 3 steps, while a gap of 1
    // would give 50 and is held to 16.
    const std::size_t k =
        std::clamp<std::size_t>(base::saturating_cast<std::size_t>(std::ceil((w - u) / piece)), 1, POLY_MAX_STEPS);
    // Starts at 1 because the start of the gap is already in out.
    for (std::size_t j = 1; j <= k; ++j) out.push_back(u + (w - u) * static_cast<double>(j) / static_cast<double>(k));
  }
  return out;
}

double segment_distance(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  const double s = std::clamp((p - a).dot(d) / std::max(d.dot(d), tol::DIVISOR_FLOOR), 0.0, 1.0);
  return (p - (a + d * s)).length();
}

// Tables of the hull test, set up once per sampling.
struct HullScratch {
  std::array<nurbs::Hp, nurbs::knot::MAX_INTO_DEGREE + 1> d;
  std::array<Vec3, nurbs::knot::MAX_INTO_DEGREE + 1> ctrl;
};

// Control points of the piece of c over [lo, hi], which lies in one knot span, into scratch.ctrl: the blossom
// values b(lo, …, lo, hi, …, hi) by de Boor steps in homogeneous form; false beyond MAX_INTO_DEGREE.
bool piece_ctrl(const NurbsCurve& c, double lo, double hi, HullScratch& scratch) {
  const std::size_t p = c.degree;
  // The scratch tables end at this degree; the caller then takes the control points from a trimmed
  // copy instead.
  if (p > nurbs::knot::MAX_INTO_DEGREE) return false;
  // The middle of the piece names the span, since an end that sits on a knot could name the
  // neighbouring one.
  const std::size_t s = nurbs::knot::find_span(c.knots, p, 0.5 * (lo + hi));
  auto& d = scratch.d;
  auto& out = scratch.ctrl;
  // Control point k takes lo p - k times and hi k times. For a cubic, k = 0 is the curve point at
  // lo, k = 1 is b(lo, lo, hi) and k = 3 is the point at hi.
  for (std::size_t k = 0; k <= p; ++k) {
    // Loaded afresh for each k because the steps below overwrite d in place.
    for (std::size_t i = 0; i <= p; ++i) d[i] = nurbs::Hp::of(c.ctrl[s - p + i], c.weights[s - p + i]);
    for (std::size_t r = 1; r <= p; ++r) {
      const double x = r <= p - k ? lo : hi;
      // Runs downwards so that d[i - 1] still holds the value of the previous round.
      for (std::size_t i = p; i >= r; --i) {
        // As r <= i <= p, k0 is at or before the start of the span and k1 at or after its end, so
        // k1 - k0 is positive for a span of nonzero length.
        const double k0 = c.knots[s - p + i], k1 = c.knots[s + i + 1 - r];
        const double alpha = (x - k0) / (k1 - k0);
        d[i] = d[i - 1] * (1.0 - alpha) + d[i] * alpha;
      }
    }
    out[k] = d[p].point();
  }
  return true;
}

// True when the curve between a and b (points pa and pb, midpoint pm) leaves the chord segment by more than
// chord. With positive weights each piece lies in the hull of its control points, so a piece whose control
// points all lie near the chord is settled; the others are halved until one of their points lies too far, or
// the depth runs out.
bool leaves_chord(const NurbsCurve& c, double a, double b, Vec3 pa, Vec3 pb, Vec3 pm, double chord,
                  HullScratch& scratch) {
  // Without positive weights the curve may leave the hull of its control points and the test
  // proves nothing, so it asks for no split.
  for (double w : c.weights)
    if (!(w > 0.0)) return false;
  struct Piece {
    double lo, hi;
    int depth;
  };
  // Depth first, one pending sibling per level.
  std::array<Piece, NURBS_HULL_DEPTH + 2> stack;
  std::size_t top_at = 0;
  stack[top_at++] = {a, b, 0};
  const auto& ctrl = scratch.ctrl;
  while (top_at > 0) {
    const Piece top = stack[--top_at];
    double bound = 0.0;
    if (piece_ctrl(c, top.lo, top.hi, scratch)) {
      for (std::size_t k = 0; k <= c.degree; ++k) bound = std::fmax(bound, segment_distance(ctrl[k], pa, pb));
    } else {
      for (const Vec3& q : c.trimmed(top.lo, top.hi).ctrl) bound = std::fmax(bound, segment_distance(q, pa, pb));
    }
    // The points within chord of a segment form a convex set, so if the control points lie in it,
    // their hull and the curve piece do too.
    if (bound <= chord) continue;
    const double m = 0.5 * (top.lo + top.hi);
    // The first midpoint comes from the caller, which has evaluated it already; deeper ones are
    // evaluated here.
    if (segment_distance(top.depth == 0 ? pm : c.point(m), pa, pb) > chord) return true;
    // At the last depth an undecided piece is taken as near, although its control points reach
    // further out.
    if (top.depth >= NURBS_HULL_DEPTH) continue;
    // The upper half goes in first, so the lower half is looked at next.
    stack[top_at++] = {m, top.hi, top.depth + 1};
    stack[top_at++] = {top.lo, m, top.depth + 1};
  }
  return false;
}

// The sampling of trace (taken at a chord no coarser) at this chord: an interval the finer chord kept is kept,
// and one it split is split again when its findings say so at this chord, looked for afresh only where they
// were not reached (the turn of its tangents) or depend on the chord (the hull test).
std::vector<double> replay_nurbs(const NurbsCurve& c, const SampleTrace& trace, double chord) {
  // Nodes stand in the order they were visited: an interval, then its whole first half, then its
  // second half.
  const auto& nodes = trace.nodes;
  std::vector<double> out{trace.t0};
  const double negligible = c.negligible_size();
  const double cos_angle = std::cos(trace.angle);
  HullScratch scratch;
  std::size_t i = 0;
  while (i < nodes.size()) {
    const SampleTrace::Node& n = nodes[i];
    bool split = false;
    if (n.split) {
      // The tests run in the same order as in sample_nurbs: midpoint offset, turn of the tangents,
      // hull.
      split = n.off > chord;
      if (!split) {
        bool turn = n.turn == 1;
        // A negative turn means that the finer chord split on the offset alone, before the
        // tangents were asked for.
        if (n.turn < 0) {
          const auto ta = c.tangent_with(n.a, negligible);
          const auto tb = c.tangent_with(n.b, negligible);
          turn = ta && tb && ta->dot(*tb) < cos_angle;
        }
        split = turn || leaves_chord(c, n.a, n.b, n.pa, n.pb, n.pm, chord, scratch);
      }
    }
    if (split) {
      ++i;  // its first half follows it
      continue;
    }
    out.push_back(n.b);
    // Past the intervals the finer chord made of this one.
    for (std::size_t open = 1; open > 0; ++i) open += nodes[i].split ? 1 : -1;
  }
  return out;
}

// Halves each knot interval until its midpoint offset, the turn of its end tangents and the hull
// test all allow the chord, or the depth limit is reached. Intervals are worked through from left
// to right, so the result ascends.
std::vector<double> sample_nurbs(const NurbsCurve& c, double t0, double t1, double chord, double angle,
                                 SampleTrace* trace = nullptr) {
  // Drops whatever the trace held before and marks it as recorded; its nodes are filled in as
  // intervals are visited.
  if (trace) *trace = {t0, t1, chord, angle, true, {}};
  // Breaking at the inner knots keeps each interval inside one knot span, which piece_ctrl relies
  // on.
  std::vector<double> breaks{t0};
  for (double k : c.knots)
    if (k > t0 && k < t1) push_break(breaks, k);
  push_break(breaks, t1);
  std::vector<double> out{breaks.front()};
  const double negligible = c.negligible_size();
  const double cos_angle = std::cos(angle);
  // A tangent, once it has been asked for.
  struct Tangent {
    bool known = false;
    std::optional<Vec3> t;
  };
  // An interval with the curve points at its ends, each evaluated once, and their tangents once known.
  struct Interval {
    double a, b;
    int depth;
    Vec3 pa, pb;
    Tangent ta, tb;
  };
  const auto tangent = [&](Tangent& t, double at) -> const std::optional<Vec3>& {
    // known is set even if the curve has no tangent there, so a missing one is not looked for
    // twice.
    if (!t.known) t = {true, c.tangent_with(at, negligible)};
    return t.t;
  };
  std::vector<Interval> stack;
  HullScratch scratch;
  Tangent last;
  // NaN equals nothing, so no tangent is reused before the first one has been stored.
  double last_at = NAN;
  // Neighbouring knot intervals share an end, so its point is carried over instead of being
  // evaluated again.
  Vec3 next_start = c.point(breaks.front());
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const Vec3 end = c.point(breaks[i + 1]);
    stack.push_back({breaks[i], breaks[i + 1], 0, next_start, end, {}, {}});
    next_start = end;
    while (!stack.empty()) {
      // Taken as a copy because the stack entry is replaced when the interval is split.
      Interval top = stack.back();
      const double m = 0.5 * (top.a + top.b);
      bool split = false;
      Vec3 pm;
      SampleTrace::Node* seen = nullptr;
      // The defaults, turn unknown and no split, stay as they are for an interval at the depth
      // limit. The pointer is used only within this round, since the next emplace_back may move
      // the nodes.
      if (trace) seen = &trace->nodes.emplace_back(SampleTrace::Node{top.a, top.b, top.pa, top.pb, {}, 0.0, -1, false});
      // Twelve halvings allow at most 4096 pieces for one knot interval.
      if (top.depth < NURBS_MAX_DEPTH) {
        pm = c.point(m);
        // Compares the curve's midpoint with the midpoint of the chord, not with its nearest
        // point, so uneven speed along a straight piece also counts as an offset.
        const double off = (pm - (top.pa + top.pb) * 0.5).length();
        // The offset needs one curve point, so it is tried before the tangents and the hull test.
        if (off > chord) {
          split = true;
        } else {
          // The interval after an accepted one starts where it ended: reuse that tangent.
          if (!top.ta.known && top.a == last_at) top.ta = last;
          const auto& ta = tangent(top.ta, top.a);
          const auto& tb = tangent(top.tb, top.b);
          last_at = top.b;
          last = top.tb;
          const bool turn = ta && tb && ta->dot(*tb) < cos_angle;
          if (seen) seen->turn = turn ? 1 : 0;
          // The hull test catches an S-shaped piece whose midpoint lies on the chord and whose end
          // tangents agree, which the other two tests miss.
          split = turn || leaves_chord(c, top.a, top.b, top.pa, top.pb, pm, chord, scratch);
        }
        if (seen) {
          seen->pm = pm;
          seen->off = off;
          seen->split = split;
        }
      }
      if (!split) {
        // Only the right end is added; the left end is already in out, from the previous interval
        // or as the first break.
        out.push_back(top.b);
        stack.pop_back();
        continue;
      }
      // The right half takes the place of the interval and the left half goes on top, so [0, 1]
      // leaves [0.5, 1] below [0, 0.5]. Both inherit the known end points and tangents; the
      // tangent at the middle is left to be found when needed.
      stack.back() = {m, top.b, top.depth + 1, pm, top.pb, {}, top.tb};
      stack.push_back({top.a, m, top.depth + 1, top.pa, pm, top.ta, {}});
    }
  }
  return out;
}

// The chords join points of the curve, so apart from rounding the sum does not exceed the true arc
// length.
double chord_sum(const Curve& c, double t0, double t1) {
  const auto s = c.sample(t0, t1, LENGTH_CHORD, LENGTH_ANGLE);
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) sum += c.eval(s[i]).distance(c.eval(s[i + 1]));
  return sum;
}

BBox around(Vec3 o, Vec3 half) { return {o - half, o + half}; }

// Takes the nearest point on the chords as a start and, if the polyline lies on surfaces, refines
// it against the projected curve.
double poly_param_of(const PolyCurve& c, Vec3 p, const Curve& whole) {
  if (c.pts.size() < 2) return 0.0;
  const auto [i, s] = nearest_segment(c, p);
  // Turns the fraction on the segment into arc length: with cum 2 and 5 at the ends and s = 0.5 it
  // is 3.5.
  const double start = c.cum[i] + s * (c.cum[i + 1] - c.cum[i]);
  if (!c.on) return start;
  // The tolerance grows with the distance of p from the origin, as the rounding error of
  // coordinates does.
  const double tol = tol::REFINE * std::max(p.length(), 1.0);
  double t = start;
  for (int step = 0; step < POLY_REFINE_STEPS; ++step) {
    // The derivative is close to unit length, so the part of the gap along it serves directly as
    // the parameter step.
    const double dt = (p - whole.eval(t)).dot(whole.deriv(t));
    t += dt;
    if (std::abs(dt) < tol) break;
  }
  if (c.closed) t = wrap(t, c.total());
  // The refined value is dropped if it lies farther from p than the start, so the steps cannot
  // make the answer worse.
  return base::total_less(dist2(whole.eval(start), p), dist2(whole.eval(t), p)) ? start : t;
}

// A polyline with every vertex and both surfaces moved; arc lengths times k.
template <class PointFn, class SurfaceFn>
Curve map_poly(const PolyCurve& c, PointFn&& point, SurfaceFn&& surf, double k = 1.0) {
  // The copy keeps its stored arc lengths, scaled when k is not 1, instead of measuring the moved
  // points again.
  PolyCurve out = c;
  for (Vec3& q : out.pts) q = point(q);
  if (k != 1.0)
    for (double& v : out.cum) v *= k;
  if (out.on) out.on = std::pair{surf(out.on->first), surf(out.on->second)};
  return Curve::Poly{std::make_shared<const PolyCurve>(std::move(out))};
}

template <class PointFn>
Curve map_nurbs(const NurbsCurve& c, PointFn&& point) {
  return Curve::Nurbs{std::make_shared<const NurbsCurve>(c.map_points(point))};
}

// Joins several lambdas into one callable, so std::visit picks the one for the curve kind; a kind
// that no lambda accepts fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

// ---- Polylines ----

PolyCurve PolyCurve::new_(std::vector<Vec3> pts, bool closed,
                          std::optional<std::pair<surface::Surface, surface::Surface>> on) {
  // cum holds the arc length at each vertex and, for a closed polyline, the total as one more
  // entry. A closed unit square gives 0, 1, 2, 3, 4.
  PolyCurve c;
  c.cum.reserve(pts.size() + 1);
  // Present even without points, so cum is never empty.
  c.cum.push_back(0.0);
  for (std::size_t i = 1; i < pts.size(); ++i) c.cum.push_back(c.cum.back() + pts[i].distance(pts[i - 1]));
  // Reads pts, so it has to come before the points are moved out below.
  if (closed && !pts.empty()) c.cum.push_back(c.cum.back() + pts.front().distance(pts.back()));
  c.pts = std::move(pts);
  c.closed = closed;
  c.on = std::move(on);
  return c;
}

// Gives the segment that holds t and the fraction along it. Values outside the range wrap round on
// a closed polyline and are held at the ends of an open one.
std::pair<std::size_t, double> PolyCurve::locate(double t) const {
  if (cum.size() < 2) return {0, 0.0};
  const double len = cum.back();
  t = closed ? wrap(t, len) : std::clamp(t, 0.0, len);
  if (closed && !(len > 0.0)) t = 0.0;
  // Finds the first entry not below t. An exact hit belongs to the segment starting there;
  // otherwise the segment before holds t. With cum 0, 2, 5, t = 2 gives segment 1 at 0 and t = 3
  // gives segment 1 at 1/3.
  const auto it = std::lower_bound(cum.begin(), cum.end(), t);
  auto i = static_cast<std::size_t>(it - cum.begin());
  if (it == cum.end() || *it != t) i = i == 0 ? 0 : i - 1;
  // At the end of an open polyline the hit is the last vertex, where no segment starts, so the
  // last segment is given with fraction 1.
  i = std::min(i, cum.size() - 2);
  const double span = cum[i + 1] - cum[i];
  return {i, span > 0.0 ? (t - cum[i]) / span : 0.0};
}

// Works the points in one after another, each against the polyline as changed by those before it,
// so their order can matter.
PolyCurve PolyCurve::through(std::span<const Vec3> points) const {
  std::vector<Vec3> out = pts;
  // Without a segment there is nowhere to place the points, and they are left out.
  if (segment_count(*this) == 0) return new_(std::move(out), closed, on);
  for (const Vec3& p : points) {
    // cum stays empty in the probe, as nearest_segment looks at pts and closed alone.
    PolyCurve probe;
    probe.pts = out;
    probe.closed = closed;
    const auto [i, s] = nearest_segment(probe, p);
    // A point nearest to an end of the segment replaces that vertex; one nearest to its inside
    // becomes a new vertex between the two.
    if (s <= 0.0) {
      out[i] = p;
    } else if (s >= 1.0) {
      // The modulo leads from the closing segment back to the first point.
      out[(i + 1) % out.size()] = p;
    } else {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(i + 1), p);
    }
  }
  // Measures the arc lengths again, so parameters of the old polyline need not name the same
  // points on the new one.
  return new_(std::move(out), closed, on);
}

// ---- Curves ----

Vec3 Curve::eval(double t) const {
  // On a polyline t is arc length, on a circle an angle in radians. On an ellipse it is the angle
  // inside the cosine and sine, which differs from the direction seen from the centre unless a
  // equals b.
  return std::visit(Overload{
                        [&](const Line& l) { return l.o + t * l.d; },
                        [&](const Circle& c) { return c.f.o + c.r * (std::cos(t) * c.f.x + std::sin(t) * c.f.y); },
                        [&](const Ellipse& e) { return e.f.o + e.a * std::cos(t) * e.f.x + e.b * std::sin(t) * e.f.y; },
                        [&](const Poly& p) { return poly_eval(*p.c, t); },
                        [&](const Nurbs& n) { return n.c->point(t); },
                    },
                    kind);
}

Vec3 Curve::deriv(double t) const {
  return std::visit(Overload{
                        [&](const Line& l) { return l.d; },
                        [&](const Circle& c) { return c.r * (-std::sin(t) * c.f.x + std::cos(t) * c.f.y); },
                        [&](const Ellipse& e) { return -e.a * std::sin(t) * e.f.x + e.b * std::cos(t) * e.f.y; },
                        [&](const Poly& p) { return poly_deriv(*p.c, t); },
                        [&](const Nurbs& n) { return n.c->derivs(1, t)[1]; },
                    },
                    kind);
}

std::pair<Vec3, Vec3> Curve::eval_deriv(double t) const {
  using R = std::pair<Vec3, Vec3>;
  // The expressions of eval and deriv over the shared cosine and sine.
  return std::visit(Overload{
                        [&](const Line& l) { return R{l.o + t * l.d, l.d}; },
                        [&](const Circle& c) {
                          const double ct = std::cos(t), st = std::sin(t);
                          return R{c.f.o + c.r * (ct * c.f.x + st * c.f.y), c.r * (-st * c.f.x + ct * c.f.y)};
                        },
                        [&](const Ellipse& e) {
                          const double ct = std::cos(t), st = std::sin(t);
                          return R{e.f.o + e.a * ct * e.f.x + e.b * st * e.f.y, -e.a * st * e.f.x + e.b * ct * e.f.y};
                        },
                        [&](const Poly&) { return R{eval(t), deriv(t)}; },
                        [&](const Nurbs&) { return R{eval(t), deriv(t)}; },
                    },
                    kind);
}

// Differs from deriv for polylines alone.
Vec3 Curve::deriv_fine(double t) const {
  if (const auto* p = as<Poly>()) return poly_deriv_fine(*p->c, t);
  return deriv(t);
}

std::pair<Vec3, Vec3> Curve::eval_deriv_fine(double t) const {
  if (const auto* p = as<Poly>()) return {poly_eval(*p->c, t), poly_deriv_fine(*p->c, t)};
  return eval_deriv(t);
}

// A line has no ends and so no domain.
std::optional<std::pair<double, double>> Curve::domain() const {
  using R = std::optional<std::pair<double, double>>;
  return std::visit(Overload{
                        [](const Line&) -> R { return std::nullopt; },
                        [](const Circle&) -> R { return std::pair{0.0, TWO_PI}; },
                        [](const Ellipse&) -> R { return std::pair{0.0, TWO_PI}; },
                        [](const Poly& p) -> R { return std::pair{0.0, p.c->total()}; },
                        [](const Nurbs& n) -> R { return std::pair{n.c->t0(), n.c->t1()}; },
                    },
                    kind);
}

// A NURBS curve reports no period, even if its ends meet.
std::optional<double> Curve::period() const {
  if (as<Circle>() || as<Ellipse>()) return TWO_PI;
  if (const Poly* p = as<Poly>(); p && p->c->closed) return p->c->total();
  return std::nullopt;
}

// Lines and polylines are measured by their parameter and circles by angle times radius, so a
// reversed range gives a negative length. Ellipses and NURBS curves are summed over sampled
// chords.
double Curve::length(double t0, double t1) const {
  if (as<Line>()) return t1 - t0;
  if (const Circle* c = as<Circle>()) return (t1 - t0) * c->r;
  if (as<Poly>()) return t1 - t0;
  return chord_sum(*this, t0, t1);
}

double Curve::length_bound(double t0, double t1) const {
  if (as<Line>() || as<Poly>()) return t1 - t0;
  if (const Circle* c = as<Circle>()) return (t1 - t0) * c->r;
  // The speed on an ellipse is at most its larger half axis. For a = 3 and b = 1 a quarter turn is
  // bounded by 4.71, while its true length is about 3.34.
  if (const Ellipse* e = as<Ellipse>()) return (t1 - t0) * std::max(e->a, e->b);
  // Positive weights: knot insertion puts every new control point on a leg of the old polygon, so the polygon
  // of the control points whose support meets [t0, t1] never gets shorter than that arc.
  const NurbsCurve& n = *as<Nurbs>()->c;
  const double lo = std::max(t0, n.t0()), hi = std::min(t1, n.t1());
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < n.ctrl.size(); ++i) {
    // Control point i acts between knots i and i + degree + 1; a leg counts when both of its end
    // points act inside the range.
    const bool meets = n.knots[i] < hi && n.knots[i + n.degree + 1] > lo;
    const bool next_meets = n.knots[i + 1] < hi && n.knots[i + n.degree + 2] > lo;
    if (meets && next_meets) sum += n.ctrl[i].distance(n.ctrl[i + 1]);
  }
  return sum;
}

// A first-order estimate from the speed at t; the floor keeps a point of zero speed from dividing
// by zero.
double Curve::dt_for_length(double t, double len) const {
  return len / std::max(deriv(t).length(), tol::DIVISOR_FLOOR);
}

std::vector<double> Curve::sample(double t0, double t1, double chord, double angle) const {
  return std::visit(Overload{
                        [&](const Line&) { return std::vector<double>{t0, t0 + (t1 - t0)}; },
                        [&](const Circle& c) { return sample_conic(c.r, t0, t1, chord, angle); },
                        [&](const Ellipse& e) {
                          // The largest radius of curvature of the ellipse, found at its flattest
                          // points: a = 3 and b = 1 give 9. Using it everywhere makes the step fit
                          // the largest radius while angle still limits it.
                          const double rho = std::max(e.a, e.b) * std::max(e.a, e.b) / std::min(e.a, e.b);
                          return sample_conic(rho, t0, t1, chord, angle);
                        },
                        [&](const Poly& p) { return sample_poly(*p.c, t0, t1, chord); },
                        [&](const Nurbs& n) { return sample_nurbs(*n.c, t0, t1, chord, angle); },
                    },
                    kind);
}

// A line refills the storage of out; for the other kinds it is replaced by the vector that sample
// returns.
void Curve::sample_into(double t0, double t1, double chord, double angle, std::vector<double>& out) const {
  if (as<Line>()) {
    out.assign({t0, t0 + (t1 - t0)});
    return;
  }
  out = sample(t0, t1, chord, angle);
}

// Answers from the trace when it can and records a new one when the chord is finer or nothing is
// recorded. With a trace at 0.01, asking for 0.1 on the same range replays it, 0.1 on another
// range samples plainly and keeps the trace, and 0.001 samples anew and overwrites it.
std::vector<double> sample_traced(const Curve& c, double t0, double t1, double chord, double angle,
                                  SampleTrace& trace) {
  const Curve::Nurbs* n = c.as<Curve::Nurbs>();
  // Other kinds neither read nor change the trace.
  if (!n) return c.sample(t0, t1, chord, angle);
  // Bit for bit: the replay holds only for the very range and angle that were traced.
  const auto same = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  };
  if (trace.recorded && same(trace.t0, t0) && same(trace.t1, t1) && same(trace.angle, angle) && trace.chord <= chord)
    return replay_nurbs(*n->c, trace, chord);
  if (trace.recorded && !(chord < trace.chord)) return c.sample(t0, t1, chord, angle);
  return sample_nurbs(*n->c, t0, t1, chord, angle, &trace);
}

// Lines and NURBS curves use their end points and control points. Circles, ellipses, polylines and
// NURBS curves ignore the range and give a box for the whole curve, which can be larger than the
// arc needs.
BBox Curve::bound(double t0, double t1) const {
  return std::visit(Overload{
                        [&](const Line&) {
                          BBox b;
                          b.grow(eval(t0));
                          b.grow(eval(t1));
                          return b;
                        },
                        [&](const Circle& c) {
                          // Along one world axis the circle moves as x * cos(t) + y * sin(t),
                          // whose greatest value is sqrt(x * x + y * y); x and y are the parts of
                          // the two frame axes along that world axis.
                          auto h = [&](double x, double y) { return c.r * std::sqrt(x * x + y * y); };
                          return around(c.f.o, {h(c.f.x.x, c.f.y.x), h(c.f.x.y, c.f.y.y), h(c.f.x.z, c.f.y.z)});
                        },
                        [&](const Ellipse& e) {
                          auto h = [&](double x, double y) { return std::hypot(e.a * x, e.b * y); };
                          return around(e.f.o, {h(e.f.x.x, e.f.y.x), h(e.f.x.y, e.f.y.y), h(e.f.x.z, e.f.y.z)});
                        },
                        [&](const Poly& p) {
                          // Evaluation may pull points off the chords onto the surfaces, so the
                          // box of the vertices is widened by half the longest segment on all
                          // sides.
                          BBox b = BBox::of_points(p.c->pts);
                          double longest = 0.0;
                          for (std::size_t i = 0; i + 1 < p.c->cum.size(); ++i)
                            longest = std::max(longest, p.c->cum[i + 1] - p.c->cum[i]);
                          const Vec3 half{0.5 * longest, 0.5 * longest, 0.5 * longest};
                          if (!b.is_empty()) b = {b.min - half, b.max + half};
                          return b;
                        },
                        [&](const Nurbs& n) { return BBox::of_points(n.c->ctrl); },
                    },
                    kind);
}

double Curve::param_of(Vec3 p) const {
  return std::visit(Overload{
                        [&](const Line& l) { return (p - l.o).dot(l.d); },
                        [&](const Circle& c) {
                          const Vec3 q = p - c.f.o;
                          // atan2 gives negative angles below the x axis, and wrap brings them
                          // into one turn: -pi / 2 becomes 3 * pi / 2.
                          return wrap(std::atan2(q.dot(c.f.y), q.dot(c.f.x)), TWO_PI);
                        },
                        [&](const Ellipse& e) {
                          // Taken into the frame of the ellipse, where ellipse_closest expects the
                          // centre at the origin and the half axes along x and y.
                          const Vec3 q = p - e.f.o;
                          return wrap(ellipse_closest(e.a, e.b, q.dot(e.f.x), q.dot(e.f.y)), TWO_PI);
                        },
                        [&](const Poly& c) { return poly_param_of(*c.c, p, *this); },
                        [&](const Nurbs& n) { return n.c->closest_param(p); },
                    },
                    kind);
}

// Gives a parameter within [lo, hi], moving by whole periods where the curve has one and clamping
// otherwise.
double Curve::param_in(Vec3 p, double lo, double hi) const {
  const double t = param_of(p);
  if (const auto per = period()) {
    // The first parameter at or after lo that names the point. With lo = 3, hi = 5, a period of 2
    // * pi and t = 1 it is 7.28, past hi. One period back it is 1, which is 2 from lo, while 7.28
    // is 2.28 from hi, so lo is returned.
    const double h = lo + wrap(t - lo, *per);
    if (h <= hi) return h;
    return std::abs(h - *per - lo) < std::abs(h - hi) ? lo : hi;
  }
  return std::clamp(t, lo, hi);
}

// The direction of a line is kept, so a point at t moves to k * t, and polyline arc lengths grow
// by k as well. Circles and ellipses keep their angles.
Curve Curve::scaled(Vec3 c, double k) const {
  return std::visit(Overload{
                        [&](const Line& l) -> Curve { return Line{place::scale_point(l.o, c, k), l.d}; },
                        [&](const Circle& x) -> Curve { return Circle{place::scale_frame(x.f, c, k), k * x.r}; },
                        [&](const Ellipse& e) -> Curve {
                          return Ellipse{place::scale_frame(e.f, c, k), k * e.a, k * e.b};
                        },
                        [&](const Poly& p) -> Curve {
                          return map_poly(
                              *p.c, [&](Vec3 q) { return place::scale_point(q, c, k); },
                              [&](const surface::Surface& s) { return s.scaled(c, k); }, k);
                        },
                        [&](const Nurbs& n) -> Curve {
                          return map_nurbs(*n.c, [&](Vec3 q) { return place::scale_point(q, c, k); });
                        },
                    },
                    kind);
}

// A reflection keeps distances, so radii and stored arc lengths carry over unchanged.
Curve Curve::mirrored(Vec3 p0, Vec3 n) const {
  return std::visit(Overload{
                        [&](const Line& l) -> Curve {
                          return Line{place::reflect_point(l.o, p0, n), place::reflect_dir(l.d, n)};
                        },
                        [&](const Circle& x) -> Curve { return Circle{place::mirror_frame(x.f, p0, n), x.r}; },
                        [&](const Ellipse& e) -> Curve { return Ellipse{place::mirror_frame(e.f, p0, n), e.a, e.b}; },
                        [&](const Poly& p) -> Curve {
                          return map_poly(
                              *p.c, [&](Vec3 q) { return place::reflect_point(q, p0, n); },
                              [&](const surface::Surface& s) { return s.mirrored(p0, n); });
                        },
                        [&](const Nurbs& c) -> Curve {
                          return map_nurbs(*c.c, [&](Vec3 q) { return place::reflect_point(q, p0, n); });
                        },
                    },
                    kind);
}

// Radii and polyline arc lengths are copied as they are, which holds only for a transform that
// keeps distances.
Curve Curve::transform(const math::Transform& t) const {
  return std::visit(Overload{
                        [&](const Line& l) -> Curve { return Line{t.apply(l.o), t.apply_dir(l.d)}; },
                        [&](const Circle& x) -> Curve { return Circle{x.f.transform(t), x.r}; },
                        [&](const Ellipse& e) -> Curve { return Ellipse{e.f.transform(t), e.a, e.b}; },
                        [&](const Poly& p) -> Curve {
                          return map_poly(
                              *p.c, [&](Vec3 q) { return t.apply(q); },
                              [&](const surface::Surface& s) { return s.transform(t); });
                        },
                        [&](const Nurbs& c) -> Curve { return Nurbs{std::make_shared<const NurbsCurve>(c.c->transform(t))}; },
                    },
                    kind);
}

// ---- Point–ellipse distance ----

double ellipse_closest(double a, double b, double x, double y) {
  // Returns the ellipse parameter, not the polar angle, of the point nearest to (x, y). The rest
  // assumes a >= b; swapping the axes mirrors the ellipse about the diagonal, which turns a
  // parameter t into pi / 2 - t.
  if (a < b) return std::numbers::pi / 2 - ellipse_closest(b, a, y, x);
  double fx, fy;
  if (y == 0.0 || std::isnan(y)) {
    const double d = a * a - b * b;
    // On the long axis a point close to the centre is nearest to a point off the axis, and one
    // further out to the end of the axis. With a = 2, b = 1 and x = 0.5, d is 3 and m is 1/3, so
    // the nearest point is (0.667, 0.943).
    if (a * std::abs(x) < d) {
      const double m = a * std::abs(x) / d;
      fx = a * m;
      fy = b * std::sqrt(std::max(1.0 - m * m, 0.0));
    } else {
      fx = a;
      fy = 0.0;
    }
  } else if (x == 0.0 || std::isnan(x)) {
    // On the short axis the nearest point is the end of that axis, because a is at least b.
    fx = 0.0;
    fy = b;
  } else {
    const double z0 = std::abs(x) / a, z1 = std::abs(y) / b;
    // Negative inside the ellipse, positive outside and zero on it, where the point is its own
    // nearest point.
    const double g = z0 * z0 + z1 * z1 - 1.0;
    if (g == 0.0) {
      fx = std::abs(x);
      fy = std::abs(y);
    } else {
      // The nearest point has the form (r0 * |x| / (s + r0), |y| / (s + 1)), and the loop bisects
      // for the s that puts it on the ellipse.
      const double r0 = (a / b) * (a / b), n0 = r0 * z0;
      // The two ends enclose the root. At s0 the second term alone is 1, so gs is not negative. At
      // s1 it is not positive: inside the ellipse s = 0 gives g itself, and outside r0 >= 1 keeps
      // the sum at 1 or less.
      double s0 = z1 - 1.0, s1 = g < 0.0 ? 0.0 : std::hypot(n0, z1) - 1.0, s = 0.0;
      for (int i = 0; i < ELLIPSE_STEPS; ++i) {
        s = 0.5 * (s0 + s1);
        // The midpoint equals an end once no double lies between them, so further halving would
        // change nothing.
        if (s == s0 || s == s1) break;
        const double q0 = n0 / (s + r0), q1 = z1 / (s + 1.0);
        const double gs = q0 * q0 + q1 * q1 - 1.0;
        // gs falls as s grows, so a positive value means that the root lies above s.
        if (gs > 0.0) {
          s0 = s;
        } else if (gs < 0.0) {
          s1 = s;
        } else {
          break;
        }
      }
      fx = r0 * std::abs(x) / (s + r0);
      fy = std::abs(y) / (s + 1.0);
    }
  }
  // The work above is done in the first quadrant; copysign puts the point back in the quadrant of
  // (x, y). Dividing by b and a turns its coordinates into the sine and cosine of the parameter.
  return std::atan2(std::copysign(fy, y) / b, std::copysign(fx, x) / a);
}

}  // namespace cadkernel::geom::curve
