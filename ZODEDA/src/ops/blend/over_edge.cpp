// The rolling ball over a convex edge: its centre's ellipse arc, the pipe it sweeps, which points no ball clear of
// the material reaches, the pipe fitted as a spline, and where a folding pipe creases with a fillet's round.
#include "cadkernel/ops/blend/over_edge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"
#include "corner_quarters.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Least sine between the edge's faces, and least cosine between the edge and the plane's normal.
constexpr double LEAST_SINE = 1e-9;
// Samples of the centre's arc before the nearest one is refined.
constexpr int ARC_SAMPLES = 48;
// Sections of the fitted pipe: from the first count, grown up to the last by the margin over the count the error
// asks for, and by no more than the most.
constexpr std::size_t FIRST_POINTS = 5;
constexpr std::size_t LAST_POINTS = 257;
constexpr double GROWTH = 1.1;
constexpr double MOST_GROWTH = 4.0;
// Points across the pipe each fitted section is checked at, less one, and Newton's steps of a check.
constexpr int ACROSS_CHECKS = 8;
constexpr int NEWTON_STEPS = 8;

// The turn in [0, turn] of the centre nearest p, and its distance. Once a sampled centre lies nearer than stop the
// search ends there, on that sample: the nearest lies nearer still.
std::pair<double, double> nearest_on_arc(const OverEdge& ball, Vec3 p, double stop = -INFINITY) {
  const double span = ball.turn();
  const auto f = [&](double a) {
    const Vec3 d = p - ball.centre(a);
    return d.dot(d);
  };
  int best = 0;
  double best_f = f(0.0);
  if (std::sqrt(best_f) < stop) return {0.0, std::sqrt(best_f)};
  for (int i = 1; i <= ARC_SAMPLES; ++i) {
    const double v = f(span * i / ARC_SAMPLES);
    if (v < best_f) {
      best_f = v;
      best = i;
      if (std::sqrt(v) < stop) return {span * i / ARC_SAMPLES, std::sqrt(v)};
    }
  }
  const double lo = span * std::max(best - 1, 0) / ARC_SAMPLES,
               hi = span * std::min(best + 1, ARC_SAMPLES) / ARC_SAMPLES;
  double a = geom::intersect::golden_min(f, lo, hi).first;
  if (f(a) > best_f) a = span * best / ARC_SAMPLES;
  return {a, std::sqrt(f(a))};
}

// d² centre / d a²: in closed form over a plane, by a central difference of the tangent against a round wall.
Vec3 bend(const OverEdge& ball, double a) {
  if (ball.round || ball.rest) {
    const double h = 1e-5 * (1.0 + ball.turn());
    return (ball.tangent(a + h) - ball.tangent(a - h)) * (0.5 / h);
  }
  const Vec3 m = ball.side(a);
  return ball.along * (ball.r * ball.plane.dot(m) / ball.plane.dot(ball.along)) - m * ball.r;
}

// How far p lies off the pipe: its distance to the nearest centre less r, that centre found by Newton's steps on
// the turn from a (each section of the pipe stands square to the arc at its centre, so a near section's turn is a
// close start).
double off_pipe(const OverEdge& ball, Vec3 p, double a) {
  const double span = ball.turn();
  a = std::clamp(a, 0.0, span);
  for (int step = 0; step < NEWTON_STEPS; ++step) {
    const Vec3 d = p - ball.centre(a), t = ball.tangent(a);
    const double slope = t.dot(t) - d.dot(bend(ball, a));
    if (!(slope > 0.0)) break;
    const double next = std::clamp(a + d.dot(t) / slope, 0.0, span);
    const bool done = std::abs(next - a) <= 1e-15 * (1.0 + span);
    a = next;
    if (done) break;
  }
  return std::abs(p.distance(ball.centre(a)) - ball.r);
}

// The ball's section at turn a, the great arc from its plane contact to its edge contact, as one rational quadratic
// (the arc spans less than a half turn where the pipe does not fold).
std::expected<geom::nurbs::curve::NurbsCurve, std::string> section_arc(const OverEdge& ball, double a) {
  const Vec3 c = ball.centre(a), d0 = -ball.normal(a), d1 = -ball.side(a);
  const double cosine = std::clamp(d0.dot(d1), -1.0, 1.0);
  if (!(cosine > -1.0 + LEAST_SINE)) return std::unexpected(std::string("the section turns through a half turn"));
  // The middle point where the arc's end tangents meet, weighted by the cosine of half the arc.
  const Vec3 corner = c + (d0 + d1) * (ball.r / (1.0 + cosine));
  return geom::nurbs::curve::NurbsCurve::new_(2, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0},
                                              {c + d0 * ball.r, corner, c + d1 * ball.r},
                                              {1.0, std::sqrt(0.5 * (1.0 + cosine)), 1.0});
}

// The distance from p to the ray from o along unit d.
double to_ray(Vec3 p, Vec3 o, Vec3 d) { return p.distance(o + d * std::max(0.0, (p - o).dot(d))); }

// The part of d square to the unit axis w.
Vec3 square_to(Vec3 d, Vec3 w) { return d - w * d.dot(w); }

// The radius about a round wall's axis its ball's centre keeps.
double offset_radius(const OverEdge& b) { return b.round->r + (b.inside ? b.r : -b.r); }

// What places the centre on a round wall's offset at turn a: with q the centre's offset from the axis square to it
// at the vertex and L the edge's direction square to it, the distance t along the edge solves
// |q + t L|² = ρ²; b the half middle coefficient q · L, and b² − a c, both where the pivot holds them apart.
struct Reach {
  Vec3 q, L;
  double a, b, c;
  double disc() const { return b * b - a * c; }
  // The root nearest the vertex, in the form that keeps its digits there.
  double t() const { return -c / (b + std::copysign(std::sqrt(std::max(disc(), 0.0)), b)); }
};
Reach reach(const OverEdge& ball, double a) {
  const Vec3 w = ball.round->f.z;
  const Vec3 q = square_to(ball.vertex - ball.round->f.o + ball.side(a) * ball.r, w), L = square_to(ball.along, w);
  const double rho = offset_radius(ball);
  return {q, L, L.dot(L), q.dot(L), q.dot(q) - rho * rho};
}

// d side / d a.
Vec3 side_rate(const OverEdge& ball, double a) {
  return ball.towards * std::cos(a) - ball.from * std::sin(a);
}

// What places a resting centre a radius from the face's end at turn a: with q the centre's offset from that line
// square to it at the vertex and L the edge's direction square to it, the distance t along the edge solves
// |q + t L|² = r², on the root further into the air.
struct RestReach {
  Vec3 q, L;
  double a, b, c;
  double disc() const { return b * b - a * c; }
  double t() const {
    const double root = std::sqrt(std::max(disc(), 0.0));
    return b <= 0.0 ? (root - b) / a : -c / (b + root);
  }
};
RestReach rest_reach(const OverEdge& ball, double a) {
  const Vec3 e = ball.rest->dir;
  const Vec3 q = square_to(ball.vertex - ball.rest->at + ball.side(a) * ball.r, e), L = square_to(ball.along, e);
  return {q, L, L.dot(L), q.dot(L), q.dot(q) - ball.r * ball.r};
}

// Least cosine for an axis to be taken as square to a face, greatest for it to be taken as along one.
constexpr double AXIS_SQUARE = 1e-9;
// Centres sampled over the turn to find where a round wall's pipe folds, and how deep inside a ball, in radii, its
// envelope must pass to be taken as folded.
constexpr int FOLD_SAMPLES = 64;
constexpr double FOLD_DEPTH = 1e-9;

}  // namespace

std::optional<OverEdge> OverEdge::new_(Vec3 vertex, Vec3 plane, Vec3 from, Vec3 to, double r) {
  if (!(r > 0.0) || !std::isfinite(r) || !(plane.length() > 0.0) || !(from.length() > 0.0) || !(to.length() > 0.0))
    return std::nullopt;
  const Vec3 n = plane.unit(), fa = from.unit(), fb = to.unit();
  Vec3 l = fa.cross(fb);
  if (!(l.length() > LEAST_SINE)) return std::nullopt;
  l = l.unit();
  if (l.dot(n) < 0.0) l = -l;
  if (!(l.dot(n) > LEAST_SINE)) return std::nullopt;
  return OverEdge{vertex, n, fa, fb, l, r};
}

std::optional<OverEdge> OverEdge::new_round(Vec3 vertex, const geom::surface::Surface::Cylinder& wall, Vec3 normal,
                                            Vec3 from, Vec3 to, double r) {
  auto ball = new_(vertex, normal, from, to, r);
  if (!ball || !(wall.r > 0.0) || !std::isfinite(wall.r) || !(wall.f.z.length() > 0.0)) return std::nullopt;
  const Vec3 w = wall.f.z.unit();
  const double wa = std::abs(w.dot(ball->from)), wb = std::abs(w.dot(ball->to));
  if (!((wa > 1.0 - AXIS_SQUARE && wb < AXIS_SQUARE) || (wb > 1.0 - AXIS_SQUARE && wa < AXIS_SQUARE)))
    return std::nullopt;
  ball->round = wall;
  ball->round->f.z = w;
  ball->inside = ball->plane.dot(square_to(vertex - wall.f.o, w)) > 0.0;
  if (!(offset_radius(*ball) > 0.0)) return std::nullopt;
  // The centre leaves the vertex along the edge into the air all over the turn, on the root nearest it.
  const double span = ball->turn();
  for (int i = 0; i <= ARC_SAMPLES; ++i) {
    const Reach at = reach(*ball, span * i / ARC_SAMPLES);
    if (!(at.disc() > 0.0) || !((ball->inside ? at.b : -at.b) > 0.0) || !(at.t() >= 0.0)) return std::nullopt;
  }
  return ball;
}

std::optional<OverEdge> OverEdge::resting_on(const OverEdge& ball, Vec3 at, Vec3 dir) {
  if (ball.round || ball.rest || !(dir.length() > 0.0)) return std::nullopt;
  const Vec3 e = dir.unit();
  if (std::abs(e.dot(ball.plane)) > AXIS_SQUARE) return std::nullopt;
  // Across the face's end, away from the vertex, in the plane.
  const Vec3 g = square_to(square_to(at - ball.vertex, ball.plane), e);
  if (!(g.length() > tol::LINEAR)) return std::nullopt;
  const Vec3 out = g.unit();
  const double end = g.length();
  const double span = ball.turn();
  const auto past = [&](double a) { return (ball.plane_contact(a) - ball.vertex).dot(out) - end; };
  // Past the end over one part of the turn from one of its ends: the sign changes once.
  const bool first = past(0.0) > 0.0, last = past(span) > 0.0;
  if (first == last) return std::nullopt;
  int changes = 0;
  for (int i = 0; i < ARC_SAMPLES; ++i)
    changes += (past(span * i / ARC_SAMPLES) > 0.0) != (past(span * (i + 1) / ARC_SAMPLES) > 0.0);
  if (changes != 1) return std::nullopt;
  double lo = 0.0, hi = span;
  for (int i = 0; i < 200 && hi - lo > 1e-16 * span; ++i) {
    const double m = 0.5 * (lo + hi);
    ((past(m) > 0.0) == first ? lo : hi) = m;
  }
  OverEdge resting = ball;
  resting.rest = Rest{at, e, 0.5 * (lo + hi), last};
  // The ball reaches both edges from the air all over its resting part.
  const double a0 = last ? resting.rest->turn : 0.0, a1 = last ? span : resting.rest->turn;
  for (int i = 0; i <= ARC_SAMPLES; ++i) {
    const RestReach at_a = rest_reach(resting, a0 + (a1 - a0) * i / ARC_SAMPLES);
    if (!(at_a.disc() > 0.0) || !(at_a.a > 0.0) || !(at_a.t() >= 0.0)) return std::nullopt;
  }
  return resting;
}

double OverEdge::turn() const { return std::acos(std::clamp(from.dot(to), -1.0, 1.0)); }

Vec3 OverEdge::side(double a) const {
  return from * std::cos(a) + towards * std::sin(a);
}

Vec3 OverEdge::centre(double a) const {
  const Vec3 m = side(a);
  if (round) return vertex + along * reach(*this, a).t() + m * r;
  if (resting(a)) return vertex + along * rest_reach(*this, a).t() + m * r;
  return vertex + along * (r * (1.0 - plane.dot(m)) / plane.dot(along)) + m * r;
}

Vec3 OverEdge::tangent(double a) const {
  if (round) {
    // |q + t L|² stays ρ²: (q + t L) · (q' + t' L) = 0, with q' = r side' square to the axis.
    const Reach at = reach(*this, a);
    const Vec3 dm = side_rate(*this, a), g = at.q + at.L * at.t();
    const double rate = -g.dot(square_to(dm * r, round->f.z)) / g.dot(at.L);
    return along * rate + dm * r;
  }
  if (resting(a)) {
    // |q + t L|² stays r²: (q + t L) · (q' + t' L) = 0, with q' = r side' square to the face's end.
    const RestReach at = rest_reach(*this, a);
    const Vec3 dm = side_rate(*this, a), g = at.q + at.L * at.t();
    const double rate = -g.dot(square_to(dm * r, rest->dir)) / g.dot(at.L);
    return along * rate + dm * r;
  }
  const Vec3 dm = towards * std::cos(a) - from * std::sin(a);
  return along * (-r * plane.dot(dm) / plane.dot(along)) + dm * r;
}

Vec3 OverEdge::normal(double a) const {
  if (resting(a)) return square_to(centre(a) - rest->at, rest->dir).unit();
  if (!round) return plane;
  const Vec3 out = square_to(centre(a) - round->f.o, round->f.z).unit();
  return inside ? out : -out;
}

Vec3 OverEdge::edge_contact(double a) const {
  if (round) return vertex + along * reach(*this, a).t();
  if (resting(a)) return vertex + along * rest_reach(*this, a).t();
  return vertex + along * (r * (1.0 - plane.dot(side(a))) / plane.dot(along));
}

Vec3 OverEdge::envelope(double a, double t) const {
  const Vec3 u0 = -normal(a), u1 = -side(a);
  const double w = std::acos(std::clamp(u0.dot(u1), -1.0, 1.0));
  const Vec3 u = w < 1e-12 ? u0 : (u0 * std::sin((1.0 - t) * w) + u1 * std::sin(t * w)) / std::sin(w);
  return centre(a) + u * r;
}

bool OverEdge::folds() const {
  if (!round) return plane.dot(from) < 0.0 || plane.dot(to) < 0.0;
  // The wall's normal turns with the contact: a face leaning back over it anywhere over the turn.
  const double span = turn();
  std::array<Vec3, FOLD_SAMPLES + 1> centres;
  for (int i = 0; i <= FOLD_SAMPLES; ++i) {
    centres[static_cast<std::size_t>(i)] = centre(span * i / FOLD_SAMPLES);
    const Vec3 n = normal(span * i / FOLD_SAMPLES);
    if (n.dot(from) < -AXIS_SQUARE || n.dot(to) < -AXIS_SQUARE) return true;
  }
  // And, the edge contact moving along the edge as the wall turns, where the envelope passes inside a ball
  // further along.
  for (int i = 0; i <= FOLD_SAMPLES; i += 2)
    for (int j = 1; j < 8; ++j) {
      const Vec3 p = envelope(span * i / FOLD_SAMPLES, j / 8.0);
      for (const Vec3& c : centres)
        if (p.distance(c) < r * (1.0 - FOLD_DEPTH)) return true;
    }
  return false;
}

double OverEdge::wall_distance(Vec3 p) const {
  if (!round) return plane.dot(p - vertex);
  const double off = square_to(p - round->f.o, round->f.z).length() - round->r;
  return inside ? off : -off;
}

double OverEdge::edge_distance(Vec3 p) const {
  const Vec3 d = p - vertex;
  const double fa = from.dot(d), fb = to.dot(d);
  if (fa <= 0.0 && fb <= 0.0) return std::max(fa, fb);
  double best = (d - along * d.dot(along)).length();
  if (fa > 0.0 && to.dot(d - from * fa) <= 0.0) best = std::min(best, fa);
  if (fb > 0.0 && from.dot(d - to * fb) <= 0.0) best = std::min(best, fb);
  return best;
}

double OverEdge::clearance(Vec3 p) const { return clearance(p, -INFINITY); }

double OverEdge::clearance(Vec3 p, double stop) const {
  // The free centres lie a radius or more above the plane and from the edge's material; the nearest one to p lies
  // where a boundary piece of that set is square to p's offset from it, or on the line the two boundaries meet
  // in (the straight fillets' centre lines and the turn's ellipse arc between them).
  const double slack = 1e-12 * (r + (p - vertex).length());
  const auto free = [&](Vec3 c) { return wall_distance(c) >= r - slack && edge_distance(c) >= r - slack; };
  if (free(p)) return 0.0;
  const Vec3 d = p - vertex;
  double best = INFINITY;
  const auto consider = [&](Vec3 c, double distance) {
    if (distance < best && free(c)) best = distance;
  };
  if (round) {
    const Vec3 g = square_to(p - round->f.o, round->f.z);
    const double rho = g.length(), want = offset_radius(*this);
    if (rho > 0.0) consider(p + g * ((want - rho) / rho), std::abs(want - rho));
  } else {
    const double h = plane.dot(d) - r;
    consider(p - plane * h, std::abs(h));
  }
  for (const auto& [n, other] : {std::pair{from, to}, std::pair{to, from}}) {
    const double f = n.dot(d);
    if (other.dot(d - n * f) <= slack) consider(p + n * (r - f), std::abs(r - f));
  }
  const Vec3 radial = d - along * d.dot(along);
  const double rho = radial.length();
  if (rho > 0.0) {
    const Vec3 m = radial / rho;
    const double a = std::atan2(towards.dot(m), from.dot(m));
    if (a >= -1e-12 && a <= turn() + 1e-12) consider(vertex + along * d.dot(along) + m * r, std::abs(r - rho));
  }
  const double span = turn();
  if (round) {
    // The straight fillets' centres: a line along the axis beside the face along it, a circle about the axis over
    // the face square to it.
    const Vec3 w = round->f.z;
    for (const bool second : {false, true}) {
      const Vec3 c = centre(second ? span : 0.0);
      if (std::abs(w.dot(second ? to : from)) < 0.5) {
        best = std::min(best, to_ray(p, c, run(second)));
        continue;
      }
      const Vec3 g = square_to(p - round->f.o, w);
      if (!(g.length() > 0.0)) continue;
      const Vec3 foot = round->f.o + w * w.dot(c - round->f.o) + g.unit() * offset_radius(*this);
      consider(foot, p.distance(foot));
    }
  } else {
    best = std::min(best, to_ray(p, centre(0.0), -tangent(0.0).unit()));
    best = std::min(best, to_ray(p, centre(span), tangent(span).unit()));
  }
  if (best < stop) return best;
  best = std::min(best, nearest_on_arc(*this, p, stop).second);
  return best;
}

Vec3 OverEdge::run(bool second) const {
  const Vec3 face = second ? to : from, other = second ? from : to;
  const Vec3 d = (round ? normal(second ? turn() : 0.0) : plane).cross(face);
  return d.dot(other) > 0.0 ? -d.unit() : d.unit();
}

Vec3 OverEdge::run_stop(bool second) const {
  const double a = second ? turn() : 0.0;
  const Vec3 face = second ? to : from;
  if (round) {
    const Vec3 c = centre(a), w = round->f.z;
    // Over a face square to the axis the wall's circle lies under the centre's; beside one along it, the wall's
    // line through the vertex.
    if (std::abs(w.dot(face)) >= 0.5) return c - normal(a) * r - face * r;
    return vertex + w * w.dot(c - vertex);
  }
  const Vec3 d = run(second);
  return vertex + d * (centre(a) - vertex).dot(d);
}

bool OverEdge::filled(Vec3 p) const {
  return wall_distance(p) > 0.0 && edge_distance(p) > 0.0 && !(clearance(p, r) < r);
}

namespace {

// The envelope lofted through the ball's sections, section_of(u) at u ∈ [0, 1] the exact arc at turn turn_of(u),
// drawn together towards the ends, grown until it lies within tol of the pipe between them (and `off` of the
// surface at u, any further distance to keep, is within tol too).
template <class Section, class Turn, class Off>
Result<geom::nurbs::surface::NurbsSurface> fit_loft(const OverEdge& ball, double tol, const Section& section_of,
                                                    const Turn& turn_of, const Off& off) {
  using geom::nurbs::curve::NurbsCurve;
  using geom::nurbs::surface::NurbsSurface;
  std::string why = "no fit within the tolerance";
  for (std::size_t n = FIRST_POINTS; n <= LAST_POINTS;) {
    // Along the turn drawn together towards its ends, where the pipe meets the straight fillets' rounds, so that
    // the spline leaves them along their tangent planes.
    std::vector<double> turns(n);
    for (std::size_t i = 0; i < n; ++i)
      turns[i] = i == 0 ? 0.0 : i + 1 == n ? 1.0 : 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(i) / (n - 1)));
    std::vector<NurbsCurve> sections;
    sections.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto arc = section_of(turns[i]);
      if (!arc) return std::unexpected(Error::failed("the turn's envelope: " + arc.error()));
      sections.push_back(std::move(*arc));
    }
    auto lofted = NurbsSurface::loft_with_params(sections, turns);
    if (!lofted) return std::unexpected(Error::failed("the turn's envelope: " + lofted.error()));
    // The loft runs along its sections in u: turned so that u runs along the turn.
    auto surface = lofted->transposed();
    // The sections are exact: checked between them along the turn, and across at even steps.
    double worst = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (const double f : {0.25, 0.5, 0.75}) {
        const double u = turns[i] + f * (turns[i + 1] - turns[i]);
        for (int j = 0; j <= ACROSS_CHECKS; ++j)
          worst = std::max(worst, off_pipe(ball, surface.eval(u, static_cast<double>(j) / ACROSS_CHECKS), turn_of(u)));
        worst = std::max(worst, off(surface, u));
      }
    if (worst <= tol) return surface;
    why = fmt::format("{} sections leave it {} off", n, worst);
    if (n == LAST_POINTS) break;
    // The error falls with the fourth power of the sections' spacing: the count that should hold it, and a little.
    const double need = GROWTH * std::pow(worst / tol, 0.25);
    const double grow = need < MOST_GROWTH ? need : MOST_GROWTH;
    const auto wanted = 1 + static_cast<std::size_t>(std::ceil(static_cast<double>(n - 1) * grow));
    n = std::min(LAST_POINTS, std::max(n + 1, wanted));
  }
  return std::unexpected(Error::failed("the turn's envelope is not fitted: " + why));
}

}  // namespace

namespace {

// The pipe fitted over the turn from a0 to a1.
Result<geom::nurbs::surface::NurbsSurface> pipe_part(const OverEdge& ball, double tol, double a0, double a1) {
  return fit_loft(ball, tol, [&](double u) { return section_arc(ball, a0 + (a1 - a0) * u); },
                  [&](double u) { return a0 + (a1 - a0) * u; },
                  [](const geom::nurbs::surface::NurbsSurface&, double) { return 0.0; });
}

}  // namespace

Result<geom::nurbs::surface::NurbsSurface> over_edge_part(const OverEdge& ball, double tol, double a0, double a1) {
  return pipe_part(ball, tol, a0, a1);
}

Result<geom::nurbs::surface::NurbsSurface> over_edge_surface(const OverEdge& ball, double tol) {
  if (ball.folds())
    return std::unexpected(
        Error::failed("the rolling ball's envelope folds over itself where a face leans back over "
                      "the plane"));
  // The centre's path bends sharply where the ball starts resting on the face's end: fitted in two parts there.
  if (ball.rest)
    return std::unexpected(Error::failed("the rolling ball rests on the face's end over part of the turn"));
  return pipe_part(ball, tol, 0.0, ball.turn());
}

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using topo::builder::Piece;

Curve shared(geom::nurbs::curve::NurbsCurve c) {
  return Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(c))};
}

// The whole side of s at u (along v), and at v (along u).
Piece iso_u(const geom::nurbs::surface::NurbsSurface& s, double u) { return Piece{shared(s.iso_u(u)), 0.0, 1.0}; }
Piece iso_v(const geom::nurbs::surface::NurbsSurface& s, double v) {
  return Piece{shared(s.transposed().iso_u(v)), 0.0, 1.0};
}

// A side of the piece on the wall from a to b: a segment on a plane wall or along a round one's axis, else the arc
// about the axis at a's height.
Piece on_wall(const OverEdge& ball, Vec3 a, Vec3 b) {
  if (!ball.round) return segment(a, b);
  const Vec3 w = ball.round->f.z;
  if (square_to(b - a, w).length() <= tol::LINEAR) return segment(a, b);
  const Vec3 o = ball.round->f.o + w * w.dot(a - ball.round->f.o);
  const Vec3 x = (a - o).unit(), y = w.cross(x);
  const double end = std::atan2(y.dot(b - o), x.dot(b - o));
  return {Curve::Circle{math::Frame{o, x, y, w}, ball.round->r}, 0.0, end};
}

}  // namespace

namespace {

// Centres and sections sampled over a resting ball's turn to find where its envelope passes inside a ball further
// along.
constexpr int REST_FOLD_CENTRES = 256;
constexpr int REST_FOLD_SECTIONS = 128;

// Whether the envelope of a ball resting on the face's end over part of its turn comes more than tol inside one of
// the balls along its path.
bool rest_folds(const OverEdge& ball, double tol) {
  const double span = ball.turn();
  std::array<Vec3, REST_FOLD_CENTRES + 1> centres;
  for (int i = 0; i <= REST_FOLD_CENTRES; ++i) centres[static_cast<std::size_t>(i)] = ball.centre(span * i / REST_FOLD_CENTRES);
  const double reach = ball.r - tol;
  for (int i = 0; i <= REST_FOLD_SECTIONS; ++i)
    for (int j = 1; j < 8; ++j) {
      const Vec3 p = ball.envelope(span * i / REST_FOLD_SECTIONS, j / 8.0);
      for (const Vec3& c : centres)
        if (p.distance(c) < reach) return true;
    }
  return false;
}

}  // namespace

Result<topo::Solid> over_edge_piece(const OverEdge& ball, double tol, std::uint64_t tag) {
  const double span = ball.turn();
  const Vec3 n = ball.plane;
  const Vec3 k = (ball.to - ball.from * ball.from.dot(ball.to)).unit();
  // The edge contact moves along the edge as n · side(a) changes: one way all over the turn.
  const auto slope = [&](double a) {
    return ball.round || ball.rest ? ball.along.dot(ball.tangent(a)) : n.dot(k * std::cos(a) - ball.from * std::sin(a));
  };
  bool runs_back = slope(0.0) * slope(span) < 0.0;
  // Resting on the face's end, the contact may run out along the edge and back within the turn.
  for (int i = 1; ball.rest && i < ARC_SAMPLES; ++i)
    runs_back = runs_back || slope(span * i / ARC_SAMPLES) * slope(0.0) < 0.0;
  if (runs_back) return std::unexpected(Error::failed("the ball's contact runs back along the edge over the turn"));
  const Vec3 V = ball.vertex;
  // Where the plane meets a face on that fillet's end section: at the vertex when the plane stands square to the
  // other face, the end section then lying on that face's plane, and the face beside the pipe gone.
  const auto stop = [&](bool second) {
    const Vec3 q = ball.run_stop(second);
    return q.distance(V) < tol::LINEAR ? V : q;
  };
  const Vec3 Q0 = stop(false), Q1 = stop(true);
  if ((Q0 - V).dot(ball.run(false)) < 0.0 || (Q1 - V).dot(ball.run(true)) < 0.0)
    return std::unexpected(Error::failed("the line where the plane meets a face ends before the ball reaches the edge"));
  const bool first_face = Q0 != V, second_face = Q1 != V;
  if (!first_face && !second_face) return std::unexpected(Error::failed("the plane stands square to the edge"));
  if (ball.folds())
    return std::unexpected(
        Error::failed("the rolling ball's envelope folds over itself where a face leans back over "
                      "the plane"));
  // Resting on the face's end, the centre's path bends sharply where the rest begins: the envelope there may pass
  // inside the balls on the far side of the bend, a layer the rolling ball does not leave.
  if (ball.rest && rest_folds(ball, tol))
    return std::unexpected(
        Error::failed("the rolling ball's envelope folds over itself where the ball starts resting on the face's end"));
  // The pipe in parts along the turn, split where the ball starts or stops resting on the face's end: their turns.
  std::vector<double> turns{0.0, span};
  if (ball.rest) turns.insert(turns.begin() + 1, ball.rest->turn);
  std::vector<std::shared_ptr<const geom::nurbs::surface::NurbsSurface>> parts;
  // Sides of the pipe: on the plane (v = 0), on the edge (v = 1), on the sections between parts (u = 0 and 1).
  std::vector<Piece> lows, highs, sections;
  for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
    BASE_ASSIGN_OR_RETURN(auto fitted, pipe_part(ball, tol, turns[i], turns[i + 1]));
    parts.push_back(std::make_shared<const geom::nurbs::surface::NurbsSurface>(std::move(fitted)));
    const auto across = parts.back()->transposed();
    lows.push_back({shared(across.iso_u(0.0)), 0.0, 1.0});
    highs.push_back({shared(across.iso_u(1.0)), 0.0, 1.0});
    sections.push_back({shared(parts.back()->iso_u(0.0)), 0.0, 1.0});
  }
  sections.push_back({shared(parts.back()->iso_u(1.0)), 0.0, 1.0});
  const Piece first = sections.front(), last = sections.back();
  const Vec3 P0 = lows.front().curve.eval(0.0), P1 = lows.back().curve.eval(1.0), K0 = highs.front().curve.eval(0.0),
             K1 = highs.back().curve.eval(1.0);
  // The sides on the edge from the first end to the last (highs), and back.
  std::vector<Piece> high_back;
  for (auto it = highs.rbegin(); it != highs.rend(); ++it) high_back.push_back(backwards(*it));
  const auto joined = [](std::vector<Piece> a, std::initializer_list<std::vector<Piece>> then) {
    for (const auto& more : then) a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // Which edge contact lies nearer the vertex: the other face runs on past it beside the pipe.
  const bool second_nearer = K1.distance(V) < K0.distance(V);
  if (K0.distance(K1) < tol::LINEAR || (second_nearer ? !first_face : !second_face))
    return std::unexpected(Error::failed("the ball's contact does not move along the edge beside a face"));
  const Vec3 d0 = ball.run(false), d1 = ball.run(true);

  topo::builder::Builder b;
  const auto plane_face = [&](Vec3 at, Vec3 outward, std::vector<Piece> loop) {
    const std::vector<std::vector<Piece>> loops{about(std::move(loop), outward)};
    b.face_from_curves(Surface::Plane{math::Frame::new_(at, outward, outward.any_perp())}, false, loops, tag);
  };
  // A face gone beside the pipe leaves the other fillet's end section on the plane of the remaining face, which
  // takes it in.
  // The sides on the wall: arcs about a round wall's axis where they do not run along it.
  const auto side = [&](Vec3 p, Vec3 q) { return on_wall(ball, p, q); };
  if (first_face)
    plane_face(ball.centre(0.0), d0, {first, segment(K0, Q0), side(Q0, P0)});
  if (second_face)
    plane_face(ball.centre(span), d1, {last, segment(K1, Q1), side(Q1, P1)});
  std::vector<Piece> wall = lows;
  wall.push_back(side(P1, Q1));
  if (second_face) wall.push_back(side(Q1, V));
  if (first_face) wall.push_back(side(V, Q0));
  wall.push_back(side(Q0, P0));
  if (ball.round) {
    // Its outward normal points into the wall's material: towards the axis when that lies inside.
    const std::vector<std::vector<Piece>> loops{about(std::move(wall), -n)};
    b.face_from_curves(Surface::Cylinder{ball.round->f, ball.round->r}, ball.inside, loops, tag);
  } else {
    plane_face(V, -n, std::move(wall));
  }
  if (first_face)
    plane_face(V, -ball.from,
               second_nearer ? (second_face ? joined({segment(Q0, K0)}, {highs, {segment(K1, V), side(V, Q0)}})
                                            : joined({segment(Q0, K0)}, {highs, {backwards(last), side(P1, V),
                                                                                    side(V, Q0)}}))
                             : std::vector{segment(Q0, K0), segment(K0, V), side(V, Q0)});
  if (second_face)
    plane_face(V, -ball.to,
               second_nearer ? std::vector{segment(Q1, K1), segment(K1, V), side(V, Q1)}
                             : (first_face ? joined({segment(Q1, K1)}, {high_back, {segment(K0, V), side(V, Q1)}})
                                           : joined({segment(Q1, K1)}, {high_back, {backwards(first), side(P0, V),
                                                                                    side(V, Q1)}})));
  // The pipe's outward normal points at the ball's centre.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& surface = parts[i];
    if (!surface->normal(0.5, 0.5)) return std::unexpected(Error::failed("the turn's envelope has no normal"));
    std::vector<Piece> loop{lows[i], sections[i + 1], backwards(highs[i]), backwards(sections[i])};
    const bool reversed = turned_to(*surface, 0.5, 0.5, loop, ball.centre(0.5 * (turns[i] + turns[i + 1])));
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
    b.face_from_curves(Surface::Nurbs{surface}, reversed, loops, tag);
  }
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(b).checked());
  // The resting part's pipe bends sharply where the ball leaves the face's end: its edges must stay on it.
  if (ball.rest)
    if (const auto problems = topo::validate::check(piece, false); !problems.empty())
      return std::unexpected(Error::failed("the piece is not a valid body: " + problems.front()));
  return piece;
}

}  // namespace cadkernel::ops::blend

// The crease where a folding pivot's pipe runs into the round of the straight fillet along the face leaning back
// over the plane: on each turn back from the end the pipe's section dips into the round over one span across it,
// whose ends are the crease's two sides; the span closes where the dip ends.
namespace cadkernel::ops::blend {

namespace {

// Sections across the pipe each dip is first sought at, less one; turns the dip's reach is first sought at.
constexpr int CREASE_ACROSS = 48;
constexpr int CREASE_REACH = 256;
constexpr int CREASE_BISECTIONS = 200;
// How far back from the end, in turns, the sides of the dip are found to carry on to the end circle (the dip is of
// second order there: the pipe and the round are tangent along the end circle).
constexpr double CREASE_END_STEP = 2e-3;
// How deep into the round, in radii, a section must dip to be taken as dipping.
constexpr double CREASE_LEAST_DIP = 1e-12;
// How far back from the leaning end, as a share of the crease's reach, a ball resting on the plane's end from the
// other end may rest on into the dip.
constexpr double REST_IN_DIP = 0.3;

// Points across each sampled section checked to lie in no other ball of the path outside the dip, less one, and
// how much nearer a centre, in radii, is let pass.
constexpr int CREASE_CLEAR_CHECKS = 16;
constexpr double CREASE_CLEAR_SLACK = 1e-10;
// The most samples down each side of the dip the pipe's own crease past a rest's turn is fitted through.
constexpr std::size_t OWN_MOST_SAMPLES = 65;

struct CreaseDip {
  double across;  // where the section dips deepest
  double depth;   // the gap there (negative inside the round)
};

// The deepest point of a section, g(t) its gap off the round across it. Where `every_well`, each well of the search
// is refined (least_at), for a dip narrower than a sample may lie away from the least one; else the least sample's
// well alone, the search the folding pivot's and the corner's creases are found and checked with.
template <class G>
CreaseDip deepest(const G& g, bool every_well = false) {
  if (every_well) {
    const auto [t, v] = least_at(g, 0.0, 1.0);
    return {t, v};
  }
  int best = 0;
  double best_gap = INFINITY;
  for (int i = 0; i <= CREASE_ACROSS; ++i) {
    const double v = g(static_cast<double>(i) / CREASE_ACROSS);
    if (v < best_gap) {
      best_gap = v;
      best = i;
    }
  }
  const double lo = static_cast<double>(std::max(best - 1, 0)) / CREASE_ACROSS,
               hi = static_cast<double>(std::min(best + 1, CREASE_ACROSS)) / CREASE_ACROSS;
  const auto [t, v] = geom::intersect::golden_min(g, lo, hi);
  if (v < best_gap) return {t, v};
  return {static_cast<double>(best) / CREASE_ACROSS, best_gap};
}

// The root of f between lo and hi, f(lo) and f(hi) of opposite signs.
template <class F>
double crease_root(const F& f, double lo, double hi) {
  const bool lo_negative = f(lo) < 0.0;
  for (int i = 0; i < CREASE_BISECTIONS && std::abs(hi - lo) > 1e-16; ++i) {
    const double m = 0.5 * (lo + hi);
    ((f(m) < 0.0) == lo_negative ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

// The two sides of the dip of a section: its crossings of the round either side of its deepest point.
// Close to the end the gap at a section's end may be lost in rounding: a side is the first crossing out of the
// round on the way there from the deepest point, or the end itself where there is none.
template <class G>
std::optional<std::pair<double, double>> dip_sides(const G& g, double r, bool every_well = false) {
  const CreaseDip d = deepest(g, every_well);
  if (!(d.depth < 0.0)) return std::nullopt;
  const double least = CREASE_LEAST_DIP * r;
  const auto side = [&](double end) -> std::optional<double> {
    if (g(end) > 0.0) return crease_root(g, d.across, end);
    if (!(g(end) > -least)) return std::nullopt;
    double inner = d.across;
    for (int i = 1; i < CREASE_ACROSS; ++i) {
      const double t = d.across + (end - d.across) * i / CREASE_ACROSS;
      if (g(t) > 0.0) return crease_root(g, inner, t);
      inner = t;
    }
    return end;
  };
  const auto t0 = side(0.0), t1 = side(1.0);
  if (!t0 || !t1) return std::nullopt;
  return std::pair{*t0, *t1};
}

double crease_gap(const OverEdge& ball, bool second, double a, double t) {
  return round_gap(ball, second, ball.envelope(a, t));
}

// The sides of the dip of the folding pivot's section at turn a.
std::optional<std::pair<double, double>> dip_sides(const OverEdge& ball, bool second, double a) {
  return dip_sides([&](double t) { return crease_gap(ball, second, a, t); }, ball.r);
}

// A path of ball centres over [a0, a1], for the pipe's clearance of its own balls.
template <class Centre>
struct CreasePath {
  const Centre& centre;
  double a0 = 0.0;
  double a1 = 0.0;
};

// The distance from p to the nearest centre of the path.
template <class Centre>
double to_path(const CreasePath<Centre>& path, Vec3 p) {
  const auto far = [&](double a) { return path.centre(a).distance(p); };
  const double step = (path.a1 - path.a0) / CREASE_REACH;
  int best = 0;
  double least = INFINITY;
  for (int i = 0; i <= CREASE_REACH; ++i) {
    const double d = far(path.a0 + step * i);
    if (d < least) least = d, best = i;
  }
  const auto near = geom::intersect::golden_min(far, path.a0 + step * std::max(best - 1, 0),
                                                path.a0 + step * std::min(best + 1, CREASE_REACH));
  return std::min(least, near.second);
}

// The crease of a pipe with the round its end section is tangent to, over a path of length span: param(s) the pipe's
// own parameter s back from that end, point(a, t) its point there t across, gap(p) how far p lies outside the round.
// Given the path of its balls, the crease and the pipe outside the round must lie in none of them: else the pipe
// folds over itself there too, and more than this crease bounds the body.
template <class Param, class Point, class Gap, class Centre = Vec3 (*)(double)>
std::optional<Crease> pipe_crease(double span, double r, bool second, std::size_t samples, const Param& param,
                                  const Point& point, const Gap& gap,
                                  std::optional<CreasePath<Centre>> clear = std::nullopt) {
  const auto section = [&](double a) { return [&point, &gap, a](double t) { return gap(point(a, t)); }; };
  const double least = CREASE_LEAST_DIP * r;
  const auto dips = [&](double s) { return deepest(section(param(s))).depth < -least; };
  // The dip starts at the end and ends once, somewhere over the path.
  if (!dips(span / CREASE_REACH)) return std::nullopt;
  int last = 1;
  while (last < CREASE_REACH && dips(span * (last + 1) / CREASE_REACH)) ++last;
  if (last == CREASE_REACH) return std::nullopt;
  for (int i = last + 1; i <= CREASE_REACH; ++i)
    if (dips(span * i / CREASE_REACH)) return std::nullopt;
  double lo = span * last / CREASE_REACH, hi = span * (last + 1) / CREASE_REACH;
  for (int i = 0; i < CREASE_BISECTIONS && hi - lo > 1e-15 * span; ++i) {
    const double m = 0.5 * (lo + hi);
    (dips(m) ? lo : hi) = m;
  }
  const double reach = lo;

  // The two sides of the dip at s back from the end: the section's crossings of the round either side of its
  // deepest point.
  const auto sides = [&](double s) { return dip_sides(section(param(s)), r); };
  Crease out;
  out.second = second;
  out.reach = param(reach);
  std::vector<CreasePoint> down, up;
  down.reserve(samples);
  up.reserve(samples);
  for (std::size_t k = 0; k < samples; ++k) {
    // Drawn together towards both ends of the reach.
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(samples - 1)));
    const double s = k + 1 == samples ? reach : reach * f;
    double t0 = 0.0, t1 = 0.0;
    if (k + 1 == samples) {
      t0 = t1 = deepest(section(param(s))).across;
    } else if (k == 0) {
      // On the end circle the dip is of second order: its sides from three sections just back, carried on to the
      // end (the sides' error there falls with the cube of the step).
      const double step = std::min(CREASE_END_STEP * span, 0.25 * reach);
      const auto near = sides(step), nearer = sides(0.5 * step), nearest = sides(0.25 * step);
      if (!near || !nearer || !nearest) return std::nullopt;
      const auto carried = [](double a, double b, double c) { return std::clamp((8.0 * c - 6.0 * b + a) / 3.0, 0.0, 1.0); };
      t0 = carried(near->first, nearer->first, nearest->first);
      t1 = carried(near->second, nearer->second, nearest->second);
    } else {
      const auto both = sides(s);
      if (!both) return std::nullopt;
      t0 = both->first;
      t1 = both->second;
    }
    const double a = param(s);
    down.push_back({a, t0, point(a, t0)});
    up.push_back({a, t1, point(a, t1)});
  }
  if (clear) {
    const double slack = CREASE_CLEAR_SLACK * r;
    for (std::size_t k = 0; k < samples; ++k) {
      // The end circle's two points (k = 0) are carried on from just back, off it by the carry's error.
      if (k > 0 && (to_path(*clear, down[k].at) < r - slack || to_path(*clear, up[k].at) < r - slack)) return std::nullopt;
      for (int i = 0; i <= CREASE_CLEAR_CHECKS; ++i) {
        const double t = static_cast<double>(i) / CREASE_CLEAR_CHECKS;
        if (t > std::min(down[k].across, up[k].across) && t < std::max(down[k].across, up[k].across)) continue;
        if (to_path(*clear, point(down[k].turn, t)) < r - slack) return std::nullopt;
      }
    }
  }
  out.points = std::move(down);
  // Back up the other side, the deepest point once.
  for (std::size_t k = up.size() - 1; k-- > 0;) out.points.push_back(up[k]);
  return out;
}

}  // namespace

namespace {

// How far p lies outside the round of radius r about the line through o along unit d.
double off_round(Vec3 p, Vec3 o, Vec3 d, double r) { return square_to(p - o, d).length() - r; }

}  // namespace

double round_gap(const OverEdge& ball, bool second, Vec3 p) {
  return off_round(p, ball.centre(second ? ball.turn() : 0.0), ball.run(second), ball.r);
}

std::optional<Crease> crease(const OverEdge& ball, std::size_t samples) {
  if (ball.round || samples < 2 || !ball.folds()) return std::nullopt;
  const bool lean0 = ball.plane.dot(ball.from) < 0.0, lean1 = ball.plane.dot(ball.to) < 0.0;
  if (lean0 == lean1) return std::nullopt;
  const bool second = lean1;
  const double span = ball.turn();
  const auto param = [&](double s) { return second ? span - s : s; };
  const auto point = [&](double a, double t) { return ball.envelope(a, t); };
  const auto gap = [&](Vec3 p) { return round_gap(ball, second, p); };
  // Resting on the plane's end towards the leaning end, the path bends sharply where it leaves the end and the pipe
  // may fold over itself beyond the round.
  if (ball.rest && ball.rest->second == second) {
    const auto centre = [&](double a) { return ball.centre(a); };
    return pipe_crease(span, ball.r, second, samples, param, point, gap,
                       std::optional{CreasePath<decltype(centre)>{centre, 0.0, span}});
  }
  return pipe_crease(span, ball.r, second, samples, param, point, gap);
}

double round_gap(const EndRest& rest, Vec3 p) { return off_round(p, rest.rest_centre(0.0), rest.dir, rest.ball.r); }

std::optional<Crease> crease(const EndRest& rest, std::size_t samples) {
  if (samples < 2) return std::nullopt;
  const auto centre = [&](double w) { return rest.centre(w); };
  return pipe_crease(
      2.0, rest.ball.r, rest.second, samples, [](double s) { return s; },
      [&](double w, double t) { return rest.envelope(w, t); }, [&](Vec3 p) { return round_gap(rest, p); },
      std::optional{CreasePath<decltype(centre)>{centre, 0.0, 2.0}});
}

double round_gap(const TopRest& top, Vec3 p) {
  const double r = top.ball.r;
  // The straight fillet's centres: the half line back from its end.
  const Vec3 o = top.round_centre(0.0);
  const double s = std::min((p - o).dot(top.e2), 0.0);
  double near = p.distance(o + top.e2 * s);
  // Round the end edge: the arc about the edge at the centres' level.
  const Vec3 q = p - (top.foot + top.dir * r);
  const double h = q.dot(top.dir);
  const Vec3 level = q - top.dir * h;
  const double w = std::atan2(level.dot(top.e2), level.dot(top.e1));
  if (w >= 0.0 && w <= top.sweep) near = std::min(near, std::hypot(level.length() - r, h));
  near = std::min(near, p.distance(top.round_centre(1.0)));
  return near - r;
}

double side_gap(const TopRest& top, Vec3 p) { return off_round(p, top.centre(2.0), top.dir, top.ball.r); }

std::optional<TopCrease> crease(const TopRest& top, std::size_t samples) {
  if (samples < 2) return std::nullopt;
  const double r = top.ball.r;
  const auto section = [&](double s) { return [&top, s](double t) { return round_gap(top, top.envelope(1.0 + s, t)); }; };
  const double least = CREASE_LEAST_DIP * r;
  // The top's dip closes narrowly by its reach, between samples across the section.
  const auto dips = [&](double s) { return deepest(section(s), true).depth < -least; };
  // The dip starts at the turn's start and ends once over the turn.
  if (!dips(1.0 / CREASE_REACH)) return std::nullopt;
  int last = 1;
  while (last < CREASE_REACH && dips(static_cast<double>(last + 1) / CREASE_REACH)) ++last;
  if (last == CREASE_REACH) return std::nullopt;
  for (int i = last + 1; i <= CREASE_REACH; ++i)
    if (dips(static_cast<double>(i) / CREASE_REACH)) return std::nullopt;
  double lo = static_cast<double>(last) / CREASE_REACH, hi = static_cast<double>(last + 1) / CREASE_REACH;
  for (int i = 0; i < CREASE_BISECTIONS && hi - lo > 1e-15; ++i) {
    const double m = 0.5 * (lo + hi);
    (dips(m) ? lo : hi) = m;
  }
  const double reach = lo;

  const auto centre = [&](double w) { return top.centre(w); };
  const CreasePath<decltype(centre)> path{centre, 1.0, 2.0};
  const double slack = CREASE_CLEAR_SLACK * r;
  // Round the dip's edge by l in [0, 2]: down the end edge's side to the reach at 1, back up the other side.
  const auto on_edge = [&](double l) -> std::optional<CreasePoint> {
    const double s = reach * (l <= 1.0 ? l : 2.0 - l);
    double t = 0.0;
    if (l == 1.0) {
      t = deepest(section(s), true).across;
    } else if (l > 0.0) {
      const auto both = dip_sides(section(s), r, true);
      if (!both) return std::nullopt;
      t = l < 1.0 ? both->first : both->second;
    }
    return CreasePoint{1.0 + s, t, top.envelope(1.0 + s, t)};
  };
  const auto clear = [&](const CreasePoint& q) { return to_path(path, q.at) >= r - slack; };
  // Clear of the turn's other balls from the turn's start up to where the edge runs into the pipe's fold by the
  // pivot edge, in them from there on.
  constexpr int ROUND = 2 * CREASE_REACH;
  int first = ROUND;
  for (int i = 1; i < ROUND; ++i) {
    const auto q = on_edge(2.0 * i / ROUND);
    if (!q) return std::nullopt;
    if (first == ROUND && !clear(*q)) first = i;
    if (first < i && clear(*q)) return std::nullopt;
  }
  if (first == ROUND || first == 1) return std::nullopt;
  double a = 2.0 * (first - 1) / ROUND, b = 2.0 * first / ROUND;
  for (int i = 0; i < CREASE_BISECTIONS && b - a > 1e-15; ++i) {
    const double m = 0.5 * (a + b);
    const auto q = on_edge(m);
    if (!q) return std::nullopt;
    (clear(*q) ? a : b) = m;
  }
  const double end = a;

  TopCrease out;
  out.reach = 1.0 + reach;
  out.past_reach = end > 1.0;
  const auto drawn = [&](std::size_t k, double from, double to) {
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(samples - 1)));
    return k == 0 ? from : k + 1 == samples ? to : from + (to - from) * f;
  };
  const auto put = [&](double l) {
    const auto q = on_edge(l);
    if (!q) return false;
    out.points.push_back(*q);
    return true;
  };
  for (std::size_t k = 0; k < samples; ++k)
    if (!put(drawn(k, 0.0, std::min(end, 1.0)))) return std::nullopt;
  if (out.past_reach)
    for (std::size_t k = 1; k < samples; ++k)
      if (!put(drawn(k, 1.0, end))) return std::nullopt;
  out.meets = out.points.back().turn;
  return out;
}

std::optional<std::pair<double, double>> dip_sides(const TopRest& top, double w) {
  return dip_sides([&](double t) { return round_gap(top, top.envelope(w, t)); }, top.ball.r, true);
}

namespace {

// The seam's other ball lies SEAM_APART or more along the turn from the section's own. It is followed over SEAM_GRID
// sections of the path (its turn from 0 to 2), with up to SEAM_NEWTON Newton steps at each, ended by a step under
// SEAM_CONVERGED in both parameters, their derivatives taken by differences of step SEAM_STEP. Its place may lie
// SEAM_SLACK radii inside another ball or the side round and still bound the body, and come out SEAM_CONTACT past the
// contact on the first face (over the turn, on the pivot edge: where the edge contact runs back along the edge it is
// that contact, shared with the later ball). A point it is fitted through may lie SEAM_HELD radii inside a clear ball
// (where it passes from one kind to the other it is found to the halvings' precision).
constexpr double SEAM_APART = 0.02, SEAM_STEP = 1e-6, SEAM_CONVERGED = 1e-12, SEAM_SLACK = 1e-12, SEAM_CONTACT = 1e-12,
                 SEAM_HELD = 1e-7;
constexpr int SEAM_GRID = 400, SEAM_NEWTON = 40;
// Found afresh, the seam is sought from SEAM_RESEED_REACH short of the last place across the section to the contact,
// over SEAM_RESEED_CELLS cells; where it passes from one kind to the other, or ends, is halved SEAM_HALVINGS times;
// its start is found among SEAM_CELLS cells across the first section.
constexpr double SEAM_RESEED_REACH = 0.1;
constexpr int SEAM_RESEED_CELLS = 64, SEAM_HALVINGS = 48, SEAM_CELLS = 256;
// A span found afresh is walked back to where its kind starts over SEAM_BACK steps.
constexpr int SEAM_BACK = 16;
// Points along each cubic, first and at most; a piece under SEAM_CHORD tolerances long may be fitted by its chord.
constexpr std::size_t SEAM_FIRST = 9, SEAM_LAST = 513;
constexpr double SEAM_CHORD = 100.0;
// The seam's places checked between two pieces found a hair apart.
constexpr int SEAM_BRIDGE_CHECKS = 4;
// Steps a place is walked over from the nearest section followed where following it there in one fails.
constexpr int SEAM_WALK = 64;
// How near the turn's start, as a share of the path round the end edge, a place may be found by halving alone.
constexpr double SEAM_NEAR_START = 1e-3;

// The centre over the turn at s (TopRest::centre's) carried on past the turn's ends, and its rate in s.
Vec3 turn_centre(const TopRest& top, double s) { return top.ball.centre(top.ball.turn() * (s - 1.0)); }
Vec3 turn_rate(const TopRest& top, double s) { return top.ball.tangent(top.ball.turn() * (s - 1.0)) * top.ball.turn(); }

// The seam's place across the section at a turn (TopRest::envelope's t) and what the pipe meets there: the ball of
// the turn at s, or the side round.
struct SeamAt {
  double t = 0.0;
  double s = 0.0;
  bool side = false;
};

// Over the turn, where the edge contact runs back along the pivot edge: the ball at s, found by Newton's method from
// s, whose edge contact comes back to the section's own at w; the two balls meet there, on the edge.
std::optional<SeamAt> on_edge(const TopRest& top, double w, double s) {
  const OverEdge& b = top.ball;
  const double h = SEAM_STEP;
  const auto x = [&](double v) { return (b.edge_contact(b.turn() * (v - 1.0)) - b.vertex).dot(b.along); };
  const double own = x(w);
  for (int i = 0; i < SEAM_NEWTON; ++i) {
    const double rate = (x(s + h) - x(s - h)) / (2.0 * h);
    if (!(std::abs(rate) > 0.0)) return std::nullopt;
    const double step = (x(s) - own) / rate;
    s -= step;
    if (!std::isfinite(s)) return std::nullopt;
    if (std::abs(step) < SEAM_CONVERGED) return SeamAt{1.0, s, false};
  }
  return std::nullopt;
}

// Where the pipe's section at w meets the ball at s along its own section (a radius from its centre, square to the
// path there), by Newton's method from (t, s); over the turn, where that place comes onto the pivot edge, on_edge.
std::optional<SeamAt> on_ball(const TopRest& top, double w, double t, double s) {
  if (w > 1.0 && t >= 1.0 - SEAM_CONTACT) return on_edge(top, w, s);
  const double r = top.ball.r, h = SEAM_STEP;
  for (int i = 0; i < SEAM_NEWTON; ++i) {
    const Vec3 d = top.envelope(w, t) - turn_centre(top, s), rate = turn_rate(top, s);
    const Vec3 dt = (top.envelope(w, t + h) - top.envelope(w, t - h)) / (2.0 * h);
    const Vec3 bend = (turn_rate(top, s + h) - turn_rate(top, s - h)) / (2.0 * h);
    const double f1 = d.dot(d) - r * r, f2 = d.dot(rate);
    const double a = 2.0 * d.dot(dt), b = -2.0 * f2, c = dt.dot(rate), e = d.dot(bend) - rate.dot(rate);
    const double det = a * e - b * c;
    if (!(std::abs(det) > 0.0)) return std::nullopt;
    const double step_t = (f1 * e - b * f2) / det, step_s = (a * f2 - c * f1) / det;
    t -= step_t;
    s -= step_s;
    if (!std::isfinite(t) || !std::isfinite(s)) return std::nullopt;
    if (std::abs(step_t) < SEAM_CONVERGED && std::abs(step_s) < SEAM_CONVERGED) {
      if (w > 1.0 && t > 1.0 + SEAM_CONTACT) return on_edge(top, w, s);
      return SeamAt{t, s, false};
    }
  }
  return std::nullopt;
}

// Where the pipe's section at w meets the side round, by Newton's method from t.
std::optional<SeamAt> on_side(const TopRest& top, double w, double t) {
  const double h = SEAM_STEP;
  for (int i = 0; i < SEAM_NEWTON; ++i) {
    const double f = side_gap(top, top.envelope(w, t));
    const double rate = (side_gap(top, top.envelope(w, t + h)) - side_gap(top, top.envelope(w, t - h))) / (2.0 * h);
    if (!(std::abs(rate) > 0.0)) return std::nullopt;
    const double step = f / rate;
    t -= step;
    if (!std::isfinite(t)) return std::nullopt;
    if (std::abs(step) < SEAM_CONVERGED) return SeamAt{t, 2.0, true};
  }
  return std::nullopt;
}

// The seam of the same kind at w, from a place found near it.
std::optional<SeamAt> follow(const TopRest& top, const SeamAt& from, double w) {
  return from.side ? on_side(top, w, from.t) : on_ball(top, w, from.t, from.s);
}

// The nearest ball of the turn to p, SEAM_APART or more along it from w: its turn and distance.
std::pair<double, double> nearest_other(const TopRest& top, Vec3 p, double w) {
  const auto to = [&](double s) { return p.distance(turn_centre(top, s)); };
  std::pair<double, double> best{0.0, INFINITY};
  for (const auto& [lo, hi] : {std::pair{1.0, w - SEAM_APART}, std::pair{std::max(1.0, w + SEAM_APART), 2.0}})
    if (hi > lo)
      if (const auto got = least_at(to, lo, hi); got.second < best.second) best = got;
  return best;
}

// Whether a seam place found at w still bounds the body as its kind, or passes to the other kind (the side round's
// seam running into a ball of the turn, or onto the pivot edge), ends in the balls before the turn (the crease takes
// over) or is lost.
enum class SeamCheck { holds, to_side, to_ball, ends, lost };
SeamCheck check_seam(const TopRest& top, double w, const SeamAt& at) {
  const double r = top.ball.r;
  if (at.side && w > 1.0 && at.t > 1.0 + SEAM_CONTACT) return SeamCheck::to_ball;
  if (!(at.t > 0.0) || !(at.t <= 1.0 + SEAM_CONTACT)) return SeamCheck::ends;
  const Vec3 p = top.envelope(w, at.t);
  if (w > 1.0 && round_gap(top, p) < 0.0) return SeamCheck::ends;
  if (!at.side) {
    if (at.s > 2.0) return SeamCheck::to_side;
    if (!(at.s >= 1.0)) return SeamCheck::lost;
    // Over the turn the later ball comes back to the section's own where the edge contact turns along the edge.
    if (std::abs(at.s - w) < SEAM_APART) return w > 1.0 ? SeamCheck::ends : SeamCheck::lost;
    return side_gap(top, p) < -SEAM_SLACK * r ? SeamCheck::to_side : SeamCheck::holds;
  }
  return nearest_other(top, p, w).second < r * (1.0 - SEAM_SLACK) ? SeamCheck::to_ball : SeamCheck::holds;
}

// The seam at the straight fillet's end section (turn 0): the start of the section's kept stretch that ends at the
// contact on the first face, as the later balls or the side round take the rest.
std::optional<SeamAt> first_seam(const TopRest& top) {
  const auto kept = top.kept(0.0, SEAM_CELLS);
  if (kept.empty() || kept.back().second < 1.0 || !(kept.back().first > 0.0)) return std::nullopt;
  const double t = kept.back().first;
  const Vec3 p = top.envelope(0.0, t);
  const auto [s, d] = nearest_other(top, p, 0.0);
  const double side = side_gap(top, p);
  return std::abs(side) < std::abs(d - top.ball.r) ? on_side(top, 0.0, t) : on_ball(top, 0.0, t, s);
}

// How far the pipe's point at (w, u) lies outside the nearest ball of the turn other than the section's own or the
// side round (negative inside).
double seam_gap(const TopRest& top, double w, double u) {
  const Vec3 p = top.envelope(w, u);
  return std::min(nearest_other(top, p, w).second - top.ball.r, side_gap(top, p));
}

// Across the section at w, sampled from near t to the contact, the last place where the pipe lies in a ball of the
// turn or the side round, refined by halving; none where it lies in none or at the contact itself.
std::optional<double> last_in(const TopRest& top, double w, double t) {
  const double lo = std::max(0.0, std::min(t, 1.0) - SEAM_RESEED_REACH);
  double in = -1.0;
  for (int k = 0; k <= SEAM_RESEED_CELLS; ++k) {
    const double u = lo + (1.0 - lo) * k / SEAM_RESEED_CELLS;
    if (seam_gap(top, w, u) < 0.0) in = u;
  }
  if (!(in >= 0.0) || in >= 1.0) return std::nullopt;
  double out = std::min(1.0, in + (1.0 - lo) / SEAM_RESEED_CELLS);
  for (int k = 0; k < SEAM_HALVINGS; ++k) {
    const double m = 0.5 * (in + out);
    (seam_gap(top, w, m) < 0.0 ? in : out) = m;
  }
  return out;
}

// The seam found afresh at w, where the tracked place stops being the kept stretch's start (its other ball's well
// closes, or another ball or the side round takes over): sampled from near t to the contact, the last place where
// the pipe lies in a ball of the turn or the side round, refined by halving and then by Newton's method as the kind
// found there. Over the turn and at its start, where the contact on the pivot edge itself lies on a later ball, that
// contact.
std::optional<SeamAt> reseed(const TopRest& top, double w, double t) {
  const double r = top.ball.r;
  if (w >= 1.0 && !(seam_gap(top, w, 1.0) > SEAM_SLACK * r))
    return on_edge(top, w, nearest_other(top, top.envelope(w, 1.0), w).first);
  const auto found = last_in(top, w, t);
  if (!found) return std::nullopt;
  const double out = *found;
  const Vec3 p = top.envelope(w, out);
  const auto [s, d] = nearest_other(top, p, w);
  return std::abs(side_gap(top, p)) < std::abs(d - r) ? on_side(top, w, out) : on_ball(top, w, out, s);
}

// Whether the seam's places between a and b, at the turns between theirs, lie within tol of their chord: there
// each section's last kept stretch starts on it.
bool bridged(const TopRest& top, const TopSeam::Point& a, const TopSeam::Point& b, double tol) {
  for (int k = 1; k < SEAM_BRIDGE_CHECKS; ++k) {
    const double w = a.turn + (b.turn - a.turn) * k / SEAM_BRIDGE_CHECKS;
    const auto kept = top.kept(w, SEAM_CELLS);
    if (kept.empty() || kept.back().second < 1.0) return false;
    const Vec3 p = top.envelope(w, kept.back().first);
    if (square_to(p - a.at, (b.at - a.at).unit()).length() > tol || (p - a.at).dot(b.at - p) < 0.0) return false;
  }
  return true;
}

// The seam of the same kind at w, followed from a place found at another turn over SEAM_WALK even steps, each from
// the last one's place.
std::optional<SeamAt> walk(const TopRest& top, const std::pair<double, SeamAt>& from, double w) {
  SeamAt at = from.second;
  for (int k = 1; k <= SEAM_WALK; ++k) {
    const auto next = follow(top, at, from.first + (w - from.first) * k / SEAM_WALK);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

// A span of turns over which the seam is of one kind, and the places found at the tracked sections in it.
struct SeamSpan {
  double from = 0.0, to = 0.0;
  bool side = false;
  std::vector<std::pair<double, SeamAt>> found;
};

}  // namespace

Result<TopSeam> own_seam(const TopRest& top, double tol) {
  using geom::nurbs::curve::NurbsCurve;
  const double r = top.ball.r;
  const auto lost = [](double w) {
    return std::unexpected(Error::failed(fmt::format("the seam is lost at turn {}", base::display(w))));
  };
  const auto start = first_seam(top);
  if (!start) return std::unexpected(Error::failed("the top's pipe does not meet its later balls"));
  // Followed from section to section, each place found from the last one's; where it passes to the other kind or
  // ends, that turn halved between the two sections.
  std::vector<SeamSpan> spans{{0.0, 0.0, start->side, {{0.0, *start}}}};
  SeamAt at = *start;
  double w0 = 0.0;
  bool ended = false;
  // A place bounds the body where it holds as its kind and lies in no clear ball.
  const auto bounds = [&](double w, const SeamAt& place) {
    return check_seam(top, w, place) == SeamCheck::holds &&
           !(top.clearance(top.envelope(w, place.t)) < r * (1.0 - KEPT_SLACK));
  };
  for (int i = 1; i <= SEAM_GRID && !ended; ++i) {
    const double w = 2.0 * i / SEAM_GRID;
    const auto next = follow(top, at, w);
    SeamCheck verdict = next ? check_seam(top, w, *next) : SeamCheck::lost;
    // Another clear ball holds the place first: the seam is found afresh.
    if (verdict == SeamCheck::holds && !bounds(w, *next)) verdict = SeamCheck::lost;
    if (verdict == SeamCheck::holds) {
      spans.back().found.emplace_back(w, *next);
      at = *next;
      w0 = w;
      continue;
    }
    const SeamAt last = at;
    const auto keeps = [&](double v) {
      const auto got = follow(top, last, v);
      return got && bounds(v, *got);
    };
    double lo = w0, hi = w;
    for (int k = 0; k < SEAM_HALVINGS; ++k) {
      const double m = 0.5 * (lo + hi);
      (keeps(m) ? lo : hi) = m;
    }
    spans.back().to = lo;
    if (verdict == SeamCheck::ends) {
      ended = true;
      break;
    }
    const auto fresh = reseed(top, w, next ? next->t : at.t);
    if (fresh && check_seam(top, w, *fresh) == SeamCheck::ends) {
      ended = true;
      break;
    }
    if (!fresh || !bounds(w, *fresh)) return lost(w);
    // The new span starts where its kind is first found (followed, else found afresh as its kind, as its places
    // are), halved between the old span's end and w: it need not exist back at the old one's last turn.
    const SeamAt now = *fresh;
    const auto holds = [&](double v) {
      if (follow(top, now, v)) return true;
      const auto again = reseed(top, v, now.t);
      return again && again->side == now.side;
    };
    // Walked back from w over SEAM_BACK steps to the first turn where it is not found, then halved from there.
    double after = lo;
    for (int k = SEAM_BACK - 1; k >= 0; --k) {
      const double v = lo + (w - lo) * k / SEAM_BACK;
      if (holds(v)) continue;
      double before = v;
      after = lo + (w - lo) * (k + 1) / SEAM_BACK;
      for (int h = 0; h < SEAM_HALVINGS; ++h) {
        const double m = 0.5 * (before + after);
        (holds(m) ? after : before) = m;
      }
      break;
    }
    spans.push_back({after, 0.0, fresh->side, {{w, *fresh}}});
    at = *fresh;
    w0 = w;
  }
  if (!ended) spans.back().to = 2.0;
  // Split at the turn's start, where the pipe passes from round the end edge to over the turn.
  std::vector<SeamSpan> pieces;
  for (const SeamSpan& span : spans)
    if (span.from < 1.0 && span.to > 1.0) {
      SeamSpan a = span, b = span;
      a.to = b.from = 1.0;
      pieces.push_back(std::move(a));
      pieces.push_back(std::move(b));
    } else if (span.to > span.from) {
      pieces.push_back(span);
    }
  TopSeam seam;
  seam.from = spans.front().from;
  seam.to = spans.back().to;
  for (const SeamSpan& piece : pieces) {
    const auto turn = [&](std::size_t k, std::size_t count) {
      return k + 1 == count ? piece.to
                            : piece.from + (piece.to - piece.from) * 0.5 *
                                               (1.0 - std::cos(math::PI * static_cast<double>(k) /
                                                               static_cast<double>(count - 1)));
    };
    // The places at count turns in order, each found from the nearest section followed, else from the last one.
    const auto places = [&](std::size_t count) -> Result<std::vector<TopSeam::Point>> {
      std::vector<TopSeam::Point> out;
      std::optional<std::pair<double, SeamAt>> last;
      for (std::size_t k = 0; k < count; ++k) {
        const double w = turn(k, count);
        const auto near = std::min_element(piece.found.begin(), piece.found.end(), [&](const auto& a, const auto& b) {
          return std::abs(a.first - w) < std::abs(b.first - w);
        });
        auto got = follow(top, near->second, w);
        if (!got && last) got = follow(top, last->second, w);
        // Where the seam passes on within a hair of a section followed, found afresh there as the piece's kind.
        if (!got)
          if (auto fresh = reseed(top, w, near->second.t); fresh && fresh->side == piece.side) got = fresh;
        const auto held = [&](const std::optional<SeamAt>& q) {
          return q && !(top.clearance(top.envelope(w, q->t)) < r * (1.0 - SEAM_HELD));
        };
        // By the turn's start the other ball's turn runs away fast as the seam comes onto the pivot edge's contact,
        // and Newton's method from the nearest section followed may land on another root: walked there in steps.
        if (!held(got))
          if (auto walked = walk(top, *near, w); held(walked)) got = walked;
        if (!held(got) && last)
          if (auto walked = walk(top, *last, w); held(walked)) got = walked;
        // Within a hair of the turn's start, where Newton's method finds no place, the place found by halving alone,
        // of the piece's kind.
        if (!held(got) && !piece.side && piece.to == 1.0 && w > 1.0 - SEAM_NEAR_START)
          if (const auto t = last_in(top, w, (last ? last->second : near->second).t)) {
            const Vec3 p = top.envelope(w, *t);
            const auto [s, d] = nearest_other(top, p, w);
            if (std::abs(d - r) < std::abs(side_gap(top, p)) && held(SeamAt{*t, s, false})) got = SeamAt{*t, s, false};
          }
        if (!got) return lost(w);
        const Vec3 p = top.envelope(w, got->t);
        if (!held(got))
          return std::unexpected(
              Error::failed(fmt::format("the seam at turn {} lies in a clear ball", base::display(w))));
        last = std::pair{w, *got};
        out.push_back(TopSeam::Point{w, got->t, p, got->s, got->side});
      }
      return out;
    };
    std::string why;
    std::optional<NurbsCurve> fitted;
    std::vector<TopSeam::Point> pts;
    // A piece a few tolerances long (where the seam passes on again within a few halvings' width) is its chord
    // where that holds its places.
    {
      BASE_ASSIGN_OR_RETURN(const auto all, places(SEAM_FIRST));
      const Vec3 a = all.front().at, b = all.back().at;
      if (a.distance(b) < SEAM_CHORD * tol) {
        double worst = 0.0;
        for (const auto& q : all) worst = std::max(worst, square_to(q.at - a, (b - a).unit()).length());
        if (worst <= tol)
          if (auto line = NurbsCurve::interpolate(std::array{a, b}, 1)) {
            fitted = std::move(*line);
            pts = {all.front(), all.back()};
          }
      }
    }
    for (std::size_t n = SEAM_FIRST; n <= SEAM_LAST && !fitted; n = 2 * n - 1) {
      BASE_ASSIGN_OR_RETURN(const auto all, places(2 * n - 1));
      pts.clear();
      std::vector<Vec3> xyz;
      for (std::size_t k = 0; k < all.size(); k += 2) {
        pts.push_back(all[k]);
        xyz.push_back(all[k].at);
      }
      auto curve = NurbsCurve::interpolate(xyz, 3);
      if (!curve) return std::unexpected(Error::failed("the seam: " + curve.error()));
      double worst = 0.0;
      for (std::size_t k = 1; k < all.size(); k += 2)
        worst = std::max(worst, all[k].at.distance(curve->point(curve->closest_param(all[k].at))));
      if (worst <= tol)
        fitted = std::move(*curve);
      else
        why = fmt::format("the seam is not fitted: {} points leave it {} off", n, base::display(worst));
    }
    if (!fitted) return std::unexpected(Error::failed(why));
    // Where the seam passes to the other kind, or to another ball, both pieces end at one place. Passing from one
    // ball to another short of the turn's start, by the pivot edge's contact, where many balls touch the pipe
    // nearly alike, the two may be found a hair apart: the seam's places between, the start of each section's kept
    // stretch by that contact, are checked to lie on their chord, which then joins them.
    if (!seam.points.empty() && seam.points.back().at.distance(pts.front().at) > tol) {
      const TopSeam::Point& last = seam.points.back();
      if (!(piece.from <= 1.0 && !piece.side && !seam.sides.back() && last.turn < pts.front().turn &&
            last.at.distance(pts.front().at) <= SEAM_CHORD * tol && bridged(top, last, pts.front(), tol)))
        return std::unexpected(Error::failed(fmt::format("the seam breaks at turn {}, its pieces {} apart",
                                                         base::display(piece.from),
                                                         base::display(last.at.distance(pts.front().at)))));
      auto line = NurbsCurve::interpolate(std::array{last.at, pts.front().at}, 1);
      if (!line) return std::unexpected(Error::failed("the seam: " + line.error()));
      seam.curves.push_back(std::move(*line));
      seam.sides.push_back(false);
      seam.points.push_back(pts.front());
    }
    seam.curves.push_back(std::move(*fitted));
    seam.sides.push_back(piece.side);
    seam.points.insert(seam.points.end(), pts.begin() + (seam.points.empty() ? 0 : 1), pts.end());
  }
  if (const auto found = crease(top, 9)) seam.off_crease = seam.points.back().at.distance(found->points.back().at);
  return seam;
}

}  // namespace cadkernel::ops::blend

// The piece about a folding pivot: the pipe and the round of the leaning face's fillet, meeting along their crease.
namespace cadkernel::ops::blend {

namespace {

// Crease samples down each side the piece is built from.
constexpr std::size_t PIECE_CREASE = 17;
// Sections over the turn outside the dip, and about the turn where the ball starts resting on the plane's end (as a
// share of the whole turn either side of it), checked to lie in no other ball of the path.
constexpr int REST_BEND_SECTIONS = 128;
constexpr int REST_BEND_NEAR = 32;
constexpr double REST_BEND_BAND = 0.05;

// The arc of the ball at turn a from across t0 to across t1 (as OverEdge::envelope), as one rational quadratic: a
// point where the two meet.
std::expected<geom::nurbs::curve::NurbsCurve, std::string> part_arc(const OverEdge& ball, double a, double t0,
                                                                    double t1) {
  const Vec3 c = ball.centre(a), d0 = (ball.envelope(a, t0) - c) / ball.r, d1 = (ball.envelope(a, t1) - c) / ball.r;
  const double cosine = std::clamp(d0.dot(d1), -1.0, 1.0);
  if (!(cosine > -1.0 + LEAST_SINE)) return std::unexpected(std::string("the section turns through a half turn"));
  const Vec3 corner = c + (d0 + d1) * (ball.r / (1.0 + cosine));
  return geom::nurbs::curve::NurbsCurve::new_(2, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}, {c + d0 * ball.r, corner, c + d1 * ball.r},
                                              {1.0, std::sqrt(0.5 * (1.0 + cosine)), 1.0});
}

}  // namespace

Result<geom::nurbs::surface::NurbsSurface> over_edge_strip(
    const OverEdge& ball, double tol, double a0, double a1, const std::function<std::pair<double, double>(double)>& across,
    const std::function<double(const geom::nurbs::surface::NurbsSurface&, double)>& off) {
  const auto turn_of = [&](double u) { return a0 + (a1 - a0) * u; };
  return fit_loft(
      ball, tol,
      [&](double u) {
        const double a = turn_of(u);
        const auto [t0, t1] = across(a);
        return part_arc(ball, a, t0, t1);
      },
      turn_of, off);
}

namespace {

// A part of the pipe lofted through its exact sections: u from 0 to 1 at turn turn_of(u), v across the section from
// across_of(u).first to .second. Where `crease_side` is 0 or 1, that side (v) within tol of the round too.
template <class Turn, class Across>
Result<geom::nurbs::surface::NurbsSurface> loft_part(const OverEdge& ball, double tol, const Turn& turn_of,
                                                     const Across& across_of, int crease_side, bool second) {
  return fit_loft(
      ball, tol,
      [&](double u) {
        const auto [t0, t1] = across_of(u);
        return part_arc(ball, turn_of(u), t0, t1);
      },
      turn_of,
      [&](const geom::nurbs::surface::NurbsSurface& surface, double u) {
        return crease_side < 0 ? 0.0 : std::abs(round_gap(ball, second, surface.eval(u, static_cast<double>(crease_side))));
      });
}

// The circle arc about c in the plane of unit x and y from angle a0 to a1.
Piece arc_piece(Vec3 c, Vec3 x, Vec3 y, double r, double a0, double a1) {
  return {Curve::Circle{math::Frame{c, x, y, x.cross(y)}, r}, a0, a1};
}

// The section of the ball at turn a from across t0 to t1 as an exact circle arc.
Piece section_piece(const OverEdge& ball, double a, double t0, double t1) {
  const Vec3 c = ball.centre(a), x = (ball.envelope(a, t0) - c).unit(), far = (ball.envelope(a, 1.0) - c).unit();
  Vec3 y = far - x * far.dot(x);
  if (!(y.length() > LEAST_SINE)) y = (ball.envelope(a, 0.0) - c) - x * (ball.envelope(a, 0.0) - c).dot(x);
  y = y.unit();
  const auto angle = [&](double t) {
    const Vec3 d = ball.envelope(a, t) - c;
    return std::atan2(y.dot(d), x.dot(d));
  };
  return arc_piece(c, x, y, ball.r, angle(t0), angle(t1));
}

// A NURBS face whose loop runs counter-clockwise in its parameters, turned where its outward normal, which points
// at the ball's centre, is against the parameters' one.
void pipe_face(topo::builder::Builder& b, const OverEdge& ball, const std::shared_ptr<const geom::nurbs::surface::NurbsSurface>& s,
               double u, double v, double turn, std::vector<Piece> loop, std::uint64_t tag) {
  const bool reversed = turned_to(*s, u, v, loop, ball.centre(turn));
  const std::vector<std::vector<Piece>> loops{std::move(loop)};
  b.face_from_curves(Surface::Nurbs{s}, reversed, loops, tag);
}

// A cubic through point(t) at t drawn together towards both ends of [t0, t1], more of them until it lies within tol
// of the points found between them; none where a point is not found or no fit holds, the sentence naming `what`.
template <class Point>
Result<geom::nurbs::curve::NurbsCurve> cubic_across(const Point& point, double t0, double t1, double tol,
                                                    std::string_view what) {
  using geom::nurbs::curve::NurbsCurve;
  const auto across = [&](std::size_t k, std::size_t count) {
    return t0 + (t1 - t0) * 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(count - 1)));
  };
  std::string why = fmt::format("{} is not found", what);
  for (std::size_t n = FIRST_POINTS * 4; n <= LAST_POINTS; n = 2 * n - 1) {
    std::vector<Vec3> pts;
    pts.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto p = point(across(k, n));
      if (!p) return std::unexpected(Error::failed(why));
      pts.push_back(*p);
    }
    auto curve = NurbsCurve::interpolate(pts, 3);
    if (!curve) return std::unexpected(Error::failed(fmt::format("{}: {}", what, curve.error())));
    double worst = 0.0;
    for (std::size_t k = 1; k < 2 * n - 1; k += 2) {
      const auto p = point(across(k, 2 * n - 1));
      if (!p) return std::unexpected(Error::failed(why));
      worst = std::max(worst, p->distance(curve->point(curve->closest_param(*p))));
    }
    if (worst <= tol) return std::move(*curve);
    why = fmt::format("{} is not fitted: {} points leave it {} off", what, n, base::display(worst));
  }
  return std::unexpected(Error::failed(why));
}

// The crease's tip, where it comes about at its reach: from across t0 to t1 on the section at turn `split` back
// round through the reach, each point on the section across t where the pipe enters the round, as a cubic through
// them within tol of the points found between them.
Result<geom::nurbs::curve::NurbsCurve> crease_tip(const OverEdge& ball, bool second, double reach, double split, double t0,
                                                  double t1, double tol) {
  // Back past the reach the section stays out of the round.
  const double back = reach - 0.1 * (split - reach);
  const auto point = [&](double t) -> std::optional<Vec3> {
    if (t <= t0 || t >= t1) return ball.envelope(split, t <= t0 ? t0 : t1);
    const auto g = [&](double a) { return crease_gap(ball, second, a, t); };
    if (!(g(split) < 0.0) || !(g(back) > 0.0)) return std::nullopt;
    return ball.envelope(crease_root(g, back, split), t);
  };
  return cubic_across(point, t0, t1, tol, "the crease's tip");
}

// Whether the pipe of a ball resting on the plane's end comes more than tol inside a ball of its path, over the
// turns from a0 to a1 and off the round of the leaning face's fillet (second as crease()): where the ball starts to
// rest the path bends sharply, and the sheets either side of the bend may run into each other's balls, a layer no
// crease of the piece bounds.
bool folds_at_rest(const OverEdge& ball, bool second, double a0, double a1, double tol) {
  // The path's centres as to_path samples them, made once: the nearest sample, then (unless it already holds the
  // point) the nearest centre about it.
  const double step = ball.turn() / CREASE_REACH;
  std::array<Vec3, CREASE_REACH + 1> centres;
  for (int i = 0; i <= CREASE_REACH; ++i) centres[static_cast<std::size_t>(i)] = ball.centre(step * i);
  const double reach = ball.r - tol;
  const auto held = [&](Vec3 p) {
    int best = 0;
    double least = INFINITY;
    for (int i = 0; i <= CREASE_REACH; ++i)
      if (const double d = centres[static_cast<std::size_t>(i)].distance(p); d < least) least = d, best = i;
    if (least < reach) return true;
    const auto far = [&](double a) { return ball.centre(a).distance(p); };
    return geom::intersect::golden_min(far, step * std::max(best - 1, 0), step * std::min(best + 1, CREASE_REACH)).second <
           reach;
  };
  const auto inside = [&](double a) {
    for (int i = 0; i <= CREASE_CLEAR_CHECKS; ++i) {
      const Vec3 p = ball.envelope(a, static_cast<double>(i) / CREASE_CLEAR_CHECKS);
      if (round_gap(ball, second, p) > 0.0 && held(p)) return true;
    }
    return false;
  };
  const double lo = std::min(a0, a1), hi = std::max(a0, a1);
  for (int k = 0; k <= REST_BEND_SECTIONS; ++k)
    if (inside(lo + (hi - lo) * k / REST_BEND_SECTIONS)) return true;
  const double band = REST_BEND_BAND * ball.turn();
  for (int k = -REST_BEND_NEAR; k <= REST_BEND_NEAR; ++k) {
    const double a = ball.rest->turn + band * k / REST_BEND_NEAR;
    if (a >= lo && a <= hi && inside(a)) return true;
  }
  return false;
}

}  // namespace

Result<topo::Solid> folded_pivot_piece(const OverEdge& ball, double depth, double tol, std::uint64_t tag) {
  const auto found = crease(ball, PIECE_CREASE);
  if (!found) return std::unexpected(Error::failed("the pipe does not crease with a fillet's round"));
  const bool second = found->second;
  const double span = ball.turn();
  const Vec3 V = ball.vertex, n = ball.plane;
  const Vec3 lean = second ? ball.to : ball.from, other = second ? ball.from : ball.to;
  const double aL = second ? span : 0.0, aO = second ? 0.0 : span, reach = found->reach;
  const Vec3 CL = ball.centre(aL), dL = ball.run(second), dO = ball.run(!second);
  // The leaning fillet ends on the other face's plane, and the other one runs on past the vertex.
  if (ball.run_stop(second).distance(V) > tol::LINEAR || std::abs(other.dot(CL - V)) > tol::LINEAR)
    return std::unexpected(Error::failed("the leaning face's fillet does not end on the other face's plane"));
  const Vec3 QO = ball.run_stop(!second);
  if (!((QO - V).dot(dO) < -tol::LINEAR))
    return std::unexpected(Error::failed("the other face's fillet does not run on past the vertex"));
  double deepest_at = 0.0;
  for (const CreasePoint& q : found->points) deepest_at = std::max(deepest_at, (q.at - CL).dot(dL));
  if (!(depth > deepest_at + tol::SECOND))
    return std::unexpected(Error::failed("the crease reaches below the leaning fillet's stop"));
  const double t0_end = found->points.front().across, t1_end = found->points.back().across;
  if (!(t0_end > tol::LINEAR)) return std::unexpected(Error::failed("the crease leaves the end circle at the wall"));
  for (const CreasePoint& q : found->points)
    if ((q.at - CL).dot(dL) < -tol::LINEAR)
      return std::unexpected(Error::failed("the crease runs behind the leaning fillet's end section"));
  // A ball resting on the plane's end does so from the other end of the turn; where it rests on into the dip it
  // leaves the plane's end a good way short of the leaning end, and short of the crease's reach by more than a
  // sliver.
  const double rest_back = ball.rest ? std::abs(ball.rest->turn - aL) : INFINITY, reach_back = std::abs(reach - aL);
  const bool rests_in_dip = rest_back <= reach_back;
  if (ball.rest && (ball.rest->second == second || !(rest_back > REST_IN_DIP * reach_back) ||
                    (rests_in_dip && !(rest_back < reach_back - 1e-3 * span))))
    return std::unexpected(Error::failed("the ball rests on the plane's end where the pipe creases"));
  // Resting from outside the dip, the pipe about the bend where the ball leaves the plane bounds the body only where
  // it keeps out of the path's other balls.
  if (ball.rest && !rests_in_dip && folds_at_rest(ball, second, reach, aO, tol))
    return std::unexpected(Error::failed("the pipe folds over itself where the ball leaves the plane's end"));

  // The pipe in three parts: where its sections are whole or dip only a little, from the other end to a turn a
  // third of the way on from the crease's reach, the crease's tip a hole in it; and past that the strips beside
  // the wall and beside the edge, either side of the dip. Where the ball rests on into the dip the strips start
  // where it leaves the plane's end, the tip a hole in the resting part.
  const double split = rests_in_dip ? ball.rest->turn : reach + 0.3 * (aL - reach);
  const auto at_split = dip_sides(ball, second, split);
  if (!at_split) return std::unexpected(Error::failed("the crease's sides are not found past its reach"));
  const auto [t0_split, t1_split] = *at_split;
  // Where the ball rests on the plane's end its path bends sharply as it leaves it: the whole part starts there,
  // the resting part before it fitted on its own.
  const double a_whole = ball.rest ? ball.rest->turn : aO;
  std::optional<geom::nurbs::surface::NurbsSurface> whole;
  if (!rests_in_dip) {
    auto fitted = loft_part(ball, 0.5 * tol, [&](double u) { return a_whole + (split - a_whole) * u; },
                            [](double) { return std::pair{0.0, 1.0}; }, -1, second);
    if (!fitted) return std::unexpected(fitted.error());
    whole = std::move(*fitted);
  }
  std::optional<geom::nurbs::surface::NurbsSurface> resting_part;
  if (ball.rest) {
    auto fitted = loft_part(ball, 0.5 * tol, [&](double u) { return aO + (a_whole - aO) * u; },
                            [](double) { return std::pair{0.0, 1.0}; }, -1, second);
    if (!fitted) return std::unexpected(fitted.error());
    resting_part = std::move(*fitted);
  }
  const auto strip_turn = [&](double u) { return split + (aL - split) * u; };
  const auto sides = [&](double u) -> std::pair<double, double> {
    if (u <= 0.0) return *at_split;
    if (u >= 1.0) return {t0_end, t1_end};
    const auto both = dip_sides(ball, second, strip_turn(u));
    return both ? *both : std::pair{t0_end, t1_end};
  };
  const auto wall_strip = loft_part(ball, 0.5 * tol, strip_turn,
                                    [&](double u) { return std::pair{0.0, std::max(sides(u).first, 0.0)}; }, 1, second);
  if (!wall_strip) return std::unexpected(wall_strip.error());
  const auto edge_strip = loft_part(ball, 0.5 * tol, strip_turn,
                                    [&](double u) { return std::pair{std::min(sides(u).second, 1.0), 1.0}; }, 0, second);
  if (!edge_strip) return std::unexpected(edge_strip.error());
  BASE_ASSIGN_OR_RETURN(auto tip, crease_tip(ball, second, reach, split, t0_split, t1_split, 0.5 * tol));
  // Where the ball leaves the plane's end in the dip its path bends sharply, and the pipe about the bend may fold
  // into the balls beyond it: the tip and the section there then lie inside the body, and more than this crease
  // bounds it.
  if (rests_in_dip) {
    const auto centre = [&](double a) { return ball.centre(a); };
    const CreasePath<decltype(centre)> path{centre, 0.0, span};
    double nearest = INFINITY;
    for (int i = 0; i <= CREASE_CLEAR_CHECKS; ++i) {
      const double f = static_cast<double>(i) / CREASE_CLEAR_CHECKS;
      nearest = std::min({nearest, to_path(path, tip.point(tip.t0() + (tip.t1() - tip.t0()) * f)),
                          to_path(path, ball.envelope(split, t0_split * f)),
                          to_path(path, ball.envelope(split, t1_split + (1.0 - t1_split) * f))});
    }
    if (!(nearest > ball.r - tol))
      return std::unexpected(Error::failed("the pipe folds over itself where the ball leaves the plane's end"));
  }
  const auto M = whole ? std::make_shared<const geom::nurbs::surface::NurbsSurface>(*whole) : nullptr;
  const auto SW = std::make_shared<const geom::nurbs::surface::NurbsSurface>(*wall_strip);
  const auto SE = std::make_shared<const geom::nurbs::surface::NurbsSurface>(*edge_strip);
  // Along the wall and the edge, from the other end to the split and on to the leaning end.
  const Piece low_strip = iso_v(*SW, 0.0), high_strip = iso_v(*SE, 1.0);
  const auto R = resting_part ? std::make_shared<const geom::nurbs::surface::NurbsSurface>(*resting_part) : nullptr;
  // Along the wall and the edge from the other end to the split, through the resting part first where there is one.
  std::vector<Piece> lows, highs;
  if (R) {
    lows.push_back(iso_v(*R, 0.0));
    highs.push_back(iso_v(*R, 1.0));
  }
  if (M) {
    lows.push_back(iso_v(*M, 0.0));
    highs.push_back(iso_v(*M, 1.0));
  }
  const auto then = [](std::vector<Piece> a, std::initializer_list<Piece> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const auto after = [](std::initializer_list<Piece> first, const std::vector<Piece>& a, std::initializer_list<Piece> more) {
    std::vector<Piece> out(first);
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  // The crease's two sides from the split to the end circle.
  const Piece crease_wall = iso_v(*SW, 1.0), crease_edge = iso_v(*SE, 0.0);
  const Piece section = iso_u(R ? *R : *M, 0.0);
  const Piece split_wall = section_piece(ball, split, 0.0, t0_split), split_edge = section_piece(ball, split, t1_split, 1.0);
  const Piece tip_piece{shared(std::move(tip)), 0.0, 1.0};
  const Vec3 PO = ball.plane_contact(aO), KO = ball.edge_contact(aO), PL = ball.plane_contact(aL),
             KL = ball.edge_contact(aL);
  const Vec3 below = dL * depth;
  const Vec3 PL2 = PL + below, KL2 = KL + below, V2 = V + below;
  // The leaning fillet's end circle, from its contact on the wall (angle 0) to the one on the leaning face.
  const Vec3 ex = -n, ey = (-lean - ex * (-lean).dot(ex)).unit();
  const auto angle = [&](Vec3 p) { return std::atan2(ey.dot(p - CL), ex.dot(p - CL)); };
  const double full = angle(KL);
  const Vec3 X0 = SW->eval(1.0, 1.0), X1 = SE->eval(1.0, 0.0);
  // The crease runs into the edge, or comes back to the end circle short of it.
  const bool to_edge = X1.distance(KL) < tol::LINEAR;
  const Piece arc0 = arc_piece(CL, ex, ey, ball.r, 0.0, angle(X0));
  const Piece arc1 = arc_piece(CL, ex, ey, ball.r, angle(X1), full);
  const Piece bottom = arc_piece(CL + below, ex, ey, ball.r, full, 0.0);

  topo::builder::Builder b;
  const auto plane_face = [&](Vec3 at, Vec3 outward, std::vector<Piece> loop) {
    const std::vector<std::vector<Piece>> loops{about(std::move(loop), outward)};
    b.face_from_curves(Surface::Plane{math::Frame::new_(at, outward, outward.any_perp())}, false, loops, tag);
  };
  plane_face(ball.centre(aO), dO, {section, segment(KO, QO), segment(QO, PO)});
  plane_face(V, other, {segment(V, KO), segment(KO, QO), segment(QO, V)});
  plane_face(V, -n, then(lows, {low_strip, segment(PL, PL2), segment(PL2, V2), segment(V2, V), segment(V, QO),
                               segment(QO, PO)}));
  plane_face(V, -lean, after({segment(V, KO)}, highs, {high_strip, segment(KL, KL2), segment(KL2, V2), segment(V2, V)}));
  plane_face(V2, dL, {segment(V2, KL2), bottom, segment(PL2, V2)});
  {
    std::vector<Piece> loop{arc0, backwards(crease_wall), tip_piece, crease_edge};
    if (!to_edge) loop.push_back(arc1);
    loop.insert(loop.end(), {segment(KL, KL2), bottom, segment(PL2, PL)});
    // Counter-clockwise about the normal into the round at the middle of its end arc.
    const Vec3 middle = ex * std::cos(0.5 * full) + ey * std::sin(0.5 * full);
    const std::vector<std::vector<Piece>> loops{about(std::move(loop), -middle)};
    b.face_from_curves(Surface::Cylinder{math::Frame::new_(CL, dL, ex), ball.r}, true, loops, tag);
  }
  // Counter-clockwise in (u, v): u along the turn, v across from the wall's side. The part that reaches the split
  // holds the crease's tip.
  if (R && M) {
    const Piece joint = iso_u(*M, 0.0);
    pipe_face(b, ball, R, 0.5, 0.5, 0.5 * (aO + a_whole), {lows.front(), joint, backwards(highs.front()), backwards(section)}, tag);
    pipe_face(b, ball, M, 0.25, 0.5, a_whole + (split - a_whole) * 0.25,
              {lows.back(), split_wall, tip_piece, split_edge, backwards(highs.back()), backwards(joint)}, tag);
  } else {
    pipe_face(b, ball, R ? R : M, 0.25, 0.5, aO + (split - aO) * 0.25,
              {lows.back(), split_wall, tip_piece, split_edge, backwards(highs.back()), backwards(section)}, tag);
  }
  pipe_face(b, ball, SW, 0.5, 0.5, strip_turn(0.5), {low_strip, arc0, backwards(crease_wall), backwards(split_wall)}, tag);
  {
    std::vector<Piece> loop{crease_edge};
    if (!to_edge) loop.push_back(arc1);
    loop.insert(loop.end(), {backwards(high_strip), backwards(split_edge)});
    pipe_face(b, ball, SE, 0.5, 0.5, strip_turn(0.5), std::move(loop), tag);
  }
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(b).checked());
  if (const auto problems = topo::validate::check(piece, false); !problems.empty())
    return std::unexpected(Error::failed("the piece is not a valid body: " + problems.front()));
  return piece;
}

Result<OwnCrease> own_crease(const OverEdge& ball, double tol, std::size_t samples) {
  if (!ball.rest || !ball.rest->second || samples < 2)
    return std::unexpected(Error::failed("the ball does not rest on the plane's end past a turn"));
  const double from = ball.rest->turn, span = ball.turn(), r = ball.r;
  const auto centre = [&](double a) { return ball.centre(a); };
  const CreasePath<decltype(centre)> before{centre, 0.0, from}, path{centre, 0.0, span};
  const auto inside_before = [&](Vec3 p) { return to_path(before, p) - r; };
  // Inside the balls before the turn and outside the round of the fillet along the first face: the pipe dips into
  // that round too, into the balls by the turn's start, where the round bounds the body instead.
  const auto gap = [&](Vec3 p) { return std::max(inside_before(p), -round_gap(ball, false, p)); };
  const auto param = [&](double s) { return from + s; };
  const auto point = [&](double a, double t) { return ball.envelope(a, t); };
  const double slack = CREASE_CLEAR_SLACK * r;
  // The dip's sides in order from the one by the plane's contact: on the earlier balls' spheres (the crease) up to
  // where they run onto the round, if they do, and the point between where they meet it.
  const auto sampled = [&](std::size_t count) -> Result<OwnCrease> {
    const auto found = pipe_crease(span - from, r, true, count, param, point, gap);
    if (!found)
      return std::unexpected(Error::failed("the pipe does not fold into the balls before the turn as a single dip"));
    const std::size_t n = found->points.size();
    std::size_t kept = 0;
    while (kept < n && inside_before(found->points[kept].at) > -slack) ++kept;
    if (kept <= n / 2)
      return std::unexpected(Error::failed("the pipe's own crease runs onto the round before its reach"));
    OwnCrease out;
    out.reach = found->reach;
    out.points.assign(found->points.begin(), found->points.begin() + static_cast<std::ptrdiff_t>(kept));
    // More than the two sheets bound the body where another ball of the path holds the crease.
    for (std::size_t k = 1; k < kept && k + 1 < n; ++k)
      if (to_path(path, out.points[k].at) < r - slack)
        return std::unexpected(Error::failed("the pipe's own crease lies in another ball of the path"));
    if (kept == n) return out;
    const auto side = [&](double a) -> std::optional<CreasePoint> {
      const auto both = dip_sides([&](double t) { return gap(ball.envelope(a, t)); }, r);
      if (!both) return std::nullopt;
      return CreasePoint{a, both->second, ball.envelope(a, both->second)};
    };
    double lo = found->points[kept].turn, hi = out.points.back().turn;
    for (int i = 0; i < CREASE_BISECTIONS && hi - lo > 1e-16 * span; ++i) {
      const double m = 0.5 * (lo + hi);
      const auto q = side(m);
      if (!q) return std::unexpected(Error::failed("the pipe's own crease is not found where it meets the round"));
      (inside_before(q->at) > -slack ? hi : lo) = m;
    }
    const auto q = side(hi);
    if (!q) return std::unexpected(Error::failed("the pipe's own crease is not found where it meets the round"));
    out.points.push_back(*q);
    out.meets_round = true;
    return out;
  };
  BASE_ASSIGN_OR_RETURN(auto out, sampled(samples));
  // Fitted through more samples until it lies within tol of those between them (twice as many).
  std::string why = "the pipe's own crease is not fitted";
  for (std::size_t count = std::max<std::size_t>(samples, 9); count <= OWN_MOST_SAMPLES; count = 2 * count - 1) {
    BASE_ASSIGN_OR_RETURN(const auto through, sampled(count));
    BASE_ASSIGN_OR_RETURN(const auto between, sampled(2 * count - 1));
    std::vector<Vec3> pts;
    pts.reserve(through.points.size());
    for (const CreasePoint& q : through.points) pts.push_back(q.at);
    auto curve = geom::nurbs::curve::NurbsCurve::interpolate(pts, 3);
    if (!curve) return std::unexpected(Error::failed(fmt::format("the pipe's own crease: {}", curve.error())));
    double worst = 0.0;
    for (const CreasePoint& q : between.points)
      worst = std::max(worst, q.at.distance(curve->point(curve->closest_param(q.at))));
    if (worst <= tol) {
      out.curve = std::move(*curve);
      return out;
    }
    why = fmt::format("the pipe's own crease is not fitted: {} points leave it {} off", pts.size(), base::display(worst));
  }
  return std::unexpected(Error::failed(why));
}

}  // namespace cadkernel::ops::blend

// The piece of the pivoting ball whose straight fillet rests on the end of the edge's face.
namespace cadkernel::ops::blend {

namespace {

// Halvings of a pipe in the search for its highest point over a plane, and the share of the tolerance it is found to.
constexpr int HIGHEST_PARTS = 4096;
constexpr double HIGHEST_SLACK = 0.1;

// Whether some point of the surface lies further than `tol` past the plane through `at` square to `up`. Its control
// points bound it (the weights are positive, so each point is a blend of them): parts whose bound lies within the
// plane are done with, the others halved, alternately across, highest bound first, until a point past the plane is
// found or the bound comes within a tenth of the tolerance of the highest point seen. Where the halvings run out
// first the bound is taken as reached.
bool reaches_past(const geom::nurbs::surface::NurbsSurface& s, Vec3 at, Vec3 up, double tol) {
  using geom::nurbs::surface::NurbsSurface;
  struct Part {
    NurbsSurface s;
    double bound;
  };
  const auto height = [&](Vec3 p) { return (p - at).dot(up); };
  double seen = -INFINITY;
  const auto part = [&](NurbsSurface t) {
    double bound = -INFINITY;
    for (const auto& row : t.ctrl())
      for (const Vec3 p : row) bound = std::max(bound, height(p));
    const auto [u, v] = t.domain();
    for (const double a : {u.first, 0.5 * (u.first + u.second), u.second})
      for (const double b : {v.first, 0.5 * (v.first + v.second), v.second}) seen = std::max(seen, height(t.eval(a, b)));
    return Part{std::move(t), bound};
  };
  const auto lower = [](const Part& a, const Part& b) { return a.bound < b.bound; };
  std::vector<Part> open;
  open.push_back(part(s));
  for (int n = 0; !open.empty(); ++n) {
    if (seen > tol) return true;
    std::pop_heap(open.begin(), open.end(), lower);
    Part top = std::move(open.back());
    open.pop_back();
    if (top.bound <= tol || top.bound <= seen + HIGHEST_SLACK * tol) continue;
    if (n >= HIGHEST_PARTS) return true;
    // Across the other way next time.
    const NurbsSurface across = top.s.transposed();
    const auto [u, v] = across.domain();
    auto halves = across.split_u(0.5 * (u.first + u.second));
    if (!halves) return true;
    for (NurbsSurface* h : {&halves->first, &halves->second}) {
      open.push_back(part(std::move(*h)));
      std::push_heap(open.begin(), open.end(), lower);
    }
  }
  return seen > tol;
}

// Whether one of the points, or of the surfaces' contacts on the wall (their v = 0 sides, within their control
// points: the weights are positive), lies further than tol past one of the wall's ends.
bool past_wall_ends(std::span<const std::pair<Vec3, Vec3>> wall_ends, std::initializer_list<Vec3> points,
                    std::initializer_list<const geom::nurbs::surface::NurbsSurface*> surfaces, double tol) {
  for (const auto& [at, outward] : wall_ends) {
    const auto past = [&](Vec3 p) { return (p - at).dot(outward) > tol; };
    if (std::any_of(points.begin(), points.end(), past)) return true;
    for (const auto* s : surfaces)
      for (const Vec3 p : s->transposed().iso_u(0.0).ctrl)
        if (past(p)) return true;
  }
  return false;
}

// The faces of a foot's piece as they are made: planes turned to their outward normal, and the pipes' sheets turned
// so that it points at the ball's centre.
struct FootFaces {
  topo::builder::Builder b;
  std::uint64_t tag = 0;
  void plane(Vec3 at, Vec3 outward, std::vector<Piece> loop) {
    const std::vector<std::vector<Piece>> loops{about(std::move(loop), outward)};
    b.face_from_curves(Surface::Plane{math::Frame::new_(at, outward, outward.any_perp())}, false, loops, tag);
  }
  void pipe(const std::shared_ptr<const geom::nurbs::surface::NurbsSurface>& s, Vec3 centre, std::vector<Piece> loop) {
    const bool reversed = turned_to(*s, 0.5, 0.5, loop, centre);
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
    b.face_from_curves(Surface::Nurbs{s}, reversed, loops, tag);
  }
};

// Points of a Halton sequence a foot resting on the wall's end is checked at besides the grid.
constexpr int LOW_FOOT_HALTON = 1024;

// Whether a point of the foot's pipes (round the corner, and over the pivot from turn a0 to a1) lies nearer than a
// radius, less tol, to a ball of its path.
bool rest_path_folds(const EndRest& rest, double a0, double a1, double tol) {
  const OverEdge& pivot = rest.pivot;
  std::vector<Vec3> centres;
  centres.reserve(2 * REST_FOLD_CENTRES + 2);
  for (int i = 0; i <= REST_FOLD_CENTRES; ++i) {
    const double s = static_cast<double>(i) / REST_FOLD_CENTRES;
    centres.push_back(rest.corner_centre(s));
    centres.push_back(pivot.centre(a0 + (a1 - a0) * s));
  }
  const double reach = rest.ball.r - tol;
  for (int i = 0; i <= REST_FOLD_SECTIONS; ++i)
    for (int j = 1; j < 8; ++j) {
      const double s = static_cast<double>(i) / REST_FOLD_SECTIONS, t = j / 8.0;
      for (const Vec3 p : {rest.corner_envelope(s, t), pivot.envelope(a0 + (a1 - a0) * s, t)})
        for (const Vec3& c : centres)
          if (p.distance(c) < reach) return true;
    }
  return false;
}

}  // namespace

std::optional<EndRest> foot_resting_on_end(const EndRest& rest, std::span<const std::pair<Vec3, Vec3>> wall_ends,
                                           double tol) {
  const OverEdge& pivot = rest.pivot;
  if (pivot.rest || pivot.round) return std::nullopt;
  const Vec3 n = rest.ball.plane;
  const double aF = rest.second ? 0.0 : pivot.turn();
  const Vec3 dF = pivot.run(!rest.second);
  for (const auto& [at, outward] : wall_ends) {
    const Vec3 along = n.cross(outward);
    if (!(along.length() > 0.0) || !(std::abs(along.unit().dot(dF)) > 1.0 - tol::LINEAR)) continue;
    const auto past = [&](Vec3 p) { return (p - at).dot(outward); };
    if (!(past(pivot.plane_contact(aF)) > tol)) continue;
    // Round the corner the ball's contacts stay on the wall.
    for (int i = 0; i <= ARC_SAMPLES; ++i)
      if (past(rest.corner_envelope(static_cast<double>(i) / ARC_SAMPLES, 0.0)) > tol) return std::nullopt;
    auto resting = OverEdge::resting_on(pivot, at, along.unit());
    if (!resting || resting->rest->second == rest.second) return std::nullopt;
    const double from = resting->rest->turn;
    if (!((from - rest.leaves) * (aF - from) > 0.0)) return std::nullopt;
    EndRest out = rest;
    out.pivot = std::move(*resting);
    return out;
  }
  return std::nullopt;
}

Result<topo::Solid> end_rest_piece(const EndRest& rest, double tol, std::uint64_t tag) {
  return end_rest_piece(rest, {}, tol, tag);
}

Result<topo::Solid> end_rest_piece(const EndRest& rest, std::span<const std::pair<Vec3, Vec3>> wall_ends, double tol,
                                   std::uint64_t tag) {
  using geom::nurbs::curve::NurbsCurve;
  using geom::nurbs::surface::NurbsSurface;
  if (const auto found = crease(rest, 2)) {
    // The crease runs over the pivot to its tip: where it rises above the corner's level the pivot's balls reach
    // into the resting fillet's round above it, where the resting fillet's tool (stopped at that level) fills.
    const auto fine = crease(rest, PIECE_CREASE);
    double highest = -INFINITY;
    for (const CreasePoint& q : (fine ? *fine : *found).points)
      highest = std::max(highest, (q.at - rest.corner).dot(rest.dir));
    if (highest > tol)
      return std::unexpected(Error::failed(fmt::format(
          "the pipe round the corner creases with the resting fillet's round, its crease rising {} above the corner's "
          "level, where the pivot's balls clear part of what the resting fillet fills",
          base::display(highest))));
    return std::unexpected(Error::failed("the pipe round the corner creases with the resting fillet's round"));
  }
  const OverEdge& pivot = rest.pivot;
  const double r = rest.ball.r;
  const Vec3 n = rest.ball.plane, V = rest.ball.vertex, C = rest.corner;
  // The pivot from where the ball leaves the corner to its far end, where the fillet along its far face starts.
  const double aF = rest.second ? 0.0 : pivot.turn();
  const Vec3 dF = pivot.run(!rest.second), QF = pivot.run_stop(!rest.second);
  // Round the corner: the resting fillet's end arc, from the wall to the corner, turned about the hub's axis.
  const Vec3 R0 = rest.rest_centre(0.0), P0 = R0 - n * r;
  // The far fillet's end section meets the wall short of the resting ball's contact there: before the vertex, the
  // fillet running on in front of the box's wall, or past it.
  if (!((QF - P0).dot(V - P0) > tol::LINEAR) || std::abs((QF - V).dot(P0 - V)) <= tol::LINEAR)
    return std::unexpected(
        Error::failed("the far fillet's end section does not meet the wall short of the resting contact"));
  const bool past_vertex = (QF - V).dot(P0 - V) < 0.0;
  const Vec3 py = ((C - R0) - (-n) * (C - R0).dot(-n)).unit();
  auto profile = NurbsCurve::from_circle_arc(math::Frame{R0, -n, py, (-n).cross(py)}, r, 0.0,
                                             std::atan2(py.dot(C - R0), (-n).dot(C - R0)));
  if (!profile) return std::unexpected(Error::failed("the end arc: " + profile.error()));
  auto turned = NurbsSurface::revolve(*profile, rest.hub, rest.e1.cross(rest.e2), rest.sweep);
  if (!turned) return std::unexpected(Error::failed("the pipe round the corner: " + turned.error()));
  // The pivot's pipe, in two parts where the ball rests on the wall's end past a turn: split there.
  std::vector<double> turns{rest.leaves, aF};
  if (pivot.rest) turns.insert(turns.begin() + 1, pivot.rest->turn);
  std::vector<std::shared_ptr<const NurbsSurface>> parts;
  for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
    BASE_ASSIGN_OR_RETURN(auto fitted, pipe_part(pivot, tol, turns[i], turns[i + 1]));
    parts.push_back(std::make_shared<const NurbsSurface>(std::move(fitted)));
  }
  // The piece lies below the corner's level, its face there bounded by both pipes: where the ball's section as it
  // leaves the corner rises above that level short of the corner, the piece would be turned inside out over the face.
  bool rises = reaches_past(*turned, C, rest.dir, tol);
  for (const auto& s : parts) rises = rises || reaches_past(*s, C, rest.dir, tol);
  if (rises)
    return std::unexpected(Error::failed("the pipes rise above the corner's level, where the piece would turn inside out"));
  // Resting on the wall's end the path bends: no point of the pipes may lie inside a ball of the path.
  if (pivot.rest && rest_path_folds(rest, turns.front(), turns.back(), tol))
    return std::unexpected(
        Error::failed("the rolling ball's envelope folds over itself where the ball starts resting on the wall's end"));
  const auto T = std::make_shared<const NurbsSurface>(std::move(*turned));
  // Round the corner u turns about the axis and v runs along the end arc; along the pivot u runs over the turn
  // and v across from the wall.
  const Piece end_arc = iso_u(*T, 0.0), corner_low = iso_v(*T, 0.0);
  std::vector<Piece> lows, highs, sections;
  for (const auto& s : parts) {
    lows.push_back(iso_v(*s, 0.0));
    highs.push_back(iso_v(*s, 1.0));
    sections.push_back(iso_u(*s, 0.0));
  }
  sections.push_back(iso_u(*parts.back(), 1.0));
  const Piece leaving = sections.front(), far = sections.back();
  const Vec3 PF = lows.back().curve.eval(1.0), KF = highs.back().curve.eval(1.0);
  // The contacts on the wall lie within their curves' control points (weights positive) and the segments between.
  if (past_wall_ends(wall_ends, {P0, QF, past_vertex ? V : P0}, {T.get(), parts.front().get(), parts.back().get()}, tol))
    return std::unexpected(Error::failed("the ball's contacts reach past the wall's end, where it rests on the edge"));

  FootFaces f{.b = {}, .tag = tag};
  // Along the wall from the resting contact to the far end section, through the vertex where that lies past it.
  const std::vector<Piece> down =
      past_vertex ? std::vector{segment(P0, V), segment(V, QF)} : std::vector{segment(P0, QF)};
  std::vector<Piece> up;
  for (auto it = down.rbegin(); it != down.rend(); ++it) up.push_back(backwards(*it));
  std::vector<Piece> level{backwards(end_arc)};
  level.insert(level.end(), down.begin(), down.end());
  level.push_back(segment(QF, KF));
  for (auto it = highs.rbegin(); it != highs.rend(); ++it) level.push_back(backwards(*it));
  // The corner's level, into the box; the wall; the far fillet's end section; the pipes.
  f.plane(C, rest.dir, std::move(level));
  std::vector<Piece> wall{corner_low};
  wall.insert(wall.end(), lows.begin(), lows.end());
  wall.push_back(segment(PF, QF));
  wall.insert(wall.end(), up.begin(), up.end());
  f.plane(V, -n, std::move(wall));
  f.plane(pivot.centre(aF), dF, {far, segment(KF, QF), segment(QF, PF)});
  f.pipe(T, rest.corner_centre(0.5), {corner_low, leaving, backwards(end_arc)});
  for (std::size_t i = 0; i < parts.size(); ++i)
    f.pipe(parts[i], pivot.centre(0.5 * (turns[i] + turns[i + 1])),
           {lows[i], sections[i + 1], backwards(highs[i]), backwards(sections[i])});
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(f.b).checked());
  if (const auto problems = topo::validate::check(piece, false); !problems.empty())
    return std::unexpected(Error::failed("the piece is not a valid body: " + problems.front()));
  // Resting on the wall's end, the piece is checked against the rolling ball about the bodies there.
  if (pivot.rest && !low_foot_check_fill(rest, piece, 8, LOW_FOOT_HALTON).agrees())
    return std::unexpected(Error::failed("the piece does not agree with the rolling ball about the foot"));
  return piece;
}


namespace {

// How far past the crease's highest point, in radii, the raised foot's piece reaches: its face there clear of the tip.
constexpr double RAISE_PAST = 0.02;
// Sections each way over the pivot's dip the raised foot's pipe is checked at to stay under that face outside the
// round.
constexpr int RAISE_CHECKS = 64;

// The crease of the pivot's pipe with the resting fillet's round, from where every ball round the corner passes
// through the end circle (at across t0 of the leaving section) over the dip to the corner: at each t the pipe's turn
// where the section's point at t comes out of the round, within tol of the points found between. None where a point
// at the leaving section does not lie in the round or the pipe at `back` in it, or no fit holds.
Result<geom::nurbs::curve::NurbsCurve> pivot_crease(const EndRest& rest, Vec3 x0, double t0, double back, double tol) {
  const auto point = [&](double t) -> std::optional<Vec3> {
    if (t <= t0) return x0;
    if (t >= 1.0) return rest.corner;
    const auto g = [&](double w) { return round_gap(rest, rest.envelope(w, t)); };
    if (!(g(1.0) < 0.0) || !(g(back) > 0.0)) return std::nullopt;
    return rest.envelope(crease_root(g, 1.0, back), t);
  };
  return cubic_across(point, t0, 1.0, tol, "the crease over the pivot");
}

}  // namespace

Result<RaisedFoot> raised_end_rest_piece(const EndRest& rest, std::span<const std::pair<Vec3, Vec3>> wall_ends,
                                         double tol, std::uint64_t tag) {
  using geom::nurbs::curve::NurbsCurve;
  using geom::nurbs::surface::NurbsSurface;
  const OverEdge& pivot = rest.pivot;
  const double r = rest.ball.r;
  const Vec3 n = rest.ball.plane, V = rest.ball.vertex, C = rest.corner, d = rest.dir;
  const auto found = crease(rest, PIECE_CREASE);
  if (!found) return std::unexpected(Error::failed("the pipe round the corner does not crease with the resting fillet's round"));
  if (pivot.rest) return std::unexpected(Error::failed("the pivot rests on the wall's end, which the raised piece does not take"));
  // The ball pivots on the edge itself past the corner: the corner stands further than a radius from the wall.
  if (!(n.dot(C - V) > r + tol::LINEAR) || pivot.vertex.distance(V) > tol::LINEAR)
    return std::unexpected(Error::failed("the ball round the corner does not pivot on over the edge itself"));
  // Every ball round the corner touches the wall and the corner, its centre on the circle about the axis through
  // the corner square to the wall: each passes through that axis' second point on the end circle, x0, where the
  // crease stays round the corner, and leaves it over the pivot.
  const Vec3 x0 = rest.hub * 2.0 - C;
  const CreasePoint& first = found->points.front();
  if (!(found->reach > 1.0) || first.turn != 0.0 || first.at.distance(x0) > tol ||
      found->points.back().at.distance(C) > tol)
    return std::unexpected(Error::failed("the crease does not run from the end circle over the pivot to the corner"));
  for (const CreasePoint& q : found->points)
    if (q.turn <= 1.0 && q.at.distance(x0) > tol && q.at.distance(C) > tol)
      return std::unexpected(Error::failed("the crease leaves the end circle round the corner"));
  const double t0 = first.across;
  const double aF = rest.second ? 0.0 : pivot.turn();
  const double back = std::min(2.0, found->reach + 0.25 * (found->reach - 1.0));
  BASE_ASSIGN_OR_RETURN(auto fold, pivot_crease(rest, x0, t0, back, 0.5 * tol));
  double highest = 0.0;
  for (int i = 0; i <= RAISE_CHECKS; ++i)
    highest = std::max(highest, (fold.point(fold.t0() + (fold.t1() - fold.t0()) * i / RAISE_CHECKS) - C).dot(d));
  const double raise = highest + RAISE_PAST * r;
  // Outside the round the pivot's pipe stays under the raised face.
  for (int i = 0; i <= RAISE_CHECKS; ++i)
    for (int j = 0; j <= RAISE_CHECKS; ++j) {
      const Vec3 p = rest.envelope(1.0 + (back - 1.0) * i / RAISE_CHECKS, static_cast<double>(j) / RAISE_CHECKS);
      if ((p - C).dot(d) > raise - tol && round_gap(rest, p) > 0.0)
        return std::unexpected(Error::failed("the pivot's pipe rises outside the round past the crease's highest point"));
    }

  const Vec3 dF = pivot.run(!rest.second), QF = pivot.run_stop(!rest.second);
  const Vec3 R0 = rest.rest_centre(0.0), P0 = R0 - n * r;
  if (!((QF - P0).dot(V - P0) > tol::LINEAR))
    return std::unexpected(
        Error::failed("the far fillet's end section does not meet the wall short of the resting contact"));
  const bool past_vertex = (QF - V).dot(P0 - V) < 0.0, at_vertex = QF.distance(V) <= tol::LINEAR;
  // The resting fillet's section from the wall to the corner, at the corner's level and at the raised face.
  const Vec3 py = ((C - R0) - (-n) * (C - R0).dot(-n)).unit();
  const auto angle = [&](Vec3 p) { return std::atan2(py.dot(p - R0), (-n).dot(p - R0)); };
  auto profile = NurbsCurve::from_circle_arc(math::Frame{R0, -n, py, (-n).cross(py)}, r, 0.0, angle(x0));
  if (!profile) return std::unexpected(Error::failed("the end arc: " + profile.error()));
  auto turned = NurbsSurface::revolve(*profile, rest.hub, rest.e1.cross(rest.e2), rest.sweep);
  if (!turned) return std::unexpected(Error::failed("the pipe round the corner: " + turned.error()));
  BASE_ASSIGN_OR_RETURN(auto fitted, pipe_part(pivot, tol, rest.leaves, aF));
  const Vec3 RL = R0 + d * raise, PL = P0 + d * raise, EL = C + d * raise, WL = V + d * raise;
  const Piece top_arc{Curve::Circle{math::Frame{RL, -n, py, (-n).cross(py)}, r}, 0.0, angle(C)};
  const auto T = std::make_shared<const NurbsSurface>(std::move(*turned));
  const auto S = std::make_shared<const NurbsSurface>(std::move(fitted));
  const Piece end_arc = iso_u(*T, 0.0), corner_low = iso_v(*T, 0.0), far = iso_u(*S, 1.0), pivot_low = iso_v(*S, 0.0),
              pivot_high = iso_v(*S, 1.0);
  const auto leaving_curve = S->iso_u(0.0);
  const Piece leaving{shared(leaving_curve), 0.0, leaving_curve.closest_param(x0)};
  const Piece folded{shared(fold), fold.t0(), fold.t1()};
  const Vec3 PF = pivot_low.curve.eval(1.0), KF = pivot_high.curve.eval(1.0);
  // The raised face's wall contact and the ball's contacts on the wall lie within the wall's ends.
  if (past_wall_ends(wall_ends, {P0, QF, V, PL, WL}, {T.get(), S.get()}, tol))
    return std::unexpected(Error::failed("the ball's contacts reach past the wall's end, where it rests on the edge"));

  FootFaces f{.b = {}, .tag = tag};
  const Vec3 face = rest.second ? rest.ball.to : rest.ball.from;
  // The raised face; the ended face's plane up to it; the wall; the far fillet's end section; at the corner's level
  // what lies between the wall, that section and the edge; the resting round; the two pipes.
  f.plane(EL, d, {segment(WL, EL), backwards(top_arc), segment(PL, WL)});
  {
    std::vector<Piece> side{segment(V, WL), segment(WL, EL), segment(EL, C), pivot_high};
    if (KF.distance(V) > tol::LINEAR) side.push_back(segment(KF, V));
    f.plane(V, -face, std::move(side));
  }
  {
    std::vector<Piece> wall{corner_low, pivot_low, segment(PF, QF)};
    if (!at_vertex) wall.push_back(segment(QF, V));
    wall.insert(wall.end(), {segment(V, WL), segment(WL, PL), segment(PL, P0)});
    f.plane(V, -n, std::move(wall));
  }
  f.plane(pivot.centre(aF), dF, {far, segment(KF, QF), segment(QF, PF)});
  if (!at_vertex && KF.distance(V) > tol::LINEAR)
    f.plane(V, past_vertex ? d : -d, {segment(V, QF), segment(QF, KF), segment(KF, V)});
  {
    // Counter-clockwise about the normal into the round at the middle of its arc.
    const Vec3 middle = ((P0 - R0) + (C - R0)).unit();
    const std::vector<std::vector<Piece>> loops{
        about({end_arc, folded, segment(C, EL), backwards(top_arc), segment(PL, P0)}, -middle)};
    f.b.face_from_curves(Surface::Cylinder{math::Frame::new_(R0, d, -n), r}, true, loops, tag);
  }
  f.pipe(T, rest.corner_centre(0.5), {corner_low, leaving, backwards(end_arc)});
  f.pipe(S, pivot.centre(0.5 * (rest.leaves + aF)), {pivot_low, far, backwards(pivot_high), backwards(folded), backwards(leaving)});
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(f.b).checked());
  if (const auto problems = topo::validate::check(piece, false); !problems.empty())
    return std::unexpected(Error::failed("the raised piece is not a valid body: " + problems.front()));
  return RaisedFoot{std::move(piece), raise};
}

}  // namespace cadkernel::ops::blend

