// Analytic surface fitting: the symmetric eigen-solver against its defining equation, the plane and
// revolution fits against the shapes they sample, and the best fit of NURBS faces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/topo/builder.hpp"

#include "support/bodies.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace analytic = cadkernel::ops::analytic;
using analytic::Mat3;
using cadkernel::math::PI;

// Checks the fitting routines from the bottom up on input whose answer is known. times and norm
// supply the matrix arithmetic for expect_eigen, which tests sym_eigen results by their properties
// instead of by stored values. fit_plane and fit_revolution get bare points, the latter with
// normals from sample as well, taken off a known surface. best_fit works on a face of a solid, so
// sheet wraps a NURBS surface into a one-face body first and revolved supplies the curved patches.
// Signs of normals and axes are left free, as the samples do not fix them.
Vec3 times(const Mat3& a, Vec3 v) {
  return {a[0][0] * v.x + a[0][1] * v.y + a[0][2] * v.z, a[1][0] * v.x + a[1][1] * v.y + a[1][2] * v.z,
          a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z};
}

// Root of the sum of squared entries, used to scale the tolerance to the size of the matrix.
double norm(const Mat3& a) {
  double s = 0.0;
  for (const auto& row : a)
    for (double x : row) s += x * x;
  return std::sqrt(s);
}

// Av = λv for every pair, values ascending, vectors orthonormal.
void expect_eigen(const Mat3& a, const analytic::Eigen& e, const char* what) {
  // Rounding error grows with the entries: values up to 10 give a norm of at most 30 and so a
  // limit of 3e-11. The floor of 1 keeps the limit above zero for a zero matrix.
  const double scale = std::max(norm(a), 1.0);
  for (int k = 0; k < 3; ++k) {
    const Vec3 v = e.vectors[k];
    EXPECT_NEAR(v.length(), 1.0, 1e-12) << what;
    // Holds for v and −v alike, and for any basis of a repeated eigenvalue's space, so the solver
    // may choose freely among them.
    EXPECT_LE((times(a, v) - e.values[k] * v).length(), 1e-12 * scale) << what << " pair " << k;
    for (int j = k + 1; j < 3; ++j) EXPECT_NEAR(v.dot(e.vectors[j]), 0.0, 1e-12) << what;
  }
  EXPECT_LE(e.values[0], e.values[1]) << what;
  EXPECT_LE(e.values[1], e.values[2]) << what;
}

TEST(SymEigen, DiagonalZeroAndEqualPairs) {
  const auto diag = analytic::sym_eigen({{{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}});
  // Exact comparison is possible because a diagonal matrix needs no rotation, only sorting. The
  // vectors must move along with the values: −1 came from the y axis, 2 from z and 3 from x.
  EXPECT_EQ(diag.values, (std::array<double, 3>{-1, 2, 3}));
  EXPECT_EQ(diag.vectors[0], (Vec3{0, 1, 0}));
  EXPECT_EQ(diag.vectors[1], (Vec3{0, 0, 1}));
  EXPECT_EQ(diag.vectors[2], (Vec3{1, 0, 0}));
  // Nothing to rotate and no scale to divide by; the values must come out as 0, not NaN.
  const auto zero = analytic::sym_eigen({});
  EXPECT_EQ(zero.values, (std::array<double, 3>{0, 0, 0}));
  // Equal diagonal entries: the pair must still turn by 45°.
  const Mat3 equal{{{2, 1, 0}, {1, 2, 0}, {0, 0, 1}}};
  const auto e = analytic::sym_eigen(equal);
  // The upper block [2 1; 1 2] has eigenvalues 2 − 1 = 1 and 2 + 1 = 3, and the lone entry adds
  // another 1, so the smallest value is also a repeated one.
  EXPECT_NEAR(e.values[0], 1.0, 1e-15);
  EXPECT_NEAR(e.values[1], 1.0, 1e-15);
  EXPECT_NEAR(e.values[2], 3.0, 1e-15);
  expect_eigen(equal, e, "equal diagonal");
}

TEST(SymEigen, RandomSymmetricMatrices) {
  // A fixed seed, so a failure comes back with the same matrices on the next run.
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> x(-10.0, 10.0);
  for (int n = 0; n < 200; ++n) {
    Mat3 a{};
    // Only the upper triangle is drawn and then mirrored, which makes the matrix symmetric to the
    // last bit.
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = x(rng);
    expect_eigen(a, analytic::sym_eigen(a), "random");
  }
  // Repeated eigenvalues in a random basis: Q diag(λ) Qᵀ.
  for (int n = 0; n < 50; ++n) {
    // The frame turns two random directions into orthonormal axes, which the sum below needs for
    // them to be eigenvectors.
    const Frame q = Frame::new_({}, {x(rng), x(rng), x(rng)}, {x(rng), x(rng), x(rng)});
    const double l[3] = {2.0, 2.0, n % 2 ? -5.0 : 7.0};
    const Vec3 cols[3] = {q.x, q.y, q.z};
    Mat3 a{};
    // Adds λ c cᵀ for each axis c; the three terms together are the product Q diag(λ) Qᵀ.
    for (int k = 0; k < 3; ++k) {
      const double c[3] = {cols[k].x, cols[k].y, cols[k].z};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] += l[k] * c[i] * c[j];
    }
    const auto e = analytic::sym_eigen(a);
    expect_eigen(a, e, "repeated");
    // The single value sorts below or above the pair: odd n gives −5, 2, 2 with it at index 0,
    // even n gives 2, 2, 7 with it at index 2.
    EXPECT_NEAR(e.values[n % 2 ? 0 : 2], l[2], 1e-12);
  }
}

TEST(FitPlane, TiltedPlanesAndEmptyInput) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> x(-5.0, 5.0);
  // The plane x = y: a 45° normal, which a Jacobi step that never turns equal entries misses.
  const Vec3 n45 = Vec3{1, -1, 0}.unit();
  for (const Vec3 n : {n45, Vec3{0, 0, 1}, Vec3{1, 2, 3}.unit()}) {
    const Frame f = Frame::new_({1, 2, 3}, n, n.any_perp());
    std::vector<Vec3> pts;
    // Offsets within ±5 along both in-plane axes, so the points lie on the plane up to rounding
    // but are not centred on f.o.
    for (int k = 0; k < 30; ++k) pts.push_back(f.o + x(rng) * f.x + x(rng) * f.y);
    const auto plane = analytic::fit_plane(pts);
    ASSERT_TRUE(plane.as<Surface::Plane>());
    // Points alone do not say which side is up, so a normal along n or −n is accepted.
    EXPECT_NEAR(std::abs(plane.as<Surface::Plane>()->f.z.dot(n)), 1.0, 1e-12);
    for (const Vec3 p : pts) EXPECT_NEAR(plane.sdf(p), 0.0, 1e-12);
  }
  // With no points the result is still a Plane but its origin is NaN, so the surface kind alone
  // does not tell that the fit failed.
  EXPECT_TRUE(std::isnan(analytic::fit_plane({}).as<Surface::Plane>()->f.o.x));
}

// Points and outward normals of the surface at a grid of parameters.
struct Samples {
  std::vector<Vec3> points;
  // Matches points index by index; an entry is empty where there is no normal to use.
  std::vector<std::optional<Vec3>> normals;
};
// Takes 7 × 7 = 49 samples with both ends of each range included. v runs fastest, so sample (i, j)
// sits at index 7i + j.
Samples sample(const Surface& s, double u0, double u1, double v0, double v1) {
  Samples out;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      const double u = u0 + (u1 - u0) * i / 6.0, v = v0 + (v1 - v0) * j / 6.0;
      out.points.push_back(s.eval(u, v));
      out.normals.push_back(s.normal(u, v));
    }
  return out;
}

TEST(FitRevolution, RecoversCylindersAndCones) {
  const Frame f = Frame::new_({1, -2, 0.5}, {0.3, 0.4, 1.0}, {1, 0, 0});
  const Surface cyl = Surface::Cylinder{f, 3.5};
  const auto c = sample(cyl, 0.2, 1.9, -1.0, 4.0);
  // The last argument picks the shape: true asks for a cylinder, false for a cone. The samples
  // cover only 1.7 of the 2π radians, so the axis has to be found from part of the wall.
  const auto fit = analytic::fit_revolution(c.points, c.normals, true);
  ASSERT_TRUE(fit && fit->as<Surface::Cylinder>());
  EXPECT_NEAR(fit->as<Surface::Cylinder>()->r, 3.5, 1e-9);
  for (const Vec3 p : c.points) EXPECT_NEAR(fit->sdf(p), 0.0, 1e-9);
  // A cylinder has no slope: no cone.
  EXPECT_FALSE(analytic::fit_revolution(c.points, c.normals, false));

  for (const double a : {0.3, -0.5}) {
    const Surface cone = Surface::Cone{f, 2.0, a};
    const auto s = sample(cone, -0.5, 1.5, 0.0, 2.0);
    const auto got = analytic::fit_revolution(s.points, s.normals, false);
    ASSERT_TRUE(got && got->as<Surface::Cone>()) << a;
    // A cone narrowing along its axis is the same surface as one widening along the reversed axis,
    // so the fit reports −0.5 as 0.5.
    EXPECT_NEAR(got->as<Surface::Cone>()->a, std::abs(a), 1e-9) << a;
    for (const Vec3 p : s.points) EXPECT_NEAR(got->sdf(p), 0.0, 1e-9) << a;
  }
}

TEST(FitRevolution, TooFewOrUselessNormals) {
  const auto c = sample(Surface::Cylinder{Frame{}, 2.0}, 0.0, 1.0, 0.0, 1.0);
  // All entries start out empty and only two are filled. Index 9 is i = 1, j = 2, at another angle
  // than index 0, so the two normals differ and it is their number that is too small.
  std::vector<std::optional<Vec3>> two(c.normals.size());
  two[0] = c.normals[0];
  two[9] = c.normals[9];
  EXPECT_FALSE(analytic::fit_revolution(c.points, two, true));
  // A flat disc: every normal along the axis, so no normal line places it.
  const auto disc = sample(Surface::Plane{Frame{}}, -1.0, 1.0, -1.0, 1.0);
  // Neither shape may be made up from parallel normals, so both settings of the flag are tried.
  EXPECT_FALSE(analytic::fit_revolution(disc.points, disc.normals, true));
  EXPECT_FALSE(analytic::fit_revolution(disc.points, disc.normals, false));
}

// The sheet has a single face, which is why the callers below ask best_fit for face 0.
Solid sheet(NurbsSurface s) {
  auto body = cadkernel::ops::bodies::sheet_from_surface(std::move(s));
  EXPECT_TRUE(body.has_value());
  return std::move(*body);
}

// Turns the curve about the z axis through the origin by an angle in radians, so the curves passed
// in lie in the plane y = 0, clear of the axis.
NurbsSurface revolved(const NurbsCurve& meridian, double angle) {
  return NurbsSurface::revolve(meridian, {0, 0, 0}, {0, 0, 1}, angle).value();
}

TEST(BestFit, NurbsPatchesOfEachKind) {
  // A planar patch with uneven control points is still a plane.
  const auto plane = NurbsSurface::new_(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1},
                                        {{{0, 0, 1}, {0, 3, 1}}, {{1, 0.5, 1}, {1.5, 3, 1}}, {{4, 0, 1}, {4, 3, 1}}},
                                        {{1, 1}, {2, 1}, {1, 1}})
                         .value();
  struct Case {
    const char* name;
    NurbsSurface surface;
    std::uint8_t kind;
  };
  // x maps to X and y to Z, so an arc at angle t runs through (3 cos t, 0, 3 sin t). Between −0.6
  // and 0.9 the cosine stays positive and the patch misses both poles.
  const Frame meridian_plane{{}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  // The same orientation moved to X = 8: with tube radius 2 the arc stays between X = 6 and 10,
  // off the axis, which gives major radius 8 and minor radius 2.
  const Frame tube_plane{{8, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const std::vector<Case> cases{
      {"plane", plane, 0},
      {"quarter cylinder r5", revolved(NurbsCurve::from_line({5, 0, 0}, {5, 0, 8}), PI / 2), 1},
      {"cone", revolved(NurbsCurve::from_line({2, 0, 0}, {4, 0, 3}), 2.0), 2},
      {"sphere patch", revolved(NurbsCurve::from_circle_arc(meridian_plane, 3.0, -0.6, 0.9).value(), 1.5), 3},
      {"torus patch", revolved(NurbsCurve::from_circle_arc(tube_plane, 2.0, -1.0, 2.5).value(), 1.2), 4},
  };
  for (const auto& c : cases) {
    const auto fit = analytic::best_fit(sheet(c.surface), 0);
    ASSERT_TRUE(fit) << c.name;
    EXPECT_EQ(fit->kind, c.kind) << c.name;
    EXPECT_LE(fit->deviation, 1e-9) << c.name;
  }
  const auto cyl = analytic::best_fit(sheet(cases[1].surface), 0);
  EXPECT_NEAR(cyl->surface.as<Surface::Cylinder>()->r, 5.0, 1e-9);
  const auto torus = analytic::best_fit(sheet(cases[4].surface), 0);
  EXPECT_NEAR(torus->surface.as<Surface::Torus>()->major, 8.0, 1e-9);
  EXPECT_NEAR(torus->surface.as<Surface::Torus>()->minor, 2.0, 1e-9);
  EXPECT_NEAR(std::abs(torus->surface.as<Surface::Torus>()->f.z.z), 1.0, 1e-9);
  const auto cone = analytic::best_fit(sheet(cases[2].surface), 0);
  // The line goes from radius 2 to 4 over a height of 3, so the half angle is atan(2/3), about
  // 0.588.
  EXPECT_NEAR(cone->surface.as<Surface::Cone>()->a, std::atan(2.0 / 3.0), 1e-9);
  const auto ball = analytic::best_fit(sheet(cases[3].surface), 0);
  EXPECT_NEAR(ball->surface.as<Surface::Sphere>()->r, 3.0, 1e-9);
  EXPECT_LE(ball->surface.as<Surface::Sphere>()->f.o.length(), 1e-9);

  // A freeform bump fits nothing exactly: the smallest deviation wins and is reported.
  const auto bump = NurbsSurface::new_(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1},
                                       {{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
                                        {{1, 0, 0}, {1, 1, 0.5}, {1, 2, 0}},
                                        {{2, 0, 0}, {2, 1, 0}, {2, 2, 0.3}}},
                                       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}})
                        .value();
  const auto rough = analytic::best_fit(sheet(bump), 0);
  ASSERT_TRUE(rough);
  EXPECT_GT(rough->deviation, 1e-3);
  // The samples are grid points inside the face: at least the inner ones, at most the whole grid.
  const auto worst_on = [&](int lo, int hi) {
    // Walks the 13 × 13 grid at steps of 1/12: lo 1 and hi 11 give the 121 inner points, 0 and 12
    // all 169. Rim points may or may not count as inside the face, so the deviation is only
    // bounded from both sides.
    double worst = 0.0;
    for (int i = lo; i <= hi; ++i)
      for (int j = lo; j <= hi; ++j) worst = std::max(worst, std::abs(rough->surface.sdf(bump.eval(i / 12.0, j / 12.0))));
    return worst;
  };
  EXPECT_GE(rough->deviation, worst_on(1, 11));
  EXPECT_LE(rough->deviation, worst_on(0, 12));
}

TEST(BestFit, SliverAndAnalyticFacesGetNone) {
  // A thin ring on a flat patch: no grid point over its parameter box falls inside the ring.
  using cadkernel::topo::builder::Builder;
  using cadkernel::topo::builder::Piece;
  Builder b;
  const Frame c{{5, 5, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // With y and z reversed the circle runs clockwise from above, as the loop around a hole must.
  const Frame cw{{5, 5, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const auto ring = [&](const Frame& f, double r) {
    return std::vector<Piece>{{Curve::Circle{f, r}, 0.0, PI}, {Curve::Circle{f, r}, PI, 2 * PI}};
  };
  // The outer loop comes first, then the hole, leaving a ring 0.02 wide. Twelve steps across its
  // 8-wide box are 2/3 each, so squared distances from the centre are n · 4/9 with n whole. Lying
  // strictly between the circles takes n between 35.64 and 36, and there is none.
  const std::vector<std::vector<Piece>> loops{ring(c, 4.0), ring(cw, 3.98)};
  b.face_from_curves(Surface::Nurbs{std::make_shared<const NurbsSurface>(
                         cadkernel::support::bilinear({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}))},
                     false, loops, 1);
  const Solid sliver = std::move(b).checked().value();
  EXPECT_FALSE(analytic::best_fit(sliver, 0));
  // The cube's faces are already analytic, so there is nothing to fit and the result is empty.
  EXPECT_FALSE(analytic::best_fit(cadkernel::support::unit_cube(), 0));
}

}  // namespace
