// The rolling ball turning round a convex edge where the plane's face ends within its radius: its centres over the
// turn, the pivot on the face's edge that follows, which points no ball clear of the material reaches, and which
// stretches of each ball's arc bound the body it leaves.
#include "cadkernel/ops/blend/roll_over.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Least sine between the walls, greatest cosine for a face to be taken as square to the plane.
constexpr double TURN_LEAST_SINE = 1e-9;
constexpr double FACE_SQUARE_COSINE = 1e-9;
// Halvings of the bracket on the turn where the contact reaches the face's edge.
constexpr int SINK_HALVINGS = 200;
// Cells of a sinking arc the first wall's round is first sought across.
constexpr int WALL_CELLS = 256;
// Halvings of the first such cell towards the edge contact it is sought across before the rest.
constexpr int WALL_NEAR_HALVINGS = 40;
// Shares of the turn's first section, halving by √2 from the notch's end towards the pinch, checked taken.
constexpr int NOTCH_PINCH_CHECKS = 80;
// Crease samples the sinking pipe's dip close is first sought among.
constexpr std::size_t CLOSE_SAMPLES = 33;
// Points of a stretch checked kept where its end is carried on from the section before.
constexpr int KEPT_CHECKS = 8;
// Even turning sections the pivot's crossing of the round is first sought on, and halvings of its tip and its end.
constexpr int CROSSING_CELLS = 32;
constexpr int CROSSING_HALVINGS = 40;
// How near the pivot's crease, in radii, the sinking one must be where the pivot's crease ends for the two to meet.
constexpr double MEET_SLACK = 1e-6;
// Newton's steps for a crease point, when they have settled (in radii), their differences' step, and how far past a
// span's end a settled point may lie.
constexpr int CREASE_STEPS = 40;
constexpr double CREASE_SETTLED = 1e-12;
constexpr double CREASE_DIFFERENCE = 1e-6;
constexpr double CREASE_SPAN_SLACK = 1e-9;
// How near a radius, in radii, the nearest ball of another stage must pass the point for its pipe to be the one
// crossing there (a kept stretch's end is found by halving between samples of the arc, and may lie that much off);
// and nearer than this a ball is the one its stage hands over to.
constexpr double CREASE_SEED = 1e-3;
// Sections of the turn's round between crease samples, and points across each, checked to lie in no other clear
// ball.
constexpr int ROUND_SECTIONS = 4;
constexpr int ROUND_CHECKS = 16;
// Crease samples a fitted crease curve is first made from, and the most.
constexpr std::size_t FIT_FIRST = 9;
constexpr std::size_t FIT_MOST = 257;
// Points of a crease checked to lie on the pipe lofted through it, and how far along the path either side of its
// nearest ball the sheet it lies on is sought.
constexpr int CREASE_CHECKS = 64;
constexpr double SHEET_NEAR = 1e-3;
// Sections of the pivot's pipe checked to bound the body whole.
constexpr int PIVOT_SECTIONS = 16;
// Points of each side of the first wall's fillet face in the polygon its grid is checked against, the grid's cells
// each way over the notch, and whole sections checked past the crease's reach with the points across each.
constexpr int WALL_FACE_SAMPLES = 64;
constexpr int WALL_FACE_CELLS = 16;
constexpr int WALL_FACE_SECTIONS = 4;
constexpr int WALL_FACE_CHECKS = 8;
// How far across the sinking arcs the strip along the edge turned round is lofted, over the creases' furthest share.
constexpr double EDGE_STRIP_ACROSS = 1.25;
// The grid the second wall's face carried over the fillet's sliver by the edge turned round is checked on: levels up
// the edge and points across each.
constexpr int SLIVER_LEVELS = 16;
constexpr int SLIVER_ACROSS = 4;

// The exact arc of the ball about c from a to b (both a radius off it), as one rational quadratic.
std::optional<geom::nurbs::curve::NurbsCurve> ball_arc(Vec3 c, Vec3 a, Vec3 b, double r) {
  const Vec3 d0 = (a - c) / r, d1 = (b - c) / r;
  const double cosine = std::clamp(d0.dot(d1), -1.0, 1.0);
  auto out = geom::nurbs::curve::NurbsCurve::new_(2, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0},
                                                  {c + d0 * r, c + (d0 + d1) * (r / (1.0 + cosine)), c + d1 * r},
                                                  {1.0, std::sqrt(0.5 * (1.0 + cosine)), 1.0});
  if (!out) return std::nullopt;
  return std::move(*out);
}

// The distance from p to the ray from o along unit d.
double off_ray(Vec3 p, Vec3 o, Vec3 d) { return p.distance(o + d * std::max(0.0, (p - o).dot(d))); }

// The unit direction square to the plane's normal and to a wall's normal n, along the wall away from the other
// wall's side (o · direction ≤ 0).
Vec3 along_wall(Vec3 up, Vec3 n, Vec3 other) {
  const Vec3 d = up.cross(n).unit();
  return d.dot(other) > 0.0 ? -d : d;
}

// How far q lies off the pipe of a stage's centres, from the nearest centre over [lo, hi] widened by half its length
// (within the stage's span): the stretch between the two samples' balls nearest q.
double off_pipe(const RollOver& ro, RollOver::Stage stage, Vec3 q, double lo, double hi) {
  const auto [s0, s1] = ro.stage_span(stage);
  const double pad = 0.5 * (hi - lo) + CREASE_SPAN_SLACK;
  const auto near = geom::intersect::golden_min([&](double s) { return ro.stage_centre(stage, s).distance(q); },
                                                std::max(s0, lo - pad), std::min(s1, hi + pad));
  return std::abs(near.second - ro.r);
}

}  // namespace

std::optional<RollOver> RollOver::new_(Vec3 vertex, Vec3 up, Vec3 from, Vec3 to, Vec3 side, double behind, double r) {
  if (!(r > 0.0) || !std::isfinite(r) || !(behind > 0.0) || !std::isfinite(behind)) return std::nullopt;
  for (const Vec3 v : {up, from, to, side})
    if (!(v.length() > 0.0)) return std::nullopt;
  const Vec3 u = up.unit(), a = from.unit(), b = to.unit(), s = side.unit();
  if (!(std::abs(a.dot(u)) <= FACE_SQUARE_COSINE && std::abs(b.dot(u)) <= FACE_SQUARE_COSINE &&
        std::abs(s.dot(u)) <= FACE_SQUARE_COSINE))
    return std::nullopt;
  if (!(a.cross(b).length() > TURN_LEAST_SINE)) return std::nullopt;
  // The second wall runs on from the vertex over the face's edge; the first away from it.
  if (!(along_wall(u, b, a).dot(s) > 0.0) || !(along_wall(u, a, b).dot(s) <= 0.0)) return std::nullopt;
  RollOver out{vertex, u, a, b, s, behind, r};
  // The contact starts on the face, ends past its edge, and is moving out over it at the end: it crosses once.
  const double span = out.turn();
  const auto past = [&](double phi) { return r * out.level(phi).dot(s) - behind; };
  const Vec3 k = (b - a * a.dot(b)).unit();
  const double outward = -a.dot(s) * std::sin(span) + k.dot(s) * std::cos(span);
  if (!(past(0.0) < 0.0) || !(past(span) > 0.0) || !(outward >= 0.0)) return std::nullopt;
  return out;
}

double RollOver::turn() const { return std::acos(std::clamp(from.dot(to), -1.0, 1.0)); }

Vec3 RollOver::level(double phi) const {
  return from * std::cos(phi) + towards * std::sin(phi);
}

double RollOver::sinks() const {
  double lo = 0.0, hi = turn();
  for (int i = 0; i < SINK_HALVINGS && hi - lo > 1e-16; ++i) {
    const double m = 0.5 * (lo + hi);
    (r * level(m).dot(side) - behind > 0.0 ? hi : lo) = m;
  }
  return 0.5 * (lo + hi);
}

namespace {

// How far past the face's edge the plane contact at turn φ would lie (none while on the face), and the centre's
// height over the plane.
struct Sinking {
  double past, height;
};
// The same from the level direction at φ, level(φ), and the centre and the plane contact there.
Sinking sinking_at(const RollOver& b, Vec3 level) {
  const double past = std::max(0.0, b.r * level.dot(b.side) - b.behind);
  return {past, std::sqrt(std::max(0.0, b.r * b.r - past * past))};
}
Sinking sinking(const RollOver& b, double phi) { return sinking_at(b, b.level(phi)); }
Vec3 centre_at(const RollOver& b, Vec3 level, Sinking k) { return b.vertex + level * b.r + b.up * k.height; }
Vec3 plane_contact_at(const RollOver& b, Vec3 c, Sinking k) {
  if (!(k.past > 0.0)) return c - b.up * b.r;
  const Vec3 on = b.vertex + b.side * b.behind, d = b.up.cross(b.side).unit();
  return on + d * (c - on).dot(d);
}

}  // namespace

Vec3 RollOver::centre(double phi) const {
  const Vec3 l = level(phi);
  return centre_at(*this, l, sinking_at(*this, l));
}

Vec3 RollOver::tangent(double phi) const {
  const Vec3 dl = towards * std::cos(phi) - from * std::sin(phi);
  const Sinking s = sinking(*this, phi);
  const double rise = s.past > 0.0 ? -s.past * r * dl.dot(side) / s.height : 0.0;
  return dl * r + up * rise;
}

Vec3 RollOver::edge_contact(double phi) const { return vertex + up * sinking(*this, phi).height; }

Vec3 RollOver::plane_contact(double phi) const {
  const Vec3 l = level(phi);
  const Sinking k = sinking_at(*this, l);
  return plane_contact_at(*this, centre_at(*this, l, k), k);
}

OverEdge RollOver::pivot() const {
  const Vec3 d = along_wall(up, to, from);
  const Vec3 at = vertex + d * (behind / d.dot(side));
  // new_ holds: the wall is not square to the face's edge, which leaves the plane along it.
  return *OverEdge::new_(at, to, up, side, r);
}

double RollOver::pivot_start() const {
  return std::asin(std::clamp((r * to.dot(side) - behind) / r, -1.0, 1.0));
}

Vec3 RollOver::arc(Stage stage, double s, double t) const {
  if (stage == Stage::pivoting) return pivot().envelope(s, t);
  const Vec3 l = level(s);
  const Sinking k = sinking_at(*this, l);
  const Vec3 c = centre_at(*this, l, k);
  const Vec3 a = (vertex + up * k.height - c).unit(), b = (plane_contact_at(*this, c, k) - c).unit();
  const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  if (!(std::sin(w) > 0.0)) return c + a * r;
  return c + (a * std::sin((1.0 - t) * w) + b * std::sin(t * w)) * (r / std::sin(w));
}

namespace {

// What clearance() takes of the roll alone, for many points: the stages' spans, the pivot, and the centres at the
// samples its searches along the turn, the sinking and the pivot start from.
struct CentrePaths {
  double span, sink, pivot_from;
  OverEdge ball;
  Vec3 first_centre, first_run, last_centre;
  using Samples = std::array<Vec3, LEAST_SAMPLES + 1>;
  Samples turning{}, sinking{}, pivoting{};
};

CentrePaths centre_paths(const RollOver& ro) {
  CentrePaths out{ro.turn(), ro.sinks(), ro.pivot_start(), ro.pivot(), {}, {}, {}};
  out.first_centre = ro.centre(0.0);
  out.first_run = along_wall(ro.up, ro.from, ro.to);
  out.last_centre = out.ball.centre(out.ball.turn());
  const auto fill = [](CentrePaths::Samples& at, const auto& centre, double lo, double hi) {
    for (int i = 0; i <= LEAST_SAMPLES; ++i) at[i] = centre(lo + (hi - lo) * i / LEAST_SAMPLES);
  };
  const auto rolled = [&](double phi) { return ro.centre(phi); };
  fill(out.turning, rolled, 0.0, out.sink);
  fill(out.sinking, rolled, out.sink, out.span);
  fill(out.pivoting, [&](double a) { return out.ball.centre(a); }, out.pivot_from, out.ball.turn());
  return out;
}

// RollOver::clearance(p, stop) with the roll's paths given, or found here once needed where they are not.
double clearance_from(const RollOver& ro, const CentrePaths* given, Vec3 p, double stop) {
  // The free centres lie a radius or more from the plate and from the walls. The nearest one to p lies where a
  // smooth piece of that set's boundary is square to p's offset from it, or on a line where two pieces meet: the
  // centres of the straight fillets and of the turn and the pivot.
  const double r = ro.r;
  const Vec3 vertex = ro.vertex, up = ro.up, side = ro.side;
  const double slack = 1e-12 * (r + (p - vertex).length());
  const auto free = [&](Vec3 c) { return ro.plate_distance(c) >= r - slack && ro.wall_distance(c) >= r - slack; };
  if (free(p)) return 0.0;
  const Vec3 d = p - vertex;
  double best = INFINITY;
  const auto consider = [&](Vec3 c) {
    const double distance = p.distance(c);
    if (distance < best && free(c)) best = distance;
  };
  // The planes a radius off the plane, the face beyond and the walls.
  consider(p + up * (r - d.dot(up)));
  consider(p + side * (ro.behind + r - d.dot(side)));
  consider(p + ro.from * (r - d.dot(ro.from)));
  consider(p + ro.to * (r - d.dot(ro.to)));
  // The cylinders a radius about the face's edge and about the edge turned round.
  const Vec3 on = vertex + side * ro.behind, along = up.cross(side).unit();
  const Vec3 off_edge = (p - on) - along * (p - on).dot(along);
  if (off_edge.length() > 0.0) consider(p - off_edge + off_edge.unit() * r);
  const Vec3 off_axis = d - up * d.dot(up);
  if (off_axis.length() > 0.0) consider(p - off_axis + off_axis.unit() * r);
  if (best < stop) return best;
  // The centres where two pieces meet: the rays first, then the paths.
  std::optional<CentrePaths> own;
  const CentrePaths& paths = given ? *given : own.emplace(centre_paths(ro));
  best = std::min(best, off_ray(p, paths.first_centre, paths.first_run));
  best = std::min(best, off_ray(p, paths.last_centre, -up));
  if (best < stop) return best;
  const auto nearest = [&](const CentrePaths::Samples& at, const auto& centre, double lo, double hi) {
    std::array<double, LEAST_SAMPLES + 1> to{};
    for (int i = 0; i <= LEAST_SAMPLES; ++i) to[i] = p.distance(at[i]);
    return least_from([&](double s) { return p.distance(centre(s)); }, lo, hi, to).second;
  };
  // The turn on the plane and the sinking apart: the sinking path bends tighter than the radius, its wells close.
  const auto rolled = [&](double phi) { return ro.centre(phi); };
  best = std::min(best, nearest(paths.turning, rolled, 0.0, paths.sink));
  if (best < stop) return best;
  best = std::min(best, nearest(paths.sinking, rolled, paths.sink, paths.span));
  if (best < stop) return best;
  const OverEdge& ball = paths.ball;
  return std::min(best, nearest(paths.pivoting, [&](double a) { return ball.centre(a); }, paths.pivot_from,
                                ball.turn()));
}

// Some clear ball takes p: a free centre lies nearer to it than `least`.
bool taken(const RollOver& ro, Vec3 p, double least) { return clearance_from(ro, nullptr, p, least) < least; }

}  // namespace

std::vector<std::pair<double, double>> RollOver::kept(Stage stage, double s, int cells) const {
  // A point of the arc lies on its own ball; it bounds the filled body unless some clear centre lies nearer than a
  // radius.
  const CentrePaths paths = centre_paths(*this);
  const double least = r * (1.0 - KEPT_SLACK);
  const auto bounds = [&](double t) { return !(clearance_from(*this, &paths, arc(stage, s, t), least) < least); };
  return held_stretches(bounds, cells, KEPT_HALVINGS, KEPT_LEAST);
}

std::pair<double, double> RollOver::stage_span(Stage stage) const {
  switch (stage) {
    case Stage::turning: return {0.0, sinks()};
    case Stage::sinking: return {sinks(), turn()};
    case Stage::pivoting: break;
  }
  return {pivot_start(), pivot().turn()};
}

Vec3 RollOver::stage_centre(Stage stage, double s) const { return stage == Stage::pivoting ? pivot().centre(s) : centre(s); }

namespace {

// Newton's steps on arc(a, s, ta) = arc(b, sb, tb) in x = (ta, sb, tb) from x, by central differences: the crease
// point where they settle within both stages' spans, not on the ball where the stages hand over (its centre nearer
// than `same` to the one at s, CREASE_SEED r unless given) and in no other clear ball.
std::optional<RollOver::Crease> settled_crease(const RollOver& ball, RollOver::Stage a, double s, RollOver::Stage b,
                                               double* x, double same = 0.0) {
  const auto [lo, hi] = ball.stage_span(b);
  const double r = ball.r;
  const auto residual = [&](const double* y) { return ball.arc(a, s, y[0]) - ball.arc(b, y[1], y[2]); };
  const double settled = CREASE_SETTLED * r;
  Vec3 f = residual(x);
  for (int step = 0; step < CREASE_STEPS && !(f.length() < settled); ++step) {
    Vec3 column[3];
    for (int j = 0; j < 3; ++j) {
      double up_x[3] = {x[0], x[1], x[2]}, down_x[3] = {x[0], x[1], x[2]};
      up_x[j] += CREASE_DIFFERENCE;
      down_x[j] -= CREASE_DIFFERENCE;
      column[j] = (residual(up_x) - residual(down_x)) / (2.0 * CREASE_DIFFERENCE);
    }
    // Cramer's rule on the columns.
    const double det = column[0].dot(column[1].cross(column[2]));
    if (!(std::abs(det) > 0.0) || !std::isfinite(det)) return std::nullopt;
    const Vec3 rhs = -f;
    x[0] += rhs.dot(column[1].cross(column[2])) / det;
    x[1] += column[0].dot(rhs.cross(column[2])) / det;
    x[2] += column[0].dot(column[1].cross(rhs)) / det;
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) return std::nullopt;
    f = residual(x);
  }
  if (!(f.length() < settled)) return std::nullopt;
  const auto within = [](double v, double v0, double v1) { return v >= v0 - CREASE_SPAN_SLACK && v <= v1 + CREASE_SPAN_SLACK; };
  const auto [a_lo, a_hi] = ball.stage_span(a);
  if (!within(x[0], 0.0, 1.0) || !within(x[2], 0.0, 1.0) || !within(x[1], lo, hi) || !within(s, a_lo, a_hi))
    return std::nullopt;
  // Where one stage hands over to the next both arcs are the same one.
  if (ball.stage_centre(a, s).distance(ball.stage_centre(b, x[1])) < (same > 0.0 ? same : CREASE_SEED * r))
    return std::nullopt;
  RollOver::Crease out{a, b, s, x[0], x[1], x[2], ball.arc(a, s, x[0])};
  if (ball.clearance(out.at) < r * (1.0 - KEPT_SLACK)) return std::nullopt;
  return out;
}

// How near the turning ball's centre at φ short of the handover a sinking one through a crease with its section may
// lie before it is the ball handed over: CREASE_SEED r, and where the sinking is short, half the way from φ's centre
// to the handover's (every sinking ball lies further from φ's than the handover's does).
double handed_over(const RollOver& ball, double phi) {
  return std::min(CREASE_SEED * ball.r, 0.5 * ball.centre(phi).distance(ball.centre(ball.sinks())));
}

}  // namespace

std::optional<RollOver::Crease> RollOver::crease(Stage a, double s, double t) const {
  // The other stage whose nearest ball passes through the point (the one that takes the arc past it), that ball,
  // and the nearest point of its arc.
  const Vec3 p = arc(a, s, t);
  std::optional<Stage> by;
  double off = INFINITY, x[3] = {t, 0.0, 0.0};
  for (const Stage b : {Stage::turning, Stage::sinking, Stage::pivoting}) {
    const auto [lo, hi] = stage_span(b);
    if (b == a || !(hi > lo)) continue;
    // Not the ball the stage hands over to or takes over from, through every point of the arc.
    const Vec3 own = stage_centre(a, s);
    const auto [at, distance] = least_at(
        [&](double u) {
          const Vec3 c = stage_centre(b, u);
          return c.distance(own) < CREASE_SEED * r ? INFINITY : p.distance(c);
        },
        lo, hi);
    if (std::abs(distance - r) < off) off = std::abs(distance - r), by = b, x[1] = at;
  }
  if (!by || !(off < CREASE_SEED * r)) return std::nullopt;
  const Stage b = *by;
  x[2] = least_at([&](double v) { return p.distance(arc(b, x[1], v)); }, 0.0, 1.0).first;
  return settled_crease(*this, a, s, b, x);
}

double RollOver::handover_crease() const {
  const double k = 1.0 - std::pow(std::clamp(behind / r, 0.0, 1.0), 2);
  return 2.0 * std::atan(k) / (0.5 * math::PI);
}

std::optional<std::vector<RollOver::Crease>> RollOver::turn_crease(std::size_t samples) const {
  const double handover = sinks();
  if (samples < 3 || !(handover > 0.0)) return std::nullopt;
  std::vector<Crease> out;
  out.reserve(samples);
  for (std::size_t k = 0; k + 1 < samples; ++k) {
    // Evenly in the root of the turn left, as the crease's share of the arcs goes near the handover.
    const double f = 1.0 - static_cast<double>(k) / static_cast<double>(samples - 1);
    const double phi = handover * (1.0 - f * f);
    // From the one before, else from where the section's last kept stretch starts.
    std::optional<Crease> found;
    if (!out.empty()) {
      double x[3] = {out.back().ta, out.back().sb, out.back().tb};
      found = settled_crease(*this, Stage::turning, phi, Stage::sinking, x);
      // Kept from there to the plane contact, away from the pinch where every turning arc starts.
      if (found && !(found->ta > CREASE_SEED)) found.reset();
      for (int j = 1; found && j < KEPT_CHECKS; ++j)
        if (taken(*this, arc(Stage::turning, phi, found->ta + (1.0 - found->ta) * j / KEPT_CHECKS),
                  r * (1.0 - KEPT_SLACK)))
          found.reset();
    }
    if (!found) {
      const auto stretches = kept(Stage::turning, phi);
      if (stretches.empty() || stretches.back().second != 1.0 || !(stretches.back().first > 0.0)) return std::nullopt;
      found = crease(Stage::turning, phi, stretches.back().first);
    }
    if (!found || found->b != Stage::sinking) return std::nullopt;
    out.push_back(*found);
  }
  const double t = handover_crease();
  out.push_back({Stage::turning, Stage::sinking, handover, t, handover, t, arc(Stage::turning, handover, t)});
  return out;
}

namespace {

// A cubic spline through the crease's points, chord-length parametrised, with its largest gap from both pipes between
// them (checked at quarters between the points, against each pipe's balls between the points' two). None where the
// points do not spread out or the spline is not made.
std::optional<RollOver::CreaseFit> crease_spline(const RollOver& ro, std::vector<RollOver::Crease> points) {
  const std::size_t n = points.size();
  std::vector<Vec3> at;
  at.reserve(n);
  for (const RollOver::Crease& c : points) at.push_back(c.at);
  // Chord-length parameters, so that the gaps are checked between the points the curve passes through.
  auto fit = chord_cubic(at);
  if (!fit) return std::nullopt;
  auto& [curve, params] = *fit;
  double worst = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const RollOver::Crease &a = points[k], &b = points[k + 1];
    for (const double f : {0.25, 0.5, 0.75}) {
      const Vec3 q = curve.point(params[k] + (params[k + 1] - params[k]) * f);
      worst = std::max({worst, off_pipe(ro, a.a, q, std::min(a.sa, b.sa), std::max(a.sa, b.sa)),
                        off_pipe(ro, b.b, q, std::min(a.sb, b.sb), std::max(a.sb, b.sb))});
    }
  }
  return RollOver::CreaseFit{std::move(curve), worst, std::move(points)};
}

}  // namespace

std::optional<RollOver::CreaseFit> RollOver::turn_crease_curve(double tol) const {
  if (!(tol > 0.0)) return std::nullopt;
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    auto points = turn_crease(n);
    if (!points) return std::nullopt;
    auto fit = crease_spline(*this, std::move(*points));
    if (!fit) return std::nullopt;
    if (fit->error <= 0.5 * tol) return fit;
  }
  return std::nullopt;
}

namespace {

// How far inside the balls of stage b the arc of stage a's ball at s dips at its deepest, below r, and where: smooth
// along the arc and over b's span, unlike the clearance, which the arc's own ball holds at r, so that a crossing
// narrower than the arc's samples, and its tip, are seen.
std::pair<double, double> arc_depth(const RollOver& ball, RollOver::Stage a, double s, RollOver::Stage b) {
  const OverEdge pivot = ball.pivot();
  const auto [lo, hi] = ball.stage_span(b);
  const auto centre = [&](double c) { return b == RollOver::Stage::pivoting ? pivot.centre(c) : ball.centre(c); };
  const auto [t, least] = least_at(
      [&](double u) {
        const Vec3 p = ball.arc(a, s, u);
        return least_over([&](double c) { return p.distance(centre(c)); }, lo, hi);
      },
      0.0, 1.0);
  return {t, ball.r - least};
}

}  // namespace

std::optional<RollOver::Crease> RollOver::pivot_side(double phi) const {
  const auto [lo, hi] = stage_span(Stage::pivoting);
  if (!(hi > lo) || !(phi >= 0.0) || !(phi <= sinks())) return std::nullopt;
  const double slack = KEPT_SLACK * r;
  const auto in = [&](double t) { return taken(*this, arc(Stage::turning, phi, t), r - slack); };
  const auto stretches = kept(Stage::turning, phi);
  if (stretches.empty() || stretches.back().second != 1.0) return std::nullopt;
  double start = stretches.back().first;
  if (!(start > 0.0)) {
    // Whole to the samples: a crossing narrower than they are is where the pivot's pipe dips deepest into the arc.
    if (stretches.size() != 1) return std::nullopt;
    const auto [at, depth] = arc_depth(*this, Stage::turning, phi, Stage::pivoting);
    if (!(depth > slack) || !in(at) || in(1.0)) return std::nullopt;
    double a = at, b = 1.0;
    for (int i = 0; i < KEPT_HALVINGS; ++i) {
      const double m = 0.5 * (a + b);
      (in(m) ? a : b) = m;
    }
    start = 0.5 * (a + b);
  }
  // Settled on the pivoting ball nearest it and the nearest point of that ball's arc.
  const OverEdge ball = pivot();
  const Vec3 p = arc(Stage::turning, phi, start);
  double x[3] = {start, least_at([&](double a) { return p.distance(ball.centre(a)); }, lo, hi).first, 0.0};
  x[2] = least_at([&](double v) { return p.distance(arc(Stage::pivoting, x[1], v)); }, 0.0, 1.0).first;
  if (!(std::abs(p.distance(ball.centre(x[1])) - r) < CREASE_SEED * r)) return std::nullopt;
  auto found = settled_crease(*this, Stage::turning, phi, Stage::pivoting, x);
  // Kept from there to the plane contact.
  if (!found || !(found->ta > 0.0)) return std::nullopt;
  for (int j = 1; j < KEPT_CHECKS; ++j)
    if (in(found->ta + (1.0 - found->ta) * j / KEPT_CHECKS)) return std::nullopt;
  return found;
}

namespace {

// How deep another pipe may dip into a section of the turn's round taken whole to the tolerance: by half of it (the
// round then lies off the body by no more), and never less than the kept stretches' slack.
double whole_to(const RollOver& ball, double tol) { return std::max(KEPT_SLACK * ball.r, 0.5 * tol); }

// The turns of the first and last turning sections pivot_side() finds crossed, the run of crossed sections among even
// ones past the first, each end refined by halving towards the next uncrossed one (see pivot_crossing). None where no
// section past the first is crossed or the crossed ones are not one run.
std::optional<std::pair<double, double>> pivot_run(const RollOver& ball) {
  const double handover = ball.sinks();
  const auto [lo, hi] = ball.stage_span(RollOver::Stage::pivoting);
  if (!(handover > 0.0) || !(hi > lo)) return std::nullopt;
  int k0 = -1, k1 = -1;
  for (int k = 1; k <= CROSSING_CELLS; ++k) {
    if (!ball.pivot_side(handover * k / CROSSING_CELLS)) continue;
    if (k0 >= 0 && k1 != k - 1) return std::nullopt;
    if (k0 < 0) k0 = k;
    k1 = k;
  }
  if (k0 < 0) return std::nullopt;
  // The first section the crease is found on and the last, each between even sections.
  std::pair<double, double> out{handover * k0 / CROSSING_CELLS, handover * k1 / CROSSING_CELLS};
  for (const bool tip : {true, false}) {
    if (!tip && k1 == CROSSING_CELLS) continue;
    double& at = tip ? out.first : out.second;
    double a = at, b = at + (tip ? -1.0 : 1.0) * handover / CROSSING_CELLS;
    for (int i = 0; i < CROSSING_HALVINGS; ++i) {
      const double m = 0.5 * (a + b);
      (ball.pivot_side(m) ? a : b) = m;
    }
    at = a;
  }
  if (!(out.second > out.first)) return std::nullopt;
  return out;
}

// The turns of the pivot's crease's tip and end on the turn's round where the turn's first section is whole (see
// pivot_crossing): no other pipe dips into it deeper than `whole`.
std::optional<std::pair<double, double>> crossing_span(const RollOver& ball, double whole) {
  using Stage = RollOver::Stage;
  const auto first = ball.kept(Stage::turning, 0.0);
  if (first.size() != 1 || first.front().first != 0.0 || first.front().second != 1.0) return std::nullopt;
  // Nor crossed narrower than the arc's samples: near the pinch the sinking pipe may dip into the first section.
  for (const Stage other : {Stage::sinking, Stage::pivoting})
    if (arc_depth(ball, Stage::turning, 0.0, other).second > whole) return std::nullopt;
  return pivot_run(ball);
}

// Where the sinking pipe's notch in the turn's first section ends, as a share of its arc: where its last kept stretch
// starts, or, where the arc is whole to its samples, where the pipe's dip narrower than they are (found from the point
// it dips deepest, see arc_depth) gives way to it. Either way the notch runs from the pinch (where the arc's stretch
// kept by its slack alone may show): none where some point of the arc between them bounds the body (off every other
// clear ball by more than that slack, on shares halving towards the pinch), or there is no notch.
std::optional<double> first_notch_end(const RollOver& ball) {
  using Stage = RollOver::Stage;
  const double slack = KEPT_SLACK * ball.r;
  const auto clear = [&](double t) { return ball.clearance(ball.arc(Stage::turning, 0.0, t)) - ball.r; };
  const auto first = ball.kept(Stage::turning, 0.0);
  if (first.empty() || first.back().second != 1.0) return std::nullopt;
  double end = first.back().first;
  if (!(end > 0.0)) {
    const auto [at, depth] = arc_depth(ball, Stage::turning, 0.0, Stage::sinking);
    if (!(depth > slack) || !(clear(at) < -slack) || clear(1.0) < -slack) return std::nullopt;
    double a = at, b = 1.0;
    for (int i = 0; i < KEPT_HALVINGS; ++i) {
      const double m = 0.5 * (a + b);
      (clear(m) < -slack ? a : b) = m;
    }
    end = 0.5 * (a + b);
  }
  for (int j = 1; j <= NOTCH_PINCH_CHECKS; ++j)
    if (clear(end * std::exp2(-0.5 * j)) > slack) return std::nullopt;
  return end;
}

// The same where the sinking pipe notches the first section instead (see notch_crease_curves): the notch ends at
// `seed`, a crease with a sinking ball (first_notch_end), the pivot's crease's tip lying past it.
std::optional<std::pair<double, double>> notch_span(const RollOver& ball, RollOver::Crease& seed) {
  using Stage = RollOver::Stage;
  const auto end = first_notch_end(ball);
  if (!end) return std::nullopt;
  const auto met = ball.crease(Stage::turning, 0.0, *end);
  if (!met || met->b != Stage::sinking) return std::nullopt;
  seed = *met;
  return pivot_run(ball);
}

}  // namespace

std::optional<RollOver::PivotCrossing> RollOver::pivot_crossing(std::size_t samples) const {
  if (samples < 3) return std::nullopt;
  const auto span = crossing_span(*this, KEPT_SLACK * r);
  if (!span) return std::nullopt;
  return pivot_crossing_over(span->first, span->second, samples);
}

std::optional<RollOver::PivotCrossing> RollOver::pivot_crossing_over(double tip, double end, std::size_t samples) const {
  const double handover = sinks();
  if (samples < 3 || !(tip < end) || !(end <= handover)) return std::nullopt;
  PivotCrossing out;
  out.tip = tip;
  out.end = end;
  out.sides.reserve(samples);
  for (std::size_t j = 0; j < samples; ++j) {
    // Drawn together towards both ends as the square of the turn from each, where the crease's place on the arcs
    // goes as its root: from the tip, and towards the end, where the crease runs into the ball the sinking hands
    // over to the pivot on.
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(j) / static_cast<double>(samples - 1)));
    auto found = pivot_side(j == 0 ? out.tip : j + 1 == samples ? out.end : out.tip + (out.end - out.tip) * f);
    if (!found) return std::nullopt;
    out.sides.push_back(*found);
  }
  if (!(out.end < handover)) return out;
  // On to the handover the sinking pipe creases the round, from the meet where it takes over from the pivot's (the
  // last section's crease, which lies on a sinking ball too).
  const Crease& meet = out.sides.back();
  const auto [s0, s1] = stage_span(Stage::sinking);
  const auto near = least_at([&](double u) { return meet.at.distance(centre(u)); }, s0, s1);
  if (!(std::abs(near.second - r) < CREASE_SEED * r)) return std::nullopt;
  double x[3] = {meet.ta, near.first, 0.0};
  x[2] = least_at([&](double v) { return meet.at.distance(arc(Stage::sinking, x[1], v)); }, 0.0, 1.0).first;
  out.rest.reserve(samples);
  for (std::size_t k = 0; k + 1 < samples; ++k) {
    // Evenly in the root of the turn left, as the crease's share of the arcs goes near the handover.
    const double f = 1.0 - static_cast<double>(k) / static_cast<double>(samples - 1);
    const double phi = out.end + (handover - out.end) * (1.0 - f * f);
    const auto found = settled_crease(*this, Stage::turning, phi, Stage::sinking, x, handed_over(*this, phi));
    if (!found || !(found->ta > CREASE_SEED)) return std::nullopt;
    for (int j = 1; j < KEPT_CHECKS; ++j)
      if (taken(*this, arc(Stage::turning, phi, found->ta + (1.0 - found->ta) * j / KEPT_CHECKS),
                r * (1.0 - KEPT_SLACK)))
        return std::nullopt;
    // The first is the meet, on the sinking ball through it.
    if (k == 0 && !(found->at.distance(meet.at) < MEET_SLACK * r)) return std::nullopt;
    x[0] = found->ta, x[1] = found->sb, x[2] = found->tb;
    out.rest.push_back(*found);
  }
  const double t = handover_crease();
  out.rest.push_back({Stage::turning, Stage::sinking, handover, t, handover, t, arc(Stage::turning, handover, t)});
  return out;
}

namespace {

// The pivot's crease points with sections put in between until no two beside each other lie further apart than the
// crease's length over (samples − 1): where the crease runs into the ball the sinking hands over on, it sweeps over
// the arcs within a turn far shorter than the span. None where pivot_side() fails on a section put in.
std::optional<std::vector<RollOver::Crease>> evened(const RollOver& ball, std::vector<RollOver::Crease> points,
                                                    std::size_t samples) {
  double length = 0.0;
  for (std::size_t k = 1; k < points.size(); ++k) length += points[k].at.distance(points[k - 1].at);
  const double most = length / static_cast<double>(samples - 1);
  std::vector<RollOver::Crease> out;
  out.reserve(2 * points.size());
  out.push_back(points.front());
  for (std::size_t k = 1; k < points.size(); ++k) {
    // Halving each gap in the turn from the last point kept, left to right.
    std::vector<RollOver::Crease> ahead{points[k]};
    while (!ahead.empty()) {
      const RollOver::Crease& next = ahead.back();
      if (!(out.back().at.distance(next.at) > most)) {
        out.push_back(next);
        ahead.pop_back();
        continue;
      }
      if (out.size() + ahead.size() > FIT_MOST) return std::nullopt;
      auto mid = ball.pivot_side(0.5 * (out.back().sa + next.sa));
      if (!mid) return std::nullopt;
      ahead.push_back(*mid);
    }
  }
  return out;
}

// The pivot's crease between the tip and end turns given, and the sinking pipe's on to the handover (see
// pivot_crease_curves).
std::optional<std::vector<RollOver::CreaseFit>> crease_curves_over(const RollOver& ball, std::pair<double, double> span,
                                                                   double tol) {
  std::optional<RollOver::CreaseFit> sides, rest;
  const auto fits = [&](const std::optional<RollOver::CreaseFit>& fit) { return fit && fit->error <= 0.5 * tol; };
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    auto crossing = ball.pivot_crossing_over(span.first, span.second, n);
    if (!crossing) return std::nullopt;
    // Whether the sinking pipe takes the crease on, before its points are moved into the fit.
    const bool meets = !crossing->rest.empty();
    if (!fits(sides)) {
      auto even = evened(ball, std::move(crossing->sides), n);
      if (!even || !(sides = crease_spline(ball, std::move(*even)))) return std::nullopt;
    }
    if (meets && !fits(rest) && !(rest = crease_spline(ball, std::move(crossing->rest)))) return std::nullopt;
    if (fits(sides) && (!meets || fits(rest))) {
      std::vector<RollOver::CreaseFit> out{std::move(*sides)};
      if (rest) out.push_back(std::move(*rest));
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<RollOver::CreaseFit>> RollOver::pivot_crease_curves(double tol) const {
  if (!(tol > 0.0)) return std::nullopt;
  const auto span = crossing_span(*this, whole_to(*this, tol));
  if (!span) return std::nullopt;
  return crease_curves_over(*this, *span, tol);
}

std::optional<std::vector<RollOver::CreaseFit>> RollOver::notch_crease_curves(double tol) const {
  if (!(tol > 0.0)) return std::nullopt;
  Crease seed{};
  const auto span = notch_span(*this, seed);
  if (!span) return std::nullopt;
  auto fits = crease_curves_over(*this, *span, tol);
  if (!fits || fits->size() != 2) return std::nullopt;
  const Crease& tip = fits->front().points.front();
  // The sinking pipe's part from the first section to the tip, on even sections, each settled from the one before
  // and the arc kept from there to the plane contact; at the tip it runs into the pivot's part.
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    std::vector<Crease> points{seed};
    points.reserve(n);
    double x[3] = {seed.ta, seed.sb, seed.tb};
    for (std::size_t k = 1; k < n; ++k) {
      const double phi = k + 1 == n ? span->first : span->first * static_cast<double>(k) / static_cast<double>(n - 1);
      auto found = settled_crease(*this, Stage::turning, phi, Stage::sinking, x);
      if (!found || !(found->ta > 0.0)) return std::nullopt;
      for (int j = 1; j < KEPT_CHECKS; ++j)
        if (taken(*this, arc(Stage::turning, phi, found->ta + (1.0 - found->ta) * j / KEPT_CHECKS),
                  r * (1.0 - KEPT_SLACK)))
          return std::nullopt;
      x[0] = found->ta, x[1] = found->sb, x[2] = found->tb;
      if (k + 1 == n) {
        if (!(found->at.distance(tip.at) <= 0.1 * tol::LINEAR)) return std::nullopt;
        found->at = tip.at;
      }
      points.push_back(*found);
    }
    auto head = crease_spline(*this, std::move(points));
    if (!head) return std::nullopt;
    if (head->error <= 0.5 * tol) {
      fits->insert(fits->begin(), std::move(*head));
      return fits;
    }
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> RollOver::sinking_dip(double phi) const {
  const double slack = KEPT_SLACK * r;
  const auto in = [&](double t) { return taken(*this, arc(Stage::sinking, phi, t), r - slack); };
  const auto stretches = kept(Stage::sinking, phi);
  double deepest = 0.0;
  if (stretches.size() == 2 && stretches.front().first == 0.0 && stretches.back().second == 1.0) {
    deepest = 0.5 * (stretches.front().second + stretches.back().first);
  } else if (stretches.size() == 1 && stretches.front().first == 0.0 && stretches.back().second == 1.0) {
    // Whole to the samples: a dip narrower than they are is where the turn's round takes it.
    const auto [at, depth] = arc_depth(*this, Stage::sinking, phi, Stage::turning);
    if (!(depth > slack) || !in(at)) return std::nullopt;
    deepest = at;
  } else {
    return std::nullopt;
  }
  if (!in(deepest) || in(0.0) || in(1.0)) return std::nullopt;
  const auto edge = [&](double lo, double hi) {
    for (int i = 0; i < KEPT_HALVINGS; ++i) {
      const double m = 0.5 * (lo + hi);
      (in(m) == in(lo) ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
  };
  std::pair<double, double> out{edge(0.0, deepest), edge(deepest, 1.0)};
  // Settled where the turn's round crosses the arc, the clearance's search there being no finer than its samples.
  for (double* end : {&out.first, &out.second}) {
    const auto found = crease(Stage::sinking, phi, *end);
    if (found && found->b == Stage::turning) *end = found->ta;
  }
  if (!(out.first < out.second)) return std::nullopt;
  return out;
}

std::optional<double> RollOver::sinking_dip_close() const {
  // The crease runs out along one side of the dip and back along the other: furthest along the sinking at the close.
  const auto points = turn_crease(CLOSE_SAMPLES);
  if (!points) return std::nullopt;
  std::size_t far = 0;
  for (std::size_t k = 1; k < points->size(); ++k)
    if ((*points)[k].sb > (*points)[far].sb) far = k;
  if (far == 0 || far + 1 == points->size()) return std::nullopt;
  // Refined over the turn between the samples beside it, each crease point settled from that one.
  // (The search takes the least magnitude: what is sought is how far short of a turn past the span it lies.)
  const Crease& seed = (*points)[far];
  const double past = seed.sb + 1.0;
  const auto short_of = [&](double phi) {
    double x[3] = {seed.ta, seed.sb, seed.tb};
    const auto found = settled_crease(*this, Stage::turning, phi, Stage::sinking, x);
    return past - (found ? found->sb : seed.sb);
  };
  const auto best = geom::intersect::golden_min(short_of, (*points)[far - 1].sa, (*points)[far + 1].sa);
  return std::max(seed.sb, past - best.second);
}

std::optional<RollOver::WallCrease> RollOver::first_wall_crease(double phi) const {
  const Vec3 o = centre(0.0), away = along_wall(up, from, to);
  const auto gap = [&](double t) { return off_ray(arc(Stage::sinking, phi, t), o, away) - r; };
  // The edge contact lies off the round where it has dropped below the pinch, by about the square of the drop over
  // 2r: just past the handover that is far below the distances' rounding, and is taken from the drop itself.
  if (!(sinking(*this, phi).past > 0.0)) return std::nullopt;
  // Near the handover the round takes the arc from just past its edge contact over a stretch far shorter than a
  // cell: the first cell is sought through its halvings towards the edge contact (k ≤ 0) before the even cells.
  const auto at = [](int k) {
    if (k > 0) return static_cast<double>(k) / WALL_CELLS;
    return k > -WALL_NEAR_HALVINGS ? std::ldexp(1.0 / WALL_CELLS, k - 1) : 0.0;
  };
  for (int i = 1 - WALL_NEAR_HALVINGS; i <= WALL_CELLS; ++i) {
    double lo = at(i - 1), hi = at(i);
    if (gap(hi) > 0.0) continue;
    for (int j = 0; j < KEPT_HALVINGS; ++j) {
      const double m = 0.5 * (lo + hi);
      (gap(m) > 0.0 ? lo : hi) = m;
    }
    const double t = 0.5 * (lo + hi);
    const Vec3 p = arc(Stage::sinking, phi, t);
    const double back = (p - o).dot(away);
    if (!(back > 0.0)) return std::nullopt;
    return WallCrease{t, back, p};
  }
  return std::nullopt;
}

namespace {

// The crease of the turn's round on the sinking arc at φ, settled from x (its share of the arc and the turning
// ball's place, carried on to the one found), else from where the section's dip ends: its share of the arc. Where
// the sinking is short, its balls lie nearer the turning ones through the crease than CREASE_SEED r (see handed_over).
std::optional<double> carried_crease(const RollOver& ro, double phi, double* x) {
  using Stage = RollOver::Stage;
  auto found = settled_crease(ro, Stage::sinking, phi, Stage::turning, x, handed_over(ro, phi));
  if (!found)
    if (const auto dip = ro.sinking_dip(phi)) found = ro.crease(Stage::sinking, phi, dip->second);
  if (!found || found->b != Stage::turning) return std::nullopt;
  x[0] = found->ta, x[1] = found->sb, x[2] = found->tb;
  return found->ta;
}

// The sinking pipe's strip from the handover to the sinking turn `end`, lofted through the exact arcs of the sinking
// balls from the crease with the turn's round (its share of each arc given by `crease_on` at the sections' turns) to
// the face's edge: u along the sinking, v across from the crease; sections at even turns (drawn together towards
// `end` as the square of their share where `to_end`), more of them until the loft lies within tol / 2 of the pipe
// between them and its crease side within tol / 2 of the turn's round. None where crease_on finds none or no fit
// holds.
template <class CreaseOn>
std::optional<geom::nurbs::surface::NurbsSurface> crease_strip(const RollOver& ro, double end, double tol,
                                                               const CreaseOn& crease_on, bool to_end = false) {
  using geom::nurbs::curve::NurbsCurve;
  using geom::nurbs::surface::NurbsSurface;
  using Stage = RollOver::Stage;
  const double handover = ro.sinks();
  // The arc of the sinking ball at φ from t0 to its face-edge contact, as one rational quadratic.
  const auto part = [&](double phi, double t0) {
    return ball_arc(ro.centre(phi), ro.arc(Stage::sinking, phi, t0), ro.arc(Stage::sinking, phi, 1.0), ro.r);
  };
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    std::vector<double> params(n), turns(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Evenly: the crease's place on the arcs goes smoothly with the sinking turn, and sections drawn together at
      // the handover would meet the crease where the pipes part at too small an angle to settle it.
      params[i] = i + 1 == n ? 1.0 : static_cast<double>(i) / static_cast<double>(n - 1);
      if (to_end) params[i] = 1.0 - (1.0 - params[i]) * (1.0 - params[i]);
      turns[i] = handover + (end - handover) * params[i];
    }
    const std::optional<std::vector<double>> across = crease_on(std::span<const double>(turns));
    if (!across) return std::nullopt;
    std::vector<NurbsCurve> sections;
    sections.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto section = part(turns[i], (*across)[i]);
      if (!section) return std::nullopt;
      sections.push_back(std::move(*section));
    }
    auto lofted = NurbsSurface::loft_with_params(sections, params);
    if (!lofted) return std::nullopt;
    auto surface = lofted->transposed();
    double worst = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (const double f : {0.25, 0.5, 0.75}) {
        const double u = params[i] + f * (params[i + 1] - params[i]);
        for (int j = 0; j <= KEPT_CHECKS; ++j)
          worst = std::max(worst, off_pipe(ro, Stage::sinking, surface.eval(u, static_cast<double>(j) / KEPT_CHECKS),
                                           turns[i], turns[i + 1]));
        // The crease side on the turn's round, somewhere over the turn.
        const Vec3 q = surface.eval(u, 0.0);
        const auto near = least_at([&](double phi) { return ro.centre(phi).distance(q); }, 0.0, handover);
        worst = std::max(worst, std::abs(near.second - ro.r));
      }
    if (worst <= 0.5 * tol) return surface;
  }
  return std::nullopt;
}

}  // namespace

std::optional<geom::nurbs::surface::NurbsSurface> RollOver::sinking_strip(double split, double tol) const {
  const auto close = sinking_dip_close();
  const double handover = sinks();
  if (!close || !(tol > 0.0) || !(split > handover) || !(split < *close)) return std::nullopt;
  // The crease's place on the sinking arc at each turn, carried from the split back towards the handover.
  const auto at_split = sinking_dip(split);
  if (!at_split) return std::nullopt;
  const auto crease_on = [&](std::span<const double> turns) -> std::optional<std::vector<double>> {
    std::vector<double> out(turns.size(), 0.0);
    double x[3] = {at_split->second, 0.0, 0.0};
    const auto seeded = crease(Stage::sinking, split, at_split->second);
    if (!seeded || seeded->b != Stage::turning) return std::nullopt;
    x[0] = seeded->ta, x[1] = seeded->sb, x[2] = seeded->tb;
    for (std::size_t i = turns.size(); i-- > 0;) {
      if (i == 0) {
        out[i] = handover_crease();
        break;
      }
      const auto found = carried_crease(*this, turns[i], x);
      if (!found) return std::nullopt;
      out[i] = *found;
    }
    return out;
  };
  return crease_strip(*this, split, tol, crease_on);
}

std::optional<geom::nurbs::surface::NurbsSurface> RollOver::sinking_edge_strip(double split, double tol) const {
  using geom::nurbs::curve::NurbsCurve;
  using geom::nurbs::surface::NurbsSurface;
  const auto close = sinking_dip_close();
  const double handover = sinks();
  if (!close || !(tol > 0.0) || !(split > handover) || !(split < *close)) return std::nullopt;
  const Vec3 o = centre(0.0), away = along_wall(up, from, to);
  // The crease's place on the sinking arc at each turn past the handover, the arc kept from there to the edge contact.
  const auto crease_on = [&](std::span<const double> turns) -> std::optional<std::vector<double>> {
    std::vector<double> out(turns.size(), 0.0);
    for (std::size_t i = 1; i < turns.size(); ++i) {
      const auto found = first_wall_crease(turns[i]);
      if (!found) return std::nullopt;
      for (int j = 0; j < KEPT_CHECKS; ++j)
        if (taken(*this, arc(Stage::sinking, turns[i], found->t * j / KEPT_CHECKS), r * (1.0 - KEPT_SLACK)))
          return std::nullopt;
      out[i] = found->t;
    }
    return out;
  };
  // The arc of the sinking ball at φ from t0 back to its edge contact, as one rational quadratic (a point at t0 = 0).
  const auto part = [&](double phi, double t0) {
    return ball_arc(centre(phi), arc(Stage::sinking, phi, t0), edge_contact(phi), r);
  };
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    std::vector<double> params(n), turns(n);
    for (std::size_t i = 0; i < n; ++i) {
      params[i] = i + 1 == n ? 1.0 : static_cast<double>(i) / static_cast<double>(n - 1);
      turns[i] = handover + (split - handover) * params[i];
    }
    const auto across = crease_on(turns);
    if (!across) return std::nullopt;
    std::vector<NurbsCurve> sections;
    sections.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto section = part(turns[i], (*across)[i]);
      if (!section) return std::nullopt;
      sections.push_back(std::move(*section));
    }
    auto lofted = NurbsSurface::loft_with_params(sections, params);
    if (!lofted) return std::nullopt;
    auto surface = lofted->transposed();
    double worst = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (const double f : {0.25, 0.5, 0.75}) {
        const double u = params[i] + f * (params[i + 1] - params[i]);
        for (int j = 0; j <= KEPT_CHECKS; ++j)
          worst = std::max(worst, off_pipe(*this, Stage::sinking, surface.eval(u, static_cast<double>(j) / KEPT_CHECKS),
                                           turns[i], turns[i + 1]));
        // The crease side on the first wall's round.
        worst = std::max(worst, std::abs(off_ray(surface.eval(u, 0.0), o, away) - r));
      }
    if (worst <= 0.5 * tol) return surface;
  }
  return std::nullopt;
}

namespace {

// A cubic through the points point(f) over f in [0, 1] (optional points: none where one is not found), drawn together
// at both ends where a crease turns fastest, through more of them until it lies within tol / 2 of the points found
// half way between them; with the largest such gap. None where a point is not found or no fit holds.
template <class Point>
std::optional<std::pair<geom::nurbs::curve::NurbsCurve, double>> drawn_together_cubic(const Point& point, double tol) {
  const auto at = [](std::size_t k, std::size_t count) {
    return 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(count - 1)));
  };
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    std::vector<Vec3> pts;
    pts.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto p = point(at(k, n));
      if (!p) return std::nullopt;
      pts.push_back(*p);
    }
    auto fit = chord_cubic(pts);
    if (!fit) return std::nullopt;
    auto& curve = fit->first;
    double worst = 0.0;
    for (std::size_t k = 1; k < 2 * n - 1; k += 2) {
      const auto p = point(at(k, 2 * n - 1));
      if (!p) return std::nullopt;
      worst = std::max(worst, p->distance(curve.point(curve.closest_param(*p))));
    }
    if (worst <= 0.5 * tol) return std::pair{std::move(curve), worst};
  }
  return std::nullopt;
}

}  // namespace

std::optional<RollOver::TipFit> RollOver::dip_tip(double split, double tol) const {
  using geom::nurbs::curve::NurbsCurve;
  const auto close = sinking_dip_close();
  const double handover = sinks(), span = turn();
  if (!close || !(tol > 0.0) || !(split > handover) || !(split < *close)) return std::nullopt;
  // The strips' crease ends on the section at the split.
  const auto wall = first_wall_crease(split);
  const auto dip = sinking_dip(split);
  if (!wall || !dip) return std::nullopt;
  const auto seeded = crease(Stage::sinking, split, dip->second);
  if (!seeded || seeded->b != Stage::turning) return std::nullopt;
  const double t0 = wall->t, t1 = seeded->ta;
  if (!(t0 < t1)) return std::nullopt;
  const Vec3 o = centre(0.0), away = along_wall(up, from, to);
  // How far outside the first wall's balls and the turning ones a point lies.
  const auto wall_gap = [&](Vec3 p) { return off_ray(p, o, away) - r; };
  const auto round_gap = [&](Vec3 p) { return least_over([&](double a) { return p.distance(centre(a)); }, 0.0, handover) - r; };
  const auto gap = [&](double phi, double t) {
    const Vec3 p = arc(Stage::sinking, phi, t);
    return std::min(wall_gap(p), round_gap(p));
  };
  // Past the close the arcs are whole.
  const double beyond = std::min(span, *close + 0.1 * (*close - split));
  for (int j = 1; j < KEPT_CHECKS; ++j)
    if (!(gap(beyond, static_cast<double>(j) / KEPT_CHECKS) > 0.0)) return std::nullopt;
  // The turn at which the arc at t leaves the other balls, and the point there.
  const auto leaves = [&](double t) -> std::optional<double> {
    if (t <= t0 || t >= t1) return split;
    double lo = split, hi = beyond;
    if (!(gap(lo, t) < 0.0)) return std::nullopt;
    for (int i = 0; i < KEPT_HALVINGS; ++i) {
      const double m = 0.5 * (lo + hi);
      (gap(m, t) < 0.0 ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
  };
  const auto point = [&](double t) -> std::optional<Vec3> {
    const auto phi = leaves(t);
    if (!phi) return std::nullopt;
    return arc(Stage::sinking, *phi, std::clamp(t, t0, t1));
  };
  // Where the wall's round gives way to the turn's: by halving on which one the arc leaves last.
  const auto by_wall = [&](double t) {
    const auto phi = leaves(t);
    if (!phi) return false;
    const Vec3 p = arc(Stage::sinking, *phi, t);
    return wall_gap(p) <= round_gap(p);
  };
  const double inside = 1e-6 * (t1 - t0);
  std::vector<double> across{t0};
  if (by_wall(t0 + inside) && !by_wall(t1 - inside)) {
    double lo = t0 + inside, hi = t1 - inside;
    for (int i = 0; i < KEPT_HALVINGS; ++i) {
      const double m = 0.5 * (lo + hi);
      (by_wall(m) ? lo : hi) = m;
    }
    across.push_back(0.5 * (lo + hi));
  } else if (by_wall(t1 - inside)) {
    return std::nullopt;
  }
  across.push_back(t1);
  TipFit out;
  out.across = across;
  for (std::size_t part = 0; part + 1 < across.size(); ++part) {
    const double a = across[part], b = across[part + 1];
    auto fit = drawn_together_cubic([&](double f) { return point(a + (b - a) * f); }, tol);
    if (!fit) return std::nullopt;
    out.error = std::max(out.error, fit->second);
    out.curves.push_back(std::move(fit->first));
  }
  return out;
}

namespace {

// How far q lies off the sheet the arcs of the sinking balls over [lo, hi] sweep: the least distance from q to the
// circle a radius about a centre in the plane square to the path there (its exact tangent: a difference quotient over
// a sliver of the span loses the tangent's direction to rounding by more than the tolerance far from the origin).
double sheet_gap(const RollOver& ro, Vec3 q, double lo, double hi) {
  const auto off_circle = [&](double s) {
    const Vec3 c = ro.centre(s), t = ro.tangent(s).unit(), d = q - c;
    const double along = d.dot(t);
    return std::hypot((d - t * along).length() - ro.r, along);
  };
  return geom::intersect::golden_min(off_circle, lo, hi).second;
}

// A pipe lofted through the whole arcs of its balls from s0 to s1 (u along, v across the arc as `section` gives it),
// sections at even steps, more of them until the loft lies within tol / 2 of the pipe between them: the nearest
// centre between the sections beside a point, widened by half their gap, at a radius; or, given `sheet` (the pipe
// being that ball's sinking one), of the sheet the arcs sweep (sheet_gap), where the path bends tighter than the
// radius and away from where the sheet bounds the body its arcs lie inside the balls beside them.
//
// Lofted until `off` (how far given points lie off the loft) is within tol / 2 as well.
template <class Centre, class Section, class Off>
std::optional<geom::nurbs::surface::NurbsSurface> whole_pipe_through(double r, double s0, double s1, double tol,
                                                                     const Centre& centre, const Section& section,
                                                                     const RollOver* sheet, const Off& off) {
  using geom::nurbs::curve::NurbsCurve;
  using geom::nurbs::surface::NurbsSurface;
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST; n = 2 * n - 1) {
    std::vector<double> params(n), at(n);
    std::vector<NurbsCurve> sections;
    sections.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      params[i] = i + 1 == n ? 1.0 : static_cast<double>(i) / static_cast<double>(n - 1);
      at[i] = i + 1 == n ? s1 : s0 + (s1 - s0) * params[i];
      auto arc = section(at[i]);
      if (!arc) return std::nullopt;
      sections.push_back(std::move(*arc));
    }
    auto lofted = NurbsSurface::loft_with_params(sections, params);
    if (!lofted) return std::nullopt;
    auto surface = lofted->transposed();
    double worst = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double pad = 0.5 * (at[i + 1] - at[i]);
      for (const double f : {0.25, 0.5, 0.75}) {
        const double u = params[i] + f * (params[i + 1] - params[i]);
        for (int j = 0; j <= KEPT_CHECKS; ++j) {
          const Vec3 q = surface.eval(u, static_cast<double>(j) / KEPT_CHECKS);
          const double lo = std::max(s0, at[i] - pad), hi = std::min(s1, at[i + 1] + pad);
          worst = std::max(worst, sheet ? sheet_gap(*sheet, q, lo, hi)
                                               : std::abs(geom::intersect::golden_min(
                                                              [&](double a) { return centre(a).distance(q); }, lo, hi)
                                                              .second -
                                                          r));
        }
      }
    }
    if (worst <= 0.5 * tol && off(surface) <= 0.5 * tol) return surface;
  }
  return std::nullopt;
}

template <class Centre, class Section>
std::optional<geom::nurbs::surface::NurbsSurface> whole_pipe(double r, double s0, double s1, double tol, const Centre& centre,
                                                             const Section& section, const RollOver* sheet = nullptr) {
  return whole_pipe_through(r, s0, s1, tol, centre, section, sheet,
                            [](const geom::nurbs::surface::NurbsSurface&) { return 0.0; });
}

}  // namespace

namespace {

// The sinking pipe lofted through its whole arcs from the turn `from` to the turn's end (see sinking_rest).
std::optional<geom::nurbs::surface::NurbsSurface> whole_sinking(const RollOver& ro, double from, double tol) {
  return whole_pipe(
      ro.r, from, ro.turn(), tol, [&](double phi) { return ro.centre(phi); },
      [&](double phi) { return ball_arc(ro.centre(phi), ro.edge_contact(phi), ro.plane_contact(phi), ro.r); });
}

}  // namespace

std::optional<geom::nurbs::surface::NurbsSurface> RollOver::sinking_rest(double split, double tol) const {
  const auto close = sinking_dip_close();
  const double handover = sinks();
  if (!close || !(tol > 0.0) || !(split > handover) || !(split < *close)) return std::nullopt;
  return whole_sinking(*this, split, tol);
}

std::optional<geom::nurbs::surface::NurbsSurface> RollOver::pivot_pipe(double tol) const {
  if (!(tol > 0.0)) return std::nullopt;
  const OverEdge ball = pivot();
  const double a0 = pivot_start(), a1 = ball.turn();
  if (!(a1 > a0)) return std::nullopt;
  // Every arc bounds the body.
  for (int i = 0; i <= PIVOT_SECTIONS; ++i) {
    const auto stretches = kept(Stage::pivoting, a0 + (a1 - a0) * i / PIVOT_SECTIONS);
    if (stretches.size() != 1 || stretches.front().first != 0.0 || stretches.front().second != 1.0) return std::nullopt;
  }
  return whole_pipe(
      r, a0, a1, tol, [&](double a) { return ball.centre(a); },
      [&](double a) { return ball_arc(ball.centre(a), ball.envelope(a, 0.0), ball.envelope(a, 1.0), r); });
}

namespace {

// The turning ball's section at φ as a circle, its angle from the edge contact (the pinch) towards the plane contact.
topo::builder::Piece round_section(const RollOver& ro, double phi, double a0, double a1) {
  const Vec3 x = -ro.level(phi), y = -ro.up;
  return {geom::curve::Curve::Circle{math::Frame{ro.centre(phi), x, y, x.cross(y)}, ro.r}, a0, a1};
}

// The unit direction square to `from` in the plane of the turn, towards `to`.
Vec3 turn_across(const RollOver& ro) { return (ro.to - ro.from * ro.from.dot(ro.to)).unit(); }

// The contact circle on the plane, from the turn's first section to the handover.
topo::builder::Piece round_contact(const RollOver& ro) {
  return {geom::curve::Curve::Circle{math::Frame{ro.vertex, ro.from, turn_across(ro), ro.up}, ro.r}, 0.0, ro.sinks()};
}

// Where a point of the round lies on it: the turn and the share of the section's arc.
std::pair<double, double> on_round(const RollOver& ro, Vec3 c) {
  const Vec3 d = c - ro.vertex, k = turn_across(ro);
  const double phi = std::atan2(d.dot(k), d.dot(ro.from));
  const Vec3 q = c - ro.centre(phi);
  return {phi, std::atan2(-q.dot(ro.up), -q.dot(ro.level(phi))) / (0.5 * math::PI)};
}

// Along a crease on the round (`checks` points on the curve) every point lies inside the turn up to the handover and
// inside the arc, and the arc from there to the plane contact in no other clear ball.
bool round_kept_past(const RollOver& ro, const geom::nurbs::curve::NurbsCurve& curve, int checks) {
  const double c0 = curve.t0(), c1 = curve.t1(), handover = ro.sinks();
  for (int i = 0; i <= checks; ++i) {
    const auto [phi, t0] = on_round(ro, curve.point(c0 + (c1 - c0) * i / checks));
    if (!(phi >= -CREASE_SPAN_SLACK) || !(phi <= handover + CREASE_SPAN_SLACK) || !(t0 > 0.0) || !(t0 < 1.0))
      return false;
    for (int j = 1; j < ROUND_CHECKS; ++j)
      if (ro.clearance(ro.arc(RollOver::Stage::turning, phi, t0 + (1.0 - t0) * j / ROUND_CHECKS)) <
          ro.r * (1.0 - KEPT_SLACK))
        return false;
  }
  return true;
}

// The horn torus the turning balls sweep, on a right-handed frame about the plane's normal: u runs with the turn or
// against it.
geom::surface::Surface round_torus(const RollOver& ro) {
  const Vec3 k = turn_across(ro), y = ro.from.cross(k).dot(ro.up) > 0.0 ? k : -k;
  return geom::surface::Surface::Torus{math::Frame{ro.vertex + ro.up * ro.r, ro.from, y, ro.up}, ro.r, ro.r};
}

// The round's loop turned counter-clockwise about its outward normal, which points at the ball's centre where the
// crease's middle lies, half way across the arc from there to the plane contact.
std::vector<topo::builder::Piece> round_about(const RollOver& ro, std::vector<topo::builder::Piece> loop,
                                              const geom::nurbs::curve::NurbsCurve& crease) {
  const auto [phi, t] = on_round(ro, crease.point(0.5 * (crease.t0() + crease.t1())));
  return about(std::move(loop), ro.centre(phi) - ro.arc(RollOver::Stage::turning, phi, 0.5 * (1.0 + t)));
}

topo::builder::Piece whole_curve(const geom::nurbs::curve::NurbsCurve& c) {
  return {geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(c)}, c.t0(), c.t1()};
}

}  // namespace

std::optional<RollOver::RoundFace> RollOver::turn_round(double tol) const {
  using topo::builder::Piece;
  auto fit = turn_crease_curve(tol);
  if (!fit) return std::nullopt;
  const double handover = sinks(), quarter = 0.5 * math::PI;
  const auto& curve = fit->curve;
  if (!round_kept_past(*this, curve, ROUND_SECTIONS * static_cast<int>(fit->points.size()))) return std::nullopt;
  std::vector<Piece> loop{
      whole_curve(curve),
      round_section(*this, handover, fit->points.back().ta * quarter, quarter),
      backwards(round_contact(*this)),
      round_section(*this, 0.0, quarter, fit->points.front().ta * quarter),
  };
  loop = round_about(*this, std::move(loop), curve);
  return RoundFace{round_torus(*this), true, std::move(loop), std::move(*fit)};
}

namespace {

// The turn's round bounded by `start` (a piece of a section from the pinch or from the plane contact, ending at `at`),
// the crease's splines end to end from there to the handover arc, that arc, the contact circle and `close` where
// given: see pivot_round. Past the crease it bounds the body; from the pinch to the crease its arcs lie on the
// sinking or the pivoting balls or inside them, to the linear tolerance, so that their pipes bound the body there.
// None where the splines do not run so or those checks fail.
std::optional<RollOver::PivotRound> crease_bounded_round(const RollOver& ro, std::vector<RollOver::CreaseFit> fits,
                                                         topo::builder::Piece start, Vec3 at,
                                                         std::optional<topo::builder::Piece> close = std::nullopt) {
  using Stage = RollOver::Stage;
  const double handover = ro.sinks(), quarter = 0.5 * math::PI, r = ro.r;
  if (fits.empty()) return std::nullopt;
  const OverEdge hinge = ro.pivot();
  const auto [s0, s1] = ro.stage_span(Stage::sinking);
  const auto [p0, p1] = ro.stage_span(Stage::pivoting);
  for (const RollOver::CreaseFit& fit : fits)
    for (const RollOver::Crease& c : fit.points)
      for (int j = 0; j < ROUND_CHECKS; ++j) {
        const Vec3 q = ro.arc(Stage::turning, c.sa, c.ta * (j + 0.5) / ROUND_CHECKS);
        const double near = std::min(least_over([&](double u) { return q.distance(ro.centre(u)); }, s0, s1),
                                     least_over([&](double u) { return q.distance(hinge.centre(u)); }, p0, p1));
        if (!(near - r <= tol::LINEAR)) return std::nullopt;
      }
  std::vector<topo::builder::Piece> loop{std::move(start)};
  for (const RollOver::CreaseFit& fit : fits) {
    const auto& curve = fit.curve;
    if (!(curve.point(curve.t0()).distance(at) <= 0.1 * tol::LINEAR)) return std::nullopt;
    if (!round_kept_past(ro, curve, ROUND_SECTIONS * static_cast<int>(fit.points.size()))) return std::nullopt;
    loop.push_back(whole_curve(curve));
    at = curve.point(curve.t1());
  }
  const RollOver::Crease& last = fits.back().points.back();
  if (!(last.sa == handover)) return std::nullopt;
  loop.push_back(round_section(ro, handover, last.ta * quarter, quarter));
  loop.push_back(backwards(round_contact(ro)));
  if (close) loop.push_back(std::move(*close));
  loop = round_about(ro, std::move(loop), fits.front().curve);
  return RollOver::PivotRound{round_torus(ro), true, std::move(loop), std::move(fits)};
}

}  // namespace

std::optional<RollOver::PivotRound> RollOver::pivot_round(double tol) const {
  using topo::builder::Piece;
  auto fits = pivot_crease_curves(tol);
  if (!fits || fits->empty()) return std::nullopt;
  const double quarter = 0.5 * math::PI;
  const Crease& tip = fits->front().points.front();
  // Short of the tip every section is whole: checked on sections at even turns, at shares halving towards the pinch
  // (where the crease starts a sliver's width from it) and at even shares.
  for (int i = 0; i < ROUND_SECTIONS; ++i) {
    const double phi = tip.sa * i / ROUND_SECTIONS;
    for (int j = 1; j <= ROUND_CHECKS; ++j)
      for (const double t : {std::ldexp(1.0, -j), static_cast<double>(j) / ROUND_CHECKS})
        if (taken(*this, arc(Stage::turning, phi, t), r - whole_to(*this, tol))) return std::nullopt;
  }
  // From the pinch along the tip's section to the crease, along its splines end to end and round by the handover,
  // and the whole first section back to the pinch.
  Piece start = round_section(*this, tip.sa, 0.0, tip.ta * quarter);
  const Vec3 at = tip.at;
  return crease_bounded_round(*this, std::move(*fits), std::move(start), at, round_section(*this, 0.0, quarter, 0.0));
}

std::optional<RollOver::RoundFace> RollOver::turn_round_split(double split, double tol) const {
  using geom::curve::Curve;
  using topo::builder::Piece;
  auto face = turn_round(tol);
  const auto strip = sinking_strip(split, tol);
  const auto tip = dip_tip(split, tol);
  if (!face || !strip || !tip || tip->curves.size() != 2) return std::nullopt;
  const auto& round_tip_curve = tip->curves.back();
  const Piece round_tip{Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(round_tip_curve)},
                        round_tip_curve.t0(), round_tip_curve.t1()};
  const Piece beside = backwards(
      {Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(strip->transposed().iso_u(0.0))}, 0.0, 1.0});
  // End to end from the first section, at the tip's corner beside the fitted crease's start, to the handover.
  const auto& curve = face->crease.curve;
  const auto end = [](const Piece& p, bool last) { return p.curve.eval(last ? p.t1 : p.t0); };
  const Vec3 corner = end(round_tip, false) - centre(0.0), k = (to - from * from.dot(to)).unit();
  if (!(std::abs(corner.length() - r) <= tol::LINEAR) || !(std::abs(corner.dot(k)) <= tol::LINEAR) ||
      !(end(round_tip, false).distance(curve.point(curve.t0())) <= CREASE_SEED * r) ||
      !(end(beside, true).distance(curve.point(curve.t1())) <= tol::LINEAR) ||
      !(end(round_tip, true).distance(end(beside, false)) <= tol::LINEAR))
    return std::nullopt;
  // On the round, and beside its fitted crease: where the pipes meet at a small angle near the handover, curves on
  // both within the tolerance may lie further apart along them.
  const Vec3 axis = vertex + up * r;
  for (const Piece* piece : {&round_tip, &beside})
    for (int i = 1; i < ROUND_CHECKS; ++i) {
      const Vec3 q = piece->curve.eval(piece->t0 + (piece->t1 - piece->t0) * i / ROUND_CHECKS), d = q - axis;
      const Vec3 level_part = d - up * d.dot(up);
      if (!(std::abs(q.distance(axis + level_part.unit() * r) - r) <= tol::LINEAR) ||
          !(q.distance(curve.point(curve.closest_param(q))) <= CREASE_SEED * r))
        return std::nullopt;
    }
  // The corner's angle round the first section from the edge contact.
  const double corner_angle = std::atan2(-corner.dot(up), -corner.dot(from));
  std::vector<Piece> loop;
  loop.reserve(face->loop.size() + 1);
  const double first = face->crease.points.front().ta * 0.5 * math::PI;
  for (const Piece& piece : face->loop) {
    if (piece.curve.as<Curve::Nurbs>()) {
      // The crease runs from the first section to the handover, or back.
      if (piece.t0 < piece.t1) {
        loop.push_back(round_tip);
        loop.push_back(beside);
      } else {
        loop.push_back(backwards(beside));
        loop.push_back(backwards(round_tip));
      }
      continue;
    }
    Piece kept = piece;
    if (const auto* circle = piece.curve.as<Curve::Circle>(); circle && circle->f.o.distance(centre(0.0)) <= tol::LINEAR)
      (std::abs(kept.t0 - first) < std::abs(kept.t1 - first) ? kept.t0 : kept.t1) = corner_angle;
    loop.push_back(kept);
  }
  face->loop = std::move(loop);
  return face;
}

namespace {

// The first wall's fillet from the turn's first section back `depth` along the wall, notched by the sinking pipe along
// `notch` (pieces end to end on the fillet's round from the pinch to the corner on the first section where the turn's
// round takes over): see first_wall_round.
std::optional<RollOver::WallFace> notched_wall(const RollOver& ro, std::vector<topo::builder::Piece> notch, double depth,
                                               double tol) {
  using geom::curve::Curve;
  using topo::builder::Piece;
  if (!(depth > 0.0) || !std::isfinite(depth) || notch.empty()) return std::nullopt;
  const double quarter = 0.5 * math::PI, r = ro.r;
  const Vec3 o = ro.centre(0.0), away = along_wall(ro.up, ro.from, ro.to), x = -ro.from, y = -ro.up;
  // A point's place on the fillet: how far back along the wall, and the angle round its section from the wall
  // contact towards the plane contact.
  const auto place = [&](Vec3 q) {
    const double back = (q - o).dot(away);
    const Vec3 w = q - (o + away * back);
    return std::pair{back, std::atan2(w.dot(y), w.dot(x))};
  };
  const auto on_section = [&](double back, double angle) {
    return o + away * back + (x * std::cos(angle) + y * std::sin(angle)) * r;
  };
  const auto clear = [&](Vec3 q) { return !(ro.clearance(q) < r - 0.5 * tol); };
  const Piece& last = notch.back();
  const Vec3 corner = last.curve.eval(last.t1);
  const auto [corner_back, corner_angle] = place(corner);
  if (!(std::abs(corner_back) <= tol::LINEAR) || !(corner_angle > 0.0) || !(corner_angle < quarter))
    return std::nullopt;
  double reach = 0.0;
  for (const Piece& piece : notch)
    for (int i = 0; i <= WALL_FACE_SAMPLES; ++i) {
      const auto [back, angle] = place(piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * i / WALL_FACE_SAMPLES));
      if (!(back > -tol::LINEAR) || !(angle > -tol::LINEAR) || !(angle < quarter)) return std::nullopt;
      reach = std::max(reach, back);
    }
  if (!(reach < depth)) return std::nullopt;
  const auto section = [&](double back, double a0, double a1) {
    return Piece{Curve::Circle{math::Frame{o + away * back, x, y, x.cross(y)}, r}, a0, a1};
  };
  const Vec3 down = -ro.up * r, beside = -ro.from * r, deep = away * depth;
  std::vector<Piece> loop = notch;
  for (Piece piece : {section(0.0, corner_angle, quarter), segment(o + down, o + down + deep), section(depth, quarter, 0.0),
                      segment(o + deep + beside, o + beside)})
    loop.push_back(std::move(piece));
  // Over the notch, the points inside the loop lie in no other clear ball; past it the sections are whole.
  std::vector<math::Vec2> poly;
  poly.reserve(loop.size() * WALL_FACE_SAMPLES);
  for (const Piece& piece : loop)
    for (int i = 0; i < WALL_FACE_SAMPLES; ++i) {
      const auto [back, angle] = place(piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * i / WALL_FACE_SAMPLES));
      poly.push_back({back, angle});
    }
  const double over = std::min(depth, 1.25 * reach);
  for (int i = 1; i < WALL_FACE_CELLS; ++i)
    for (int j = 1; j < WALL_FACE_CELLS; ++j) {
      const double back = over * i / WALL_FACE_CELLS, angle = quarter * j / WALL_FACE_CELLS;
      if (profile::point_in_polygon({back, angle}, poly) && !clear(on_section(back, angle))) return std::nullopt;
    }
  for (int i = 1; i <= WALL_FACE_SECTIONS; ++i) {
    const double back = reach + (depth - reach) * i / WALL_FACE_SECTIONS;
    for (int j = 0; j <= WALL_FACE_CHECKS; ++j)
      if (!clear(on_section(back, quarter * j / WALL_FACE_CHECKS))) return std::nullopt;
  }
  // The outward normal points at the axis, half way across the section at depth.
  const Vec3 at = on_section(depth, 0.5 * quarter);
  return RollOver::WallFace{geom::surface::Surface::Cylinder{math::Frame{o, x, y, x.cross(y)}, r}, true,
                            about(std::move(loop), o + deep - at), std::move(notch), corner_angle, reach};
}

}  // namespace

std::optional<RollOver::WallFace> RollOver::first_wall_round(double split, double depth, double tol) const {
  using geom::curve::Curve;
  using topo::builder::Piece;
  if (!(depth > 0.0) || !std::isfinite(depth)) return std::nullopt;
  const auto strip = sinking_edge_strip(split, tol);
  const auto tip = dip_tip(split, tol);
  if (!strip || !tip || tip->curves.size() != 2) return std::nullopt;
  const Piece along{Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(strip->transposed().iso_u(0.0))},
                    0.0, 1.0};
  return notched_wall(*this, {along, whole_curve(tip->curves.front())}, depth, tol);
}

namespace {

// The plane of the sinking ball's arc at φ about its centre, x towards the arc's start, and the angle the arc runs
// through from there (evenly in its share).
struct SectionFrame {
  math::Frame f;
  double w = 0.0;
};
SectionFrame section_frame(const RollOver& ro, double phi) {
  using Stage = RollOver::Stage;
  const Vec3 c = ro.centre(phi), x = (ro.arc(Stage::sinking, phi, 0.0) - c).unit(),
             far = ro.arc(Stage::sinking, phi, 1.0) - c;
  const Vec3 y = (far - x * far.dot(x)).unit();
  return {math::Frame{c, x, y, x.cross(y)}, std::atan2(far.dot(y), far.dot(x))};
}

// The sinking ball's section at φ from share a to share b of its arc, as an exact circle arc.
topo::builder::Piece sinking_section(const RollOver& ro, double phi, double a, double b) {
  const auto [f, w] = section_frame(ro, phi);
  return {geom::curve::Curve::Circle{f, ro.r}, a * w, b * w};
}

// The share of the sinking ball's arc at φ nearest q (q's angle round the ball's centre in the arc's plane over the
// arc's), and how far q lies off the arc there.
std::pair<double, double> sinking_share(const RollOver& ro, double phi, Vec3 q) {
  const auto [f, w] = section_frame(ro, phi);
  const Vec3 d = q - f.o;
  const double t = w > 0.0 ? std::clamp(std::atan2(d.dot(f.y), d.dot(f.x)) / w, 0.0, 1.0) : 0.0;
  return {t, ro.arc(RollOver::Stage::sinking, phi, t).distance(q)};
}

// Where the crease point c (on a sinking ball) is where the crease crosses the turn's last section (the pivot's first),
// at q on the crease curve beside it (the pivot's part's end): c taken onto that section, at the share nearest q.
// The point may settle on a sinking ball a little short of the last one, through the same point (near the handover
// to the pivot the balls there all pass close by it), whose share of its own arc is not q's on the last. False
// where c is not on a sinking ball or the section passes further than a tenth of the linear tolerance from q or
// from c's point.
bool on_last_section(const RollOver& ro, RollOver::Crease& c, Vec3 q) {
  const double span = ro.turn();
  const auto [t, off] = sinking_share(ro, span, q);
  if (c.b != RollOver::Stage::sinking || !(off <= 0.1 * tol::LINEAR) ||
      !(ro.arc(RollOver::Stage::sinking, span, t).distance(c.at) <= 0.1 * tol::LINEAR))
    return false;
  c.sb = span;
  c.tb = t;
  return true;
}

}  // namespace

std::optional<RollOver::SinkingFaces> RollOver::sinking_faces(double split, double tol) const {
  using geom::curve::Curve;
  using geom::surface::Surface;
  using geom::nurbs::surface::NurbsSurface;
  using topo::builder::Piece;
  const auto strip = sinking_strip(split, tol);
  const auto edge_strip = sinking_edge_strip(split, tol);
  const auto rest = sinking_rest(split, tol);
  const auto tip = dip_tip(split, tol);
  if (!strip || !edge_strip || !rest || !tip || tip->curves.size() != 2) return std::nullopt;
  const double handover = sinks(), span = turn(), t0 = tip->across.front(), t1 = tip->across.back();
  const auto section = [&](double phi, double a, double b) { return sinking_section(*this, phi, a, b); };
  // Counter-clockwise in (u, v), turned where the surface's normal at (u, v) points away from the centre at φ.
  const auto face = [&](const NurbsSurface& surface, double u, double v, double phi, std::vector<Piece> loop) {
    const bool reversed = turned_to(surface, u, v, loop, centre(phi));
    return PipeFace{Surface::Nurbs{std::make_shared<const NurbsSurface>(surface)}, reversed, std::move(loop)};
  };
  const auto at = [&](double phi, double t) { return arc(Stage::sinking, phi, t); };
  const double mid = 0.5 * (handover + split);
  SinkingFaces out{
      face(*strip, 0.5, 0.5, mid,
           {whole_curve(strip->transposed().iso_u(0.0)), section(split, t1, 1.0),
            segment(at(split, 1.0), at(handover, 1.0)), section(handover, 1.0, handover_crease())}),
      face(*edge_strip, 0.5, 0.5, mid,
           {whole_curve(edge_strip->transposed().iso_u(0.0)), section(split, t0, 0.0),
            segment(edge_contact(split), edge_contact(handover))}),
      face(*rest, 0.5, 0.5, 0.5 * (split + span),
           {segment(edge_contact(split), edge_contact(span)), section(span, 0.0, 1.0), segment(at(span, 1.0), at(split, 1.0)),
            section(split, 1.0, t1), backwards(whole_curve(tip->curves.back())),
            backwards(whole_curve(tip->curves.front())), section(split, t0, 0.0)}),
  };
  return out;
}

namespace {

// The pivoting ball's section at turn a from its wall contact to its edge contact, as an exact circle arc.
topo::builder::Piece pivot_arc(const OverEdge& ball, double a, double r) {
  const Vec3 c = ball.centre(a), x = (ball.envelope(a, 0.0) - c).unit(), far = ball.envelope(a, 1.0) - c;
  const Vec3 y = (far - x * far.dot(x)).unit();
  return {geom::curve::Curve::Circle{math::Frame{c, x, y, x.cross(y)}, r}, 0.0, std::atan2(far.dot(y), far.dot(x))};
}

// The whole u curve at v of a pipe's loft seen across (transposed), as a loop piece.
topo::builder::Piece across_iso(const geom::nurbs::surface::NurbsSurface& across, double v) {
  return {geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(across.iso_u(v))}, 0.0, 1.0};
}

}  // namespace

std::optional<RollOver::PipeFace> RollOver::pivot_face(double tol) const {
  using geom::curve::Curve;
  using geom::nurbs::surface::NurbsSurface;
  using topo::builder::Piece;
  const auto pipe = pivot_pipe(tol);
  if (!pipe) return std::nullopt;
  const OverEdge ball = pivot();
  const double a0 = pivot_start(), a1 = ball.turn();
  const auto section = [&](double a) { return pivot_arc(ball, a, r); };
  const auto across = pipe->transposed();
  const auto iso = [&](double v) { return across_iso(across, v); };
  // Counter-clockwise in (u, v), turned where the surface's normal points away from the centre.
  std::vector<Piece> loop{iso(0.0), section(a1), backwards(iso(1.0)), backwards(section(a0))};
  const bool reversed = turned_to(*pipe, 0.5, 0.5, loop, ball.centre(0.5 * (a0 + a1)));
  return PipeFace{geom::surface::Surface::Nurbs{std::make_shared<const NurbsSurface>(*pipe)}, reversed, std::move(loop)};
}

namespace {

// The side of a face's loop from a to b, run that way; where no side runs between them, the segment, and `missing`
// says so.
topo::builder::Piece side_between(const std::vector<topo::builder::Piece>& loop, Vec3 a, Vec3 b,
                                  std::optional<std::string>& missing) {
  for (const topo::builder::Piece& p : loop) {
    const Vec3 s = p.curve.eval(p.t0), e = p.curve.eval(p.t1);
    if (s.distance(a) < tol::LINEAR && e.distance(b) < tol::LINEAR) return p;
    if (s.distance(b) < tol::LINEAR && e.distance(a) < tol::LINEAR) return backwards(p);
  }
  if (!missing) missing = "a side of the corner's faces is not found";
  return segment(a, b);
}

// A planar face of the corner's piece through `at`, its loop turned counter-clockwise about its outward normal.
void planar(topo::builder::Builder& b, Vec3 at, Vec3 outward, std::vector<topo::builder::Piece> loop, std::uint64_t tag) {
  const std::vector<std::vector<topo::builder::Piece>> loops{about(std::move(loop), outward)};
  b.face_from_curves(geom::surface::Surface::Plane{math::Frame::new_(at, outward, outward.any_perp())}, false, loops, tag);
}

// The built piece where it is a valid body, else the refusal naming the first problem.
Result<topo::Solid> valid_piece(topo::builder::Builder b) {
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(b).checked());
  if (const auto problems = topo::validate::check(piece, false); !problems.empty())
    return std::unexpected(Error::failed("the piece is not a valid body: " + problems.front()));
  return piece;
}

}  // namespace

namespace {

// The points the planar faces of the corner's piece run between, with the first wall's fillet `depth` back: the vertex,
// the pinch and the last edge contact on the edge turned round; the fillet's end at depth on the plane, on the wall and
// at its plane contact, and its plane contact on the first section; the handover's and the turn's last contact on the
// face's edge; the pivot's last section's ends on the face's edge and on the second wall. None where that section
// does not lie on the plane.
struct CornerPoints {
  Vec3 deep, V, pinch, Ke, D0, DW, DP, P0, H, Ee, PE, PW;
};
std::optional<CornerPoints> corner_points(const RollOver& ro, double depth) {
  using Stage = RollOver::Stage;
  const OverEdge hinge = ro.pivot();
  const double span = ro.turn(), last = hinge.turn();
  const Vec3 o = ro.centre(0.0), deep = along_wall(ro.up, ro.from, ro.to) * depth, V = ro.vertex, pinch = V + ro.up * ro.r;
  CornerPoints out{deep,
                   V,
                   pinch,
                   ro.edge_contact(span),
                   V + deep,
                   pinch + deep,
                   o + deep - ro.up * ro.r,
                   o - ro.up * ro.r,
                   ro.arc(Stage::sinking, ro.sinks(), 1.0),
                   ro.arc(Stage::sinking, span, 1.0),
                   hinge.envelope(last, 1.0),
                   hinge.envelope(last, 0.0)};
  if (!(std::abs((out.PE - V).dot(ro.up)) <= tol::LINEAR) || !(std::abs((out.PW - V).dot(ro.up)) <= tol::LINEAR))
    return std::nullopt;
  return out;
}

}  // namespace

Result<topo::Solid> RollOver::corner_piece(double split, double depth, double tol, std::uint64_t tag) const {
  using geom::surface::Surface;
  using topo::builder::Piece;
  const auto fail = [](const char* why) { return std::unexpected(Error::failed(why)); };
  const auto round = turn_round_split(split, tol);
  if (!round) return fail("the turn's round is not found beside the sinking pipe");
  const auto wall = first_wall_round(split, depth, tol);
  if (!wall) return fail("the first wall's fillet notched by the sinking pipe is not found");
  const auto pipes = sinking_faces(split, tol);
  if (!pipes) return fail("the sinking pipe's faces are not found");
  const auto pivoting = pivot_face(tol);
  if (!pivoting) return fail("the pivot's pipe is not found");
  std::optional<std::string> missing;
  const auto side_of = [&](const std::vector<Piece>& loop, Vec3 a, Vec3 b) { return side_between(loop, a, b, missing); };
  const auto points = corner_points(*this, depth);
  if (!points) return fail("the pivot's last section does not lie on the plane");
  const auto& [deep, V, pinch, Ke, D0, DW, DP, P0, H, Ee, PE, PW] = *points;
  const Vec3 Ks = edge_contact(split), Es = arc(Stage::sinking, split, 1.0);
  topo::builder::Builder b;
  const auto curved = [&](const auto& face) {
    const std::vector<std::vector<Piece>> loops{face.loop};
    return b.face_from_curves(face.surface, face.reversed, loops, tag);
  };
  curved(*round);
  curved(*wall);
  curved(pipes->strip);
  curved(pipes->edge_strip);
  curved(pipes->rest);
  curved(*pivoting);
  const auto plane_face = [&](Vec3 at, Vec3 outward, std::vector<Piece> loop) { planar(b, at, outward, std::move(loop), tag); };
  plane_face(V, -up,
             {segment(V, D0), segment(D0, DP), side_of(wall->loop, DP, P0), side_of(round->loop, P0, H), segment(H, Es),
              segment(Es, Ee), side_of(pivoting->loop, Ee, PE), side_of(pivoting->loop, PE, PW), segment(PW, V)});
  plane_face(V, -from, {segment(V, D0), segment(D0, DW), segment(DW, pinch), segment(pinch, Ks), segment(Ks, Ke),
                        segment(Ke, V)});
  plane_face(V, -to, {segment(V, Ke), side_of(pivoting->loop, Ke, PW), segment(PW, V)});
  plane_face(D0, deep.unit(), {side_of(wall->loop, DP, DW), segment(DW, D0), segment(D0, DP)});
  if (missing) return std::unexpected(Error::failed(*missing));
  return valid_piece(std::move(b));
}

namespace {

// The sinking pipe's strip where the sinking pipe takes the round's crease on from the meet (the first point of
// `rest`, on the turn's last section) to the handover: lofted through the exact arcs of the sinking balls from that
// crease to the face's edge, each arc bounding the body from there; its loop the crease, the handover arc, the face's
// edge and the last section back to the meet (see crossed_faces).
std::optional<RollOver::PipeFace> strip_to_meet(const RollOver& ro, const RollOver::CreaseFit& rest, double tol) {
  using geom::nurbs::surface::NurbsSurface;
  using topo::builder::Piece;
  using Stage = RollOver::Stage;
  const double handover = ro.sinks(), span = ro.turn(), r = ro.r;
  const RollOver::Crease& meet = rest.points.front();
  // The crease's place on the sinking arcs, carried from the meet back to the handover.
  const auto crease_on = [&](std::span<const double> turns) -> std::optional<std::vector<double>> {
    std::vector<double> out(turns.size(), 0.0);
    double x[3] = {meet.tb, meet.sa, meet.ta};
    for (std::size_t i = turns.size(); i-- > 0;) {
      if (i == 0) {
        out[i] = ro.handover_crease();
      } else if (i + 1 == turns.size()) {
        out[i] = meet.tb;
      } else {
        const auto found = carried_crease(ro, turns[i], x);
        if (!found) return std::nullopt;
        out[i] = *found;
      }
      for (int j = 1; j < KEPT_CHECKS; ++j)
        if (ro.clearance(ro.arc(Stage::sinking, turns[i], out[i] + (1.0 - out[i]) * j / KEPT_CHECKS)) <
            r * (1.0 - KEPT_SLACK))
          return std::nullopt;
    }
    return out;
  };
  // Drawn together towards the meet, where the crease turns sharply on the sinking arcs: evenly the loft closes in
  // there only about as the square of the spacing.
  const auto strip = crease_strip(ro, span, tol, crease_on, true);
  if (!strip) return std::nullopt;
  // Counter-clockwise in (u, v), turned where the surface's normal points away from the balls' centres.
  std::vector<Piece> loop{backwards(whole_curve(rest.curve)), backwards(sinking_section(ro, span, 1.0, meet.tb)),
                          segment(ro.arc(Stage::sinking, span, 1.0), ro.arc(Stage::sinking, handover, 1.0)),
                          sinking_section(ro, handover, 1.0, ro.handover_crease())};
  const bool reversed = turned_to(*strip, 0.5, 0.5, loop, ro.centre(0.5 * (handover + span)));
  return RollOver::PipeFace{geom::surface::Surface::Nurbs{std::make_shared<const NurbsSurface>(*strip)}, reversed,
                            std::move(loop)};
}

// The pivot's pipe lofted through its whole arcs as pivot_pipe() has it, where it bounds the body: its sections past
// the first whole, or short of the pivot's turn `dip` kept from the wall contact and to the face's edge with one span
// between taken; its first section kept over each stretch of `first_kept` (shares of the arc).
std::optional<geom::nurbs::surface::NurbsSurface> crossed_pivot_pipe(
    const RollOver& ro, double dip, std::span<const std::pair<double, double>> first_kept, double tol) {
  using Stage = RollOver::Stage;
  const OverEdge hinge = ro.pivot();
  const double a0 = ro.pivot_start(), a1 = hinge.turn(), r = ro.r;
  for (int i = 1; i <= PIVOT_SECTIONS; ++i) {
    const double a = a0 + (a1 - a0) * i / PIVOT_SECTIONS;
    const auto stretches = ro.kept(Stage::pivoting, a);
    const bool whole = stretches.size() == 1 && stretches.front().first == 0.0 && stretches.front().second == 1.0;
    const bool dipped =
        a < dip && stretches.size() == 2 && stretches.front().first == 0.0 && stretches.back().second == 1.0;
    if (!whole && !dipped) return std::nullopt;
  }
  for (const auto& [t0, t1] : first_kept)
    for (int j = 1; j < KEPT_CHECKS; ++j)
      if (taken(ro, ro.arc(Stage::pivoting, a0, t0 + (t1 - t0) * j / KEPT_CHECKS), r * (1.0 - KEPT_SLACK)))
        return std::nullopt;
  return whole_pipe(
      r, a0, a1, tol, [&](double a) { return hinge.centre(a); },
      [&](double a) { return ball_arc(hinge.centre(a), hinge.envelope(a, 0.0), hinge.envelope(a, 1.0), r); });
}

// The pivot's pipe as a face: its wall contact, its last section, the face's edge back and then `first` (pieces from
// the first section's end on the face's edge back to the last edge contact), its loop counter-clockwise about its
// outward normal.
RollOver::PipeFace crossed_pivot_face(const RollOver& ro, const geom::nurbs::surface::NurbsSurface& pipe,
                                      std::vector<topo::builder::Piece> first) {
  using geom::nurbs::surface::NurbsSurface;
  const OverEdge hinge = ro.pivot();
  const double a0 = ro.pivot_start(), a1 = hinge.turn();
  const auto across = pipe.transposed();
  std::vector<topo::builder::Piece> loop{across_iso(across, 0.0), pivot_arc(hinge, a1, ro.r),
                                         backwards(across_iso(across, 1.0))};
  for (auto& piece : first) loop.push_back(std::move(piece));
  const bool reversed = turned_to(pipe, 0.5, 0.5, loop, hinge.centre(0.5 * (a0 + a1)));
  return {geom::surface::Surface::Nurbs{std::make_shared<const NurbsSurface>(pipe)}, reversed, std::move(loop)};
}

// Where the pivot's crease on the round starts off the edge turned round, by the sliver the first wall's fillet
// stands off that edge above the last edge contact: there each sinking ball takes that sliver from its edge contact up
// to its tangent plane through the edge, so that the body above the tip is the fillet's strip along the wall, ended by
// the sinking pipe's strip by the edge. Where the turn is square the second wall's plane holds the first section, and
// the second wall's face carried on over the sliver (from the edge to the first section, between the tip and the
// pinch) takes the strip's place where it lies near that plane. Whether the turn is square, the tip lies in that
// plane on the first section's side of the edge below the last edge contact, and the body's boundary crosses the
// plane within tol / 2 of it on a grid over the face carried on (heights from the tip to the pinch, points across
// from the edge to the first section): filled behind it, taken in front of it.
bool sliver_by_the_edge(const RollOver& ro, Vec3 tip, double tol) {
  const Vec3 away = along_wall(ro.up, ro.from, ro.to), d = tip - ro.vertex;
  const double r = ro.r, z0 = d.dot(ro.up), slack = 0.5 * tol;
  if (!((away + ro.to).length() <= FACE_SQUARE_COSINE) || !(std::abs(d.dot(ro.to)) <= slack) || !(d.dot(ro.from) > 0.0) ||
      !(z0 < (ro.edge_contact(ro.turn()) - ro.vertex).dot(ro.up)))
    return false;
  for (int i = 1; i < SLIVER_LEVELS; ++i) {
    const double z = z0 + (r - z0) * i / SLIVER_LEVELS, off = r - std::sqrt(r * r - (r - z) * (r - z));
    for (int j = 1; j < SLIVER_ACROSS; ++j) {
      const Vec3 q = ro.vertex + ro.up * z + ro.from * (off * j / SLIVER_ACROSS);
      if (!ro.filled(q + away * slack) || ro.filled(q - away * slack)) return false;
    }
  }
  return true;
}

// Where the tip lies off the edge turned round with no sliver of the fillet there: every section of the round rises to
// the pinch as the first one does, tangent to the edge, each off it by r (1 - cos a) at the angle a below the pinch,
// so that the round above the tip lies within the tip's distance of the edge, and the first section passes at the
// tip's height as far from it as the chord between them. Where both lie within the tolerance, the edge and the first
// section stand in for the round above the tip, moving the body by no more; the crease's fit passes through the tip.
bool tip_by_the_edge(const RollOver& ro, Vec3 tip) {
  const Vec3 d = tip - ro.vertex, off = d - ro.up * d.dot(ro.up);
  const double at = off.length();
  return at <= tol::LINEAR && (off - ro.from * at).length() <= tol::LINEAR;
}

}  // namespace

std::optional<RollOver::CrossedFaces> RollOver::crossed_faces(double tol) const {
  if (!(tol > 0.0) || sinking_dip_close()) return std::nullopt;
  auto round = pivot_round(tol);
  if (!round || round->creases.size() != 2) return std::nullopt;
  const CreaseFit &sides = round->creases.front(), &rest = round->creases.back();
  const double span = turn();
  const Vec3 Ke = edge_contact(span);
  // The tip on the edge turned round below the last edge contact, the meet on the turn's last section (the pivot's
  // first).
  const Vec3 tip = sides.curve.point(sides.curve.t0()), at_meet = sides.curve.point(sides.curve.t1());
  const Vec3 off_edge = (tip - vertex) - up * (tip - vertex).dot(up);
  if (!((tip - vertex).dot(up) < (Ke - vertex).dot(up))) return std::nullopt;
  if (!(off_edge.length() <= 0.5 * tol::LINEAR) && !sliver_by_the_edge(*this, tip, tol) && !tip_by_the_edge(*this, tip))
    return std::nullopt;
  if (!on_last_section(*this, round->creases.back().points.front(), at_meet)) return std::nullopt;
  const Crease& meet = rest.points.front();
  auto strip = strip_to_meet(*this, rest, tol);
  if (!strip) return std::nullopt;
  // The pivot's pipe: its sections whole past the first, which bounds the body from the meet to the face's edge.
  const std::array<std::pair<double, double>, 1> first_kept{{{meet.tb, 1.0}}};
  const auto pipe = crossed_pivot_pipe(*this, pivot_start(), first_kept, tol);
  if (!pipe) return std::nullopt;
  auto pivoting = crossed_pivot_face(*this, *pipe,
                                     {sinking_section(*this, span, 1.0, meet.tb), backwards(whole_curve(sides.curve)),
                                      segment(tip, Ke)});
  return CrossedFaces{std::move(*round), std::move(*strip), std::move(pivoting)};
}

namespace {

// The outward unit normal of a block's side through a and b, square to up and pointing away from c.
Vec3 side_normal(Vec3 up, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 n = up.cross(b - a).unit();
  return n.dot(c - a) > 0.0 ? -n : n;
}

}  // namespace

RollOver::Block RollOver::crossed_block(double depth) const {
  const OverEdge hinge = pivot();
  return Block{vertex, vertex + along_wall(up, from, to) * depth, hinge.envelope(hinge.turn(), 0.0), up, r};
}

double RollOver::Block::depth_in(Vec3 p) const {
  const double z = (p - vertex).dot(up);
  double most = std::max(-z, z - height);
  const std::array<std::array<Vec3, 3>, 3> sides{{{vertex, first, second}, {vertex, second, first}, {first, second, vertex}}};
  for (const auto& [a, b, c] : sides) most = std::max(most, side_normal(up, a, b, c).dot(p - a));
  return most;
}

Result<topo::Solid> RollOver::Block::solid(std::uint64_t tag) const {
  const Vec3 lift = up * height;
  const std::array<Vec3, 3> low{vertex, first, second};
  topo::builder::Builder b;
  planar(b, vertex, -up, {segment(low[0], low[1]), segment(low[1], low[2]), segment(low[2], low[0])}, tag);
  planar(b, vertex + lift, up,
         {segment(low[0] + lift, low[1] + lift), segment(low[1] + lift, low[2] + lift), segment(low[2] + lift, low[0] + lift)},
         tag);
  for (int i = 0; i < 3; ++i) {
    const Vec3 a = low[i], c = low[(i + 1) % 3], far = low[(i + 2) % 3];
    planar(b, a, side_normal(up, a, c, far), {segment(a, c), segment(c, c + lift), segment(c + lift, a + lift), segment(a + lift, a)},
           tag);
  }
  return valid_piece(std::move(b));
}

Result<topo::Solid> RollOver::crossed_piece(double depth, double tol, std::uint64_t tag, bool sliver_taken) const {
  using geom::curve::Curve;
  using geom::surface::Surface;
  using topo::builder::Piece;
  const auto fail = [](const char* why) { return std::unexpected(Error::failed(why)); };
  if (!(depth > 0.0) || !std::isfinite(depth)) return fail("the depth of the corner's piece is not a length");
  const auto faces = crossed_faces(tol);
  if (!faces) return fail("the faces the pivot's pipe creases are not found");
  auto round = faces->round;
  const auto& pivoting = faces->pivot.loop;
  std::optional<std::string> missing;
  const auto side_of = [&](const std::vector<Piece>& loop, Vec3 a, Vec3 b) { return side_between(loop, a, b, missing); };
  const OverEdge hinge = pivot();
  const double span = turn(), last = hinge.turn(), quarter = 0.5 * math::PI;
  const Vec3 o = centre(0.0), away = along_wall(up, from, to), deep = away * depth;
  const Vec3 pinch = vertex + up * r, Ke = edge_contact(span);
  const auto& sides = round.creases.front().curve;
  const Vec3 tip = sides.point(sides.t0());
  // Where the tip lies off the edge turned round by the fillet's sliver there (see sliver_by_the_edge), the second
  // wall's face is carried on over the sliver to the first section above the tip.
  const Vec3 tip_off = (tip - vertex) - up * (tip - vertex).dot(up);
  const bool sliver = !(tip_off.length() <= 0.5 * tol::LINEAR) && sliver_by_the_edge(*this, tip, tol);
  // Otherwise within the tolerance of the edge and the first section (see tip_by_the_edge).
  const double near = sliver ? 0.5 * tol::LINEAR : std::max(0.5 * tol::LINEAR, tip_off.length() * (1.0 + 1e-9));
  const double by_tip = sliver ? 0.5 * tol::LINEAR : tol::LINEAR;
  if (sliver && !sliver_taken) return fail("the fillet's sliver by the edge turned round is not taken here");
  const Block block = crossed_block(depth);
  const Vec3 D0 = block.first, DW = pinch + deep, DP = o + deep - up * r, P0 = o - up * r;
  const Vec3 H = arc(Stage::sinking, sinks(), 1.0), Ee = arc(Stage::sinking, span, 1.0),
             PE = hinge.envelope(last, 1.0), PW = block.second, PT = PW + up * r;
  if (!(std::abs((PE - vertex).dot(up)) <= tol::LINEAR) || !(std::abs((PW - vertex).dot(up)) <= tol::LINEAR))
    return fail("the pivot's last section does not lie on the plane");
  if (!(std::abs((PW - vertex).dot(to)) <= tol::LINEAR) || !((PW - vertex).dot(along_wall(up, to, from)) > depth))
    return fail("the pivot's last wall contact does not lie along the second wall");
  // Above the tip the round's sections lie on the edge turned round to the tolerance, so that the round there is a
  // sliver between its first section and the one at the tip: the round is bounded by its first section from the
  // plane contact up to the tip, and the fillet along the first wall meets the pivot's side and the second wall on
  // the edge turned round from the tip up to the pinch.
  const auto at_pinch = std::find_if(round.loop.begin(), round.loop.end(), [&](const Piece& p) {
    const Vec3 s = p.curve.eval(p.t0), e = p.curve.eval(p.t1);
    return (s.distance(pinch) < tol::LINEAR && e.distance(tip) < tol::LINEAR) ||
           (s.distance(tip) < tol::LINEAR && e.distance(pinch) < tol::LINEAR);
  });
  if (at_pinch == round.loop.end()) return fail("the round's section at the tip is not found");
  for (int i = 0; i <= KEPT_CHECKS; ++i) {
    const Vec3 q = at_pinch->curve.eval(at_pinch->t0 + (at_pinch->t1 - at_pinch->t0) * i / KEPT_CHECKS) - vertex;
    if (sliver ? !(std::abs(q.dot(to)) <= 0.5 * tol::LINEAR) : !((q - up * q.dot(up)).length() <= near))
      return fail(sliver ? "the round's section at the tip leaves the second wall's plane"
                         : "the round's section at the tip leaves the edge turned round");
  }
  round.loop.erase(at_pinch);
  const auto first_section = std::find_if(round.loop.begin(), round.loop.end(), [&](const Piece& p) {
    const Vec3 s = p.curve.eval(p.t0), e = p.curve.eval(p.t1);
    return (s.distance(P0) < tol::LINEAR && e.distance(pinch) < tol::LINEAR) ||
           (s.distance(pinch) < tol::LINEAR && e.distance(P0) < tol::LINEAR);
  });
  if (first_section == round.loop.end()) return fail("the round's first section is not found");
  // Its end at the pinch moved to the tip, the piece run as before.
  const bool rising = first_section->curve.eval(first_section->t1).distance(pinch) < tol::LINEAR;
  Piece upper = *first_section;
  double& moved = rising ? first_section->t1 : first_section->t0;
  moved = first_section->curve.param_in(tip, std::min(first_section->t0, first_section->t1),
                                        std::max(first_section->t0, first_section->t1));
  if (!(first_section->curve.eval(moved).distance(tip) <= by_tip))
    return fail("the round's first section does not pass by the tip");
  // From the plane contact up to the tip, and from the tip on to the pinch.
  const Piece lower = rising ? *first_section : backwards(*first_section);
  (rising ? upper.t0 : upper.t1) = moved;
  if (!rising) upper = backwards(upper);
  // The pivot's contact on the second wall runs from the last edge contact down to the plane inside the block.
  const Piece contact = side_of(pivoting, Ke, PW);
  for (int i = 1; i < KEPT_CHECKS; ++i) {
    const Vec3 q = contact.curve.eval(contact.t0 + (contact.t1 - contact.t0) * i / KEPT_CHECKS) - vertex;
    if (!(q.dot(up) > 0.0 && q.dot(up) < r) || !(std::abs(q.dot(to)) <= tol::LINEAR))
      return fail("the pivot's contact on the second wall leaves the block beside the corner");
  }
  // The first wall's fillet, whole from the turn's first section back to depth; clear of the other balls on its
  // sections.
  const Vec3 x = -from, y = -up;
  const auto fillet_section = [&](double back, double a0, double a1) {
    return Piece{Curve::Circle{math::Frame{o + away * back, x, y, x.cross(y)}, r}, a0, a1};
  };
  for (int i = 0; i <= WALL_FACE_SECTIONS; ++i)
    for (int j = 0; j <= WALL_FACE_CHECKS; ++j) {
      const double angle = quarter * j / WALL_FACE_CHECKS;
      const Vec3 q = o + away * (depth * i / WALL_FACE_SECTIONS) + (x * std::cos(angle) + y * std::sin(angle)) * r;
      if (clearance(q) < r - 0.5 * tol) return fail("the first wall's fillet is not whole");
    }
  std::vector<Piece> wall{backwards(lower), segment(P0, DP), fillet_section(depth, quarter, 0.0), segment(DW, pinch)};
  if (sliver) {
    wall.push_back(backwards(upper));
  } else {
    wall.push_back(segment(pinch, Ke));
    wall.push_back(segment(Ke, tip));
  }
  wall = about(std::move(wall), o + deep - (o + deep + (x + y) * (r * std::sqrt(0.5))));
  topo::builder::Builder b;
  const auto curved = [&](const auto& surface, bool reversed, const std::vector<Piece>& loop) {
    const std::vector<std::vector<Piece>> loops{loop};
    b.face_from_curves(surface, reversed, loops, tag);
  };
  curved(round.surface, round.reversed, round.loop);
  curved(faces->strip.surface, faces->strip.reversed, faces->strip.loop);
  curved(faces->pivot.surface, faces->pivot.reversed, pivoting);
  curved(Surface{Surface::Cylinder{math::Frame{o, x, y, x.cross(y)}, r}}, true, wall);
  const auto plane_face = [&](Vec3 at, Vec3 outward, std::vector<Piece> loop) { planar(b, at, outward, std::move(loop), tag); };
  // Joined with the block of the walls' wedge over the triangle from the vertex to the fillet's end at depth and
  // to the pivot's last wall contact, up to the pinch: its faces on the first wall and the second wall's below the
  // pivot's contact meet the piece's, the rest is the second wall's face from the edge turned round to the block's
  // end, its top across the wedge at the pinch and its end from the fillet's end at depth to the last wall contact.
  plane_face(vertex, -up,
             {segment(D0, DP), side_of(wall, DP, P0), side_of(round.loop, P0, H), side_of(faces->strip.loop, H, Ee),
              side_of(pivoting, Ee, PE), side_of(pivoting, PE, PW), segment(PW, D0)});
  plane_face(D0, deep.unit(), {side_of(wall, DP, DW), segment(DW, D0), segment(D0, DP)});
  if (sliver) {
    plane_face(vertex, to, {backwards(upper), segment(tip, Ke), contact, segment(PW, PT), segment(PT, pinch)});
  } else {
    plane_face(vertex, to, {segment(pinch, Ke), contact, segment(PW, PT), segment(PT, pinch)});
  }
  plane_face(pinch, up, {side_of(wall, pinch, DW), segment(DW, PT), segment(PT, pinch)});
  plane_face(D0, side_normal(up, D0, PW, vertex), {segment(D0, PW), segment(PW, PT), segment(PT, DW), segment(DW, D0)});
  if (missing) return std::unexpected(Error::failed(*missing));
  return valid_piece(std::move(b));
}

namespace {

// The first wall's fillet's crease with the sinking pipe where the pipe notches the turn's first section at `corner`
// (the first section's crease with a sinking ball): from the pinch over the sinking arcs from the handover to the one
// through the corner, where the fillet's round takes each arc past its edge contact, the arc kept up to there; one
// cubic through them (see drawn_together_cubic). None where the round does not so cross an arc or no fit holds.
std::optional<std::pair<geom::nurbs::curve::NurbsCurve, double>> wall_notch(const RollOver& ro,
                                                                               const RollOver::Crease& corner, double tol) {
  using Stage = RollOver::Stage;
  const double handover = ro.sinks(), end = corner.sb;
  if (!(end > handover) || corner.b != Stage::sinking) return std::nullopt;
  double furthest = corner.tb;
  const auto point = [&](double f) -> std::optional<Vec3> {
    if (!(f > 0.0)) return ro.edge_contact(handover);
    if (!(f < 1.0)) return corner.at;
    const double phi = handover + (end - handover) * f;
    const auto found = ro.first_wall_crease(phi);
    if (!found) return std::nullopt;
    for (int j = 0; j < KEPT_CHECKS; ++j)
      if (taken(ro, ro.arc(Stage::sinking, phi, found->t * j / KEPT_CHECKS), ro.r * (1.0 - KEPT_SLACK)))
        return std::nullopt;
    furthest = std::max(furthest, found->t);
    return found->at;
  };
  auto fit = drawn_together_cubic(point, tol);
  if (!fit) return std::nullopt;
  return std::pair{std::move(fit->first), furthest};
}

// The first wall's fillet's crease with the sinking pipe from the pinch to `corner` on the first section where it runs
// back along the wall past the corner's sinking arc before it comes back to it (so that no one crossing per arc
// gives it): sought along the fillet's lines at angles round its section from the pinch's to the corner's, each
// from the first section, inside the sinking pipe, back to where it leaves it, short of `depth`; one cubic through
// them (see drawn_together_cubic), and the furthest turn of the sinking balls through them. None where a line does
// not so leave the pipe or no fit holds.
std::optional<std::pair<geom::nurbs::curve::NurbsCurve, double>> wall_notch_across(const RollOver& ro,
                                                                                      const RollOver::Crease& corner,
                                                                                      double depth, double tol) {
  const double handover = ro.sinks(), span = ro.turn(), r = ro.r;
  const Vec3 o = ro.centre(0.0), away = along_wall(ro.up, ro.from, ro.to), x = -ro.from, y = -ro.up;
  const Vec3 w = corner.at - (o + away * (corner.at - o).dot(away));
  const double corner_angle = std::atan2(w.dot(y), w.dot(x));
  if (!(corner_angle > 0.0) || !(corner_angle < 0.5 * math::PI)) return std::nullopt;
  const auto nearest = [&](Vec3 p) { return least_at([&](double s) { return p.distance(ro.centre(s)); }, handover, span); };
  double furthest = corner.sb;
  const auto point = [&](double f) -> std::optional<Vec3> {
    if (!(f > 0.0)) return ro.edge_contact(handover);
    if (!(f < 1.0)) return corner.at;
    const double angle = corner_angle * f;
    const auto on = [&](double back) { return o + away * back + (x * std::cos(angle) + y * std::sin(angle)) * r; };
    if (!(nearest(on(0.0)).second < r) || !(nearest(on(depth)).second > r)) return std::nullopt;
    double lo = 0.0, hi = depth;
    for (int j = 0; j < KEPT_HALVINGS; ++j) {
      const double m = 0.5 * (lo + hi);
      (nearest(on(m)).second < r ? lo : hi) = m;
    }
    const Vec3 p = on(0.5 * (lo + hi));
    furthest = std::max(furthest, nearest(p).first);
    return p;
  };
  auto fit = drawn_together_cubic(point, tol);
  if (!fit) return std::nullopt;
  return std::pair{std::move(fit->first), furthest};
}

// The faces about a corner the sinking pipe notches deeper, the pivot's pipe creasing no section of the round: the
// sinking crease from the corner on the first section to the handover alone bounds the round, and the sinking dip
// closes at the corner (see notched_faces).
std::optional<RollOver::NotchedFaces> deep_notched_faces(const RollOver& ro, double depth, double tol) {
  using topo::builder::Piece;
  using Stage = RollOver::Stage;
  const double handover = ro.sinks(), span = ro.turn(), quarter = 0.5 * math::PI, r = ro.r;
  if (pivot_run(ro)) return std::nullopt;
  // The crease fitted until it lies on the sinking arcs' sheet too, not only on their balls: towards the handover
  // it runs beside the handover's ball, which it may follow off the sheet.
  const auto off_sheet = [&](const geom::nurbs::curve::NurbsCurve& curve) {
    double worst = 0.0;
    for (int i = 0; i <= CREASE_CHECKS; ++i) {
      const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * i / CREASE_CHECKS);
      const double phi = least_at([&](double s) { return q.distance(ro.centre(s)); }, handover, span).first;
      worst = std::max(worst, sheet_gap(ro, q, std::max(handover, phi - SHEET_NEAR), std::min(span, phi + SHEET_NEAR)));
    }
    return worst;
  };
  std::optional<RollOver::CreaseFit> fit;
  for (std::size_t n = FIT_FIRST; n <= FIT_MOST && !fit; n = 2 * n - 1) {
    auto points = ro.turn_crease(n);
    if (!points) return std::nullopt;
    auto spline = crease_spline(ro, std::move(*points));
    if (!spline) return std::nullopt;
    if (spline->error <= 0.5 * tol && off_sheet(spline->curve) <= 0.5 * tol) fit = std::move(spline);
  }
  if (!fit) return std::nullopt;
  const RollOver::Crease corner = fit->points.front();
  if (!(corner.sa == 0.0) || corner.b != Stage::sinking || !(corner.sb > handover) || !(corner.sb < span))
    return std::nullopt;
  // Each sinking arc short of the corner's kept from the round's crease to the face's edge; past the fillet's
  // crease's furthest reach, whole.
  for (const RollOver::Crease& c : fit->points)
    for (int j = 1; j < KEPT_CHECKS; ++j)
      if (taken(ro, ro.arc(Stage::sinking, c.sb, c.tb + (1.0 - c.tb) * j / KEPT_CHECKS), r * (1.0 - KEPT_SLACK)))
        return std::nullopt;
  const auto notch = wall_notch_across(ro, corner, depth, tol);
  if (!notch) return std::nullopt;
  for (int i = 1; i <= PIVOT_SECTIONS; ++i) {
    const auto stretches = ro.kept(Stage::sinking, notch->second + (span - notch->second) * i / PIVOT_SECTIONS);
    if (stretches.size() != 1 || stretches.front().first != 0.0 || stretches.front().second != 1.0)
      return std::nullopt;
  }
  auto wall = notched_wall(ro, {whole_curve(notch->first)}, depth, tol);
  if (!wall) return std::nullopt;
  std::vector<RollOver::CreaseFit> fits;
  fits.push_back(std::move(*fit));
  auto round = crease_bounded_round(ro, std::move(fits), round_section(ro, 0.0, quarter, corner.ta * quarter), corner.at);
  if (!round) return std::nullopt;
  const auto& crease = round->creases.front().curve;
  // The sinking pipe through its whole arcs, measured against their sheet (across the dip the path bends tighter
  // than the radius and the arcs lie inside the balls beside them) and against the creases: between the sections the
  // loft may keep near the sheet where it folds over on itself while straying off the arcs the creases lie on. Each
  // point is sought on the loft from its place on the pipe (the nearest sinking ball, and the share of its arc), the
  // fold holding other near places.
  const auto off_creases = [&](const geom::nurbs::surface::NurbsSurface& loft) {
    double worst = 0.0;
    for (const auto* curve : {&crease, &notch->first})
      for (int i = 0; i <= CREASE_CHECKS; ++i) {
        const Vec3 q = curve->point(curve->t0() + (curve->t1() - curve->t0()) * i / CREASE_CHECKS);
        const double phi = least_at([&](double s) { return q.distance(ro.centre(s)); }, handover, span).first;
        const Vec3 c = ro.centre(phi), e = (ro.edge_contact(phi) - c).unit(), d = (q - c).unit();
        const double whole = std::acos(std::clamp(e.dot((ro.plane_contact(phi) - c).unit()), -1.0, 1.0));
        const double share = whole > 0.0 ? std::acos(std::clamp(e.dot(d), -1.0, 1.0)) / whole : 0.0;
        const auto [u, v] = loft.closest_point_from(q, (phi - handover) / (span - handover), std::clamp(share, 0.0, 1.0));
        worst = std::max(worst, loft.eval(u, v).distance(q));
      }
    return worst;
  };
  const auto pipe = whole_pipe_through(
      r, handover, span, tol, [&](double phi) { return ro.centre(phi); },
      [&](double phi) { return ball_arc(ro.centre(phi), ro.edge_contact(phi), ro.plane_contact(phi), r); }, &ro,
      off_creases);
  if (!pipe) return std::nullopt;
  const auto at = [&](double phi, double t) { return ro.arc(Stage::sinking, phi, t); };
  std::vector<Piece> loop{segment(ro.edge_contact(handover), ro.edge_contact(span)), sinking_section(ro, span, 0.0, 1.0),
                          segment(at(span, 1.0), at(handover, 1.0)),
                          sinking_section(ro, handover, 1.0, ro.handover_crease()), backwards(whole_curve(crease)),
                          backwards(whole_curve(notch->first))};
  // Turned by the normal at the edge turned round, away from the fold.
  const bool reversed = turned_to(*pipe, 0.5, 0.0, loop, ro.centre(0.5 * (handover + span)));
  RollOver::PipeFace sinking{
      geom::surface::Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(*pipe)}, reversed,
      std::move(loop)};
  auto pivoting = ro.pivot_face(tol);
  if (!pivoting) return std::nullopt;
  return RollOver::NotchedFaces{std::move(*round), std::move(*wall), std::move(sinking), std::nullopt,
                                std::move(*pivoting)};
}

}  // namespace

std::optional<RollOver::NotchedFaces> RollOver::notched_faces(double depth, double tol) const {
  using topo::builder::Piece;
  if (!(tol > 0.0) || sinking_dip_close()) return std::nullopt;
  auto fits = notch_crease_curves(tol);
  if (!fits) return deep_notched_faces(*this, depth, tol);
  if (fits->size() != 3) return std::nullopt;
  const CreaseFit &head = (*fits)[0], &sides = (*fits)[1], &rest = (*fits)[2];
  const double handover = sinks(), span = turn(), quarter = 0.5 * math::PI;
  const Crease &corner = head.points.front(), &tip = head.points.back(), &meet = rest.points.front();
  // The tip and the meet on the turn's last section (the pivot's first), the first from its edge contact.
  const Vec3 Q1 = sides.curve.point(sides.curve.t0()), Q2 = sides.curve.point(sides.curve.t1());
  if (!on_last_section(*this, (*fits)[0].points.back(), Q1) || !on_last_section(*this, (*fits)[2].points.front(), Q2))
    return std::nullopt;
  const double x = tip.tb, y = meet.tb;
  if (!(x < y)) return std::nullopt;
  // The round: the first section from the plane contact to the corner, the crease's splines end to end to the
  // handover, the handover arc and the contact circle.
  Piece start = round_section(*this, 0.0, quarter, corner.ta * quarter);
  const Vec3 at = corner.at;
  auto bounded = crease_bounded_round(*this, std::move(*fits), std::move(start), at);
  if (!bounded) return std::nullopt;
  PivotRound round = std::move(*bounded);
  const CreaseFit &head_fit = round.creases[0], &sides_fit = round.creases[1], &rest_fit = round.creases[2];
  // The first wall's fillet notched from the pinch to the corner.
  const auto notch = wall_notch(*this, head_fit.points.front(), tol);
  if (!notch) return std::nullopt;
  auto wall = notched_wall(*this, {whole_curve(notch->first)}, depth, tol);
  if (!wall) return std::nullopt;
  // The sinking pipe's strip along the edge turned round: each arc kept from its edge contact to the crease.
  for (const Crease& c : head_fit.points)
    for (int j = 0; j < KEPT_CHECKS; ++j)
      if (taken(*this, arc(Stage::sinking, c.sb, c.tb * j / KEPT_CHECKS), r * (1.0 - KEPT_SLACK))) return std::nullopt;
  // Lofted through the sinking arcs from the edge contact to a little past the creases' furthest share of them, and
  // measured against the arcs' sheet: the path bends tighter than the radius, and across the dip the arcs lie inside
  // the balls beside them.
  double across = notch->second;
  for (const Crease& c : head_fit.points) across = std::max(across, c.tb);
  across = std::min(1.0, EDGE_STRIP_ACROSS * across);
  const auto pipe = whole_pipe(
      r, handover, span, tol, [&](double phi) { return centre(phi); },
      [&](double phi) { return ball_arc(centre(phi), edge_contact(phi), arc(Stage::sinking, phi, across), r); },
      this);
  if (!pipe) return std::nullopt;
  std::vector<Piece> edge_loop{segment(edge_contact(handover), edge_contact(span)), sinking_section(*this, span, 0.0, x),
                               backwards(whole_curve(head_fit.curve)), backwards(whole_curve(notch->first))};
  // Turned by the normal at the edge turned round: past the creases the strip lofts the arcs over the fold, where the
  // path bends tighter than the radius and the arcs lie inside the balls beside them, and its normal turns over.
  const bool edge_reversed = turned_to(*pipe, 0.5, 0.0, edge_loop, centre(0.5 * (handover + span)));
  PipeFace edge_strip{geom::surface::Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(*pipe)},
                      edge_reversed, std::move(edge_loop)};
  auto strip = strip_to_meet(*this, rest_fit, tol);
  if (!strip) return std::nullopt;
  // The pivot's pipe: dipped short of the pivot's crease's furthest reach, its first section kept from the edge
  // contact to the tip and from the meet to the face's edge.
  double reach = pivot_start();
  for (const Crease& c : sides_fit.points) reach = std::max(reach, c.sb);
  // The crease reaches furthest between its points: its reach carried on to where the pivot's sections close the
  // dip, halving towards the next even section (which must be whole).
  const auto dipped = [&](double a) {
    const auto stretches = kept(Stage::pivoting, a);
    return stretches.size() == 2 && stretches.front().first == 0.0 && stretches.back().second == 1.0;
  };
  if (const OverEdge hinge = pivot(); dipped(reach)) {
    double lo = reach, hi = std::min(hinge.turn(), reach + (hinge.turn() - pivot_start()) / PIVOT_SECTIONS);
    if (!dipped(hi)) {
      for (int i = 0; i < CROSSING_HALVINGS; ++i) {
        const double m = 0.5 * (lo + hi);
        (dipped(m) ? lo : hi) = m;
      }
      reach = hi;
    }
  }
  const std::array<std::pair<double, double>, 2> first_kept{{{0.0, x}, {y, 1.0}}};
  const auto pivot_loft = crossed_pivot_pipe(*this, reach, first_kept, tol);
  if (!pivot_loft) return std::nullopt;
  auto pivoting = crossed_pivot_face(*this, *pivot_loft,
                                     {sinking_section(*this, span, 1.0, y), backwards(whole_curve(sides_fit.curve)),
                                      sinking_section(*this, span, x, 0.0)});
  return NotchedFaces{std::move(round), std::move(*wall), std::move(edge_strip), std::move(*strip), std::move(pivoting)};
}

Result<topo::Solid> RollOver::notched_piece(double depth, double tol, std::uint64_t tag, bool narrow_taken) const {
  using topo::builder::Piece;
  const auto fail = [](const char* why) { return std::unexpected(Error::failed(why)); };
  if (!(depth > 0.0) || !std::isfinite(depth)) return fail("the depth of the corner's piece is not a length");
  if (!narrow_taken) {
    const auto first = kept(Stage::turning, 0.0);
    if (!first.empty() && !(first.back().first > 0.0))
      return fail("the notch in the turn's first section narrower than the arc's samples is not taken here");
  }
  const auto faces = notched_faces(depth, tol);
  if (!faces) return fail("the faces about the turn's first section the sinking pipe notches are not found");
  std::optional<std::string> missing;
  const auto side_of = [&](const std::vector<Piece>& loop, Vec3 a, Vec3 b) { return side_between(loop, a, b, missing); };
  const auto points = corner_points(*this, depth);
  if (!points) return fail("the pivot's last section does not lie on the plane");
  const auto& [deep, V, pinch, Ke, D0, DW, DP, P0, H, Ee, PE, PW] = *points;
  const auto& pivoting = faces->pivot.loop;
  topo::builder::Builder b;
  const auto curved = [&](const auto& face) {
    const std::vector<std::vector<Piece>> loops{face.loop};
    b.face_from_curves(face.surface, face.reversed, loops, tag);
  };
  curved(faces->round);
  curved(faces->wall);
  curved(faces->edge_strip);
  if (faces->strip) curved(*faces->strip);
  curved(faces->pivot);
  // Along the face's edge the strip there, else the sinking pipe's one face.
  const auto& along = faces->strip ? faces->strip->loop : faces->edge_strip.loop;
  const auto plane_face = [&](Vec3 at, Vec3 outward, std::vector<Piece> loop) { planar(b, at, outward, std::move(loop), tag); };
  plane_face(V, -up,
             {segment(V, D0), segment(D0, DP), side_of(faces->wall.loop, DP, P0), side_of(faces->round.loop, P0, H),
              side_of(along, H, Ee), side_of(pivoting, Ee, PE), side_of(pivoting, PE, PW), segment(PW, V)});
  plane_face(V, -from,
             {segment(V, D0), segment(D0, DW), segment(DW, pinch), side_of(faces->edge_strip.loop, pinch, Ke),
              segment(Ke, V)});
  plane_face(V, -to, {segment(V, Ke), side_of(pivoting, Ke, PW), segment(PW, V)});
  plane_face(D0, deep.unit(), {side_of(faces->wall.loop, DP, DW), segment(DW, D0), segment(D0, DP)});
  if (missing) return std::unexpected(Error::failed(*missing));
  return valid_piece(std::move(b));
}

double RollOver::plate_distance(Vec3 p) const {
  const double z = (p - vertex).dot(up), x = (p - vertex).dot(side) - behind;
  if (z <= 0.0 && x <= 0.0) return std::max(z, x);
  return std::hypot(std::max(z, 0.0), std::max(x, 0.0));
}

double RollOver::wall_distance(Vec3 p) const {
  const Vec3 d = p - vertex;
  const double fa = from.dot(d), fb = to.dot(d);
  if (fa <= 0.0 && fb <= 0.0) return std::max(fa, fb);
  double best = (d - up * d.dot(up)).length();
  if (fa > 0.0 && to.dot(d - from * fa) <= 0.0) best = std::min(best, fa);
  if (fb > 0.0 && from.dot(d - to * fb) <= 0.0) best = std::min(best, fb);
  return best;
}

double RollOver::clearance(Vec3 p) const { return clearance(p, -INFINITY); }

double RollOver::clearance(Vec3 p, double stop) const {
  return clearance_from(*this, nullptr, p, stop);
}

bool RollOver::filled(Vec3 p) const {
  return plate_distance(p) > 0.0 && wall_distance(p) > 0.0 && !(clearance(p, r) < r);
}

}  // namespace cadkernel::ops::blend
