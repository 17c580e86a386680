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
};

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

}  // namespace

std::optional<std::vector<Curve>> crossing_cylinders(const Surface& a, const Surface& b, const BBox& box) {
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
  const std::vector<double> angles = merge_angles(x);
  if (angles.size() >= 2) {
    for (std::size_t i = 0; i < angles.size(); ++i) {
      const double lo = angles[i];
      const double hi = i + 1 < angles.size() ? angles[i + 1] : angles[0] + k::TWO_PI;
      if (!(x.disc(lo + (hi - lo) * 0.9999999999999999 * 0.5) > 0.0)) continue;
      const double span = hi - lo;
      const auto plus = [&](double s) { return x.point(lo + (1.0 - std::cos(k::PI * s)) * span / 2.0, 1.0); };
      const auto minus = [&](double s) { return x.point(lo + (1.0 - std::cos(k::PI * (1.0 - s))) * span / 2.0, -1.0); };
      std::vector<Vec3> loop = sampled(plus, true, singular_angle(lo), singular_angle(hi), box, max_chord);
      const std::vector<Vec3> back = sampled(minus, true, singular_angle(hi), singular_angle(lo), box, max_chord);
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
    const auto f = [&](double s) { return x.point(theta0 + k::TWO_PI * s, sigma); };
    add_runs(sampled(f, false, singular, singular, box, max_chord));
  }
  return curves;
}

}  // namespace cadkernel::geom::intersect
