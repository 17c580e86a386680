// The ball resting on a short wall's end edge as it pivots over the plate's top side edge: its path and the crossing
// of its pipe before and after the fold.
#include "cadkernel/ops/blend/rest_pivot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/geom/intersect.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Greatest |cos| for two directions to be taken as square.
constexpr double REST_PIVOT_SQUARE = 1e-9;
// Samples of the path for the nearest ball to a point, across a section for its dip, and over the pivot past the
// fold for where the dip closes; halvings of a crossing.
constexpr int REST_PIVOT_SAMPLES = 64;
constexpr int REST_PIVOT_BISECTIONS = 80;
// In radii: the least depth of a dip, how near a ball a section's end lies on it, and how far inside a ball past
// the fold the crease may not lie.
constexpr double REST_PIVOT_SLIVER = 1e-9;

}  // namespace

std::optional<RestPivot> RestPivot::new_(Vec3 l, Vec3 dir, Vec3 side, Vec3 top, Vec3 u, Vec3 wall, Vec3 towards,
                                         double r, double down) {
  if (!(r > 0.0) || !(down >= 0.0) || !(dir.length() > 0.0) || !(side.length() > 0.0) || !(top.length() > 0.0) ||
      !(wall.length() > 0.0))
    return std::nullopt;
  Vec3 d = dir.unit();
  const Vec3 s = side.unit(), n = top.unit(), w = wall.unit();
  if (std::abs(d.dot(s)) > REST_PIVOT_SQUARE || std::abs(d.dot(n)) > REST_PIVOT_SQUARE ||
      std::abs(s.dot(n)) > REST_PIVOT_SQUARE || std::abs(w.dot(n)) > REST_PIVOT_SQUARE)
    return std::nullopt;
  const double way = towards.dot(d);
  if (way == 0.0 || !std::isfinite(way)) return std::nullopt;
  if (way < 0.0) d = -d;
  const Vec3 o = l + d * (u - l).dot(d);
  const double past = (u - o).dot(s);
  if (!(past > 0.0) || !(past < r)) return std::nullopt;
  RestPivot out{.o = o, .along = d, .side = s, .top = n, .past = past, .r = r, .down = down};
  // The wall's normal leans back over the plate and faces the ball's side of U.
  out.handover = std::atan2(w.dot(s), w.dot(d));
  if (!(out.handover < 0.0) || !(out.handover > -math::PI / 2.0)) return std::nullopt;
  out.from = std::min(past + r * std::sin(out.handover), 0.0) - r;
  return out;
}

double RestPivot::fold() const { return 1.0 + std::asin(past / r) / (math::PI / 2.0); }

namespace {

// Where the centre lies at cross offset b (along the side's normal from L) a radius from U and clear of the box:
// its place along L and the unit direction from the box to it. Within the right angle of U's two faces the centre
// lies on the cylinder about U, before it on the wall's offset plane, past it on the end face's.
std::pair<double, Vec3> rest_pivot_place(const RestPivot& p, double b) {
  const double beta = b - p.past, r = p.r, h = p.handover;
  if (beta < r * std::sin(h))
    return {(r - beta * std::sin(h)) / std::cos(h), p.along * std::cos(h) + p.side * std::sin(h)};
  if (beta > r * std::cos(h))
    return {(r - beta * std::cos(h)) / -std::sin(h), p.side * std::cos(h) - p.along * std::sin(h)};
  const double a = std::sqrt(std::max(r * r - beta * beta, 0.0));
  return {a, (p.along * a + p.side * beta) / r};
}

}  // namespace

double RestPivot::cross(double t) const {
  if (t <= 1.0) return from * (1.0 - std::clamp(t, 0.0, 1.0));
  if (t <= 2.0) return r * std::sin((t - 1.0) * math::PI / 2.0);
  return r;
}

Vec3 RestPivot::centre(double t) const {
  const Vec3 at = o + along * rest_pivot_place(*this, cross(t)).first + side * cross(t);
  if (t <= 1.0) return at + top * r;
  if (t <= 2.0) return at + top * (r * std::cos((t - 1.0) * math::PI / 2.0));
  return at - top * ((t - 2.0) * r);
}

std::pair<Vec3, Vec3> RestPivot::contacts(double t) const {
  const Vec3 to_box = -rest_pivot_place(*this, cross(t)).second;
  if (t <= 1.0) return {-top, to_box};
  if (t <= 2.0) {
    const double f = (t - 1.0) * math::PI / 2.0;
    return {-(side * std::sin(f) + top * std::cos(f)), to_box};
  }
  return {-side, to_box};
}

Vec3 RestPivot::envelope(double t, double across) const {
  const auto [a, b] = contacts(t);
  const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  if (!(w > 1e-12)) return centre(t) + a * r;
  const Vec3 dir = (a * std::sin((1.0 - across) * w) + b * std::sin(across * w)) / std::sin(w);
  return centre(t) + dir * r;
}

double RestPivot::gap(Vec3 p, double t0, double t1) const {
  const auto far = [&](double t) { return centre(t).distance(p); };
  // The path bends where its stages meet: the nearest centre is sought on each stage's share of [t0, t1].
  double least = INFINITY;
  for (const auto& [lo, hi] : {std::pair{0.0, 1.0}, std::pair{1.0, 2.0}, std::pair{2.0, end()}}) {
    const double a = std::max(lo, t0), b = std::min(hi, t1);
    if (!(b >= a)) continue;
    const double step = (b - a) / REST_PIVOT_SAMPLES;
    std::array<double, REST_PIVOT_SAMPLES + 1> d{};
    for (int i = 0; i <= REST_PIVOT_SAMPLES; ++i) d[i] = far(a + step * i);
    double here = *std::min_element(d.begin(), d.end());
    // Each dip of the samples refined: the nearest of two nearly as near places may be the other one.
    if (step > 0.0)
      for (int i = 0; i <= REST_PIVOT_SAMPLES; ++i) {
        if ((i > 0 && d[i - 1] < d[i]) || (i < REST_PIVOT_SAMPLES && d[i + 1] < d[i])) continue;
        here = std::min(here, geom::intersect::golden_min(far, a + step * std::max(i - 1, 0),
                                                          a + step * std::min(i + 1, REST_PIVOT_SAMPLES))
                                  .second);
      }
    least = std::min(least, here);
  }
  return least - r;
}

namespace {

// The deepest point of a section's dip into the balls before the fold: its place across and how far outside them.
template <class G>
std::pair<double, double> rest_pivot_deepest(const G& g) {
  int best = 0;
  double least = INFINITY;
  for (int i = 0; i <= REST_PIVOT_SAMPLES; ++i) {
    const double v = g(static_cast<double>(i) / REST_PIVOT_SAMPLES);
    if (v < least) least = v, best = i;
  }
  const auto near =
      geom::intersect::golden_min(g, static_cast<double>(std::max(best - 1, 0)) / REST_PIVOT_SAMPLES,
                                  static_cast<double>(std::min(best + 1, REST_PIVOT_SAMPLES)) / REST_PIVOT_SAMPLES);
  if (near.second < least) return near;
  return {static_cast<double>(best) / REST_PIVOT_SAMPLES, least};
}

}  // namespace

std::optional<RestPivotCrease> crease(const RestPivot& pivot, std::size_t samples) {
  if (samples < 2) return std::nullopt;
  const double fold = pivot.fold(), r = pivot.r, last = pivot.end();
  const auto section = [&](double t) {
    return [&pivot, t, fold](double across) { return pivot.gap(pivot.envelope(t, across), 0.0, fold); };
  };
  const double least = REST_PIVOT_SLIVER * r;
  const auto dips = [&](double t) { return rest_pivot_deepest(section(t)).second < -least; };
  // The dip starts at the fold, where the section lies on balls before it throughout, and closes once on the pivot.
  const double span = last - fold;
  if (!dips(fold + span / REST_PIVOT_SAMPLES)) return std::nullopt;
  int open = 1;
  while (open < REST_PIVOT_SAMPLES && dips(fold + span * (open + 1) / REST_PIVOT_SAMPLES)) ++open;
  if (open == REST_PIVOT_SAMPLES) return std::nullopt;
  for (int i = open + 1; i <= REST_PIVOT_SAMPLES; ++i)
    if (dips(fold + span * i / REST_PIVOT_SAMPLES)) return std::nullopt;
  double lo = fold + span * open / REST_PIVOT_SAMPLES, hi = fold + span * (open + 1) / REST_PIVOT_SAMPLES;
  for (int i = 0; i < REST_PIVOT_BISECTIONS && hi - lo > 1e-15 * span; ++i) {
    const double m = 0.5 * (lo + hi);
    (dips(m) ? lo : hi) = m;
  }
  RestPivotCrease out;
  out.closes = lo;
  // The crossing from the deepest point out towards one end of the section, or that end where the section lies on
  // the balls before the fold up to it (as on L, and on the fold's own section).
  const auto side = [&](double t, double deep, double end) {
    const auto g = section(t);
    if (!(g(end) > REST_PIVOT_SLIVER * r)) return end;
    double a = deep, b = end;
    for (int i = 0; i < REST_PIVOT_BISECTIONS && std::abs(b - a) > 1e-16; ++i) {
      const double m = 0.5 * (a + b);
      (g(m) < 0.0 ? a : b) = m;
    }
    return 0.5 * (a + b);
  };
  std::vector<CreasePoint> by_u, by_l;
  by_u.reserve(samples);
  by_l.reserve(samples);
  for (std::size_t k = 0; k < samples; ++k) {
    // Drawn together towards the fold and the close.
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(samples - 1)));
    const double t = k + 1 == samples ? out.closes : fold + (out.closes - fold) * f;
    double u_side = 1.0, l_side = 0.0;
    if (k + 1 == samples) {
      u_side = l_side = rest_pivot_deepest(section(t)).first;
    } else if (k > 0) {
      const double deep = rest_pivot_deepest(section(t)).first;
      u_side = side(t, deep, 1.0);
      l_side = side(t, deep, 0.0);
      // One dip: the section lies in the balls before the fold all the way between its sides.
      const auto g = section(t);
      for (int i = 1; i < REST_PIVOT_SAMPLES; ++i) {
        const double across = l_side + (u_side - l_side) * i / REST_PIVOT_SAMPLES;
        if (g(across) > REST_PIVOT_SLIVER * r) return std::nullopt;
      }
    }
    by_u.push_back({t, u_side, pivot.envelope(t, u_side)});
    by_l.push_back({t, l_side, pivot.envelope(t, l_side)});
  }
  // The crease is on the body only clear of the balls past the fold too.
  for (const auto* points : {&by_u, &by_l})
    for (const CreasePoint& c : *points)
      if (pivot.gap(c.at, fold, pivot.end()) < -REST_PIVOT_SLIVER * r) return std::nullopt;
  out.points = std::move(by_u);
  for (std::size_t k = by_l.size() - 1; k-- > 0;) out.points.push_back(by_l[k]);
  return out;
}

}  // namespace cadkernel::ops::blend
