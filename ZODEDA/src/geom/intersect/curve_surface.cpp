// Where a curve meets a surface: closed forms for lines and circles against the analytic kinds, sampled
// signed distance otherwise, then merging of repeated parameters and of stretches of contact.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "base/convert.hpp"
#include "base/order.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"
#include "consts.hpp"

namespace cadkernel::geom::intersect {

using curve::Curve;
using math::Vec3;
using surface::Surface;

namespace {

// Samples per full turn of a periodic parameter, and the bounds of the sampled kinds.
constexpr double SAMPLES_PER_TURN = 128.0;
constexpr std::size_t MIN_TURN_SAMPLES = 24;
constexpr std::size_t POLY_SAMPLES_PER_POINT = 4;
constexpr std::size_t MIN_POLY_SAMPLES = 64;
constexpr std::size_t MAX_POLY_SAMPLES = 4096;
constexpr std::size_t TORUS_LINE_SAMPLES = 256;
// Bounds on how the sampled distance to a torus changes along a line: the factor over |d| that covers a frame
// a rounding away from orthonormal, and the rounding of one distance relative to the coordinates' size.
constexpr double TORUS_LIPSCHITZ_SLACK = 1.0 + 1e-9;
constexpr double TORUS_ROUNDING = 1e-12;
// Rounding allowed for in the distances of a circle from a surface of revolution, relative to its coordinates.
constexpr double CIRCLE_CLEAR_ROUNDING = 1e-9;
// Samples of the coincidence test across the range: 0, 1/8, …, 1.
constexpr int COINCIDENCE_STEPS = 8;

double sdf_at(const Surface& s, const Curve& c, double t) { return s.sdf(c.eval(t)); }

// Roots of A·t² + B·t + C with a near-double root replaced by the vertex when the line touches there.
std::vector<double> tangent_rule(double a, double b, double c, const Surface& s, Vec3 o, Vec3 d) {
  std::vector<double> roots = math::solve_quadratic(a, b, c);
  if (roots.size() == 1 || std::abs(a) < tol::DIVISOR_FLOOR) return roots;
  const double vertex = -b / (2.0 * a);
  if (std::abs(s.sdf(o + d * vertex)) <= tol::LINEAR) return {vertex};
  return roots;
}

// Line o + t·d against |w0 + t·wd| = r, with w0 and wd the line's offset and direction across a cylinder's axis or
// whole about a sphere's centre. Solved about the nearest approach t_v, where the squared half chord
// (r − m)(r + m) (m the distance there) does not cancel as b² − 4ac does near a touch: two roots when the line
// dips in deeper than the tolerance and they lie farther apart than it, else t_v when the line passes within the
// tolerance of the surface there (as the plane sections do with the surface's tangent planes), else none.
std::vector<double> line_round_roots(Vec3 w0, Vec3 wd, double r, const Surface& s, Vec3 o, Vec3 d) {
  const double a = wd.dot(wd);
  double tv = -w0.dot(wd) / a;
  // A second step takes out the rounding of the first.
  tv -= (w0 + wd * tv).dot(wd) / a;
  const double m = (w0 + wd * tv).length();
  const double gap = r - m;
  if (gap > tol::LINEAR) {
    const double half = std::sqrt(gap * (r + m) / a);
    if (2.0 * half * d.length() > tol::LINEAR) return {tv - half, tv + half};
  }
  if (std::abs(s.sdf(o + d * tv)) <= tol::LINEAR) return {tv};
  return {};
}

// Across-axis part of a vector.
Vec3 across(Vec3 v, Vec3 z) { return v - z * v.dot(z); }

std::optional<std::vector<double>> line_candidates(const Curve::Line& l, const Surface& s) {
  const Vec3 o = l.o;
  const Vec3 d = l.d;
  if (const auto* p = s.as<Surface::Plane>()) {
    const Vec3 n = p->f.z;
    const double nd = n.dot(d);
    if (std::abs(nd) < tol::PARAM) return std::vector<double>{};
    return std::vector<double>{-n.dot(o - p->f.o) / nd};
  }
  if (const auto* cy = s.as<Surface::Cylinder>()) {
    const Vec3 z = cy->f.z;
    const Vec3 w0 = across(o - cy->f.o, z);
    const Vec3 wd = across(d, z);
    const double a = wd.dot(wd);
    if (a < tol::PARAM) return std::vector<double>{};
    return line_round_roots(w0, wd, cy->r, s, o, d);
  }
  if (const auto* co = s.as<Surface::Cone>()) {
    const Vec3 z = co->f.z;
    const double ta = std::tan(co->a);
    const double h0 = (o - co->f.o).dot(z);
    const double hd = d.dot(z);
    const Vec3 w0 = across(o - co->f.o, z);
    const Vec3 wd = across(d, z);
    const double r0 = co->r + ta * h0;
    const double a = wd.dot(wd) - ta * ta * hd * hd;
    const double b = 2.0 * w0.dot(wd) - 2.0 * ta * r0 * hd;
    const double c = w0.dot(w0) - r0 * r0;
    std::vector<double> roots = math::solve_quadratic(a, b, c);
    if (!(roots.size() == 2 && a < 0.0)) roots = tangent_rule(a, b, c, s, o, d);
    std::erase_if(roots, [&](double t) { return co->r + ta * (h0 + t * hd) < -tol::LINEAR; });
    return roots;
  }
  if (const auto* sp = s.as<Surface::Sphere>()) {
    if (!(d.dot(d) >= tol::PARAM)) return std::vector<double>{};
    return line_round_roots(o - sp->f.o, d, sp->r, s, o, d);
  }
  if (const auto* nu = s.as<Surface::Nurbs>()) return nu->s->line_hits(o, d);
  return std::nullopt;
}

// Real roots in (lo, hi) of c3·t³ + c2·t² + c1·t + c0 (c3 > 0), by bisection between the turning points.
std::vector<double> cubic_roots_in(double c3, double c2, double c1, double c0, double lo, double hi) {
  const auto p = [&](double t) { return ((c3 * t + c2) * t + c1) * t + c0; };
  std::vector<double> ends{lo};
  for (double t : math::solve_quadratic(3.0 * c3, 2.0 * c2, c1))
    if (t > lo && t < hi) ends.push_back(t);
  ends.push_back(hi);
  std::vector<double> out;
  for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
    double u = ends[i], v = ends[i + 1];
    double pu = p(u);
    const double pv = p(v);
    if (pu == 0.0 && u > lo) out.push_back(u);
    if (!((pu < 0.0 && pv > 0.0) || (pu > 0.0 && pv < 0.0))) continue;
    for (int it = 0; it < k::REFINE_ITERATIONS && v - u > (std::abs(u) + 1.0) * k::BRACKET_REL; ++it) {
      const double m = 0.5 * (u + v);
      const double pm = p(m);
      if ((pm < 0.0) == (pu < 0.0)) {
        u = m;
        pu = pm;
      } else {
        v = m;
      }
    }
    out.push_back(0.5 * (u + v));
  }
  return out;
}

// Line against torus: sampled roots of the signed distance, plus the pairs of close roots that hide between
// two samples of one sign. With A = |p|² + R² − r² and B the squared distance of p from the axis,
// g = A² − 4R²·B vanishes wherever the distance does, so the turning points of g along the line split each
// sample step into pieces holding at most one root.
std::vector<double> line_torus_roots(const Curve& c, const Curve::Line& l, const Surface& s,
                                     const Surface::Torus& tor, double t0, double t1) {
  const auto f = [&](double t) { return sdf_at(s, c, t); };
  // The signed distance moves by at most |d| per unit of t, up to the rounding of the points and the distance.
  const double scale = 1.0 + l.o.length() + tor.f.o.length() + l.d.length() * (std::abs(t0) + std::abs(t1)) +
                       std::abs(tor.major) + std::abs(tor.minor);
  std::vector<double> roots = numeric_roots_bounded(f, TORUS_LINE_SAMPLES, t0, t1, l.d.length() * TORUS_LIPSCHITZ_SLACK,
                                                    TORUS_ROUNDING * scale);
  const Vec3 q0 = l.o - tor.f.o;
  const Vec3 q{q0.dot(tor.f.x), q0.dot(tor.f.y), q0.dot(tor.f.z)};
  const Vec3 d{l.d.dot(tor.f.x), l.d.dot(tor.f.y), l.d.dot(tor.f.z)};
  const double rr = tor.major * tor.major;
  const double a2 = d.dot(d), a1 = 2.0 * q.dot(d), a0 = q.dot(q) + rr - tor.minor * tor.minor;
  const double b2 = d.x * d.x + d.y * d.y, b1 = 2.0 * (q.x * d.x + q.y * d.y);
  if (!(a2 > 0.0) || !(t1 > t0)) return roots;
  // g′ = 2·A·A′ − 4R²·B′.
  const auto turns = cubic_roots_in(4.0 * a2 * a2, 6.0 * a1 * a2, 2.0 * (2.0 * a0 * a2 + a1 * a1) - 8.0 * rr * b2,
                                    2.0 * a0 * a1 - 4.0 * rr * b1, t0, t1);
  const double n = static_cast<double>(TORUS_LINE_SAMPLES);
  const auto sample_at = [&](std::size_t i) { return t0 + (t1 - t0) * static_cast<double>(i) / n; };
  std::size_t i = 0;
  while (i < turns.size()) {
    // The sample step holding turns[i], with the same sample values as numeric_roots.
    const auto step = std::min(TORUS_LINE_SAMPLES - 1, base::saturating_cast<std::size_t>(std::floor((turns[i] - t0) / (t1 - t0) * n)));
    std::vector<double> cuts{sample_at(step)};
    do {
      if (turns[i] > cuts.back() && turns[i] < sample_at(step + 1)) cuts.push_back(turns[i]);
      ++i;
    } while (i < turns.size() && turns[i] < sample_at(step + 1));
    cuts.push_back(sample_at(step + 1));
    const double ya = f(cuts.front()), yb = f(cuts.back());
    if (!((ya > 0.0 && yb > 0.0) || (ya < 0.0 && yb < 0.0))) continue;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double u = cuts[k], v = cuts[k + 1];
      const double yu = f(u), yv = f(v);
      if ((yu < 0.0 && yv > 0.0) || (yu > 0.0 && yv < 0.0))
        for (double t : numeric_roots(f, 1, u, v)) roots.push_back(t);
    }
  }
  return roots;
}

std::optional<std::vector<double>> circle_plane(const Curve::Circle& c, const Surface::Plane& p) {
  const Vec3 n = p.f.z;
  const double a = c.r * n.dot(c.f.x);
  const double b = c.r * n.dot(c.f.y);
  const double v = n.dot(c.f.o - p.f.o);
  const double h = std::hypot(a, b);
  if (std::abs(v) > h + tol::LINEAR) return std::vector<double>{};
  if (std::abs(v) >= h - tol::LINEAR) {
    return std::vector<double>{math::wrap_angle(std::atan2(b, a) + (v < 0.0 ? 0.0 : k::PI))};
  }
  return math::solve_trig(a, b, v);
}

std::size_t turn_samples(double t0, double t1) {
  const double n = std::ceil((t1 - t0) / k::TWO_PI * SAMPLES_PER_TURN);
  return std::max(MIN_TURN_SAMPLES, base::saturating_cast<std::size_t>(n));
}

// The closed-form candidates kept within the range, or none when the pair needs sampling.
std::optional<std::vector<double>> closed_form(const Curve& c, const Surface& s, double t0, double t1) {
  std::optional<std::vector<double>> cand;
  bool periodic = false;
  if (const auto* l = c.as<Curve::Line>()) {
    if (const auto* tor = s.as<Surface::Torus>()) {
      cand = line_torus_roots(c, *l, s, *tor, t0, t1);
      std::erase_if(*cand, [&](double t) { return !(std::abs(sdf_at(s, c, t)) < tol::SECOND); });
    } else {
      cand = line_candidates(*l, s);
    }
  } else if (const auto* ci = c.as<Curve::Circle>()) {
    if (const auto* p = s.as<Surface::Plane>()) {
      cand = circle_plane(*ci, *p);
      periodic = true;
    }
  }
  if (!cand) return std::nullopt;
  const double eps = tol::LINEAR / std::max(c.deriv((t0 + t1) * 0.5).length(), tol::DIVISOR_FLOOR);
  const double lo = t0 - eps;
  std::vector<double> kept;
  for (double t : *cand) {
    if (periodic) {
      t -= k::TWO_PI * std::floor((t - lo) / k::TWO_PI);
      if (t >= lo + k::TWO_PI) t -= k::TWO_PI;
      if (t < lo) t += k::TWO_PI;
    }
    if (t >= lo && t <= t1 + eps) kept.push_back(std::clamp(t, t0, t1));
  }
  std::sort(kept.begin(), kept.end(), base::TotalLess{});
  return kept;
}

// sqrt of the largest row sum of |u_i · u_j|: a bound on the norm of the matrix with rows (or columns) u.
double frame_norm(std::span<const Vec3> u) {
  double largest = 0.0;
  for (Vec3 a : u) {
    double row = 0.0;
    for (Vec3 b : u) row += std::abs(a.dot(b));
    largest = std::max(largest, row);
  }
  return std::sqrt(largest);
}

// How fast the signed distance to s can move along the circle per unit of its parameter, and the rounding of
// one distance (relative to the sizes of both, far above it), for the surfaces whose distance is Lipschitz in
// the point: a sphere's by 1, a cylinder's, cone's and torus's by the norm of their frame. None for others.
struct DistanceRate {
  double lipschitz;
  double slack;
};

std::optional<DistanceRate> circle_distance_rate(const Curve::Circle& ci, const Surface& s) {
  constexpr double RATE_SLACK = 1.0 + 1e-9;
  constexpr double ROUNDING = 1e-12;
  const math::Frame* f = nullptr;
  double radii = 0.0;
  if (const auto* x = s.as<Surface::Cylinder>()) f = &x->f, radii = std::abs(x->r);
  if (const auto* x = s.as<Surface::Cone>()) f = &x->f, radii = std::abs(x->r);
  if (const auto* x = s.as<Surface::Torus>()) f = &x->f, radii = std::abs(x->major) + std::abs(x->minor);
  const auto* sphere = s.as<Surface::Sphere>();
  if (sphere) radii = std::abs(sphere->r);
  if (!f && !sphere) return std::nullopt;
  const Vec3 axes[3] = {f ? f->x : Vec3{}, f ? f->y : Vec3{}, f ? f->z : Vec3{}};
  const double surface_rate = f ? frame_norm(axes) : 1.0;
  const Vec3 plane[2] = {ci.f.x, ci.f.y};
  const double circle_rate = std::abs(ci.r) * frame_norm(plane);
  const Vec3 o = f ? f->o : sphere->f.o;
  const double scale = 1.0 + std::abs(ci.f.o.x) + std::abs(ci.f.o.y) + std::abs(ci.f.o.z) + circle_rate +
                       std::abs(o.x) + std::abs(o.y) + std::abs(o.z) + radii;
  const DistanceRate r{surface_rate * circle_rate * RATE_SLACK, ROUNDING * scale * (1.0 + surface_rate)};
  if (!std::isfinite(r.lipschitz) || !std::isfinite(r.slack)) return std::nullopt;
  return r;
}

std::vector<double> sampled_candidates(const Curve& c, const Surface& s, double t0, double t1, bool bounded) {
  std::size_t n = 0;
  if (const auto* p = c.as<Curve::Poly>()) {
    n = std::clamp(p->c->pts.size() * POLY_SAMPLES_PER_POINT, MIN_POLY_SAMPLES, MAX_POLY_SAMPLES);
  } else {
    n = turn_samples(t0, t1);
  }
  surface::Probe probe(s);
  // The probe's distance is the surface's own but for NURBS, where it follows the last foot point.
  const bool nurbs = s.as<Surface::Nurbs>() != nullptr;
  const auto f = [&](double t) { return nurbs ? probe.at(c.eval(t)).first : s.sdf(c.eval(t)); };
  std::optional<DistanceRate> rate;
  if (const auto* ci = c.as<Curve::Circle>(); ci && bounded) rate = circle_distance_rate(*ci, s);
  std::vector<double> roots =
      rate ? numeric_roots_bounded(f, n, t0, t1, rate->lipschitz, rate->slack) : numeric_roots(f, n, t0, t1);
  std::erase_if(roots, [&](double t) { return !(std::abs(sdf_at(s, c, t)) < tol::SECOND); });
  return roots;
}

// Whether a circle stays farther than tol::SECOND from a surface of revolution about (or near) the circle's axis.
// Distances to these surfaces are 1-Lipschitz in the distance from the axis and the height along it, and around
// the circle those vary by at most 2δ + 3r·sin θ (δ the centre's distance from the axis, θ the tilt): when the
// distance at one point exceeds that by the margin, no sample comes near zero and the sampling finds nothing.
bool circle_clear_of(const Curve& c, const Curve::Circle& ci, const Surface& s, double t0) {
  const math::Frame* f = nullptr;
  if (const auto* x = s.as<Surface::Cylinder>()) f = &x->f;
  if (const auto* x = s.as<Surface::Cone>()) f = &x->f;
  if (const auto* x = s.as<Surface::Torus>()) f = &x->f;
  const auto* sphere = s.as<Surface::Sphere>();
  if (!f && !sphere) return false;
  // Any line through a sphere's centre is an axis: the one along the circle's normal.
  const Vec3 o = f ? f->o : sphere->f.o;
  const Vec3 z = f ? f->z : ci.f.z;
  const double sin_tilt = std::min(1.0, ci.f.z.cross(z).length());
  const Vec3 d = ci.f.o - o;
  const double off_axis = (d - z * d.dot(z)).length();
  const double spread = 2.0 * off_axis + 3.0 * ci.r * sin_tilt;
  const double scale = std::max({std::abs(ci.f.o.x), std::abs(ci.f.o.y), std::abs(ci.f.o.z), ci.r, 1.0});
  const double at = std::abs(s.sdf(c.eval(t0)));
  return std::isfinite(at) && at > spread + tol::SECOND + CIRCLE_CLEAR_ROUNDING * scale;
}

// How far along the curve (mm) a root is searched for the touch it stands for.
constexpr double TOUCH_REACH = 1e-4;
constexpr int TOUCH_STEPS = 60;

// Where the curve touches an analytic surface the distance along it only dips to zero, and the root found is where
// it first drops below rounding, up to √ε off the touch. The touch is where the distance turns: the root moves
// there when the turn lies within reach and within the linear tolerance of the surface, as tangent_rule does
// for lines.
double at_touch(const Curve& c, const Surface& s, double t, double t0, double t1) {
  if (s.as<Surface::Nurbs>() || c.as<Curve::Poly>() || c.as<Curve::Nurbs>()) return t;
  const double speed = c.deriv(t).length();
  if (!(speed > tol::DIVISOR_FLOOR)) return t;
  const auto slope = [&](double u) {
    const auto [p, d] = c.eval_deriv(u);
    const auto g = s.grad(p);
    return g ? g->dot(d) : NAN;
  };
  double a = std::max(t0, t - TOUCH_REACH / speed), b = std::min(t1, t + TOUCH_REACH / speed);
  double sa = slope(a);
  const double sb = slope(b);
  if (std::isnan(sa) || std::isnan(sb)) return t;
  if (!((sa < 0.0 && sb > 0.0) || (sa > 0.0 && sb < 0.0))) return t;
  // A touch leaves the distance on one side of zero at both ends of the window.
  const double fa = sdf_at(s, c, a), fb = sdf_at(s, c, b);
  if (!((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0))) return t;
  // Regula falsi on the slope, halving the end that stays (Illinois), with a halving whenever the step is
  // not finite.
  double sb2 = sb, m = 0.5 * (a + b);
  int moved = 0;  // -1 when a moved last, 1 when b did
  for (int i = 0; i < TOUCH_STEPS && b - a > tol::PARAM * (std::abs(a) + 1.0); ++i) {
    const double before = m;
    m = (a * sb2 - b * sa) / (sb2 - sa);
    if (!(m > a && m < b)) m = 0.5 * (a + b);
    const double sm = slope(m);
    if (sm == 0.0 || std::abs(m - before) <= tol::PARAM * (std::abs(m) + 1.0)) break;
    if ((sm < 0.0) == (sa < 0.0)) {
      a = m, sa = sm;
      if (moved == -1) sb2 *= 0.5;
      moved = -1;
    } else {
      b = m, sb2 = sm;
      if (moved == 1) sa *= 0.5;
      moved = 1;
    }
  }
  return std::abs(sdf_at(s, c, m)) <= tol::LINEAR ? m : t;
}

}  // namespace

std::optional<std::vector<double>> curve_surface(const Curve& c, const Surface& s, double t0, double t1) {
  return curve_surface_sampled(c, s, t0, t1, true);
}

std::optional<std::vector<double>> curve_surface_sampled(const Curve& c, const Surface& s, double t0, double t1,
                                                         bool bounded) {
  if (const auto* ci = c.as<Curve::Circle>(); ci && circle_clear_of(c, *ci, s, t0)) return std::vector<double>{};
  bool coincident = true;
  for (int i = 0; i <= COINCIDENCE_STEPS && coincident; ++i) {
    const double t = t0 + (t1 - t0) * static_cast<double>(i) * (1.0 / COINCIDENCE_STEPS);
    coincident = std::abs(sdf_at(s, c, t)) < tol::LINEAR;
  }
  if (coincident) return std::nullopt;
  auto cand = closed_form(c, s, t0, t1);
  // Closed forms of lines against quadrics and of circles against planes place their touches already.
  const bool numeric = !cand || (c.as<Curve::Line>() && s.as<Surface::Torus>());
  std::vector<double> list = cand ? std::move(*cand) : sampled_candidates(c, s, t0, t1, bounded);
  if (numeric)
    for (double& t : list) t = at_touch(c, s, t, t0, t1);
  return merge_contact_runs(c, s, dedup_params(c, std::move(list)), t0, t1);
}

std::vector<double> dedup_params(const Curve& c, std::vector<double> list) {
  std::sort(list.begin(), list.end(), base::TotalLess{});
  std::vector<double> out;
  Vec3 last;
  for (double t : list) {
    const Vec3 p = c.eval(t);
    if (out.empty() || p.distance(last) > tol::LINEAR) {
      out.push_back(t);
      last = p;
    }
  }
  return out;
}

std::vector<double> merge_contact_runs(const Curve& c, const Surface& s, std::vector<double> list, double t0,
                                       double t1) {
  if (list.empty()) return list;
  struct Entry {
    double t;
    bool found;
  };
  // Scratch of this thread's calls.
  thread_local std::vector<Entry> entries;
  entries.clear();
  for (double t : list) entries.push_back({t, true});
  for (double te : {t0, t1}) {
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.t == te; });
    if (!present && std::abs(sdf_at(s, c, te)) < tol::LINEAR) entries.push_back({te, false});
  }
  base::stable_sort_short(entries.begin(), entries.end(),
                          [](const Entry& x, const Entry& y) { return base::total_less(x.t, y.t); });
  const auto f = [&](double t) { return sdf_at(s, c, t); };
  const auto quarter = [](double g, double t, int q) { return g + (t - g) * static_cast<double>(q) * 0.25; };

  std::vector<double> out;
  thread_local std::vector<double> values;
  std::size_t start = 0;
  while (start < entries.size()) {
    std::size_t end = start + 1;
    while (end < entries.size()) {
      const double g = entries[end - 1].t;
      const double t = entries[end].t;
      bool along = true;
      for (int q = 1; q <= 3 && along; ++q) along = std::abs(f(quarter(g, t, q))) < tol::LINEAR;
      if (!along) break;
      ++end;
    }
    const double v = entries[start].t;
    const double w = entries[end - 1].t;
    // The distance at entry i is values[4 (i - start)].
    values.clear();
    for (std::size_t i = start; i < end; ++i) {
      values.push_back(f(entries[i].t));
      if (i + 1 < end) {
        for (int q = 1; q <= 3; ++q) values.push_back(f(quarter(entries[i].t, entries[i + 1].t, q)));
      }
    }
    // Beside the run, one run length out; for a run of one entry that is the entry itself, already measured.
    const auto same = [](double x, double y) {
      return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    };
    if (v > t0) {
      const double t = std::max(v - (w - v), t0);
      values.push_back(same(t, v) ? values.front() : f(t));
    }
    if (w < t1) {
      const double t = std::min(w + (w - v), t1);
      values.push_back(same(t, w) ? values[4 * (end - 1 - start)] : f(t));
    }
    double largest = 0.0;
    for (double y : values) largest = std::max(largest, std::abs(y));
    const double floor = std::max(0.001 * largest, (c.eval(v).length() + 1.0) * k::CROSSING_FLOOR);
    const bool below = std::any_of(values.begin(), values.end(), [&](double y) { return y < -floor; });
    const bool above = std::any_of(values.begin(), values.end(), [&](double y) { return y > floor; });
    if (below && above) {
      for (std::size_t i = start; i < end; ++i) {
        if (entries[i].found) out.push_back(entries[i].t);
      }
    } else {
      std::optional<double> pick;
      std::optional<double> best;
      double best_f = INFINITY;
      for (std::size_t i = start; i < end; ++i) {
        const Entry& e = entries[i];
        if (!pick && (!e.found || e.t == t0 || e.t == t1)) pick = e.t;
        if (e.found) {
          const double af = std::abs(values[4 * (i - start)]);
          if (!best || af < best_f) {
            best = e.t;
            best_f = af;
          }
        }
      }
      if (best) out.push_back(pick ? *pick : *best);
    }
    start = end;
  }
  return out;
}

}  // namespace cadkernel::geom::intersect
