// Fillets beside thin walls and near walls: a concave tool's back stays in the material, so nothing reaches
// through the wall's far face, and a convex tool's back stays in the air, so nothing notches a wall that stands
// closer than the tool's reach; against the spandrel's closed form and Pappus.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

#include "blend_fixture.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace blend_thin_wall {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

// The L (0, 0), (a, 0), (a, w), (b, w), (b, h), (0, h) extruded by depth: a foot of thickness w and a wall
// rising at x = b, with the concave edge at (b, w).
Solid l_profile(double a, double w, double b, double h, double depth) {
  const std::vector<Vec2> poly{{0, 0}, {a, 0}, {a, w}, {b, w}, {b, h}, {0, h}};
  std::vector<Seg2> sides;
  for (std::size_t i = 0; i < poly.size(); ++i) sides.push_back(Seg2::line(poly[i], poly[(i + 1) % poly.size()]));
  return *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, sides, {}), depth);
}

struct FilletedL {
  Solid body;
  double volume;
};

FilletedL filleted_l(double a, double w, double b, double h, double depth, double r, const std::string& name) {
  const Solid l = l_profile(a, w, b, h, depth);
  const std::vector<std::size_t> edge{blend_fixture::edge_near(l, {b, w, depth / 2})};
  auto f = cadkernel::ops::blend::fillet(l, edge, r);
  EXPECT_TRUE(f.has_value()) << name << ": " << (f ? "" : f.error().display());
  const double area = b * h + (a - b) * w;
  return {f ? std::move(*f) : Solid{}, (area + blend_fixture::spandrel(r)) * depth};
}

TEST(FilletThinWall, ConcaveFilletStaysOnTheNearSideOfAThinFoot) {
  // The foot is 3 thick, under r/√2 = 4.24: the tool's back point used to sit at (10.757, −1.243).
  const auto got = filleted_l(30, 3, 15, 30, 10, 6, "L r6");
  cadkernel::support::expect_volume(got.body, 5027.256661, "L r6");
  EXPECT_NEAR(got.volume, 5027.256661, 1e-6);
  EXPECT_EQ(got.body.faces.size(), 9u);
  for (const Vec3 v : got.body.vertices) EXPECT_GE(v.y, -1e-9) << v.debug();
}

TEST(FilletThinWall, RandomFeetAgainstTheSpandrel) {
  std::mt19937_64 rng(0x7415A11);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 8; ++k) {
    const double w = random_uniform(rng, 0.5, 4);
    // Mostly thinner than r/√2, where the old back point leaked; every fourth case thick enough not to.
    const double r = k % 4 == 3 ? random_uniform(rng, 0.5, 1.3) * w : random_uniform(rng, 1.5, 4) * w;
    const double b = random_uniform(rng, 5, 15), depth = random_uniform(rng, 3, 15);
    const double a = b + r + random_uniform(rng, 1, 10), h = w + r + random_uniform(rng, 1, 10);
    const std::string name = fmt::format("foot {} wall at {} r {}", w, b, r);
    const auto got = filleted_l(a, w, b, h, depth, r, name);
    cadkernel::support::expect_volume(got.body, got.volume, name);
    EXPECT_EQ(got.body.faces.size(), 9u) << name;
    for (const Vec3 v : got.body.vertices) EXPECT_GE(v.y, -1e-9) << name << " " << v.debug();
  }
}

// A plate 30 × 20 × 10 with a wall 3 thick rising to 25 at x = 30, and a boss of radius R standing to 15 on the
// plate `gap` short of the wall, its top rim rounded by r. The round takes the spandrel swept about the boss's
// axis: Pappus with the spandrel's centroid r·(10 − 3π)/(12 − 3π) in from the rim.
struct RoundedBoss {
  Solid body;
  double volume;
};

RoundedBoss rounded_boss(double big, double gap, double r, const std::string& name) {
  using cadkernel::ops::boolean::union_;
  const double cx = 30 - gap - big;
  const Solid plate = blend_fixture::box({0, 0, 0}, {30, 20, 10});
  const Solid wall = blend_fixture::box({30, 0, 0}, {33, 20, 25});
  const Solid boss = *cadkernel::ops::primitives::make_cylinder(Frame{{cx, 10, 10}}, big, 5);
  const Solid joined = *union_(*union_(plate, wall), boss);
  std::vector<std::size_t> rim;
  for (std::size_t e = 0; e < joined.edges.size(); ++e) {
    const auto& edge = joined.edges[e];
    const double z[] = {joined.vertices[edge.v0].z, edge.curve.eval((edge.t0 + edge.t1) / 2).z};
    if (std::abs(z[0] - 15) < 1e-9 && std::abs(z[1] - 15) < 1e-9) rim.push_back(e);
  }
  EXPECT_FALSE(rim.empty()) << name;
  auto f = cadkernel::ops::blend::fillet(joined, rim, r);
  EXPECT_TRUE(f.has_value()) << name << ": " << (f ? "" : f.error().display());
  const double in_from_rim = r * (10 - 3 * PI) / (12 - 3 * PI);
  const double cut = 2 * PI * (big - in_from_rim) * blend_fixture::spandrel(r);
  return {f ? std::move(*f) : Solid{}, 30 * 20 * 10 + 3 * 20 * 25 + PI * big * big * 5 - cut};
}

TEST(FilletThinWall, ConvexRoundBesideANearWallLeavesTheWallWhole) {
  // The rim's tool reached r/√2 beyond the rim and notched the wall 0.2 away with two cone faces.
  std::mt19937_64 rng(0xB055);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 6; ++k) {
    const double r = k == 0 ? 0.5 : random_uniform(rng, 0.3, 2);
    const double gap = k == 0 ? 0.2 : random_uniform(rng, 0.05, 0.65) * r;
    const double big = k == 0 ? 4 : random_uniform(rng, 2 * r, 8);
    const std::string name = fmt::format("boss {} gap {} r {}", big, gap, r);
    const auto got = rounded_boss(big, gap, r, name);
    cadkernel::support::expect_volume(got.body, got.volume, name);
    // Plate, wall and boss faces as before the round, and the round's torus; no face on the wall's inner side
    // but the plane.
    std::size_t on_wall = 0;
    for (const auto& face : got.body.faces)
      if (const auto* c = face.surface.as<cadkernel::geom::surface::Surface::Cone>(); c != nullptr) ++on_wall;
    EXPECT_EQ(on_wall, 0u) << name;
  }
}

}  // namespace blend_thin_wall

}  // namespace
