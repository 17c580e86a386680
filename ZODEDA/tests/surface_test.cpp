// Surfaces: evaluation against derivatives and normals, inversion round trips, signed distance along the
// normal, comparison, meridians, copies, the NURBS inversion cache and projection onto intersections.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "cadkernel/geom/placement.hpp"
#include "cadkernel/tolerance.hpp"
#include "surface_fixture.hpp"

namespace {

using cadkernel::geom::surface::Meridian;
using cadkernel::geom::surface::Probe;
using cadkernel::geom::surface::project_to_intersection;
using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using namespace surface_fixture;
namespace placement = cadkernel::geom::placement;
namespace nurbs_uv = cadkernel::geom::surface::nurbs_uv;
using cadkernel::math::PI;

void expect_within(Vec3 a, Vec3 b, double tol, const std::string& what = "") {
  EXPECT_LE(a.distance(b), tol) << what << ": " << a << " vs " << b;
}

struct Sampler {
  std::mt19937_64 rng{20261216};
  double in(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  std::pair<double, double> uv(const Named& n) { return {in(n.u0, n.u1), in(n.v0, n.v1)}; }
};

TEST(Surface, DerivativesMatchFiniteDifferencesAndNormalIsTheirCross) {
  Sampler rnd;
  const double h = 1e-6;
  for (const auto& n : all()) {
    for (int k = 0; k < 40; ++k) {
      const auto [u, v] = rnd.uv(n);
      const auto [su, sv] = n.s.derivs(u, v);
      expect_within(su, (n.s.eval(u + h, v) - n.s.eval(u - h, v)) / (2 * h), 1e-6, n.name + " Su");
      expect_within(sv, (n.s.eval(u, v + h) - n.s.eval(u, v - h)) / (2 * h), 1e-6, n.name + " Sv");
      const Vec3 normal = n.s.normal(u, v);
      EXPECT_NEAR(normal.length(), 1.0, 1e-12) << n.name;
      expect_within(normal, su.cross(sv).unit(), 1e-9, n.name + " normal");
    }
  }
}

// The combined evaluation stands in for eval and derivs in hot loops, so it must give their very bits,
// also outside the usual parameter boxes and at the special angles.
TEST(Surface, CombinedEvaluationGivesTheBitsOfEvalAndDerivs) {
  Sampler rnd;
  auto bits = [](Vec3 p) {
    return std::array{std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
                      std::bit_cast<std::uint64_t>(p.z)};
  };
  const std::vector<std::pair<double, double>> fixed = {{0.0, 0.0}, {PI, -PI / 2}, {-PI, PI / 2}, {1e-300, -0.0},
                                                        {40.0, -25.0}};
  for (const auto& n : all()) {
    for (int k = 0; k < 60 + static_cast<int>(fixed.size()); ++k) {
      const auto [u, v] = k < 60 ? rnd.uv(n) : fixed[static_cast<std::size_t>(k - 60)];
      const auto [at, su, sv] = n.s.eval_derivs(u, v);
      const auto [du, dv] = n.s.derivs(u, v);
      EXPECT_EQ(bits(at), bits(n.s.eval(u, v))) << n.name << " at " << u << ", " << v;
      EXPECT_EQ(bits(su), bits(du)) << n.name << " Su at " << u << ", " << v;
      EXPECT_EQ(bits(sv), bits(dv)) << n.name << " Sv at " << u << ", " << v;
    }
  }
}

// Face meshing takes a new point's position and normal from one call, so it must give the very bits of eval
// and normal: every kind, also on frames that are not orthonormal, with negative radii and angles, and at the
// special parameters (the sign of a zero, NaN and infinity included). Any NaN matches any NaN: which operand's
// NaN a product of two passes on is the compiler's choice, in eval as well.
TEST(Surface, EvalWithNormalGivesTheBitsOfEvalAndNormal) {
  std::mt19937_64 rng(20261220);
  auto bits = [](Vec3 p) {
    auto one = [](double x) { return std::isnan(x) ? ~std::uint64_t{0} : std::bit_cast<std::uint64_t>(x); };
    return std::array{one(p.x), one(p.y), one(p.z)};
  };
  std::vector<Surface> surfaces;
  for (const auto& n : all()) surfaces.push_back(n.s);
  std::uniform_real_distribution<double> coord(-3.0, 3.0);
  auto vec = [&] { return Vec3{coord(rng), coord(rng), coord(rng)}; };
  for (int k = 0; k < 6; ++k) {
    // Skewed axes of unequal lengths.
    const Frame f{vec(), vec(), vec(), vec()};
    // Radii and angles that are not powers of two, so that a regrouped product rounds differently.
    const double sign = k % 2 ? -1.0 : 1.0;
    std::uniform_real_distribution<double> size(0.3, 4.0), angle(0.1, 1.4);
    surfaces.push_back(Surface::Plane{f});
    surfaces.push_back(Surface::Cylinder{f, sign * size(rng)});
    surfaces.push_back(Surface::Cone{f, sign * size(rng), (k % 3 ? 1.0 : -1.0) * angle(rng)});
    surfaces.push_back(Surface::Cone{f, -0.0, angle(rng)});
    surfaces.push_back(Surface::Sphere{f, sign * size(rng)});
    surfaces.push_back(Surface::Torus{f, sign * size(rng), (k % 3 ? 1.0 : -1.0) * size(rng)});
    surfaces.push_back(Surface::Torus{f, size(rng), sign * size(rng)});
  }
  const std::array<double, 10> special{0.0, -0.0, PI, -PI, PI / 2, 1e-300, 40.0, 1e22, NAN, INFINITY};
  std::uniform_real_distribution<double> wide(-8.0, 8.0);
  for (const Surface& s : surfaces) {
    for (int k = 0; k < 120; ++k) {
      const double u = k % 7 == 0 ? special[rng() % special.size()] : wide(rng);
      const double v = k % 5 == 0 ? special[rng() % special.size()] : wide(rng);
      const auto [at, n] = s.eval_with_normal(u, v);
      EXPECT_EQ(bits(at), bits(s.eval(u, v))) << "surface kind " << s.kind.index() << " at " << u << ", " << v;
      EXPECT_EQ(bits(n), bits(s.normal(u, v))) << "surface kind " << s.kind.index() << " normal at " << u << ", " << v;
    }
  }
}

// The box growing by eval point by point gives, a outer and b inner.
cadkernel::math::BBox grown(const Surface& s, const std::vector<double>& us, const std::vector<double>& vs,
                            std::span<const bool> inside, cadkernel::math::BBox box) {
  for (std::size_t a = 0; a < us.size(); ++a)
    for (std::size_t b = 0; b < vs.size(); ++b)
      if (inside[b * us.size() + a]) box.grow(s.eval(us[a], vs[b]));
  return box;
}

// The box of a masked grid must be the very box that growing by eval point by point gives, signs of zero
// included: frames along the axes with negative and signed-zero parts, the special angles, NaN parameters,
// empty and prefilled boxes, and rows inside at different points.
TEST(Surface, GridBoxGivesTheBitsOfGrowingPointByPoint) {
  using cadkernel::math::BBox;
  std::mt19937_64 rng(20261220);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const auto bits = [](const BBox& b) {
    return std::array{std::bit_cast<std::uint64_t>(b.min.x), std::bit_cast<std::uint64_t>(b.min.y),
                      std::bit_cast<std::uint64_t>(b.min.z), std::bit_cast<std::uint64_t>(b.max.x),
                      std::bit_cast<std::uint64_t>(b.max.y), std::bit_cast<std::uint64_t>(b.max.z)};
  };
  std::vector<Surface> surfaces;
  for (const auto& n : all()) surfaces.push_back(n.s);
  const std::array<Vec3, 6> axes{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
  const std::array<Vec3, 4> origins{{{0, 0, 0}, {-0.0, -0.0, -0.0}, {0, -0.0, 2}, {-3, 0, -0.0}}};
  for (int k = 0; k < 24; ++k) {
    const Vec3 x = axes[pick(6)];
    Vec3 y = axes[pick(6)];
    while (std::fabs(y.dot(x)) > 0.5) y = axes[pick(6)];
    const Frame f{origins[pick(4)], x, y, x.cross(y) * (k % 2 ? -1.0 : 1.0)};
    surfaces.push_back(Surface::Sphere{f, k % 3 ? 2.0 : -2.0});
    surfaces.push_back(Surface::Torus{f, 3.0, k % 4 ? 1.0 : -1.0});
    surfaces.push_back(Surface::Torus{f, k % 3 ? 1.0 : 0.0, 1.0});
  }
  const std::array<double, 11> special{0.0, -0.0, PI, -PI, PI / 2, -PI / 2, 2 * PI, 1e-300, 40.0, NAN, INFINITY};
  std::size_t cases = 0, zero_bounds = 0;
  for (const Surface& s : surfaces) {
    for (int round = 0; round < 12; ++round) {
      const std::size_t n = 1 + pick(round < 10 ? 17 : 40), m = 1 + pick(round < 10 ? 17 : 40);
      std::vector<double> us(n), vs(m);
      for (auto* list : {&us, &vs})
        for (double& t : *list)
          t = pick(3) == 0 ? special[pick(round < 6 ? 8 : special.size())]
                           : std::uniform_real_distribution<double>(-4.0, 4.0)(rng);
      // Whole rows inside, alike rows, and scattered points.
      std::vector<bool> mask(n * m);
      for (std::size_t b = 0; b < m; ++b)
        for (std::size_t a = 0; a < n; ++a)
          mask[b * n + a] = round % 3 == 0 ? true : round % 3 == 1 ? (a + b / 3) % 4 != 0 : pick(3) != 0;
      const std::unique_ptr<bool[]> inside(new bool[n * m]);
      for (std::size_t i = 0; i < n * m; ++i) inside[i] = mask[i];
      BBox start;
      if (round % 2) {
        start.grow(Vec3{0.0, -0.0, 0.5});
        start.grow(Vec3{-0.0, 0.0, -0.5});
      }
      const BBox want = grown(s, us, vs, std::span<const bool>(inside.get(), n * m), start);
      BBox got = start;
      s.grow_by_grid(got, us, vs, std::span<const bool>(inside.get(), n * m));
      EXPECT_EQ(bits(got), bits(want)) << "surface kind " << s.kind.index() << " round " << round;
      ++cases;
      for (const double c : {want.min.x, want.min.y, want.min.z, want.max.x, want.max.y, want.max.z})
        zero_bounds += c == 0.0;
    }
  }
  // The signed zeros, where the order of growing decides the bits, must come up often.
  EXPECT_GT(zero_bounds, cases / 8);
  // A row whose zeros alternate in sign: z is +0 where the radial's z is +0 and -0 where it is -0 (both the cosine
  // and the sine of u negative), at v = -0 about an origin at z = -0. The last one grown, -0, must win.
  const Surface torus = Surface::Torus{Frame{{0.0, 0.0, -0.0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 3.0, 1.0};
  const std::vector<double> us{0.5, -2.5, 1.0, -2.0}, vs{-0.0, 0.3};
  const bool all_inside[8] = {true, true, true, true, true, true, true, true};
  const BBox want = grown(torus, us, vs, all_inside, BBox{});
  ASSERT_EQ(std::bit_cast<std::uint64_t>(want.min.z), std::bit_cast<std::uint64_t>(-0.0));
  BBox got;
  torus.grow_by_grid(got, us, vs, all_inside);
  EXPECT_EQ(bits(got), bits(want));
}

TEST(Surface, PointToParametersToPointRoundTrips) {
  Sampler rnd;
  for (const auto& n : all()) {
    for (int k = 0; k < 60; ++k) {
      const auto [u, v] = rnd.uv(n);
      const Vec3 p = n.s.eval(u, v);
      const auto [iu, iv] = n.s.uv(p);
      EXPECT_NEAR(iu, u, 1e-9) << n.name;
      EXPECT_NEAR(iv, v, 1e-9) << n.name;
      expect_within(n.s.project(p), p, 1e-9, n.name);
    }
  }
}

// Off the surface along the normal by less than the radius of curvature, the point inverts to the same
// parameters and its signed distance is the offset.
TEST(Surface, SignedDistanceAndGradientAlongTheNormal) {
  Sampler rnd;
  for (const auto& n : all()) {
    for (int k = 0; k < 60; ++k) {
      const auto [u, v] = rnd.uv(n);
      const double d = rnd.in(-0.3, 0.3);
      const Vec3 p = n.s.eval(u, v) + d * n.s.normal(u, v);
      EXPECT_NEAR(n.s.sdf(p), d, 1e-8) << n.name;
      const auto g = n.s.grad(p);
      ASSERT_TRUE(g.has_value()) << n.name;
      expect_within(*g, n.s.normal(u, v), 1e-7, n.name + " grad");
      const auto [iu, iv] = n.s.uv(p);
      EXPECT_NEAR(iu, u, 1e-7) << n.name;
      EXPECT_NEAR(iv, v, 1e-7) << n.name;
    }
  }
}

TEST(Surface, AngularParametersStayInHalfOpenRangeAtTheSeam) {
  const Frame f;
  for (const Surface& s : {Surface{Surface::Cylinder{f, 1.0}}, Surface{Surface::Sphere{f, 1.0}},
                           Surface{Surface::Torus{f, 3.0, 1.0}}, Surface{Surface::Cone{f, 1.0, 0.3}}}) {
    EXPECT_EQ(s.uv({-2.0, -0.0, 0.0}).first, PI);
    EXPECT_EQ(s.uv({-2.0, 0.0, 0.0}).first, PI);
    EXPECT_LT(s.uv({-2.0, -1e-9, 0.0}).first, 0.0);
  }
  // Inside the torus hole the tube angle is π, not −π.
  EXPECT_EQ(Surface(Surface::Torus{f, 3.0, 1.0}).uv({1.0, 0.0, -0.0}).second, PI);
}

TEST(Surface, DegenerateGradients) {
  const Frame f = tilted();
  const Surface cyl = Surface::Cylinder{f, 2.0};
  const Vec3 on_axis = f.o + 3.0 * f.z;
  EXPECT_FALSE(cyl.grad(on_axis).has_value());
  EXPECT_NEAR(cyl.sdf(on_axis), -2.0, 1e-12);

  const Surface sphere = Surface::Sphere{f, 2.5};
  EXPECT_FALSE(sphere.grad(f.o).has_value());
  EXPECT_EQ(sphere.sdf(f.o), -2.5);

  const Surface cone = Surface::Cone{f, 2.0, 0.4};
  EXPECT_FALSE(cone.grad(f.o - f.z).has_value());
  const Surface torus = Surface::Torus{f, 3.0, 1.0};
  EXPECT_FALSE(torus.grad(f.o).has_value());
  EXPECT_NEAR(torus.sdf(f.o), 2.0, 1e-12);
  // On the tube's centre circle the distance is −minor and there is no direction.
  const Surface upright = Surface::Torus{Frame{}, 3.0, 1.0};
  EXPECT_FALSE(upright.grad({0.0, 3.0, 0.0}).has_value());
  EXPECT_EQ(upright.sdf({0.0, 3.0, 0.0}), -1.0);
  EXPECT_TRUE(Surface(Surface::Plane{f}).grad(f.o).has_value());
}

TEST(Surface, AxesAndSingularPoints) {
  const Frame f = tilted();
  const Surface sphere = Surface::Sphere{f, 2.0};
  const auto poles = sphere.singular_points();
  ASSERT_EQ(poles.size(), 2u);
  expect_within(poles[0], f.o + 2.0 * f.z, 1e-15);
  expect_within(poles[1], f.o - 2.0 * f.z, 1e-15);
  EXPECT_TRUE(sphere.singular_axis(f.o + 5.0 * f.z + 0.9e-6 * f.x));
  EXPECT_FALSE(sphere.singular_axis(f.o + 1.1e-6 * f.x));

  const auto pointed = Surface(Surface::Cone{f, 0.0, 0.5}).singular_points();
  ASSERT_EQ(pointed.size(), 1u);
  expect_within(pointed[0], f.o, 0.0);
  const Surface cone = Surface::Cone{f, 1.0, PI / 4};
  expect_within(cone.singular_points()[0], f.o - f.z, 1e-12);
  expect_within(cone.eval(0.7, -1.0), f.o - f.z, 1e-12);

  for (const auto& n : analytic()) {
    const auto axis = n.s.axis();
    EXPECT_EQ(axis.has_value(), n.name != "plane") << n.name;
    if (axis) {
      EXPECT_EQ(axis->second, f.z);
    }
  }
  EXPECT_FALSE(Surface(Surface::Cylinder{f, 1.0}).singular_axis(f.o));
  EXPECT_TRUE(Surface(Surface::Plane{f}).singular_points().empty());
  EXPECT_FALSE(Surface(Surface::Nurbs{bump()}).axis().has_value());
}

TEST(Surface, NurbsPolesAreSingular) {
  // A bilinear triangle: the whole last row collapsed to one point.
  cadkernel::geom::nurbs::surface::Net ctrl{{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 0}}};
  auto made = NurbsSurface::new_(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, ctrl, {{1, 1}, {1, 1}});
  ASSERT_TRUE(made.has_value());
  const Surface s = Surface::Nurbs{std::make_shared<const NurbsSurface>(*made)};
  ASSERT_EQ(s.singular_points(), (std::vector<Vec3>{{1, 0, 0}}));
  EXPECT_TRUE(s.singular_axis({1, 0, 0.5e-6}));
  EXPECT_FALSE(s.singular_axis({1, 0, 2e-6}));
}

TEST(Surface, SameAs) {
  const Frame f = tilted();
  Frame flipped = f;
  flipped.z = -f.z;
  flipped.y = -f.y;
  Frame moved = f;
  moved.o = f.o + 1e-5 * f.z;
  Frame slid = f;
  slid.o = f.o + 3.0 * f.x - 2.0 * f.y;
  const Frame tilt = Frame::new_(f.o, f.z + 0.01 * f.x, f.x);
  Frame down = f;
  down.z = -f.z;
  down.o = f.o + 7.0 * f.z;
  // The same cone placed by another frame: moved along the axis with the radius grown to match.
  Frame along = f;
  along.o = f.o + 2.0 * f.z;
  const double a = 0.4;

  struct Case {
    std::string name;
    Surface a, b;
    std::optional<bool> want;
  };
  const std::vector<Case> cases{
      {"plane itself", Surface::Plane{f}, Surface::Plane{f}, true},
      {"plane slid in itself", Surface::Plane{f}, Surface::Plane{slid}, true},
      {"plane flipped", Surface::Plane{f}, Surface::Plane{flipped}, false},
      {"plane moved 1e-5", Surface::Plane{f}, Surface::Plane{moved}, std::nullopt},
      {"plane tilted", Surface::Plane{f}, Surface::Plane{tilt}, std::nullopt},
      {"cylinder reversed axis", Surface::Cylinder{f, 2.0}, Surface::Cylinder{down, 2.0}, true},
      {"cylinder radius", Surface::Cylinder{f, 2.0}, Surface::Cylinder{f, 2.00001}, std::nullopt},
      {"cylinder off axis", Surface::Cylinder{f, 2.0}, Surface::Cylinder{slid, 2.0}, std::nullopt},
      {"cone same apex", Surface::Cone{f, 2.0, a}, Surface::Cone{along, 2.0 + 2.0 * std::tan(a), a}, true},
      {"cone reversed axis", Surface::Cone{f, 2.0, a}, Surface::Cone{down, 2.0, a}, std::nullopt},
      {"cone angle", Surface::Cone{f, 2.0, a}, Surface::Cone{f, 2.0, a + 1e-5}, std::nullopt},
      {"sphere other frame", Surface::Sphere{f, 2.0}, Surface::Sphere{tilt, 2.0}, true},
      {"sphere moved", Surface::Sphere{f, 2.0}, Surface::Sphere{moved, 2.0}, std::nullopt},
      {"torus reversed axis", Surface::Torus{f, 3.0, 1.0}, Surface::Torus{flipped, 3.0, 1.0}, true},
      {"torus tilted", Surface::Torus{f, 3.0, 1.0}, Surface::Torus{tilt, 3.0, 1.0}, std::nullopt},
      {"torus minor", Surface::Torus{f, 3.0, 1.0}, Surface::Torus{f, 3.0, 1.1}, std::nullopt},
      {"kinds differ", Surface::Sphere{f, 2.0}, Surface::Cylinder{f, 2.0}, std::nullopt},
      {"nurbs equal data", Surface::Nurbs{bump()}, Surface::Nurbs{bump()}, true},
      {"nurbs differ", Surface::Nurbs{bump()}, Surface::Nurbs{bump(1e-9)}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.same_as(c.b), c.want) << c.name;
  const Surface shared = Surface::Nurbs{bump()};
  EXPECT_EQ(shared.same_as(shared), std::optional<bool>(true));
}

TEST(Surface, ExactEquality) {
  const Frame f = tilted();
  Frame nudged = f;
  nudged.o.x = std::nextafter(f.o.x, 10.0);
  const auto net = bump();
  EXPECT_EQ(Surface(Surface::Plane{f}), Surface(Surface::Plane{f}));
  EXPECT_NE(Surface(Surface::Plane{f}), Surface(Surface::Plane{nudged}));
  EXPECT_NE(Surface(Surface::Cylinder{f, 1.0}), Surface(Surface::Sphere{f, 1.0}));
  EXPECT_NE(Surface(Surface::Cone{f, 1.0, 0.3}), Surface(Surface::Cone{f, 1.0, 0.30000000001}));
  EXPECT_NE(Surface(Surface::Torus{f, 3.0, 1.0}), Surface(Surface::Torus{f, 1.0, 3.0}));
  EXPECT_EQ(Surface(Surface::Nurbs{net}), Surface(Surface::Nurbs{net}));
  EXPECT_EQ(Surface(Surface::Nurbs{net}), Surface(Surface::Nurbs{bump()}));
  EXPECT_NE(Surface(Surface::Nurbs{net}), Surface(Surface::Nurbs{bump(1e-12)}));
}

TEST(Surface, Meridians) {
  const Frame f = tilted();
  const Vec3 q = f.o - 2.0 * f.z + 1e-7 * f.x;  // on the axis within tolerance, below the frame
  using L = Meridian::Line;
  using C = Meridian::Circle;
  const auto plane = Surface(Surface::Plane{f}).meridian(q, -f.z);
  ASSERT_TRUE(plane.has_value());
  EXPECT_NEAR(std::get<L>(plane->kind).p.y, -2.0, 1e-12);
  EXPECT_EQ(std::get<L>(plane->kind).d, (Vec2{1.0, 0.0}));
  const auto cyl = Surface(Surface::Cylinder{f, 2.0}).meridian(q, f.z);
  ASSERT_TRUE(cyl.has_value());
  EXPECT_EQ(std::get<L>(cyl->kind).p.x, 2.0);
  EXPECT_NEAR(std::get<L>(cyl->kind).p.y, 2.0, 1e-12);
  EXPECT_EQ(std::get<L>(cyl->kind).d, (Vec2{0.0, 1.0}));
  const auto cone = Surface(Surface::Cone{f, 2.0, 0.4}).meridian(q, -f.z);
  ASSERT_TRUE(cone.has_value());
  EXPECT_EQ(std::get<L>(cone->kind).d, (Vec2{std::sin(0.4), -std::cos(0.4)}));
  const auto torus = Surface(Surface::Torus{f, 3.0, 1.0}).meridian(q, f.z);
  ASSERT_TRUE(torus.has_value());
  EXPECT_EQ(std::get<C>(torus->kind).c.x, 3.0);
  EXPECT_EQ(std::get<C>(torus->kind).r, 1.0);

  // A sphere centred on the axis has a meridian about any direction through its centre.
  const Surface sphere = Surface::Sphere{f, 2.5};
  for (const Vec3 w : {f.x, f.y, Vec3{0.6, 0.0, 0.8}}) {
    const auto m = sphere.meridian(f.o - 4.0 * w, w);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(std::get<C>(m->kind).c.y, 4.0, 1e-12);
    EXPECT_EQ(std::get<C>(m->kind).r, 2.5);
  }
  EXPECT_FALSE(sphere.meridian(f.o + 1e-5 * f.x, f.z).has_value());
  // Parallel but 1e-5 away, or tilted: not a surface of revolution about that axis.
  EXPECT_FALSE(Surface(Surface::Cylinder{f, 2.0}).meridian(f.o + 1e-5 * f.x, f.z).has_value());
  EXPECT_FALSE(Surface(Surface::Cylinder{f, 2.0}).meridian(f.o, (f.z + 1e-3 * f.x).unit()).has_value());
  EXPECT_FALSE(Surface(Surface::Plane{f}).meridian(f.o, f.x).has_value());
  EXPECT_FALSE(Surface(Surface::Nurbs{bump()}).meridian(f.o, f.z).has_value());
}

// Meridian profiles swept about the axis reproduce the surface points.
TEST(Surface, MeridianProfilesDescribeTheSurface) {
  const Frame f = tilted();
  const Vec3 q = f.o + 1.5 * f.z;
  Sampler rnd;
  for (const auto& n : analytic()) {
    if (n.name == "plane") continue;
    const auto m = n.s.meridian(q, f.z);
    ASSERT_TRUE(m.has_value()) << n.name;
    for (int k = 0; k < 20; ++k) {
      const auto [u, v] = rnd.uv(n);
      const Vec3 p = n.s.eval(u, v);
      const Vec3 d = p - q;
      const Vec2 rz{(d - d.dot(f.z) * f.z).length(), d.dot(f.z)};
      if (const auto* line = std::get_if<Meridian::Line>(&m->kind)) {
        EXPECT_NEAR(line->d.cross(rz - line->p), 0.0, 1e-12) << n.name;
      } else {
        const auto& circle = std::get<Meridian::Circle>(m->kind);
        EXPECT_NEAR((rz - circle.c).length(), circle.r, 1e-12) << n.name;
      }
    }
  }
}

TEST(Surface, TransformedCopiesEvaluateToTransformedPoints) {
  Transform shift;
  shift.t = {4.0, -1.0, 2.0};
  const Transform t = Transform::rotation({1.0, 2.0, 3.0}, {0.2, -0.5, 1.0}, 1.1).then_after(shift);
  Sampler rnd;
  for (const auto& n : all()) {
    const Surface moved = n.s.transform(t);
    for (int k = 0; k < 20; ++k) {
      const auto [u, v] = rnd.uv(n);
      expect_within(moved.eval(u, v), t.apply(n.s.eval(u, v)), 1e-12, n.name);
      expect_within(moved.normal(u, v), t.apply_dir(n.s.normal(u, v)), 1e-12, n.name);
    }
  }
}

TEST(Surface, ScaledCopiesEvaluateToScaledPoints) {
  const Vec3 c{0.5, 1.0, -2.0};
  const double k = 2.5;
  Sampler rnd;
  for (const auto& n : all()) {
    const Surface big = n.s.scaled(c, k);
    for (int i = 0; i < 20; ++i) {
      const auto [u, v] = rnd.uv(n);
      // Lengths along the surface scale with it; angles do not.
      const bool u_len = n.name == "plane";
      const bool v_len = n.name == "plane" || n.name == "cylinder" || n.name == "cone";
      const Vec3 p = big.eval(u_len ? u * k : u, v_len ? v * k : v);
      expect_within(p, placement::scale_point(n.s.eval(u, v), c, k), 1e-11, n.name);
    }
  }
}

TEST(Surface, MirroredCopiesKeepTheOutsideAndFlipOneParameter) {
  const Vec3 p0{0.3, -1.0, 2.0};
  const Vec3 normal = Vec3{1.0, -2.0, 0.5}.unit();
  Sampler rnd;
  for (const auto& n : all()) {
    const Surface m = n.s.mirrored(p0, normal);
    for (int k = 0; k < 20; ++k) {
      const auto [u, v] = rnd.uv(n);
      double mu = -u, mv = v;
      if (n.name == "plane") mu = u, mv = -v;
      if (n.name == "nurbs") mu = 1.0 - u;  // u runs the other way over [0, 1]
      const Vec3 image = placement::reflect_point(n.s.eval(u, v), p0, normal);
      expect_within(m.eval(mu, mv), image, 1e-11, n.name);
      expect_within(m.normal(mu, mv), placement::reflect_dir(n.s.normal(u, v), normal), 1e-9, n.name);
      // The outside stays outside.
      const Vec3 out = n.s.eval(u, v) + 0.1 * n.s.normal(u, v);
      EXPECT_NEAR(m.sdf(placement::reflect_point(out, p0, normal)), 0.1, 1e-8) << n.name;
    }
  }
}

TEST(Surface, CopiesOfNurbsGetFreshPayloads) {
  const Surface s = Surface::Nurbs{bump()};
  (void)s.as<Surface::Nurbs>()->s->seed_grid();
  for (const Surface& copy : {s.scaled({}, 2.0), s.mirrored({}, {0, 0, 1}), s.transform(Transform{})}) {
    const auto* n = copy.as<Surface::Nurbs>();
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n->s, s.as<Surface::Nurbs>()->s);
    EXPECT_EQ(n->s->samples().built(), nullptr);
  }
}

// Control points of NURBS copies are mapped exactly, not passed through their weighted form.
TEST(Surface, NurbsCopiesMapControlPointsExactly) {
  const auto net = bump();
  const Surface s = Surface::Nurbs{net};
  const Surface big = s.scaled({}, 2.0);
  const auto& doubled = *big.as<Surface::Nurbs>()->s;
  const Surface back = s.mirrored({}, {0, 0, 1}).mirrored({}, {0, 0, 1});
  for (std::size_t i = 0; i < net->ctrl().size(); ++i) {
    for (std::size_t j = 0; j < net->ctrl()[i].size(); ++j) {
      EXPECT_EQ(doubled.ctrl()[i][j], 2.0 * net->ctrl()[i][j]);
    }
  }
  EXPECT_EQ(doubled.weights(), net->weights());
  EXPECT_EQ(back, s);
}

TEST(NurbsInversionCache, RepeatAnswersFromTheEntryWithoutSearching) {
  const Surface s = Surface::Nurbs{bump()};
  const Vec3 p{1.7, 1.2, 0.9};
  const auto first = s.uv(p);
  ASSERT_TRUE(nurbs_uv::LAST.has_value());
  EXPECT_EQ(nurbs_uv::LAST->uv, first);
  // A planted answer is returned as is: the repeat did not search.
  nurbs_uv::LAST->uv = {0.125, 0.25};
  EXPECT_EQ(s.uv(p), (std::pair<double, double>{0.125, 0.25}));
  // A point one bit away is searched again and overwrites the entry.
  const Vec3 q{std::nextafter(p.x, 2.0), p.y, p.z};
  const auto again = s.uv(q);
  EXPECT_NEAR(again.first, first.first, 1e-9);
  EXPECT_EQ(nurbs_uv::LAST->uv, again);
  // The entry belongs to this thread only.
  std::pair<double, double> other{};
  std::thread([&] {
    EXPECT_FALSE(nurbs_uv::LAST.has_value());
    other = s.uv(q);
  }).join();
  EXPECT_EQ(other, again);
}

// A surface freed and replaced by another at possibly the same address, with the same corner control
// points, must never get the freed surface's answer.
TEST(NurbsInversionCache, FreedSurfaceNeverAnswersForItsSuccessor) {
  const Vec3 p{2.0, 1.5, 1.0};
  std::weak_ptr<const NurbsSurface> gone;
  {
    const Surface a = Surface::Nurbs{bump()};
    gone = a.as<Surface::Nurbs>()->s;
    (void)a.uv(p);
    nurbs_uv::LAST->uv = {0.5, 0.5};  // mark the entry so a wrong hit shows
  }
  EXPECT_TRUE(gone.expired());
  for (int round = 0; round < 8; ++round) {
    // Interior lifted, corners kept: the corner-bits part of an address key would match.
    auto net = bump();
    auto ctrl = net->ctrl();
    for (std::size_t i = 1; i + 1 < ctrl.size(); ++i) {
      for (std::size_t j = 1; j + 1 < ctrl[i].size(); ++j) ctrl[i][j].z += 0.5;
    }
    auto made = NurbsSurface::new_(3, 3, net->knots_u(), net->knots_v(), ctrl, net->weights());
    ASSERT_TRUE(made.has_value());
    net.reset();
    const Surface b = Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*made))};
    const auto want = b.as<Surface::Nurbs>()->s->closest_point(p);
    EXPECT_EQ(b.uv(p), want);
    nurbs_uv::LAST->uv = {0.5, 0.5};
  }
}

TEST(Probe, AnalyticKindsGiveSdfAndGrad) {
  for (const auto& n : analytic()) {
    Probe probe(n.s);
    const Vec3 x{0.3, 0.2, 2.0};
    const auto [d, g] = probe.at(x);
    EXPECT_EQ(d, n.s.sdf(x)) << n.name;
    EXPECT_EQ(g, n.s.grad(x)) << n.name;
  }
}

TEST(Probe, NurbsFollowsAMovingPoint) {
  const Surface s = Surface::Nurbs{bump()};
  Probe probe(s);
  for (int k = 0; k < 30; ++k) {
    const double t = k / 29.0;
    const Vec3 x{0.5 + 3.0 * t, 0.4 + 2.0 * t, 0.8 - 1.2 * t};
    const auto [d, g] = probe.at(x);
    EXPECT_NEAR(d, s.sdf(x), 1e-9) << k;
    ASSERT_TRUE(g.has_value());
    EXPECT_NEAR(g->length(), 1.0, 1e-12);
    ASSERT_TRUE(probe.last.has_value());
    EXPECT_EQ(probe.last->p, x);
    EXPECT_NEAR(probe.last->d, std::abs(d), 0.0);
  }
}

TEST(ProjectToIntersection, PerpendicularPlanesMeetOnTheirLine) {
  const Frame f = tilted();
  const Surface a = Surface::Plane{f};
  const Surface b = Surface::Plane{Frame{f.o, f.y, f.z, f.x}};
  for (const Vec3 p : {Vec3{3.0, 1.0, -2.0}, Vec3{-40.0, 7.0, 12.0}, f.o}) {
    const auto x = project_to_intersection(a, b, p);
    ASSERT_TRUE(x.has_value());
    EXPECT_LT(std::abs(a.sdf(*x)), 1e-12);
    EXPECT_LT(std::abs(b.sdf(*x)), 1e-12);
    // The closest point of the line: only the component along the line is kept.
    expect_within(*x, f.o + (p - f.o).dot(f.y) * f.y, 1e-12);
  }
}

TEST(ProjectToIntersection, TangentAndCoincidentSurfacesFallBack) {
  const Frame f = tilted();
  const Surface s = Surface::Sphere{f, 2.0};
  // Identical spheres: every gradient pair is parallel; alternating projection lands on the sphere.
  const Vec3 p = f.o + Vec3{3.0, 1.0, 0.5};
  const auto x = project_to_intersection(s, s, p);
  ASSERT_TRUE(x.has_value());
  expect_within(*x, s.project(p), 1e-12);
  // Disjoint spheres: no common point.
  Frame far = f;
  far.o = f.o + 10.0 * f.x;
  EXPECT_FALSE(project_to_intersection(s, Surface::Sphere{far, 2.0}, p).has_value());
  // A start point on a cylinder's axis has no gradient there; alternating projection still finds the
  // circle where the plane cuts the cylinder.
  const Surface cyl = Surface::Cylinder{f, 1.0};
  const auto y = project_to_intersection(cyl, Surface::Plane{f}, f.o + 0.5 * f.z);
  ASSERT_TRUE(y.has_value());
  EXPECT_LT(std::abs(cyl.sdf(*y)), 1e-12);
  EXPECT_LT(std::abs((*y - f.o).dot(f.z)), 1e-12);
}

TEST(ProjectToIntersection, PlanesTouchingOrBarelyCuttingACylinderLandOnBoth) {
  // Where the gradients are all but parallel Newton stalls; the point still lands on both surfaces, on the
  // line nearest the start (the cut lines lie at ±w across the axis, w = sqrt(r² - (r - gap)²)).
  const Frame f = tilted();
  const double r = 2.0;
  const Surface cyl = Surface::Cylinder{f, r};
  for (const double gap : {0.0, 1e-9, 1e-6, 1e-4, 1e-2}) {
    const Surface plane = Surface::Plane{Frame::new_(f.o + (r - gap) * f.x, f.x, f.y)};
    const double w = std::sqrt(r * r - (r - gap) * (r - gap));
    for (const double across : {-0.3, -0.02, 0.01, 0.2}) {
      for (const double lift : {-0.1, 0.0, 0.05}) {
        const Vec3 start = f.o + (r + lift) * f.x + across * f.y + 1.5 * f.z;
        const auto x = project_to_intersection(cyl, plane, start);
        if (!x) ADD_FAILURE() << gap << " " << across << " " << lift;
        if (!x) continue;
        EXPECT_LT(std::abs(cyl.sdf(*x)), cadkernel::tol::LINEAR) << gap << " " << across << " " << lift;
        EXPECT_LT(std::abs(plane.sdf(*x)), cadkernel::tol::LINEAR) << gap << " " << across << " " << lift;
        // Off the lines by no more than a point within the linear tolerance of both can be: sqrt(2 r · tol).
        const double y = (*x - f.o).dot(f.y);
        EXPECT_LT(std::abs(std::abs(y) - w), std::sqrt(2.0 * r * cadkernel::tol::LINEAR) + 1e-9) << gap << " " << across;
        EXPECT_LT(std::abs(y), std::abs(across) + w + 0.05) << gap << " " << across;
      }
    }
  }
}

TEST(ProjectToIntersection, PairsOfKindsLandOnBoth) {
  const Frame f = tilted();
  const Frame side = Frame::new_(f.o + 0.5 * f.x, f.x + 0.3 * f.z, f.y);
  const std::vector<std::pair<Surface, Surface>> pairs{
      {Surface::Cylinder{f, 2.0}, Surface::Plane{side}},
      {Surface::Sphere{f, 2.5}, Surface::Cylinder{Frame::new_(f.o + f.x, f.y, f.z), 1.0}},
      {Surface::Torus{f, 3.0, 1.0}, Surface::Plane{Frame::new_(f.o + 0.2 * f.z, f.z, f.x)}},
      {Surface::Cone{f, 2.0, 0.4}, Surface::Plane{side}},
      {Surface::Nurbs{bump()}, Surface::Plane{Frame::new_({2.0, 1.5, 0.0}, {1.0, 0.2, 0.1}, {0, 1, 0})}},
  };
  Sampler rnd;
  int found = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [a, b] = pairs[i];
    for (int k = 0; k < 10; ++k) {
      // Start near a point of the first surface close to the second.
      const Vec3 seed = i == 4 ? Vec3{2.0 + rnd.in(-0.2, 0.2), 1.5 + rnd.in(-1.0, 1.0), rnd.in(-0.3, 0.3)}
                               : b.project(a.eval(rnd.in(-0.5, 0.5), rnd.in(-0.5, 0.5)));
      const auto x = project_to_intersection(a, b, seed);
      ASSERT_TRUE(x.has_value()) << i << " " << seed;
      EXPECT_LT(std::abs(a.sdf(*x)), 1e-6) << i;
      EXPECT_LT(std::abs(b.sdf(*x)), 1e-6) << i;
      ++found;
    }
  }
  EXPECT_EQ(found, 50);
}

}  // namespace
