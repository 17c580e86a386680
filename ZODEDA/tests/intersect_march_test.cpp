// Curve-surface parameters against closed forms and sampled answers, contact stretches, marching of a
// tilted torus against a plane, and crossing cylinders on random poses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "../src/geom/intersect/common.hpp"
#include "intersect_fixture.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::curve::PolyCurve;
using cadkernel::math::BBox;
using namespace ixtest;
namespace ix = cadkernel::geom::intersect;

using cadkernel::math::PI;

Curve line(Vec3 o, Vec3 d) { return Curve{Curve::Line{o, d.unit()}}; }
Curve circle(const Frame& f, double r) { return Curve{Curve::Circle{f, r}}; }
Curve polyline(std::vector<Vec3> pts) {
  return Curve{Curve::Poly{std::make_shared<const PolyCurve>(PolyCurve::new_(std::move(pts), false, std::nullopt))}};
}

struct CsCase {
  const char* name;
  Curve c;
  Surface s;
  double t0, t1;
  std::optional<std::vector<double>> expected;  // none: the curve lies in the surface
  double tol = 1e-9;
};

TEST(CurveSurface, Table) {
  const std::vector<CsCase> cases = {
      {"line in plane", line({0, 0, 0}, {1, 1, 0}), plane(world()), -5, 5, std::nullopt},
      {"line parallel to plane", line({0, 0, 1}, {1, 1, 0}), plane(world()), -5, 5, std::vector<double>{}},
      {"line across plane", line({0, 0, 1}, {0, 0, -1}), plane(world()), -5, 5, std::vector<double>{1.0}},
      {"line across plane out of range", line({0, 0, 1}, {0, 0, -1}), plane(world()), 2, 5, std::vector<double>{}},
      {"line through sphere centre", line({-5, 0, 0}, {1, 0, 0}), sphere(world(), 2), -10, 10,
       std::vector<double>{3.0, 7.0}},
      {"line tangent to sphere", line({-5, 2 + 5e-7, 0}, {1, 0, 0}), sphere(world(), 2), -10, 10,
       std::vector<double>{5.0}},
      {"line across cylinder", line({-5, 0, 3}, {1, 0, 0}), cylinder(world(), 1), -10, 10,
       std::vector<double>{4.0, 6.0}},
      {"line along cylinder axis", line({0, 0, 0}, {0, 0, 1}), cylinder(world(), 1), -10, 10, std::vector<double>{}},
      // The cone opens upwards from its apex at z = -1; the line meets the near nappe twice, the mirror
      // nappe below the apex not at all.
      {"line through cone and mirror nappe", line({0.5, 0, 5}, {0, 0, -1}), cone(world(), 1, PI / 4), -20, 20,
       std::vector<double>{5.5}},
      {"horizontal line through cone", line({-5, 0, 1}, {1, 0, 0}), cone(world(), 1, PI / 4), -20, 20,
       std::vector<double>{3.0, 7.0}},
      {"line through torus", line({-10, 0, 0}, {1, 0, 0}), torus(world(), 5, 1), -20, 20,
       std::vector<double>{4.0, 6.0, 14.0, 16.0}, 1e-8},
      {"circle parallel to plane", circle(world({0, 0, 1}), 1), plane(world()), 0, 2 * PI, std::vector<double>{}},
      {"circle in plane", circle(world(), 1), plane(world()), 0, 2 * PI, std::nullopt},
      {"circle across plane", circle(Frame::new_({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1), plane(world()), 0, 2 * PI,
       std::vector<double>{PI / 2, 3 * PI / 2}},
      {"circle range past a turn", circle(Frame::new_({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1), plane(world()), 2 * PI,
       3 * PI, std::vector<double>{2 * PI + PI / 2}},
      {"circle against sphere", circle(world({0, 0, 0}), 2), sphere(world({2, 0, 0}), 2), 0, 2 * PI,
       std::vector<double>{PI / 3, 5 * PI / 3}, 1e-9},
      {"polyline through sphere", polyline({{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}}), sphere(world(), 1), 0, 6,
       std::vector<double>{2.0, 4.0}},
  };
  for (const auto& c : cases) {
    const auto got = ix::curve_surface(c.c, c.s, c.t0, c.t1);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    ASSERT_EQ(got->size(), c.expected->size()) << c.name;
    for (std::size_t i = 0; i < got->size(); ++i) EXPECT_NEAR((*got)[i], (*c.expected)[i], c.tol) << c.name;
  }
}

TEST(CurveSurface, CircleTouchingPlaneGivesOneParameter) {
  // The circle stands on the plane, touching it at its lowest point (angle π from its x axis).
  const Curve c = circle(Frame::new_({0, 0, 1}, {0, 1, 0}, {0, 0, 1}), 1);
  const auto got = ix::curve_surface(c, plane(world()), 0, 2 * PI);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_NEAR(c.eval((*got)[0]).distance({0, 0, 0}), 0.0, 1e-9);
}

TEST(CurveSurface, RandomLinesAgainstAnalyticSurfaces) {
  std::mt19937_64 rng(5);
  const std::vector<Surface> surfaces = {plane(random_frame(rng, 2)), cylinder(random_frame(rng, 2), 1.5),
                                         cone(random_frame(rng, 2), 1.0, 0.5), sphere(random_frame(rng, 2), 2.0),
                                         torus(random_frame(rng, 2), 3.0, 1.0)};
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    const Curve l = line(random_point(rng, 4), random_unit(rng));
    for (const Surface& s : surfaces) {
      const auto got = ix::curve_surface(l, s, -10, 10);
      ASSERT_TRUE(got.has_value());
      for (double t : *got) {
        EXPECT_LT(std::abs(s.sdf(l.eval(t))), 1e-5);
        ++hits;
      }
      // Every sign change of the distance along the line is found (the torus is sampled more coarsely).
      if (s.as<Surface::Torus>()) continue;
      double prev = s.sdf(l.eval(-10));
      for (int k = 1; k <= 400; ++k) {
        const double t = -10 + 20.0 * k / 400;
        const double y = s.sdf(l.eval(t));
        if ((prev < -1e-3 && y > 1e-3) || (prev > 1e-3 && y < -1e-3)) {
          const bool found = std::any_of(got->begin(), got->end(), [&](double r) { return r >= t - 0.05 && r <= t + 1e-9; });
          EXPECT_TRUE(found);
        }
        prev = y;
      }
    }
  }
  EXPECT_GT(hits, 500);
}

// Lines that pass a cylinder or a sphere at a set depth inside it, from 1e-11 to 1e-3 (and outside), along or
// tilted to the cylinder's axis, with origins near and far along the line. Deeper than the tolerance: both
// crossings, at the nearest approach t_v plus or minus √(g (2r − g)) / |d across the axis|, within the rounding of
// the line itself (b² − 4ac loses half the digits there when t_v is large). Within the tolerance on either side:
// one root, at t_v. Farther outside: none.
TEST(CurveSurface, LinesNearTangencyAgainstTheirExactRoots) {
  constexpr double EPS = std::numeric_limits<double>::epsilon();
  const double gaps[] = {0, 1e-11, 1e-9, 1e-7, 5e-7, 3e-6, 1e-5, 1e-4, 1e-3, -1e-7, -5e-7, -1e-5};
  const Frame f = Frame::new_({30.000007, 30, 4}, Vec3{0.1, 0.2, 1}.unit(), {1, 0, 0});
  int pairs = 0, touches = 0;
  for (const bool round : {false, true})
    for (const double r : {1.0, 7.5, 40.0})
      for (const double tilt : {0.0, 0.6})
        for (const double tv : {0.5, 12.0, 300.0})
          for (const double g : gaps) {
            const Vec3 d = f.y * std::cos(tilt) + f.z * std::sin(tilt);
            // The nearest approach: r − g from the axis (0.7 along it) or from the centre.
            const Vec3 o = f.o + f.z * (round ? 0.0 : 0.7) + f.x * (r - g) - d * tv;
            const Surface s = round ? sphere(f, r) : cylinder(f, r);
            const double across = round ? 1.0 : std::cos(tilt);
            const double rounding = 8 * EPS * (f.o.length() + r + tv + 1);
            const std::string what = std::string(round ? "sphere" : "cylinder") + " r " + std::to_string(r) +
                                     " tilt " + std::to_string(tilt) + " tv " + std::to_string(tv) + " gap " +
                                     std::to_string(g);
            const auto got = ix::curve_surface(line(o, d), s, -1000, 1000);
            ASSERT_TRUE(got.has_value()) << what;
            if (g < -1e-6) {
              EXPECT_TRUE(got->empty()) << what;
              continue;
            }
            if (g < 1e-6) {
              ASSERT_EQ(got->size(), 1u) << what;
              EXPECT_NEAR((*got)[0], tv, rounding / across) << what;
              ++touches;
              continue;
            }
            const double half = std::sqrt(g * (2 * r - g));
            ASSERT_EQ(got->size(), 2u) << what;
            const double slack = rounding * (1 + r / (half * across));
            EXPECT_NEAR((*got)[0], tv - half / across, slack) << what;
            EXPECT_NEAR((*got)[1], tv + half / across, slack) << what;
            ++pairs;
          }
  EXPECT_EQ(pairs, 2 * 3 * 2 * 3 * 4);
  EXPECT_EQ(touches, 2 * 3 * 2 * 3 * 7);
}

TEST(DedupParams, SortsAndDropsRepeatedPoints) {
  EXPECT_EQ(ix::dedup_params(line({0, 0, 0}, {1, 0, 0}), {0.3, 0.1, 0.1 + 1e-9}), (std::vector<double>{0.1, 0.3}));
  EXPECT_TRUE(ix::dedup_params(line({0, 0, 0}, {1, 0, 0}), {}).empty());
}

// Sign changes of the torus's signed distance along the line, counted at 300 000 steps.
std::size_t sampled_crossings(const Curve& l, const Surface& s, double t0, double t1) {
  constexpr int STEPS = 300000;
  std::size_t n = 0;
  double prev = s.sdf(l.eval(t0));
  for (int i = 1; i <= STEPS; ++i) {
    const double y = s.sdf(l.eval(t0 + (t1 - t0) * i / STEPS));
    n += (prev < 0) != (y < 0);
    prev = y;
  }
  return n;
}

// A thin tube crossed along a short chord: its two roots lie closer than one of the 256 samples.
TEST(CurveSurface, LineThroughAThinTorusKeepsBothCloseRoots) {
  const Surface s = torus(Frame::new_({3, -2, 5}, {1, 2, 3}, {1, 0, 0}), 10, 0.1);
  const Curve l = line({11.54148907587915, -7.3387082600307725, 5.6729518235563008}, {0.5773, 0.5211, 0.6285});
  for (double t1 : {1.0, 2.875}) {
    const auto got = ix::curve_surface(l, s, 0, t1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), 2u) << t1;
    for (double t : *got) EXPECT_LT(std::abs(s.sdf(l.eval(t))), 1e-9) << t1;
  }
}

// Tubes thin against the range, so most chords are shorter than one sample step.
TEST(CurveSurface, RandomLinesThroughThinToriCountEverySignChange) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 40; ++i) {
    const double major = 2 + 18 * u(rng), minor = major * (0.0005 + 0.005 * u(rng));
    const Frame f = random_frame(rng, 10);
    const Surface s = torus(f, major, minor);
    // Through a point inside the tube near its core circle, in a random direction.
    const double a = 2 * PI * u(rng);
    const Vec3 core = f.o + (f.x * std::cos(a) + f.y * std::sin(a)) * major;
    const Vec3 inside = core + random_unit(rng) * (minor * 0.9 * u(rng));
    const Vec3 d = random_unit(rng);
    const double reach = major * (2 + 4 * u(rng));
    const Curve l = line(inside - d * (reach * u(rng)), d);
    const auto got = ix::curve_surface(l, s, 0, reach);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), sampled_crossings(l, s, 0, reach)) << i;
  }
}

// Circles about the axis of a surface of revolution, moved off it and tilted by small and larger amounts, at
// radii near the surface's: every circle that crosses the surface (by dense sampling) gets a parameter, and one
// that stays clear of it gets none.
TEST(CurveSurface, CirclesNearTheAxisOfSurfacesOfRevolution) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> u(0, 1);
  const double offsets[] = {0, 1e-9, 1e-4, 0.05, 0.5};
  for (int i = 0; i < 120; ++i) {
    const Frame f = random_frame(rng, 10);
    const double big = 1 + 4 * u(rng);
    const int kind = i % 4;
    const Surface s = kind == 0 ? cylinder(f, big) : kind == 1 ? cone(f, big, 0.3) : kind == 2 ? sphere(f, big) : torus(f, big, 0.3 * big);
    // Height along the axis and the radius at which the circle would lie on the surface there.
    const double h = kind == 2 ? big * (u(rng) - 0.5) : 2 * u(rng) - 1;
    const double on = kind == 0 ? big : kind == 1 ? big + h * std::tan(0.3) : kind == 2 ? std::sqrt(big * big - h * h) : big + 0.3 * big;
    const double r = on + (u(rng) - 0.5) * 0.2 * offsets[static_cast<std::size_t>(i / 4) % 5] * 10 + (u(rng) - 0.5) * 1e-3;
    const Vec3 tilt = random_unit(rng) * offsets[static_cast<std::size_t>(i) % 5];
    const Vec3 shift = random_unit(rng) * offsets[static_cast<std::size_t>(i / 2) % 5];
    const Curve c{Curve::Circle{Frame::new_(f.o + f.z * h + shift, f.z + tilt, f.x), r}};
    constexpr int STEPS = 20000;
    std::size_t crossings = 0;
    double nearest = INFINITY;
    double prev = s.sdf(c.eval(0));
    for (int k = 0; k <= STEPS; ++k) {
      const double y = s.sdf(c.eval(2 * PI * k / STEPS));
      crossings += (prev < 0) != (y < 0);
      nearest = std::min(nearest, std::abs(y));
      prev = y;
    }
    const auto got = ix::curve_surface(c, s, 0, 2 * PI);
    if (!got) continue;
    if (crossings > 0) {
      EXPECT_FALSE(got->empty()) << i;
    }
    if (nearest > 1e-4) {
      EXPECT_TRUE(got->empty()) << i;
    }
  }
}

TEST(MergeContactRuns, StretchAlongTheSurface) {
  // Runs along the plane z = 0 over [1, 2], leaving upwards on both sides: one parameter.
  const Curve same_side = polyline({{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 1}});
  auto got = ix::curve_surface(same_side, plane(world()), 0, same_side.domain()->second);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_NEAR(same_side.eval((*got)[0]).z, 0.0, 1e-9);
  // Leaving on the other side: the crossing keeps every found parameter.
  const Curve through = polyline({{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, -1}});
  got = ix::curve_surface(through, plane(world()), 0, through.domain()->second);
  ASSERT_TRUE(got.has_value());
  ASSERT_GE(got->size(), 1u);
  for (double t : *got) EXPECT_NEAR(through.eval(t).z, 0.0, 1e-9);
  // An isolated crossing survives on its own.
  const Curve l = line({0, 0, -1}, {0, 0, 1});
  EXPECT_EQ(ix::merge_contact_runs(l, plane(world()), {1.0}, 0.0, 2.0), (std::vector<double>{1.0}));
  EXPECT_TRUE(ix::merge_contact_runs(l, plane(world()), {}, 0.0, 2.0).empty());
}

BBox box_around(Vec3 c, double h) { return {c - Vec3{h, h, h}, c + Vec3{h, h, h}}; }

TEST(March, TiltedTorusAgainstPlaneLiesOnBoth) {
  const Surface to = torus(Frame::new_({0.3, -0.2, 0.1}, {0.1, 0.05, 1.0}, {1, 0, 0}), 4.0, 1.0);
  const Surface pl = plane(world({0, 0, 0.4}));
  const BBox box = box_around({0, 0, 0}, 7);
  // The plane cuts the tube all round: an outer and an inner loop, each seeded twice.
  const std::vector<Vec3> seeds{{5, 0, 0.4}, {3, 0, 0.4}, {-5, 0, 0.4}, {0, 3, 0.4}};
  const auto curves = ix::march(pl, to, seeds, box);
  ASSERT_EQ(curves.size(), 2u);
  for (const Curve& c : curves) {
    const auto* p = c.as<Curve::Poly>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->c->closed);
    for (const Vec3 q : p->c->pts) {
      EXPECT_LT(std::abs(pl.sdf(q)), 1e-6);
      EXPECT_LT(std::abs(to.sdf(q)), 1e-6);
    }
    const auto d = c.domain();
    for (int i = 0; i <= 200; ++i) {
      const Vec3 q = c.eval(d->first + (d->second - d->first) * i / 200.0);
      EXPECT_LT(std::abs(pl.sdf(q)), 1e-6);
      EXPECT_LT(std::abs(to.sdf(q)), 1e-6);
    }
  }
}

TEST(March, ClosedLoopInsideTheBox) {
  const Surface sp = sphere(world(), 2.0);
  const Surface pl = plane(world({0, 0, 1}));
  const BBox box = box_around({0, 0, 0}, 3);
  const auto curves = ix::march(sp, pl, std::vector<Vec3>{{1.7, 0, 1}, {-1.7, 0, 1}}, box);
  ASSERT_EQ(curves.size(), 1u);
  const auto& pc = *curves[0].as<Curve::Poly>()->c;
  EXPECT_TRUE(pc.closed);
  const double step = (box.max - box.min).length() / 24.0;
  EXPECT_LT(pc.pts.back().distance(pc.pts.front()), 1.5 * step);
  for (const Vec3 q : pc.pts) EXPECT_NEAR(std::hypot(q.x, q.y), std::sqrt(3.0), 1e-6);
}

TEST(March, SeedWhoseProjectionFailsIsNudged) {
  // The seed lies on the common axis, where neither surface has a gradient and projection fails; the
  // nudged seeds reach the loops where the cone crosses the sphere.
  const Surface co = cone(world(), 1.0, 0.5);
  const Surface sp = sphere(world(), 1.0);
  ASSERT_FALSE(cadkernel::geom::surface::project_to_intersection(co, sp, {0, 0, 0}).has_value());
  const auto curves = ix::march(co, sp, std::vector<Vec3>{{0, 0, 0}}, box_around({0, 0, 0}, 2));
  ASSERT_EQ(curves.size(), 1u);
  const auto& pc = *curves[0].as<Curve::Poly>()->c;
  EXPECT_TRUE(pc.closed);
  for (const Vec3 q : pc.pts) {
    EXPECT_LT(std::abs(co.sdf(q)), 1e-6);
    EXPECT_LT(std::abs(sp.sdf(q)), 1e-6);
  }
}

TEST(Trace, ClosedLoopEndsNearItsStart) {
  const Surface cy = cylinder(world(), 1.0);
  const Surface pl = plane(frame({0, 0, 0}, {0.3, 0, 1}));
  const Vec3 p0 = *cadkernel::geom::surface::project_to_intersection(cy, pl, {1, 0, 0});
  const Vec3 t0 = cy.grad(p0)->cross(*pl.grad(p0)).unit();
  const double step = 0.2;
  const auto tr = ix::trace(cy, pl, p0, t0, box_around({0, 0, 0}, 3), step);
  EXPECT_TRUE(tr.closed);
  EXPECT_GT(tr.points.size(), 20u);
  EXPECT_LT(tr.points.back().distance(p0), 1.5 * step);
  for (std::size_t i = 1; i < tr.points.size(); ++i) EXPECT_LE(tr.points[i].distance(tr.points[i - 1]), 2 * step);
  // The same loop cut by a box: open, ending on the first point outside.
  const Vec3 p1 = *cadkernel::geom::surface::project_to_intersection(cy, pl, {-1, 0, 0});
  const Vec3 t1 = cy.grad(p1)->cross(*pl.grad(p1)).unit();
  const auto cut = ix::trace(cy, pl, p1, t1, {{-3, -3, -3}, {0.5, 3, 3}}, step);
  EXPECT_FALSE(cut.closed);
  EXPECT_GE(cut.points.back().x, 0.5);
  for (std::size_t i = 0; i + 1 < cut.points.size(); ++i) EXPECT_LT(cut.points[i].x, 0.5);
}

TEST(March, OpenCurveLeavesTheBoxAndTouchingGivesNothing) {
  const Surface a = plane(world());
  const Surface b = plane(frame({0, 0, 0}, {1, 0, 0}));
  const BBox box = box_around({0, 0, 0}, 1);
  const auto curves = ix::march(a, b, std::vector<Vec3>{{0, 0.2, 0}}, box);
  ASSERT_EQ(curves.size(), 1u);
  const auto& pc = *curves[0].as<Curve::Poly>()->c;
  EXPECT_FALSE(pc.closed);
  EXPECT_LE(pc.pts.front().y, -1.0);
  EXPECT_GE(pc.pts.back().y, 1.0);
  // A sphere resting on a plane: crossed gradients vanish, no curve.
  EXPECT_TRUE(ix::march(plane(world()), sphere(world({0, 0, 1}), 1), std::vector<Vec3>{{0.01, 0, 0}}, box).empty());
  // Seeds far outside the box are skipped.
  EXPECT_TRUE(ix::march(a, b, std::vector<Vec3>{{0, 50, 0}}, box).empty());
}

TEST(CurveSurface, CircleSamplesSkippedByTheDistanceBoundGiveTheSameParameters) {
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_real_distribution<double> rad(0.2, 3.0);
  int with_hits = 0;
  for (int i = 0; i < 1500; ++i) {
    const Frame sf = random_frame(rng, 3);
    Surface s = sphere(sf, rad(rng));
    switch (i % 4) {
      case 0:
        s = cylinder(sf, rad(rng));
        break;
      case 1:
        s = cone(sf, rad(rng), 0.6 * u(rng));
        break;
      case 2:
        s = torus(sf, 2.0 + rad(rng), rad(rng) * 0.6);
        break;
      default:
        break;
    }
    // Circles about the surface's axis or centre (tangent, crossing or clear), circles through a point near the
    // surface, and circles placed anywhere.
    const int kind = i % 3;
    Vec3 z = kind == 0 ? (sf.z + random_unit(rng) * (0.05 * std::abs(u(rng)))).unit() : random_unit(rng);
    Vec3 o = kind == 0 ? sf.o + sf.z * (2.0 * u(rng)) + random_unit(rng) * (0.01 * u(rng))
                       : sf.o + random_point(rng, 3);
    const double r = i % 7 == 0 ? 0.0 : rad(rng);
    const Vec3 x = (random_unit(rng) - z * random_unit(rng).dot(z)).unit();
    if (kind == 1) {
      const Vec3 on = s.eval(PI * u(rng), u(rng)) + random_unit(rng) * (1e-3 * u(rng));
      z = x.cross(random_unit(rng)).unit();
      o = on - (x - z * x.dot(z)).unit() * r;
    }
    const Curve c = circle(Frame::new_(o, z, random_unit(rng)), r);
    const double t0 = i % 2 == 0 ? 0.0 : 3 * u(rng);
    const double t1 = i % 2 == 0 ? 2 * PI : t0 + 4 * std::abs(u(rng));
    const auto want = ix::curve_surface_sampled(c, s, t0, t1, false);
    const auto got = ix::curve_surface_sampled(c, s, t0, t1, true);
    ASSERT_EQ(want.has_value(), got.has_value()) << "case " << i;
    if (!want) continue;
    ASSERT_EQ(want->size(), got->size()) << "case " << i;
    for (std::size_t k = 0; k < want->size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>((*want)[k]), std::bit_cast<std::uint64_t>((*got)[k])) << "case " << i;
    with_hits += want->empty() ? 0 : 1;
  }
  EXPECT_GT(with_hits, 300);
}

TEST(CrossingCylinders, Table) {
  const BBox big = box_around({0, 0, 0}, 10);
  const Surface a = cylinder(world(), 1.0);
  // Perpendicular unit cylinders through one point: two closed curves.
  auto got = ix::crossing_cylinders(a, cylinder(frame({0, 0, 0}, {1, 0, 0}), 1.0), big);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  for (const Curve& c : *got) EXPECT_TRUE(c.as<Curve::Poly>()->c->closed);
  // A thin cylinder piercing a thick one: two full loops.
  got = ix::crossing_cylinders(cylinder(frame({0, 0, 0}, {1, 0, 0}), 0.5), cylinder(world(), 2.0), big);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  // Axes less than about 1.15° apart: no answer; not two cylinders: no answer.
  EXPECT_FALSE(ix::crossing_cylinders(a, cylinder(frame({3, 0, 0}, {0.019, 0, 1}), 1.0), big).has_value());
  EXPECT_FALSE(ix::crossing_cylinders(a, plane(world()), big).has_value());
  // Axes farther apart than the radii: an empty answer.
  got = ix::crossing_cylinders(a, cylinder(frame({0, 3, 0}, {1, 0, 0}), 1.5), big);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
  // A loop leaving a small box comes back as open runs.
  got = ix::crossing_cylinders(cylinder(frame({0, 0, 0}, {1, 0, 0}), 0.5), cylinder(world(), 2.0),
                               {{1.5, 0, -2}, {3, 2, 2}});
  ASSERT_TRUE(got.has_value());
  ASSERT_FALSE(got->empty());
  for (const Curve& c : *got) EXPECT_FALSE(c.as<Curve::Poly>()->c->closed);
  // The same loop wholly inside its box: one closed curve.
  got = ix::crossing_cylinders(cylinder(frame({0, 0, 0}, {1, 0, 0}), 0.5), cylinder(world(), 2.0),
                               {{1.5, -2, -2}, {3, 2, 2}});
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_TRUE((*got)[0].as<Curve::Poly>()->c->closed);
}

TEST(CrossingCylinders, RandomPosesLieOnBothCylinders) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> rad(0.3, 2.5);
  std::uniform_real_distribution<double> u(-1, 1);
  int curves = 0;
  for (int i = 0; i < 200; ++i) {
    const Frame f = random_frame(rng, 5);
    const double ra = rad(rng);
    const double rb = rad(rng);
    const Vec3 other = (random_unit(rng) + f.z * u(rng)).unit();
    const Frame g = Frame::new_(f.o + f.z.cross(other).unit() * ((ra + rb) * u(rng)) + other * u(rng), other, f.z);
    const Surface a = cylinder(f, ra);
    const Surface b = cylinder(g, rb);
    const auto got = ix::crossing_cylinders(a, b, box_around(f.o, 6));
    if (!got) continue;
    for (const Curve& c : *got) {
      ++curves;
      for (const Vec3 q : c.as<Curve::Poly>()->c->pts) {
        ASSERT_LT(std::abs(a.sdf(q)), 1e-6);
        ASSERT_LT(std::abs(b.sdf(q)), 1e-6);
      }
    }
  }
  EXPECT_GT(curves, 150);
}

// Poly curves equal bit for bit: count, closedness and every point.
void expect_same_polys(const std::vector<Curve>& want, const std::vector<Curve>& got, int pose) {
  ASSERT_EQ(want.size(), got.size()) << "pose " << pose;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const PolyCurve& w = *want[i].as<Curve::Poly>()->c;
    const PolyCurve& g = *got[i].as<Curve::Poly>()->c;
    ASSERT_EQ(w.closed, g.closed) << "pose " << pose;
    ASSERT_EQ(w.pts.size(), g.pts.size()) << "pose " << pose << " curve " << i;
    for (std::size_t k = 0; k < w.pts.size(); ++k) {
      for (double Vec3::*axis : {&Vec3::x, &Vec3::y, &Vec3::z})
        ASSERT_EQ(std::bit_cast<std::uint64_t>(w.pts[k].*axis), std::bit_cast<std::uint64_t>(g.pts[k].*axis))
            << "pose " << pose << " curve " << i << " point " << k;
    }
  }
}

TEST(CrossingCylinders, SamplesSkippedClearOfTheBoxLeaveTheSameRuns) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> rad(0.3, 2.5);
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_real_distribution<double> size(-4.5, 0.5);
  int cut = 0, compared = 0;
  for (int pose = 0; pose < 400; ++pose) {
    Surface a = cylinder(world(), 1.0), b = a;
    if (pose % 4 == 0) {
      // Equal radii on axes that meet at right angles (the rounds of a box corner), or nearly so.
      const Frame f = random_frame(rng, 5);
      const double r = rad(rng);
      const double off = pose % 8 == 0 ? 0.0 : 1e-7 * u(rng);
      a = cylinder(f, r);
      b = cylinder(Frame::new_(f.o + f.x * off, f.y, f.z), r * (1.0 + (pose % 16 == 4 ? 1e-9 : 0.0)));
    } else if (pose % 4 == 1) {
      // Axes a radius difference apart: the loops touch the larger cylinder's generator.
      const Frame f = random_frame(rng, 5);
      const double ra = rad(rng), rb = rad(rng);
      a = cylinder(f, ra);
      b = cylinder(Frame::new_(f.o + f.x * std::abs(ra - rb), f.y, f.z), rb);
    } else if (pose % 4 == 2) {
      // Axes along the world's: the loops reach farthest along an axis at the first cylinder's angle 0.
      const double ra = rad(rng), rb = rad(rng);
      a = cylinder(world(), ra);
      b = cylinder(Frame::new_({0, (ra + rb) * u(rng), 0}, {1, 0, 0}, {0, 1, 0}), rb);
    } else {
      const Frame f = random_frame(rng, 5);
      const double ra = rad(rng), rb = rad(rng);
      const Vec3 other = (random_unit(rng) + f.z * u(rng)).unit();
      a = cylinder(f, ra);
      b = cylinder(Frame::new_(f.o + f.z.cross(other).unit() * ((ra + rb) * u(rng)) + other * u(rng), other, f.z), rb);
    }
    const Vec3 centre = a.as<Surface::Cylinder>()->f.o;
    const auto whole = ix::crossing_cylinders_sampled(a, b, box_around(centre, 8), false);
    if (!whole || whole->empty()) continue;
    std::vector<Vec3> on;
    for (const Curve& c : *whole)
      for (Vec3 q : c.as<Curve::Poly>()->c->pts) on.push_back(q);
    // Boxes about points of the loops, small to large; some moved off them, some just missing them on one axis;
    // and one holding everything.
    for (int k = 0; k < 10; ++k) {
      const Vec3 q = on[rng() % on.size()];
      const double h = std::pow(10.0, size(rng));
      Vec3 shift;
      if (k % 3 == 1) shift = random_unit(rng) * (2.0 * h * std::abs(u(rng)) + h);
      if (k % 3 == 2) {
        const double miss = h * (1.0 + std::pow(10.0, 5.0 * u(rng) - 3.0)) * (u(rng) < 0 ? -1.0 : 1.0);
        shift = rng() % 3 == 0 ? Vec3{miss, 0, 0} : rng() % 2 == 0 ? Vec3{0, miss, 0} : Vec3{0, 0, miss};
      }
      const Vec3 lo = q + shift - Vec3{h, h * std::abs(u(rng)), h}, hi = q + shift + Vec3{h * std::abs(u(rng)), h, h};
      const BBox box = k == 9 ? box_around(centre, 8) : BBox{lo, hi};
      const auto want = ix::crossing_cylinders_sampled(a, b, box, false);
      const auto got = ix::crossing_cylinders_sampled(a, b, box, true);
      ASSERT_EQ(want.has_value(), got.has_value());
      expect_same_polys(*want, *got, pose);
      ++compared;
      for (const Curve& c : *want) cut += c.as<Curve::Poly>()->c->closed ? 0 : 1;
    }
    // Boxes holding only the tip of the loops in one axis direction, where the curve turns back between
    // samples that lie outside.
    for (double Vec3::*axis : {&Vec3::x, &Vec3::y, &Vec3::z}) {
      for (double sign : {-1.0, 1.0}) {
        double tip = -INFINITY;
        for (Vec3 q : on) tip = std::fmax(tip, sign * (q.*axis));
        BBox box = box_around(centre, 8);
        const double depth = std::pow(10.0, 5.0 * u(rng) - 4.0);
        if (sign > 0) box.min.*axis = tip - depth;
        if (sign < 0) box.max.*axis = -tip + depth;
        const auto want = ix::crossing_cylinders_sampled(a, b, box, false);
        const auto got = ix::crossing_cylinders_sampled(a, b, box, true);
        expect_same_polys(*want, *got, pose);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 4000);
  EXPECT_GT(cut, 1500);
}

TEST(Sampled, PiecesEnclosedClearOfTheBoxAreNotSubdivided) {
  // A helix: |f'| = L, so every f(s) on [u, v] lies within L (v - u) / 2 of an end.
  const double L = std::hypot(2 * PI * 3, 5.0);
  int evaluations = 0;
  const auto helix = [&](double s) {
    ++evaluations;
    return Vec3{3 * std::cos(2 * PI * s), 3 * std::sin(2 * PI * s), 5 * s};
  };
  const ix::Enclosure lipschitz = [&](double s0, double s1) {
    const auto ends = [&](double s) { return Vec3{3 * std::cos(2 * PI * s), 3 * std::sin(2 * PI * s), 5 * s}; };
    BBox e;
    e.grow(ends(s0));
    e.grow(ends(s1));
    const double h = L * (s1 - s0) / 2 + 1e-12;
    return std::optional<BBox>(BBox{e.min - Vec3{h, h, h}, e.max + Vec3{h, h, h}});
  };
  for (const BBox& box : {BBox{{2.5, -0.5, 1.0}, {3.5, 0.5, 4.0}}, BBox{{-3.2, -0.1, 0}, {-2.8, 0.1, 5}},
                          BBox{{-1, -1, -1}, {1, 1, 6}}, box_around({0, 0, 2.5}, 5)}) {
    evaluations = 0;
    const auto full = ix::sampled(helix, true, false, false, box, 0.05);
    const int full_evaluations = evaluations;
    evaluations = 0;
    const auto fewer = ix::sampled_enclosed(helix, lipschitz, true, false, false, box, 0.05);
    const auto want = ix::runs_in(full, box);
    const auto got = ix::runs_in(fewer, box);
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].closed, got[i].closed);
      EXPECT_EQ(want[i].points, got[i].points);
    }
    EXPECT_EQ(fewer.front(), full.front());
    EXPECT_EQ(fewer.back(), full.back());
    // Only a box that holds the whole helix leaves nothing to skip.
    if (box.max.x < 5) {
      EXPECT_LT(evaluations * 2, full_evaluations);
    }
  }
}

}  // namespace
