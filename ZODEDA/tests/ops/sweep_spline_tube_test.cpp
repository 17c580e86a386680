// Circles swept along random splines against the true tube round the path: the volume is π r² times the
// path's length (measured by adaptive quadrature), every point of the side faces lies r from the path,
// and the caps are the path's normal planes at its ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "support/arc_length.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"
#include "support/spline_path.hpp"

namespace {

namespace spline_tube {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::support::path_length;
using cadkernel::support::random_direction;
using cadkernel::support::random_uniform;

// The distance from p to the path: the nearest of a dense sampling, refined by Newton on (c - p)·c'.
double distance_to(const NurbsCurve& c, Vec3 p, int samples) {
  double best_t = c.t0(), best = INFINITY;
  for (int k = 0; k <= samples; ++k) {
    const double t = c.t0() + (c.t1() - c.t0()) * k / samples;
    const double d = c.point(t).distance(p);
    if (d < best) best = d, best_t = t;
  }
  double t = best_t;
  for (int it = 0; it < 30; ++it) {
    const auto d = c.derivs(2, t);
    const Vec3 e = d[0] - p;
    const double g = e.dot(d[1]), h = d[1].dot(d[1]) + e.dot(d[2]);
    if (!(h > 0)) break;
    t = std::clamp(t - g / h, c.t0(), c.t1());
  }
  return std::fmin(best, c.point(t).distance(p));
}

struct Tube {
  NurbsCurve path;
  double r = 0;
  double bend = INFINITY;  // the smallest radius of curvature
};

// A spline through n points `step` apart along x, wandering up to `wander` across, turned and placed at random,
// with a circle of radius a small share of its tightest bend. None when the path comes back near itself.
std::optional<Tube> random_tube(std::mt19937_64& rng, double step, double wander) {
  const int n = 4 + static_cast<int>(random_uniform(rng, 0, 4));
  const Vec3 ax = random_direction(rng);
  const Vec3 ay = ax.cross(random_direction(rng)).unit();
  const Vec3 az = ax.cross(ay);
  const Vec3 at{random_uniform(rng, -50, 50), random_uniform(rng, -50, 50), random_uniform(rng, -50, 50)};
  std::vector<Vec3> pts;
  for (int i = 0; i < n; ++i)
    pts.push_back(at + ax * (step * i) + ay * random_uniform(rng, -wander, wander) +
                  az * random_uniform(rng, -wander, wander));
  auto path = NurbsCurve::interpolate(pts, 3);
  EXPECT_TRUE(path.has_value());
  if (!path) return std::nullopt;
  Tube tube{std::move(*path)};
  const NurbsCurve& c = tube.path;
  constexpr int samples = 2000;
  std::vector<Vec3> on;
  for (int k = 0; k <= samples; ++k) {
    const double t = c.t0() + (c.t1() - c.t0()) * k / samples;
    const auto d = c.derivs(2, t);
    const double v = d[1].length();
    tube.bend = std::fmin(tube.bend, v * v * v / d[1].cross(d[2]).length());
    on.push_back(d[0]);
  }
  tube.r = tube.bend * std::exp(random_uniform(rng, std::log(0.02), std::log(0.4)));
  // No two points further apart along the path than 4 r come within 4 r of each other.
  const double len = path_length(c);
  for (std::size_t i = 0; i < on.size(); ++i)
    for (std::size_t j = i + 1; j < on.size(); ++j)
      if (len * static_cast<double>(j - i) / samples > 8 * tube.r && on[i].distance(on[j]) < 4 * tube.r)
        return std::nullopt;
  return tube;
}

std::optional<cadkernel::topo::Solid> swept(const Tube& tube) {
  const Vec3 t0 = tube.path.tangent(tube.path.t0()).value();
  const Vec3 hint = t0.cross(std::fabs(t0.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}).unit();
  const auto profile =
      Profile::new_(Frame::new_(tube.path.point(tube.path.t0()), t0, hint), cadkernel::support::full_circle(tube.r), {});
  EXPECT_TRUE(profile.has_value());
  if (!profile) return std::nullopt;
  auto s = cadkernel::ops::freeform::sweep_along_framed(*profile, tube.path, std::nullopt);
  EXPECT_TRUE(s.has_value()) << s.error().display();
  if (!s) return std::nullopt;
  return std::move(*s);
}

// The largest |distance to the path - r| over a grid on every curved face, and the worst cap placement.
struct Fit {
  double side = 0;
  double cap_offset = 0;  // from the path's end to the cap's plane
  double cap_tilt = 0;    // sine between the cap's normal and the path's end tangent
  int caps = 0;
};

Fit fit_of(const cadkernel::topo::Solid& s, const Tube& tube) {
  Fit fit;
  const NurbsCurve& c = tube.path;
  const Vec3 ends[2] = {c.point(c.t0()), c.point(c.t1())};
  const Vec3 tangents[2] = {c.tangent(c.t0()).value(), c.tangent(c.t1()).value()};
  for (const auto& f : s.faces) {
    if (const auto* plane = f.surface.as<Surface::Plane>()) {
      ++fit.caps;
      const int e = plane->f.o.distance(ends[0]) < plane->f.o.distance(ends[1]) ? 0 : 1;
      fit.cap_offset = std::fmax(fit.cap_offset, std::fabs((ends[e] - plane->f.o).dot(plane->f.z)));
      fit.cap_tilt = std::fmax(fit.cap_tilt, plane->f.z.cross(tangents[e]).length());
      continue;
    }
    EXPECT_NE(f.surface.as<Surface::Nurbs>(), nullptr);
    cadkernel::support::on_nurbs_grid(f.surface, 24, [&](Vec3 p) {
      // The skin runs on past the caps that trim it.
      if ((p - ends[0]).dot(tangents[0]) < 0 || (p - ends[1]).dot(tangents[1]) > 0) return;
      fit.side = std::fmax(fit.side, std::fabs(distance_to(c, p, 200) - tube.r));
    });
  }
  return fit;
}

// Gentle paths (points 20 apart wandering 5 across) and wiggly ones (10 apart wandering 8): the tube keeps to
// the linear tolerance of the true one and its volume to that tolerance's share of r.
TEST(SplineTube, RandomSplinesSweepTheTrueTube) {
  std::mt19937_64 rng(0x7B0E5);
  struct Kind {
    const char* name;
    double step, wander;
  };
  for (const Kind kind : {Kind{"gentle", 20, 5}, Kind{"wiggly", 10, 8}}) {
    int built = 0;
    for (int k = 0; k < 40 && built < 8; ++k) {
      const auto tube = random_tube(rng, kind.step, kind.wander);
      if (!tube) continue;
      ++built;
      const std::string what =
          fmt::format("{} case {}: r {} bending at {} or more", kind.name, k, tube->r, tube->bend);
      const auto s = swept(*tube);
      ASSERT_TRUE(s.has_value()) << what;
      cadkernel::support::expect_valid(*s, what);
      const double want = PI * tube->r * tube->r * path_length(tube->path);
      const double got = cadkernel::support::volume(*s);
      const Fit fit = fit_of(*s, *tube);
      // The skins of the path's knot spans join into one face per half of the circle.
      EXPECT_EQ(s->faces.size(), 4u) << what;
      EXPECT_EQ(fit.caps, 2) << what;
      EXPECT_LT(fit.cap_offset, 1e-9) << what;
      EXPECT_LT(fit.cap_tilt, 1e-9) << what;
      EXPECT_LT(fit.side, cadkernel::tol::LINEAR) << what;
      // A skin within the linear tolerance ε of the tube can be off by 2ε/r in volume.
      EXPECT_NEAR(got, want, want * std::fmax(2 * fit.side / tube->r, 1e-9) + 1e-12) << what;
      EXPECT_NEAR(got, want, want * 1e-6) << what;
    }
    EXPECT_GE(built, 6) << kind.name;
  }
}

// A hairpin in one cubic span whose weights rush its parameter through the bend: evenly spread stations cross
// the bend in a few steps however many the span may have, so its pieces are fitted apart, and the tube keeps to
// the true one.
TEST(SplineTube, ABendCrossedInFewParameterStepsIsFollowed) {
  for (const double gap : {2.0, 1.0}) {
    const double c = 1.0 / 16;  // weights 1, c, c², c³ leave the curve as it is and move its parameter
    auto path = NurbsCurve::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {20, 0, 0}, {20, gap, 0}, {0, gap, 0}},
                                 {1, c, c * c, c * c * c});
    ASSERT_TRUE(path.has_value()) << path.error();
    // The tightest bend, at the middle of the polynomial hairpin: |B'|³ / |B' × B''| = (1.5 g)² / 120.
    const double bend = 2.25 * gap * gap / 120;
    const Tube tube{std::move(*path), 0.25 * bend, bend};
    const std::string what = fmt::format("gap {}: r {} bending at {}", gap, tube.r, bend);
    const auto s = swept(tube);
    ASSERT_TRUE(s.has_value()) << what;
    cadkernel::support::expect_valid(*s, what);
    const Fit fit = fit_of(*s, tube);
    EXPECT_EQ(fit.caps, 2) << what;
    EXPECT_LT(fit.side, cadkernel::tol::LINEAR) << what;
    const double want = PI * tube.r * tube.r * path_length(tube.path);
    EXPECT_NEAR(cadkernel::support::volume(*s), want, want * 1e-6) << what;
  }
}

// Circles and squares swept along planar cubics through five points 10 apart along x, wandering up to 3
// across, each section up to a third of the path's tightest bend: by Pappus the volume is the section's area
// times the path's length, which the sweep keeps to 1e-9; a tube's walls also keep within 2e-8 of r from the
// path. (This seed's second case, a circle of radius 1.95 along a path bending at 12.5, was once 1.08e-9 off.)
TEST(SplineTube, PlanarCubicSweepsKeepPappusTo1e9) {
  std::mt19937_64 rng(64);
  for (int k = 0; k < 4; ++k) {
    std::vector<Vec3> points{{0, 0, 0}};
    for (int i = 1; i < 5; ++i) points.push_back({10.0 * i, random_uniform(rng, -3, 3), 0});
    const bool circle = random_uniform(rng, 0, 1) < 0.5;
    const cadkernel::support::SplinePath p(points);
    ASSERT_TRUE(p.path.has_value());
    const double s = random_uniform(rng, 1.5, std::clamp(p.bend / 3, 1.6, 3.0));
    const std::string what = fmt::format("case {}: {} {} along a path bending at {} or more", k,
                                         circle ? "circle r" : "square half side", s, p.bend);
    const auto body = p.sweep(circle ? cadkernel::support::full_circle(s) : cadkernel::support::centred_square(s));
    ASSERT_TRUE(body.has_value()) << what << ": " << body.error().display();
    cadkernel::support::expect_volume(*body, (circle ? PI : 4.0) * s * s * path_length(*p.path), what);
    if (circle) {
      EXPECT_LT(fit_of(*body, Tube{*p.path, s, p.bend}).side, 2e-8) << what;
    }
  }
}

}  // namespace spline_tube

}  // namespace
