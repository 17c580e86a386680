// Face and solid integrals against closed-form volumes, areas and moments of the fixture bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "cadkernel/integrate.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"
#include "support/nurbs_forms.hpp"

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
  const std::pair<const char*, topo::Solid> cases[] = {
      {"unit cube", support::unit_cube()},
      {"torus", support::torus(5, 1)},
      {"flipped torus", flipped},
      {"plate with hole", support::plate_with_hole(4, 3, 0.5, 1)},
      {"sphere", support::sphere(2)},
      {"pillow", support::pillow()},
      {"nurbs torus", support::nurbs_form(support::torus(5, 1))},
      {"plate with 200 holes", support::plate_with_holes(200, 100, 5, 2, 20, 10)},
  };
  for (const auto& [name, s] : cases) {
    const Vec3 c{0.25, -0.5, 0.125};
    FaceIntegrals sum;
    for (std::size_t f = 0; f < s.faces.size(); ++f) sum += face_integrals_about(s, f, c);
    EXPECT_TRUE(same_bits(solid_integrals_about(s, c), sum)) << name;
  }
}

}  // namespace
}  // namespace cadkernel::integrate
