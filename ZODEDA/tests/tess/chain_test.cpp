// Boundary chains in the parameter plane: unwrapping, poles of spheres and cones, and NURBS continuation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <random>

#include "../surface_fixture.hpp"
#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tess/chain.hpp"

namespace {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
// Declarations, not a directive: a file-local helper of the same name earlier in a unity batch would hide a
// name brought in by a directive.
using cadkernel::tess::chain::ChainPoint;
using cadkernel::tess::chain::map_chain;
using cadkernel::tess::chain::map_chain_into;
using cadkernel::tess::chain::unwrap;
using cadkernel::math::PI;

TEST(ChainUnwrap, IntoTheWindowAroundTheCentre) {
  struct Case {
    double x, c, want;
  };
  const Case cases[] = {
      {0.5, 0, 0.5}, {PI, 0, PI}, {-PI, 0, PI}, {3 * PI, 0, PI}, {-0.5, PI, 2 * PI - 0.5}, {7, 1, 7 - 2 * PI},
  };
  for (const auto& c : cases) EXPECT_NEAR(unwrap(c.x, c.c), c.want, 1e-12) << c.x << " about " << c.c;
}

TEST(ChainMapping, CylinderSeamIsContinuousAroundTheCentre) {
  const Surface s = Surface::Cylinder{Frame{}, 2.0};
  std::vector<Vec3> pts;
  for (double a : {2.8, 3.1, 3.4, 3.7}) pts.push_back({2 * std::cos(a), 2 * std::sin(a), 1.0});
  const auto got = map_chain(s, {PI, 0}, pts);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].at, i);
    EXPECT_NEAR(got[i].uv.x, 2.8 + 0.3 * double(i), 1e-12);
    EXPECT_NEAR(got[i].uv.y, 1.0, 1e-12);
  }
}

TEST(ChainMapping, SpherePolesTakeTheirNeighboursLongitude) {
  const double r = 3;
  const Surface s = Surface::Sphere{Frame{}, r};
  auto at = [&](double u, double v) { return Vec3{r * std::cos(v) * std::cos(u), r * std::cos(v) * std::sin(u), r * std::sin(v)}; };
  // Up a meridian to the north pole: the pole is kept (it ends the chain) with the meridian's u.
  const std::vector<Vec3> up{at(1.0, 0.0), at(1.0, 0.7), at(1.0, PI / 2)};
  const auto a = map_chain(s, {0, 0}, up);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NEAR(a[2].uv.x, 1.0, 1e-12);
  EXPECT_NEAR(a[2].uv.y, PI / 2, 1e-12);
  // Down from the pole: the first point takes the second's u, the last point is dropped.
  const std::vector<Vec3> down{at(0, PI / 2), at(2.0, 0.7), at(2.0, 0.0)};
  const auto b = map_chain(s, {0, 0}, down);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_NEAR(b[0].uv.x, 2.0, 1e-12);
  EXPECT_NEAR(b[1].uv.x, 2.0, 1e-12);
  // A lone pole sample stays; a lone ordinary one does not.
  EXPECT_EQ(map_chain(s, {0, 0}, std::vector<Vec3>{at(0, -PI / 2)}).size(), 1u);
  EXPECT_TRUE(map_chain(s, {0, 0}, std::vector<Vec3>{at(0, 0)}).empty());
}

TEST(ChainMapping, ConeApexIsAPole) {
  const Surface s = Surface::Cone{Frame{}, 1.0, PI / 4};
  // Apex at z = -1; a generator at angle 0.5 up from the apex.
  const Vec3 apex{0, 0, -1};
  const Vec3 rim{2 * std::cos(0.5), 2 * std::sin(0.5), 1};
  const auto got = map_chain(s, {0, 0}, std::vector<Vec3>{rim, (rim + apex) / 2, apex});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NEAR(got[2].uv.x, 0.5, 1e-12);
}

TEST(ChainMapping, NurbsChainFollowsTheSurface) {
  const auto bump = surface_fixture::bump();
  const Surface s = Surface::Nurbs{bump};
  std::vector<Vec3> pts;
  for (int i = 0; i <= 10; ++i) pts.push_back(bump->eval(0.1 + 0.08 * i, 0.3 + 0.04 * i));
  const auto got = map_chain(s, {0, 0}, pts);
  ASSERT_EQ(got.size(), 10u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].uv.x, 0.1 + 0.08 * double(i), 1e-7);
    EXPECT_NEAR(got[i].uv.y, 0.3 + 0.04 * double(i), 1e-7);
  }
}

// A sheet x = u, y = y(v), z = u y over a cubic y(v) that starts backwards at the slope −6e-5 without bending
// (y = −6e-5 v + ..., y'' = 0 at v = 0): Newton from the corner (1, 0) stalls there (the distance grows along
// v and the step runs off the side), though points up the side u = 1 lie within the tolerance of the corner.
// Each point of a chain running up or down that side still takes the v it was made at, not the corner's, which
// would fold the boundary back on itself there.
TEST(ChainMapping, NurbsChainBesideACornerWhereNewtonStallsTakesEachPointsOwnParameters) {
  namespace knot = cadkernel::geom::nurbs::knot;
  cadkernel::geom::nurbs::surface::Net ctrl(2, std::vector<Vec3>(4));
  cadkernel::geom::nurbs::surface::WeightNet w(2, std::vector<double>(4, 1.0));
  const double slope = 6e-5, ys[] = {0.0, -slope / 3, -2 * slope / 3, 1.0};
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 4; ++j) ctrl[i][j] = {double(i), ys[j], double(i) * ys[j]};
  const auto made =
      cadkernel::geom::nurbs::surface::NurbsSurface::new_(1, 3, knot::clamped_uniform(1, 2), knot::clamped_uniform(3, 4), ctrl, w);
  ASSERT_TRUE(made.has_value()) << made.error();
  const auto sheet = std::make_shared<const cadkernel::geom::nurbs::surface::NurbsSurface>(std::move(*made));
  const Surface s = Surface::Nurbs{sheet};
  const std::vector<double> vs{0.0, 0.015, 0.02, 0.03, 0.1, 0.4, 1.0};
  // The first two points lie within the tolerance of the corner, and Newton from it stays there.
  for (const double v : {0.015, 0.02}) {
    const Vec3 p = sheet->eval(1, v);
    ASSERT_LT((p - sheet->eval(1, 0)).length(), 1e-5);
    const auto [cu, cv] = sheet->closest_point_from(p, 1, 0);
    ASSERT_EQ(cv, 0.0) << "Newton leaves the corner for v " << v << ": the sheet no longer shows the stall";
  }
  for (const bool up : {true, false}) {
    std::vector<Vec3> pts;
    std::vector<double> made_at = vs;
    if (!up) std::reverse(made_at.begin(), made_at.end());
    for (const double v : made_at) pts.push_back(sheet->eval(1, v));
    const auto got = map_chain(s, {0, 0}, pts);
    ASSERT_EQ(got.size(), pts.size() - 1);
    for (const ChainPoint& c : got) {
      EXPECT_NEAR(c.uv.x, 1.0, 1e-9) << "point " << c.at << (up ? " up" : " down");
      EXPECT_NEAR(c.uv.y, made_at[c.at], 1e-9) << "point " << c.at << (up ? " up" : " down");
    }
  }
}

bool same_chain_bits(const std::vector<ChainPoint>& a, const std::vector<ChainPoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].at != b[i].at || std::memcmp(&a[i].uv, &b[i].uv, sizeof(Vec2)) != 0) return false;
  return true;
}

TEST(ChainMapping, KnownInteriorParametersGiveTheBitsOfMappingEveryPoint) {
  // As in meshing: the interior points' (u, v) come from a chain with other end points (the curve's ends, not
  // the vertices), and the ends, poles among them, are still mapped and repaired from the chain's own points.
  const Frame tilted{{1, -2, 0.5}, Vec3{0.6, 0.8, 0}, Vec3{-0.8, 0.6, 0}, Vec3{0, 0, 1}};
  const Surface surfaces[] = {Surface::Cylinder{tilted, 2.0}, Surface::Sphere{tilted, 3.0},
                              Surface::Cone{tilted, 1.0, PI / 5}, Surface::Torus{tilted, 4.0, 1.5},
                              Surface::Plane{tilted}};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::size_t poles = 0;
  for (const Surface& s : surfaces)
    for (int trial = 0; trial < 200; ++trial) {
      const std::size_t n = 2 + rng() % 12;
      const Vec2 centre{3 * unit(rng), 3 * unit(rng)};
      std::vector<Vec3> pts;
      for (std::size_t i = 0; i < n; ++i) pts.push_back(s.eval(centre.x + 4 * unit(rng), centre.y + unit(rng)));
      // Ends on the apex or a pole now and then.
      if (trial % 4 == 1 && (s.as<Surface::Sphere>() || s.as<Surface::Cone>()))
        pts[trial % 8 == 1 ? 0 : n - 1] =
            s.as<Surface::Sphere>() ? s.eval(0.3, PI / 2) : s.eval(0.3, -1.0 / std::tan(PI / 5));
      std::vector<Vec3> others = pts;
      others.front() = others.front() + Vec3{1e-3, -2e-3, 5e-4};
      others.back() = others.back() + Vec3{-1e-3, 1e-3, 2e-3};
      std::vector<ChainPoint> first;
      map_chain_into(s, centre, others, first);
      std::vector<Vec2> interior;
      for (const auto& c : first)
        if (c.at > 0 && c.at + 1 < n) interior.push_back(c.uv);
      ASSERT_EQ(interior.size(), n - 2);
      const auto want = map_chain(s, centre, pts);
      std::vector<ChainPoint> got;
      map_chain_into(s, centre, pts, got, interior);
      EXPECT_TRUE(same_chain_bits(got, want)) << "trial " << trial;
      poles += want.size() == n ? 1 : 0;
    }
  EXPECT_GT(poles, 20u);
}

TEST(ChainMapping, KnownInteriorParametersMustFitTheChain) {
  const Surface cylinder = Surface::Cylinder{Frame{}, 2.0};
  const std::vector<Vec3> pts{{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}};
  std::vector<ChainPoint> out;
  const std::vector<Vec2> one{{1, 0}}, two{{1, 0}, {2, 0}};
  EXPECT_THROW(map_chain_into(cylinder, {0, 0}, pts, out, one), base::InternalError);
  map_chain_into(cylinder, {0, 0}, pts, out, two);
  EXPECT_EQ(out[1].uv, two[0]);
  // On a NURBS surface a point's (u, v) follows from its neighbour's, so none can be known alone.
  const Surface bumpy = Surface::Nurbs{surface_fixture::bump()};
  EXPECT_THROW(map_chain_into(bumpy, {0, 0}, pts, out, two), base::InternalError);
}

}  // namespace
