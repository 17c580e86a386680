// Two cylinders with crossing axes: closed branch loops sampled adaptively and cut to a box.
#include <algorithm>
#include <cmath>

#include "base/order.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "consts.hpp"
#include "common.hpp"

namespace cadkernel::geom::intersect {

using curve::Curve;
using math::BBox;
using math::Vec3;
using surface::Surface;

namespace {

struct Cyl {
  Vec3 o;
  Vec3 z;
  double r;
};

// The two branches of the intersection as points on the generators of the first cylinder.
struct Crossing {
  Cyl a;
  Cyl b;
  double g;
  Vec3 n;
  Vec3 m;
  Vec3 w;
  double q;

  Crossing(Cyl ca, Cyl cb, double sine, Vec3 normal) : a(ca), b(cb), g(sine), n(normal) { derive(); }

  void derive() {
    m = a.z.cross(n);
    w = a.z - b.z * a.z.dot(b.z);
    q = (a.o - b.o).dot(n);
  }
  double disc(double theta) const {
    const double x = q + a.r * std::cos(theta);
    return g * g * (b.r * b.r - x * x);
  }
  Vec3 point(double theta, double sigma) const {
    const double c = std::cos(theta);
    const Vec3 radial = a.r * (c * n + std::sin(theta) * m);
    const double x = q + a.r * c;
    const double root = std::sqrt(std::fmax(b.r * b.r - x * x, 0.0));
    const double s = (sigma * g * root - (a.o - b.o + radial).dot(w)) / (g * g);
    return a.o + radial + a.z * s;
  }
  // A box holding point(theta, sigma) as computed, for every theta in [t1, t2].
  BBox enclosure(double t1, double t2, double sigma) const;
};

// A closed interval.
struct Iv {
  double lo;
  double hi;
};

Iv operator+(Iv x, Iv y) { return {x.lo + y.lo, x.hi + y.hi}; }
Iv operator+(double d, Iv x) { return {d + x.lo, d + x.hi}; }
Iv operator*(double d, Iv x) { return d >= 0.0 ? Iv{d * x.lo, d * x.hi} : Iv{d * x.hi, d * x.lo}; }

// Bounds of cos over [t1, t2] from its values there: 1 where the range holds a multiple of 2π (phase 0), -1
// where it holds an odd multiple of π. Sine is the same with the phase a quarter turn back. The slack of the
// extremum tests makes them err towards taking the extremum.
Iv cos_range(double t1, double t2, double c1, double c2) {
  constexpr double SLACK = 1e-9;
  Iv r{std::fmin(c1, c2), std::fmax(c1, c2)};
  if (!(t2 - t1 < k::TWO_PI)) return {-1.0, 1.0};
  if (std::ceil((t1 - SLACK) / k::TWO_PI) * k::TWO_PI <= t2 + SLACK) r.hi = 1.0;
  if (std::ceil((t1 - k::PI - SLACK) / k::TWO_PI) * k::TWO_PI + k::PI <= t2 + SLACK) r.lo = -1.0;
  return r;
}

BBox Crossing::enclosure(double t1, double t2, double sigma) const {
  // Rounding slack: of sine and cosine, of the radicand before its root, and of the final point (relative to
  // the sizes in the formula, far above the rounding of its few dozen operations).
  constexpr double TRIG_SLACK = 1e-15;
  constexpr double RADICAND_REL = 1e-14;
  constexpr double POINT_REL = 1e-9;
  Iv c = cos_range(t1, t2, std::cos(t1), std::cos(t2));
  Iv sn = cos_range(t1 - k::PI / 2, t2 - k::PI / 2, std::sin(t1), std::sin(t2));
  c = {c.lo - TRIG_SLACK, c.hi + TRIG_SLACK};
  sn = {sn.lo - TRIG_SLACK, sn.hi + TRIG_SLACK};
  const Iv x_range = q + a.r * c;
  const double x_max = std::fmax(std::fabs(x_range.lo), std::fabs(x_range.hi));
  const bool holds_zero = x_range.lo <= 0.0 && 0.0 <= x_range.hi;
  const double x_min = holds_zero ? 0.0 : std::fmin(std::fabs(x_range.lo), std::fabs(x_range.hi));
  const double slack = RADICAND_REL * (b.r * b.r + (std::fabs(q) + a.r) * (std::fabs(q) + a.r));
  const Iv root{std::sqrt(std::fmax(b.r * b.r - x_max * x_max - slack, 0.0)),
                std::sqrt(std::fmax(b.r * b.r - x_min * x_min + slack, 0.0))};
  const Vec3 d = a.o - b.o;
  const Iv along = (-1.0 / (g * g)) * (d.dot(w) + a.r * (n.dot(w) * c + m.dot(w) * sn)) + (sigma / g) * root;
  const double size = 1.0 + std::fmax(std::fmax(std::fabs(a.o.x), std::fabs(a.o.y)), std::fabs(a.o.z)) + a.r +
                      (g * b.r + d.length() + a.r) / (g * g);
  const double pad = POINT_REL * size;
  BBox out;
  for (double Vec3::*axis : {&Vec3::x, &Vec3::y, &Vec3::z}) {
    const Iv p = a.o.*axis + (a.r * (n.*axis * c + m.*axis * sn) + a.z.*axis * along);
    out.min.*axis = p.lo - pad;
    out.max.*axis = p.hi + pad;
  }
  return out;
}

// Moves nearly tangent cylinders to exact tangency so the merging angles are found exactly.
void snap(Crossing& x) {
  const double d1 = std::abs(x.a.r + x.q) - x.b.r;
  const double d2 = std::abs(x.q - x.a.r) - x.b.r;
  const bool t1 = std::abs(d1) < tol::LINEAR;
  const bool t2 = std::abs(d2) < tol::LINEAR;
  if (t1 && t2) {
    const double r = (x.a.r + x.b.r) / 2.0;
    x.a.r = r;
    x.b.r = r;
    const Vec3 half = x.n * (x.q / 2.0);
    x.b.o += half;
    x.a.o -= half;
  } else if (t1) {
    x.a.r -= (x.a.r + x.q < 0.0 ? -1.0 : 1.0) * d1 / 2.0;
    x.b.r += d1 / 2.0;
  } else if (t2) {
    x.a.r += (x.q - x.a.r < 0.0 ? -1.0 : 1.0) * d2 / 2.0;
    x.b.r += d2 / 2.0;
  }
  x.derive();
}

// Angles of the first cylinder at which the two branches meet, ascending.
std::vector<double> merge_angles(const Crossing& x) {
  std::vector<double> out;
  for (double c : {(x.b.r - x.q) / x.a.r, (-x.b.r - x.q) / x.a.r}) {
    if (std::abs(x.a.r * (c - 1.0)) < tol::LINEAR) {
      out.push_back(0.0);
    } else if (std::abs(x.a.r * (c + 1.0)) < tol::LINEAR) {
      out.push_back(k::PI);
    } else if (std::abs(c) < 1.0) {
      out.push_back(std::acos(c));
      out.push_back(k::TWO_PI - std::acos(c));
    }
  }
  std::sort(out.begin(), out.end(), base::TotalLess{});
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool singular_angle(double theta) { return std::fmod(theta, k::PI) == 0.0; }

Surface cylinder_of(const Cyl& c, const Surface::Cylinder& like) {
  Surface::Cylinder out = like;
  out.f.o = c.o;
  out.r = c.r;
  return Surface{out};
}

// The range of the computed theta(s) for s in [u, v] where theta is monotone in s: its values at the ends,
// widened by far more than their rounding.
std::optional<BBox> enclosed_arc(const Crossing& x, double sigma, double t_u, double t_v) {
  constexpr double ANGLE_REL = 1e-13;
  const double pad = ANGLE_REL * (1.0 + std::fabs(t_u) + std::fabs(t_v));
  return x.enclosure(std::fmin(t_u, t_v) - pad, std::fmax(t_u, t_v) + pad, sigma);
}

}  // namespace

std::optional<std::vector<Curve>> crossing_cylinders(const Surface& a, const Surface& b, const BBox& box) {
  return crossing_cylinders_sampled(a, b, box, true);
}

std::optional<std::vector<Curve>> crossing_cylinders_sampled(const Surface& a, const Surface& b, const BBox& box,
                                                             bool enclosed) {
  const auto* ca = a.as<Surface::Cylinder>();
  const auto* cb = b.as<Surface::Cylinder>();
  if (!ca || !cb) return std::nullopt;
  const Vec3 cross = ca->f.z.cross(cb->f.z);
  const double g = cross.length();
  if (!(g >= k::CROSSING_MIN_SINE)) return std::nullopt;
  Crossing x({ca->f.o, ca->f.z, ca->r}, {cb->f.o, cb->f.z, cb->r}, g, cross / g);
  snap(x);
  const Surface sa = cylinder_of(x.a, *ca);
  const Surface sb = cylinder_of(x.b, *cb);
  const double diag = box_scale(box);
  const double max_chord = diag / k::STEPS_PER_DIAGONAL;

  std::vector<Curve> curves;
  const auto add_runs = [&](const std::vector<Vec3>& loop) {
    for (Run& run : runs_in(loop, box)) curves.push_back(poly_on(std::move(run.points), run.closed, sa, sb));
  };
  const auto when = [&](Enclosure e) { return enclosed ? e : Enclosure{}; };
  const std::vector<double> angles = merge_angles(x);
  if (angles.size() >= 2) {
    for (std::size_t i = 0; i < angles.size(); ++i) {
      const double lo = angles[i];
      const double hi = i + 1 < angles.size() ? angles[i + 1] : angles[0] + k::TWO_PI;
      if (!(x.disc(lo + (hi - lo) * 0.9999999999999999 * 0.5) > 0.0)) continue;
      const double span = hi - lo;
      const auto theta_plus = [&](double s) { return lo + (1.0 - std::cos(k::PI * s)) * span / 2.0; };
      const auto theta_minus = [&](double s) { return lo + (1.0 - std::cos(k::PI * (1.0 - s))) * span / 2.0; };
      const auto plus = [&](double s) { return x.point(theta_plus(s), 1.0); };
      const auto minus = [&](double s) { return x.point(theta_minus(s), -1.0); };
      const Enclosure plus_box =
          when([&](double u, double v) { return enclosed_arc(x, 1.0, theta_plus(u), theta_plus(v)); });
      const Enclosure minus_box =
          when([&](double u, double v) { return enclosed_arc(x, -1.0, theta_minus(u), theta_minus(v)); });
      std::vector<Vec3> loop =
          sampled_enclosed(plus, plus_box, true, singular_angle(lo), singular_angle(hi), box, max_chord);
      const std::vector<Vec3> back =
          sampled_enclosed(minus, minus_box, true, singular_angle(hi), singular_angle(lo), box, max_chord);
      loop.insert(loop.end(), back.begin() + 1, back.end());
      loop.pop_back();
      add_runs(loop);
    }
    return curves;
  }
  const double theta0 = angles.empty() ? 0.0 : angles[0];
  if (!(x.disc(theta0 + k::PI) > 0.0)) return curves;
  const bool singular = angles.size() == 1;
  for (double sigma : {1.0, -1.0}) {
    const auto theta = [&](double s) { return theta0 + k::TWO_PI * s; };
    const auto f = [&](double s) { return x.point(theta(s), sigma); };
    const Enclosure f_box = when([&](double u, double v) { return enclosed_arc(x, sigma, theta(u), theta(v)); });
    add_runs(sampled_enclosed(f, f_box, false, singular, singular, box, max_chord));
  }
  return curves;
}

}  // namespace cadkernel::geom::intersect
