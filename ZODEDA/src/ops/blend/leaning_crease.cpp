// The crease of the tube round a leaning edge with the round of the straight fillet along a wall leaning back over
// the floor: on each section near that end the tube dips into the round over one span of its arc, whose ends are
// the crease's two sides; the span closes where the dip ends.
#include "cadkernel/ops/blend/leaning_crease.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

TubeSection tube_section_at(const LeaningPath& path, double t) {
  TubeSection s;
  s.centre = path.centre(t);
  const Vec3 p = path.on_edge(t);
  s.level = path.up.cross(path.tangent(t)).unit();
  if (s.level.dot(p - s.centre) < 0.0) s.level = -s.level;
  s.lo = -math::PI / 2.0;
  s.hi = std::atan2((p - s.centre).dot(path.up), (p - s.centre).dot(s.level));
  return s;
}

Vec3 section_point(const LeaningPath& path, const TubeSection& s, double u) {
  const double a = s.lo + (s.hi - s.lo) * u;
  return s.centre + (s.level * std::cos(a) + path.up * std::sin(a)) * path.r;
}

Vec3 tube_point(const LeaningPath& path, double t, double u) { return section_point(path, tube_section_at(path, t), u); }

EndRound end_round(const LeaningPath& path, bool second) {
  const double t = second ? path.t1 : path.t0;
  return EndRound{path.centre(t), path.tangent(t), path.r};
}

double end_round_gap(const LeaningPath& path, bool second, Vec3 p) { return end_round(path, second).gap(p); }

namespace {

// Cells across a section its deepest point is first sought in; steps along the path the dip's reach is first
// sought at; halvings of a bracket.
constexpr int DIP_CELLS = 64;
constexpr int DIP_STEPS = 256;
constexpr int DIP_HALVINGS = 200;
// How deep into the round, in radii, a section must dip to be taken as dipping.
constexpr double DIP_LEAST = 1e-12;
// Points across each sampled section checked to lie no nearer another ball of the path outside the dip, less one,
// and how much nearer, in radii, is let pass.
constexpr int CLEAR_CHECKS = 16;
constexpr double CLEAR_SLACK = 1e-10;
// The crease curve: sections first sampled down each side, the most, and how near both surfaces it must lie.
constexpr std::size_t CURVE_FIRST = 9;
constexpr std::size_t CURVE_MOST = 257;
constexpr double CURVE_FIT = 0.5 * tol::LINEAR;

struct Deepest {
  double u = 0.0;
  double gap = 0.0;
};

// The root of f in [lo, hi], f(lo) and f(hi) of opposite signs (or f(lo) zero), by halving.
template <class F>
double root_of(const F& f, double lo, double hi) {
  const bool lo_negative = f(lo) < 0.0;
  for (int i = 0; i < DIP_HALVINGS && std::abs(hi - lo) > 1e-16; ++i) {
    const double m = 0.5 * (lo + hi);
    ((f(m) < 0.0) == lo_negative ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

Deepest deepest(const LeaningPath& path, bool second, double t) {
  const TubeSection sec = tube_section_at(path, t);
  const EndRound round = end_round(path, second);
  const auto gap = [&](double u) { return round.gap(section_point(path, sec, u)); };
  int best = 0;
  double best_gap = INFINITY;
  for (int i = 0; i <= DIP_CELLS; ++i) {
    const double g = gap(static_cast<double>(i) / DIP_CELLS);
    if (g < best_gap) best_gap = g, best = i;
  }
  // The least distance from the round's axis (the gap plus r) about the best cell.
  const auto [u, reach] = geom::intersect::golden_min([&](double v) { return gap(v) + path.r; },
                                                     static_cast<double>(std::max(best - 1, 0)) / DIP_CELLS,
                                                     static_cast<double>(std::min(best + 1, DIP_CELLS)) / DIP_CELLS);
  if (reach - path.r < best_gap) return {u, reach - path.r};
  return {static_cast<double>(best) / DIP_CELLS, best_gap};
}

// The path parameter s along the path from the round's end.
double from_end(const LeaningPath& path, bool second, double s) { return second ? path.t1 - s : path.t0 + s; }

// Where the crease meets the end circle. Near the end, s along the path, the tube's point at angle φ round the
// section from the principal normal lies off the round by r κ cos φ (1 − r κ cos φ) s² / 2 to second order (κ the
// path's curvature there): the section dips where cos φ exceeds 1 / (r κ), and the sides are where it equals it.
// The section's level direction is the principal normal or its opposite, the path lying level.
std::optional<std::pair<double, double>> end_sides(const LeaningPath& path, bool second) {
  const double t = second ? path.t1 : path.t0;
  const auto& e = path.ellipse;
  const Vec3 d1 = e.f.x * (-e.a * std::sin(t)) + e.f.y * (e.b * std::cos(t));
  const Vec3 d2 = -(e.f.x * (e.a * std::cos(t)) + e.f.y * (e.b * std::sin(t)));
  const double speed = d1.length();
  const double kappa = d1.cross(d2).length() / (speed * speed * speed);
  const Vec3 normal = d2 - d1 * (d2.dot(d1) / (speed * speed));
  const TubeSection sec = tube_section_at(path, t);
  if (!(kappa * path.r > 1.0) || !(sec.level.dot(normal) > 0.0) || !(sec.hi > sec.lo)) return std::nullopt;
  const double side = std::acos(1.0 / (kappa * path.r));
  const auto share = [&](double a) { return std::clamp((a - sec.lo) / (sec.hi - sec.lo), 0.0, 1.0); };
  if (!(-side < sec.hi)) return std::nullopt;
  return std::pair{share(-side), share(side)};
}

// The distance from p to the nearest centre of the path.
double to_centres(const LeaningPath& path, Vec3 p) {
  const auto far = [&](double t) { return path.centre(t).distance(p); };
  int best = 0;
  double least = INFINITY;
  for (int i = 0; i <= DIP_STEPS; ++i) {
    const double d = far(path.t0 + (path.t1 - path.t0) * i / DIP_STEPS);
    if (d < least) least = d, best = i;
  }
  const double step = (path.t1 - path.t0) / DIP_STEPS;
  const auto near = geom::intersect::golden_min(far, path.t0 + step * std::max(best - 1, 0),
                                                path.t0 + step * std::min(best + 1, DIP_STEPS));
  return std::min(least, near.second);
}

}  // namespace

std::optional<std::pair<double, double>> crease_span(const LeaningPath& path, bool second, double t) {
  const Deepest d = deepest(path, second, t);
  if (!(d.gap < -DIP_LEAST * path.r)) return std::nullopt;
  const TubeSection sec = tube_section_at(path, t);
  const EndRound round = end_round(path, second);
  const auto gap = [&](double u) { return round.gap(section_point(path, sec, u)); };
  // Both contacts lie on or outside the round: the floor's tangent line and the wall's contact line are its only
  // points on those faces.
  const double lo = gap(0.0) > 0.0 ? root_of(gap, 0.0, d.u) : 0.0;
  const double hi = gap(1.0) > 0.0 ? root_of(gap, d.u, 1.0) : 1.0;
  return std::pair{lo, hi};
}

std::optional<Crease> leaning_crease(const LeaningPath& path, bool second, std::size_t samples) {
  if (samples < 2 || !(path.t1 > path.t0)) return std::nullopt;
  const auto end = end_sides(path, second);
  if (!end) return std::nullopt;
  const double span = path.t1 - path.t0;
  const double least = DIP_LEAST * path.r;
  const auto dips = [&](double s) { return deepest(path, second, from_end(path, second, s)).gap < -least; };
  // The dip starts at the end and closes once, before the other end.
  if (!dips(span / DIP_STEPS)) return std::nullopt;
  int last = 1;
  while (last < DIP_STEPS && dips(span * (last + 1) / DIP_STEPS)) ++last;
  if (last == DIP_STEPS) return std::nullopt;
  for (int i = last + 1; i <= DIP_STEPS; ++i)
    if (dips(span * i / DIP_STEPS)) return std::nullopt;
  double lo = span * last / DIP_STEPS, hi = span * (last + 1) / DIP_STEPS;
  for (int i = 0; i < DIP_HALVINGS && hi - lo > 1e-15 * span; ++i) {
    const double m = 0.5 * (lo + hi);
    (dips(m) ? lo : hi) = m;
  }
  const double reach = lo;

  Crease out;
  out.second = second;
  out.reach = from_end(path, second, reach);
  std::vector<CreasePoint> floor_side, edge_side;
  floor_side.reserve(samples);
  edge_side.reserve(samples);
  for (std::size_t k = 0; k < samples; ++k) {
    // Drawn together towards both ends of the reach.
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(samples - 1)));
    const double s = k + 1 == samples ? reach : reach * f;
    const double t = from_end(path, second, s);
    double u0 = 0.0, u1 = 0.0;
    if (k + 1 == samples) {
      u0 = u1 = deepest(path, second, t).u;
    } else if (k == 0) {
      u0 = end->first;
      u1 = end->second;
    } else {
      const auto both = crease_span(path, second, t);
      if (!both) return std::nullopt;
      u0 = both->first;
      u1 = both->second;
    }
    floor_side.push_back({t, u0, tube_point(path, t, u0)});
    edge_side.push_back({t, u1, tube_point(path, t, u1)});
  }
  // The tube outside the round must be no nearer any other of its balls: else it folds over itself there too, and
  // more than this crease bounds the body.
  const double slack = CLEAR_SLACK * path.r;
  for (std::size_t k = 0; k < samples; ++k) {
    if (to_centres(path, floor_side[k].at) < path.r - slack || to_centres(path, edge_side[k].at) < path.r - slack)
      return std::nullopt;
    for (int i = 0; i <= CLEAR_CHECKS; ++i) {
      const double u = static_cast<double>(i) / CLEAR_CHECKS;
      if (u > floor_side[k].across && u < edge_side[k].across) continue;
      if (to_centres(path, tube_point(path, floor_side[k].turn, u)) < path.r - slack) return std::nullopt;
    }
  }
  out.points = std::move(floor_side);
  for (std::size_t k = edge_side.size() - 1; k-- > 0;) out.points.push_back(edge_side[k]);
  return out;
}

std::optional<CreaseCurve> crease_curve_through(const LeaningPath& path, bool second, std::span<const CreasePoint> pts) {
  if (pts.size() < 4) return std::nullopt;
  std::vector<Vec3> at;
  at.reserve(pts.size());
  for (const CreasePoint& q : pts) at.push_back(q.at);
  // Chord-length parameters, so that the gaps are checked between the points the curve passes through.
  auto fit = chord_cubic(at);
  if (!fit) return std::nullopt;
  auto& [curve, params] = *fit;
  // Off the tube: from the nearest centre of the path between the two sections either side; off the round.
  double worst = 0.0;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const double lo = std::min(pts[k].turn, pts[k + 1].turn), hi = std::max(pts[k].turn, pts[k + 1].turn);
    const double pad = 0.5 * (hi - lo) + 1e-9 * (path.t1 - path.t0);
    for (const double f : {0.25, 0.5, 0.75}) {
      const Vec3 q = curve.point(params[k] + (params[k + 1] - params[k]) * f);
      const auto near = geom::intersect::golden_min([&](double t) { return path.centre(t).distance(q); },
                                                    std::max(path.t0, lo - pad), std::min(path.t1, hi + pad));
      worst = std::max({worst, std::abs(near.second - path.r), std::abs(end_round_gap(path, second, q))});
    }
  }
  return CreaseCurve{std::move(curve), worst};
}

std::optional<CreaseCurve> leaning_crease_curve(const LeaningPath& path, bool second) {
  for (std::size_t n = CURVE_FIRST; n <= CURVE_MOST; n = 2 * n - 1) {
    const auto crease = leaning_crease(path, second, n);
    if (!crease) return std::nullopt;
    auto fit = crease_curve_through(path, second, crease->points);
    if (!fit) return std::nullopt;
    if (fit->error <= CURVE_FIT) return fit;
  }
  return std::nullopt;
}

}  // namespace cadkernel::ops::blend
