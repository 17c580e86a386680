// Face and solid integrals against closed-form volumes, areas and moments of the fixture bodies.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"
#include "support/nurbs_forms.hpp"
#include "support/placement.hpp"
#include "support/random.hpp"

namespace cadkernel::integrate {
namespace {

using math::Vec3;
using cadkernel::math::PI;

void expect_rel(double got, double want, double rel, const char* what) {
  EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << what << ": " << got << " vs " << want;
}

bool same_bits(const FaceIntegrals& a, const FaceIntegrals& b) {
  const double x[] = {a.area, a.area_moment.x, a.area_moment.y, a.area_moment.z, a.volume,
                      a.volume_moment.x, a.volume_moment.y, a.volume_moment.z};
  const double y[] = {b.area, b.area_moment.x, b.area_moment.y, b.area_moment.z, b.volume,
                      b.volume_moment.x, b.volume_moment.y, b.volume_moment.z};
  return std::memcmp(x, y, sizeof x) == 0 &&
         std::memcmp(a.second_moment.data(), b.second_moment.data(), sizeof a.second_moment) == 0;
}

TEST(Integrate, UnitCubeAboutTheOriginAndItsCentre) {
  const topo::Solid cube = support::unit_cube();
  const FaceIntegrals r = solid_integrals_about(cube, {0, 0, 0});
  constexpr double TOL = 1e-12;
  EXPECT_NEAR(r.area, 6.0, TOL);
  EXPECT_NEAR(r.area_moment.x, 3.0, TOL);
  EXPECT_NEAR(r.area_moment.y, 3.0, TOL);
  EXPECT_NEAR(r.area_moment.z, 3.0, TOL);
  EXPECT_NEAR(r.volume, 1.0, TOL);
  EXPECT_NEAR(r.volume_moment.x, 0.5, TOL);
  EXPECT_NEAR(r.volume_moment.y, 0.5, TOL);
  EXPECT_NEAR(r.volume_moment.z, 0.5, TOL);
  const double want[] = {1.0 / 3, 1.0 / 3, 1.0 / 3, 0.25, 0.25, 0.25};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.second_moment[i], want[i], TOL) << i;

  const FaceIntegrals c = solid_integrals_about(cube, {0.5, 0.5, 0.5});
  EXPECT_NEAR(c.volume, 1.0, TOL);
  EXPECT_NEAR(c.volume_moment.length(), 0.0, TOL);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.second_moment[i], 1.0 / 12, TOL);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(c.second_moment[i], 0.0, TOL);
}

TEST(Integrate, BoxesAgainstTheirClosedForms) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(-5, 5), len(0.1, 4);
  for (int n = 0; n < 25; ++n) {
    const Vec3 lo{pos(rng), pos(rng), pos(rng)};
    const Vec3 hi = lo + Vec3{len(rng), len(rng), len(rng)};
    const Vec3 c{pos(rng), pos(rng), pos(rng)};
    const FaceIntegrals r = solid_integrals_about(support::box(lo, hi), c);
    // ∫ of 1, x, x² over [a, b] about c.
    const auto i0 = [](double a, double b) { return b - a; };
    const auto i1 = [](double a, double b) { return (b * b - a * a) / 2; };
    const auto i2 = [](double a, double b) { return (b * b * b - a * a * a) / 3; };
    const double ax = lo.x - c.x, bx = hi.x - c.x, ay = lo.y - c.y, by = hi.y - c.y, az = lo.z - c.z,
                 bz = hi.z - c.z;
    const double v = i0(ax, bx) * i0(ay, by) * i0(az, bz);
    expect_rel(r.volume, v, 1e-12, "volume");
    expect_rel(r.area, 2 * (i0(ax, bx) * i0(ay, by) + i0(ay, by) * i0(az, bz) + i0(az, bz) * i0(ax, bx)), 1e-12,
               "area");
    EXPECT_NEAR(r.volume_moment.x, i1(ax, bx) * i0(ay, by) * i0(az, bz), 1e-10);
    EXPECT_NEAR(r.volume_moment.z, i0(ax, bx) * i0(ay, by) * i1(az, bz), 1e-10);
    EXPECT_NEAR(r.second_moment[0], i2(ax, bx) * i0(ay, by) * i0(az, bz), 1e-9);
    EXPECT_NEAR(r.second_moment[3], i1(ax, bx) * i1(ay, by) * i0(az, bz), 1e-9);
    EXPECT_NEAR(r.second_moment[4], i0(ax, bx) * i1(ay, by) * i1(az, bz), 1e-9);
    EXPECT_NEAR(r.second_moment[5], i1(ax, bx) * i0(ay, by) * i1(az, bz), 1e-9);
  }
}

TEST(Integrate, CurvedSolidsMatchTheirFormulas) {
  {
    const double R = 2.0;
    const FaceIntegrals r = solid_integrals_about(support::sphere(R), {0, 0, 0});
    expect_rel(r.volume, 4 * PI * R * R * R / 3, 1e-9, "sphere volume");
    expect_rel(r.area, 4 * PI * R * R, 1e-9, "sphere area");
    EXPECT_NEAR(r.volume_moment.length(), 0.0, 1e-9);
    for (int i = 0; i < 3; ++i) expect_rel(r.second_moment[i], 4 * PI * std::pow(R, 5) / 15, 1e-9, "sphere xx");
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(r.second_moment[i], 0.0, 1e-9);
  }
  {
    const double big = 5.0, small = 1.0;
    const FaceIntegrals r = solid_integrals_about(support::torus(big, small), {0, 0, 0});
    expect_rel(r.volume, 2 * PI * PI * big * small * small, 1e-9, "torus volume");
    expect_rel(r.area, 4 * PI * PI * big * small, 1e-9, "torus area");
    // ∫ z² dV = 2π R · π r⁴ / 4.
    expect_rel(r.second_moment[2], 2 * PI * big * PI * std::pow(small, 4) / 4, 1e-9, "torus zz");
  }
  {
    const double r0 = 1.5, h = 2.0;
    const FaceIntegrals r = solid_integrals_about(support::cylinder(r0, h), {0.3, -0.2, 1.0});
    expect_rel(r.volume, PI * r0 * r0 * h, 1e-9, "cylinder volume");
    expect_rel(r.area, 2 * PI * r0 * r0 + 2 * PI * r0 * h, 1e-9, "cylinder area");
    // Centroid (0, 0, h/2) about c.
    EXPECT_NEAR(r.volume_moment.x, -0.3 * r.volume, 1e-9);
    EXPECT_NEAR(r.volume_moment.z, 0.0, 1e-9);
  }
  {
    const double w = 4, d = 3, t = 0.5, hole = 1;
    const FaceIntegrals r = solid_integrals_about(support::plate_with_hole(w, d, t, hole), {2, 1.5, 0.25});
    expect_rel(r.volume, w * d * t - PI * hole * hole * t, 1e-9, "plate volume");
    expect_rel(r.area, 2 * (w * d - PI * hole * hole) + 2 * (w + d) * t + 2 * PI * hole * t, 1e-9, "plate area");
    EXPECT_NEAR(r.volume_moment.length(), 0.0, 1e-9);
  }
  {
    const FaceIntegrals r = solid_integrals_about(support::pillow(), {0.5, 0.5, 0.5});
    expect_rel(r.volume, 1.0 + 1.0 / 18, 1e-9, "pillow volume");
  }
}

TEST(Integrate, EdgesThroughThePolesBreakThereAndStayExact) {
  // Two hemispheres split by the great circle in the x-z plane: each edge runs through a pole.
  const double r = 2.0;
  topo::builder::Builder b;
  const geom::surface::Surface s = geom::surface::Surface::Sphere{math::Frame{}, r};
  const geom::curve::Curve c = geom::curve::Curve::Circle{math::Frame{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, r};
  const std::size_t east = b.vertex(c.eval(0.0)), west = b.vertex(c.eval(PI));
  const topo::Coedge top = b.edge_between(c, east, west, 0.0, PI);
  const topo::Coedge bottom = b.edge_between(c, west, east, PI, 2 * PI);
  const auto flip = [](topo::Coedge e) { return topo::Coedge{e.edge, !e.fwd}; };
  b.face_with_center(s, false, {{flip(bottom), flip(top)}}, 1, PI / 2, 0.0);
  b.face_with_center(s, false, {{top, bottom}}, 2, -PI / 2, 0.0);
  const topo::Solid ball = std::move(b).checked().value();
  EXPECT_TRUE(topo::validate::check(ball, false).empty());
  const FaceIntegrals i = solid_integrals_about(ball, {0, 0, 0});
  expect_rel(i.volume, 4 * PI * r * r * r / 3, 1e-9, "volume");
  expect_rel(i.area, 4 * PI * r * r, 1e-9, "area");
  expect_rel(i.second_moment[2], 4 * PI * std::pow(r, 5) / 15, 1e-9, "zz");
}

TEST(Integrate, MovingTheReferencePointShiftsTheMoments) {
  const topo::Solid s = support::plate_with_hole(4, 3, 0.5, 1);
  const Vec3 c{1, 1, 0}, dvec{0.5, -2, 3};
  const FaceIntegrals a = solid_integrals_about(s, c);
  const FaceIntegrals b = solid_integrals_about(s, c + dvec);
  EXPECT_NEAR(b.volume, a.volume, 1e-12);
  const Vec3 want = a.volume_moment - a.volume * dvec;
  EXPECT_NEAR(b.volume_moment.x, want.x, 1e-9);
  EXPECT_NEAR(b.volume_moment.y, want.y, 1e-9);
  EXPECT_NEAR(b.volume_moment.z, want.z, 1e-9);
}

TEST(Integrate, ReversedFaceKeepsAreaAndNegatesVolumeTerms) {
  topo::Solid s = support::cylinder(1, 2);
  const Vec3 c{0.1, 0.2, 0.3};
  const FaceIntegrals before = face_integrals_about(s, 0, c);
  auto& face = s.faces[0];
  face.reversed = !face.reversed;
  for (auto& loop : face.loops) {
    std::reverse(loop.begin(), loop.end());
    for (auto& ce : loop) ce.fwd = !ce.fwd;
  }
  const FaceIntegrals after = face_integrals_about(s, 0, c);
  EXPECT_NEAR(after.area, before.area, 1e-12);
  EXPECT_NEAR((after.area_moment - before.area_moment).length(), 0.0, 1e-12);
  EXPECT_NEAR(after.volume, -before.volume, 1e-12);
  EXPECT_NEAR((after.volume_moment + before.volume_moment).length(), 0.0, 1e-12);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(after.second_moment[i], -before.second_moment[i], 1e-12);
}

TEST(Integrate, EmptyInputsGiveZero) {
  EXPECT_EQ(solid_integrals_about(topo::Solid{}, {1, 2, 3}), FaceIntegrals{});
  topo::Solid s = support::unit_cube();
  s.faces[2].loops.clear();
  EXPECT_EQ(face_integrals_about(s, 2, {0, 0, 0}), FaceIntegrals{});
}

TEST(Integrate, SumIsTheFaceOrderSumWhateverTheThreads) {
  // The solid's boundary points are spread over the workers in runs (several batches of them for the plate with
  // 200 holes); each face's record must still be the one it has alone, summed in face order. The cube is too
  // small to spread, the NURBS torus keeps each edge's seeded inversion in one run, and the flipped torus turns
  // every face.
  topo::Solid flipped = support::torus(5, 1);
  for (auto& f : flipped.faces) {
    f.reversed = !f.reversed;
    for (auto& loop : f.loops) {
      std::reverse(loop.begin(), loop.end());
      for (auto& ce : loop) ce.fwd = !ce.fwd;
    }
  }
  // Its caps' trimming circles cross their knot lines, where boundary intervals are broken.
  std::mt19937_64 rng(17);
  const std::pair<const char*, topo::Solid> cases[] = {
      {"unit cube", support::unit_cube()},
      {"torus", support::torus(5, 1)},
      {"flipped torus", flipped},
      {"plate with hole", support::plate_with_hole(4, 3, 0.5, 1)},
      {"sphere", support::sphere(2)},
      {"pillow", support::pillow()},
      {"nurbs torus", support::nurbs_form(support::torus(5, 1))},
      {"plate with 200 holes", support::plate_with_holes(200, 100, 5, 2, 20, 10)},
      {"cylinder with freeform caps", support::capped_cylinder({}, 3, 4, 8, 0.45, rng)},
  };
  for (const auto& [name, s] : cases) {
    const Vec3 c{0.25, -0.5, 0.125};
    FaceIntegrals sum;
    for (std::size_t f = 0; f < s.faces.size(); ++f) sum += face_integrals_about(s, f, c);
    EXPECT_TRUE(same_bits(solid_integrals_about(s, c), sum)) << name;
  }
}

// A sphere cut by planes whose circle passes near the pole the sphere's faces meet at: each cap against
// πa²(3R − a)/3. Gauss points spread over a whole sample interval of the circle missed where the surface
// parameters swing round the pole (3.6e-6 off at 0.01 from it); at a miss of a sample interval or so, the
// intervals beside the closest point were not graded and missed by up to 1e-10.
TEST(Integrate, SphereCapsWhoseCircleGrazesThePole) {
  struct Case {
    double radius, tilt, miss;
  };
  const Case cases[] = {{10, 0.7, 1e-1}, {10, 0.7, 1e-2}, {10, 0.7, 1e-3},  {10, 0.7, 1e-4}, {3, 0.3, 2e-3},
                        {50, 1.2, 5e-3}, {10, 0.7, -1e-2}, {0.02, 0.9, 1e-5}, {10, 0.7, 0.5},  {10, 0.7, 1.0},
                        {10, 0.7, 2.0},  {10, 1.1, 3.0},   {10, 0.7, -1.0},  {1, 0.9, 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " " + std::to_string(c.tilt) + " " + std::to_string(c.miss));
    const topo::Solid ball = ops::primitives::make_sphere({0, 0, 0}, c.radius).value();
    // The pole (0, 0, R) lies `miss` above the plane.
    const Vec3 n{std::sin(c.tilt), 0, std::cos(c.tilt)};
    const double d = c.radius * std::cos(c.tilt) - c.miss;
    const auto parts = ops::features::split(ball, math::Frame::new_(n * d, n, {0, 1, 0}));
    ASSERT_TRUE(parts.has_value()) << parts.error().display();
    const double a = c.radius - d, whole = 4 * PI * std::pow(c.radius, 3) / 3;
    const double cap = PI * a * a * (3 * c.radius - a) / 3;
    expect_rel(solid_integrals_about(parts->second, {}).volume, cap, 1e-12, "cap");
    expect_rel(solid_integrals_about(parts->first, {}).volume, whole - cap, 1e-12, "rest");
    expect_rel(solid_integrals_about(parts->second, {}).area,
               2 * PI * c.radius * a + PI * (c.radius * c.radius - d * d), 1e-12, "cap area");
  }
}

// ∫ f(x, y, x′, y′) dt along a rational cubic Bézier, by composite Gauss–Legendre on many pieces graded towards
// both ends (where strong weights crowd the curve's motion), in long double.
template <class F>
double bezier_integral(const std::array<math::Vec2, 4>& p, const std::array<double, 4>& w, F f) {
  static constexpr double G[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                  0.9061798459386640};
  static constexpr double GW[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                   0.2369268850561891};
  const auto at = [&](long double t, long double& x, long double& y, long double& dx, long double& dy) {
    const long double s = 1 - t;
    const long double b[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    const long double db[4] = {-3 * s * s, 3 * s * s - 6 * t * s, 6 * t * s - 3 * t * t, 3 * t * t};
    long double W = 0, dW = 0, X = 0, dX = 0, Y = 0, dY = 0;
    for (int i = 0; i < 4; ++i) {
      W += b[i] * w[i], dW += db[i] * w[i];
      X += b[i] * w[i] * p[i].x, dX += db[i] * w[i] * p[i].x;
      Y += b[i] * w[i] * p[i].y, dY += db[i] * w[i] * p[i].y;
    }
    x = X / W, y = Y / W, dx = (dX * W - X * dW) / (W * W), dy = (dY * W - Y * dW) / (W * W);
  };
  long double sum = 0;
  const int pieces = 4000;
  for (int k = 0; k < pieces; ++k) {
    const auto node = [&](int j) {
      const long double q = static_cast<long double>(j) / pieces;
      return q * q * (3 - 2 * q);
    };
    const long double a = node(k), b = node(k + 1);
    for (int j = 0; j < 5; ++j) {
      long double x, y, dx, dy;
      at((a + b) / 2 + (b - a) / 2 * G[j], x, y, dx, dy);
      sum += GW[j] * (b - a) / 2 * f(x, y, dx, dy);
    }
  }
  return static_cast<double>(sum);
}

// The region between a rational cubic Bézier from (x0, 0) to (x3, 0) and the x axis: (x y′ − y x′)/2 along the
// curve (the closing segment along the x axis adds nothing).
double bezier_region_area(const std::array<math::Vec2, 4>& p, const std::array<double, 4>& w) {
  return std::abs(bezier_integral(p, w, [](auto x, auto y, auto dx, auto dy) { return (x * dy - y * dx) / 2; }));
}

topo::Solid extruded_arch(const std::array<math::Vec2, 4>& p, const std::array<double, 4>& w, double h) {
  const auto sp = profile::Spline2::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, p, std::vector<double>(w.begin(), w.end()));
  EXPECT_TRUE(sp.has_value()) << sp.error().display();
  const auto prof =
      profile::Profile::new_(math::Frame{}, {profile::Seg2::spline(*sp), profile::Seg2::line(p[3], p[0])}, {});
  EXPECT_TRUE(prof.has_value()) << prof.error().display();
  const auto body = ops::sweep::extrude(*prof, h);
  EXPECT_TRUE(body.has_value()) << body.error().display();
  return body.value_or(topo::Solid{});
}

std::string weights_text(const std::array<double, 4>& w) {
  return std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]) + " " + std::to_string(w[3]);
}

// Rational cubic Bézier arches closed along the x axis and extruded: volume, area and moments against the
// region's area by an independent quadrature. Sample intervals and knot spans where a strongly rational curve
// runs nearly all its length in a sliver of its parameter were integrated with too few points (9e-6 off at
// weights 10 and 0.1, 42 % at 0.01 and 100); milder weights (spread 1.5 to 16) were up to 1e-6 off.
TEST(Integrate, ExtrudedRationalBezierArches) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::pair<std::array<math::Vec2, 4>, std::array<double, 4>>> cases = {
      {{{{0, 0}, {1, 3}, {4, 3}, {5, 0}}}, {1, 1, 1, 1}},
      {{{{0, 0}, {1, 3}, {4, 3}, {5, 0}}}, {1, 10, 0.1, 1}},
      {{{{0, 0}, {1, 3}, {4, 3}, {5, 0}}}, {1, 100, 0.01, 1}},
      {{{{0, 0}, {1, 3}, {4, 3}, {5, 0}}}, {1, 0.01, 100, 1}},
      {{{{0, 0}, {1, 3}, {4, 3}, {5, 0}}}, {1, 1000, 1000, 1}},
      {{{{0, 0}, {1, 3}, {4, 3}, {5, 0}}}, {3, 0.02, 0.02, 0.5}},
      // A hump of speed between the ends and the middle of the parameter interval.
      {{{{0, 0}, {2.55735, 3.95708}, {5.00329, 3.76622}, {7.39723, 0}}}, {16, 3.84756, 0.285286, 1}},
  };
  const auto random_arch = [&] {
    const double x3 = 1 + 9 * u(rng);
    return std::array<math::Vec2, 4>{
        {{0, 0}, {x3 * u(rng), 0.5 + 5 * u(rng)}, {x3 * u(rng), 0.5 + 5 * u(rng)}, {x3, 0}}};
  };
  for (int i = 0; i < 6; ++i) {
    const auto p = random_arch();
    std::array<double, 4> w{};
    for (double& x : w) x = std::exp((u(rng) - 0.5) * 12);
    cases.emplace_back(p, w);
  }
  // Mild weights: the largest `spread` times the smallest.
  for (const double spread : {1.5, 2.0, 3.0, 4.0, 8.0, 16.0}) {
    for (int i = 0; i < 4; ++i) {
      const auto p = random_arch();
      std::array<double, 4> w{};
      for (double& x : w) x = std::pow(spread, u(rng) - 0.5);
      w[i] = 1, w[(i + 1) % 4] = spread;
      cases.emplace_back(p, w);
    }
  }
  for (const auto& [p, w] : cases) {
    SCOPED_TRACE(weights_text(w));
    const double h = 2.5;
    const topo::Solid body = extruded_arch(p, w, h);
    const double area = bezier_region_area(p, w);
    const FaceIntegrals r = solid_integrals_about(body, {0, 0, 0});
    expect_rel(r.volume, area * h, 1e-10, "volume");
    // The z moment of a prism standing on z = 0 is its volume times h / 2, whatever the section.
    expect_rel(r.volume_moment.z, area * h * h / 2, 1e-10, "z moment");
    const FaceIntegrals moved = solid_integrals_about(body, {3, -2, 7});
    expect_rel(moved.volume, area * h, 1e-10, "volume about another point");
  }
}

// Rational Bézier arches from the y axis back to it, revolved about it: Pappus, θ/2 ∮ x² dy. The surfaces are
// rational along the profile and collapse to a pole at both ends, where the speed along the profile is rounding
// noise on the pole's line and must not drive the halving of the knot spans.
TEST(Integrate, RevolvedRationalArchesThroughTheAxis) {
  const std::array<math::Vec2, 4> p{{{0, 0}, {3, 0.5}, {3, 3.5}, {0, 4}}};
  for (const std::array<double, 4> w :
       {std::array<double, 4>{1, 10, 0.1, 1}, {1, 0.01, 100, 1}, {2, 1, 1, 0.5}, {1, 1000, 1000, 1}}) {
    SCOPED_TRACE(weights_text(w));
    const auto sp = profile::Spline2::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, p, std::vector<double>(w.begin(), w.end()));
    ASSERT_TRUE(sp.has_value()) << sp.error().display();
    const auto prof =
        profile::Profile::new_(math::Frame{}, {profile::Seg2::spline(*sp), profile::Seg2::line(p[3], p[0])}, {});
    ASSERT_TRUE(prof.has_value()) << prof.error().display();
    const double x2dy = bezier_integral(p, w, [](auto x, auto, auto, auto dy) { return x * x * dy; });
    for (const double angle : {2 * PI, 1.25}) {
      const auto body = ops::sweep::revolve(*prof, 0, 0, 0, 1, angle);
      ASSERT_TRUE(body.has_value()) << body.error().display();
      expect_rel(solid_integrals_about(*body, {0, 0, 0}).volume, angle / 2 * std::abs(x2dy), 1e-10, "volume");
      expect_rel(solid_integrals_about(*body, {1, 2, -3}).volume, angle / 2 * std::abs(x2dy), 1e-10,
                 "volume about another point");
    }
  }
}

// A cylinder's rim rounded by a quarter torus, made by revolving the rounded section: Pappus on the section
// (the rectangle less the corner between the arc and its square).
TEST(Integrate, RevolvedRoundedRimsHaveThePappusVolume) {
  struct Case {
    double radius, height, round;
  };
  for (const Case c : {Case{10.361, 8.956, 6.856}, Case{10, 10, 2}, Case{5, 20, 4.9}, Case{0.01, 0.02, 0.003}}) {
    SCOPED_TRACE(c.radius);
    const double R = c.radius, h = c.height, r = c.round;
    const std::vector<profile::Seg2> section = {
        profile::Seg2::line({0, 0}, {R, 0}), profile::Seg2::line({R, 0}, {R, h - r}),
        profile::Seg2::arc({R - r, h - r}, r, 0, PI / 2), profile::Seg2::line({R - r, h}, {0, h}),
        profile::Seg2::line({0, h}, {0, 0})};
    const auto prof = profile::Profile::new_(math::Frame{}, section, {});
    ASSERT_TRUE(prof.has_value()) << prof.error().display();
    const auto body = ops::sweep::revolve(*prof, 0, 0, 0, 1, 2 * PI);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    const double corner = r * r * (1 - PI / 4);
    // The corner's distance from the rim's line x = R, from its square less the quarter disc.
    const double inset = (r * r * r / 2 - PI * r * r / 4 * (r - 4 * r / (3 * PI))) / corner;
    const double want = PI * R * R * h - 2 * PI * (R - inset) * corner;
    expect_rel(solid_integrals_about(*body, {0, 0, 0}).volume, want, 1e-10, "volume");
    expect_rel(solid_integrals_about(*body, {R, -2 * R, h}).volume, want, 1e-10, "volume about another point");
  }
}

// The common part of two cylinders of radii a < b whose axes cross at right angles:
// 4a² ∫ cos²θ √(b² − a² sin²θ) dθ over (−π/2, π/2), by composite Gauss–Legendre in long double.
double crossed_cylinders_volume(double a, double b) {
  static constexpr long double G[5] = {-0.9061798459386640L, -0.5384693101056831L, 0.0L, 0.5384693101056831L,
                                       0.9061798459386640L};
  static constexpr long double GW[5] = {0.2369268850561891L, 0.4786286704993665L, 0.5688888888888889L,
                                        0.4786286704993665L, 0.2369268850561891L};
  const long double A = a, B = b, lo = -std::numbers::pi_v<long double> / 2;
  const int pieces = 400;
  const long double step = std::numbers::pi_v<long double> / pieces;
  long double sum = 0;
  for (int k = 0; k < pieces; ++k) {
    const long double m = lo + (k + 0.5L) * step;
    for (int j = 0; j < 5; ++j) {
      const long double t = m + step / 2 * G[j], c = std::cos(t), s = std::sin(t);
      sum += GW[j] * step / 2 * c * c * std::sqrt(B * B - A * A * s * s);
    }
  }
  return static_cast<double>(4 * A * A * sum);
}

// Their boundary edges are intersection polylines, evaluated by projecting onto both cylinders; far from the
// origin the projection stops at a residual of up to 1e-13 of the distance, which a derivative taken across a
// short step must not pick up (it left up to 4e-8). Seeded: random radii, turns and places up to 10^4 from the
// origin, the first at the origin.
// Every edge of the primitives cut short by 1e-7 at both ends, so that no loop closes at its vertices: each face
// closes the gaps in its own parameter plane, and the volume is the closed form's about any point, near or 10^3
// off (left open, each gap added a strip reaching to the reference line, of moments growing with the distance);
// area and centroid are the closed forms' too, and turned and carried 10^3 off the body measures alike.
TEST(Integrate, EdgesCutShortOfTheirVerticesLeaveTheVolumeWhereverItIsTaken) {
  namespace prim = ops::primitives;
  const math::Frame frame = math::Frame::new_({1, -2, 0.5}, Vec3{1, 2, 2}.unit(), Vec3{2, -1, 0}.unit());
  const double slant = std::sqrt(9.0 + 1.0);
  struct Case {
    const char* name;
    Result<topo::Solid> body;
    double volume, area;
    Vec3 centroid;
  };
  const Case cases[] = {
      {"box", prim::make_box({-1, 0, 2}, {1, 3, 6}), 24.0, 52.0, {0, 1.5, 4}},
      {"cylinder", prim::make_cylinder(frame, 1.5, 2.5), PI * 1.5 * 1.5 * 2.5, 2 * PI * 1.5 * 4,
       frame.o + frame.z * 1.25},
      // A frustum of radii 2 and 1 and height 3: its centroid h(r1² + 2r1r2 + 3r2²) / 4(r1² + r1r2 + r2²) up.
      {"cone", prim::make_cone(frame, 2, 1, 3), PI * 3 * (4 + 2 + 1) / 3, PI * 3 * slant + PI * 5,
       frame.o + frame.z * (3.0 * 11 / 28)},
      {"sphere", prim::make_sphere({3, 1, -2}, 2), 4 * PI * 8 / 3, 16 * PI, {3, 1, -2}},
      {"torus", prim::make_torus(frame, 3, 1), 2 * PI * PI * 3, 4 * PI * PI * 3, frame.o},
  };
  constexpr double GAP = 1e-7;
  std::mt19937_64 rng(45);
  for (const Case& c : cases) {
    ASSERT_TRUE(c.body.has_value()) << c.name;
    topo::Solid s = *c.body;
    for (topo::Edge& e : s.edges) {
      const double t0 = e.t0 + GAP / e.curve.deriv(e.t0).length(), t1 = e.t1 - GAP / e.curve.deriv(e.t1).length();
      e.t0 = t0, e.t1 = t1;
    }
    const query::MassProps m = query::mass_props(s);
    expect_rel(m.volume, c.volume, 1e-9, c.name);
    expect_rel(m.area, c.area, 1e-9, c.name);
    EXPECT_LT(m.centroid.distance(c.centroid), 1e-9) << c.name;
    for (int k = 0; k < 4; ++k) {
      const Vec3 at = k == 0 ? Vec3{} : m.centroid + support::random_direction(rng) * 1e3;
      EXPECT_NEAR(solid_integrals_about(s, at).volume, m.volume, 1e-12 * c.volume) << c.name << " about " << at.debug();
    }
    support::expect_props_kept_when_moved(s, 450 + (&c - cases), 1e3, c.name);
  }
}

TEST(Integrate, CrossedCylindersFarFromTheOrigin) {
  std::mt19937_64 rng(80);
  const auto uniform = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  const auto unit = [&] { return support::random_direction(rng); };
  for (int i = 0; i < 16; ++i) {
    const double b = uniform(1, 20), a = b * uniform(0.3, 0.9);
    const Vec3 c = i == 0 ? Vec3{} : unit() * uniform(0, 1e4);
    const Vec3 x = unit(), y = x.cross(unit()).unit(), z = x.cross(y);
    SCOPED_TRACE(fmt::format("case {}: radii {} {} at {}", i, a, b, c.debug()));
    const auto small = ops::primitives::make_cylinder(math::Frame::new_(c - 2 * b * y, y, z), a, 4 * b);
    const auto large = ops::primitives::make_cylinder(math::Frame::new_(c - 2 * b * x, x, y), b, 4 * b);
    ASSERT_TRUE(small && large);
    const auto both = ops::boolean::intersect(*small, *large);
    ASSERT_TRUE(both.has_value()) << both.error().display();
    EXPECT_EQ(topo::validate::check(*both, false), std::vector<std::string>{});
    // The coordinates' own rounding (about 2e-12 at 10^4) over the derivative's step leaves a few 1e-10.
    const double rel = i == 0 ? 1e-10 : 3e-9;
    expect_rel(solid_integrals_about(*both, c).volume, crossed_cylinders_volume(a, b), rel, "volume");
  }
}

}  // namespace
}  // namespace cadkernel::integrate
