// Edges whose faces meet smoothly (where a round meets its face, between the arcs and sides of a slot, a
// cylinder's seams) are refused up front with a sentence naming the edge; edges that turn a little still go by their own
// rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::Blend;
using cadkernel::ops::blend::chamfer;
using cadkernel::ops::blend::fillet;
using cadkernel::ops::blend::meets_smoothly;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::volume;
using cadkernel::topo::Solid;

using blend_fixture::box;
using blend_fixture::edge_near;

Solid extruded(std::vector<Seg2> outer, double h) {
  return *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, std::move(outer), {}), h);
}

// A slot 10 between its arcs' centres, 4 wide, 4 tall: its sides run into its arcs tangentially at x = ±5.
Solid slot() {
  return extruded({Seg2::line({-5, -2}, {5, -2}), Seg2::arc({5, 0}, 2, -PI / 2, PI), Seg2::line({5, 2}, {-5, 2}),
                   Seg2::arc({-5, 0}, 2, PI / 2, PI)},
                  4);
}

// A 20 × 10 × 10 block whose front face folds by `turn` (radians) at x = 10, away from the material when the
// turn is positive (a convex edge, its faces at 180° less the turn), into it when negative (a concave one).
Solid folded(double turn) {
  const double rise = 10 * std::tan(turn);
  return extruded({Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {20, rise}), Seg2::line({20, rise}, {20, 10}),
                   Seg2::line({20, 10}, {0, 10}), Seg2::line({0, 10}, {0, 0})},
                  10);
}

std::string smooth_refusal(std::size_t e) {
  return fmt::format("cannot blend edge {}: {}", e, cadkernel::ops::blend::SMOOTH_EDGE);
}

TEST(SmoothEdge, RefusedWithASentenceNamingTheEdge) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  // One long edge rounded by 2: the round meets the faces beside it along x = 10 and y = 20.
  const auto rounded = fillet(b, std::vector<std::size_t>{edge_near(b, {10, 20, 15})}, 2);
  ASSERT_TRUE(rounded.has_value()) << rounded.error().message();
  // Every edge rounded by 2: the rounds also meet each other and the corners' spheres smoothly.
  std::vector<std::size_t> every(b.edges.size());
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
  const auto all_round = fillet(b, every, 2);
  ASSERT_TRUE(all_round.has_value()) << all_round.error().message();
  const Solid groove = slot();
  // The cylinder's side is made of two halves, meeting smoothly along two upright seams.
  const Solid cyl = *cadkernel::ops::primitives::make_cylinder(Frame{}, 5, 10);
  const double s = 2 * std::sqrt(0.5);

  struct Case {
    std::string name;
    const Solid* solid;
    Vec3 on;
  };
  std::vector<Case> cases{
      {"round meets the side", &*rounded, {10, 18, 15}},
      {"round meets the back", &*rounded, {8, 20, 15}},
      {"rounded box: round meets the top", &*all_round, {10, 10, 28}},
      {"rounded box: round meets a corner's sphere", &*all_round, {8 + s, 18 + s, 28}},
      {"slot: side into arc", &groove, {5, -2, 2}},
      {"slot: arc into side", &groove, {-5, 2, 2}},
  };
  std::size_t seams = 0;
  for (const auto& edge : cyl.edges)
    if (edge.curve.as<cadkernel::geom::curve::Curve::Line>()) {
      cases.push_back({"cylinder seam", &cyl, edge.curve.eval(0.5 * (edge.t0 + edge.t1))});
      ++seams;
    }
  EXPECT_EQ(seams, 2u);

  for (const Case& c : cases) {
    const Solid& solid = *c.solid;
    const std::size_t e = edge_near(solid, c.on);
    // With a sharp edge of the same body listed first, when it has one (the rounded box has none).
    std::vector<std::vector<std::size_t>> lists{{e}};
    for (std::size_t i = 0; i < solid.edges.size() && lists.size() == 1; ++i)
      if (!meets_smoothly(solid, i, Blend::Fillet{1}) && !meets_smoothly(solid, i, Blend::Chamfer{1}))
        lists.push_back({i, e});
    EXPECT_EQ(lists.size(), c.solid == &*all_round ? 1u : 2u) << c.name;
    for (const bool round : {true, false}) {
      EXPECT_TRUE(meets_smoothly(solid, e, round ? Blend(Blend::Fillet{1}) : Blend(Blend::Chamfer{1}))) << c.name;
      for (const auto& listed : lists) {
        const auto r = round ? fillet(solid, listed, 1) : chamfer(solid, listed, 1);
        ASSERT_FALSE(r.has_value()) << c.name << (round ? " fillet " : " chamfer ") << listed.size();
        EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput) << c.name;
        EXPECT_EQ(r.error().message(), smooth_refusal(e)) << c.name << (round ? " fillet " : " chamfer ") << listed.size();
      }
    }
  }
}

// Faces at 179° are not smooth for a blend of everyday size: each is blended, taking away the sliver between
// the corner and the blend, r²(tan(θ/2) − θ/2) for a fillet and d²·sin θ / 2 for a chamfer, along the edge.
// Only a blend so small it would leave the edge by under the linear tolerance finds the faces smooth.
TEST(SmoothEdge, NearlySmoothEdgesGoByTheirOwnRules) {
  const double turn = PI / 180;
  for (const double sign : {1.0, -1.0}) {
    const Solid block = folded(sign * turn);
    const std::size_t e = edge_near(block, {10, 0, 5});
    const double whole = volume(block);
    for (const double size : {0.5, 2.0, 5.0}) {
      const std::string name = fmt::format("turn {} size {}", sign, size);
      const std::vector<std::size_t> one{e};
      EXPECT_FALSE(meets_smoothly(block, e, Blend::Fillet{size})) << name;
      EXPECT_FALSE(meets_smoothly(block, e, Blend::Chamfer{size})) << name;
      // A convex edge's blend cuts the sliver away, a concave one's fills it.
      const auto f = fillet(block, one, size);
      ASSERT_TRUE(f.has_value()) << name << ": " << f.error().message();
      cadkernel::support::expect_valid(*f);
      const double sliver = size * size * (std::tan(turn / 2) - turn / 2) * 10;
      EXPECT_NEAR(sign * (whole - volume(*f)), sliver, 1e-3 * sliver + 1e-9) << name;
      const auto c = chamfer(block, one, size);
      ASSERT_TRUE(c.has_value()) << name << ": " << c.error().message();
      cadkernel::support::expect_valid(*c);
      const double wedge = size * size * std::sin(turn) / 2 * 10;
      EXPECT_NEAR(sign * (whole - volume(*c)), wedge, 1e-3 * wedge + 1e-9) << name;
    }
  }
  const Solid block = folded(turn);
  const std::size_t e = edge_near(block, {10, 0, 5});
  // A round of 0.005 stands 0.005 · (sec(θ/2) − 1) ≈ 1.9e-7 off the edge, under the tolerance; a chamfer of
  // 0.005 cuts 0.005 · sin(θ/2) ≈ 4.4e-5 deep, over it.
  EXPECT_TRUE(meets_smoothly(block, e, Blend::Fillet{0.005}));
  EXPECT_FALSE(meets_smoothly(block, e, Blend::Chamfer{0.005}));
  const auto tiny = fillet(block, std::vector<std::size_t>{e}, 0.005);
  ASSERT_FALSE(tiny.has_value());
  EXPECT_EQ(tiny.error().message(), smooth_refusal(e));
  // A sharp box edge and an edge of another number are no smooth edges; a refused size is refused as before.
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  EXPECT_FALSE(meets_smoothly(b, edge_near(b, {10, 20, 15}), Blend::Fillet{2}));
  EXPECT_FALSE(meets_smoothly(b, b.edges.size(), Blend::Fillet{2}));
  const auto zero = fillet(block, std::vector<std::size_t>{e}, 0.0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().message(), "blend size must be positive and finite");
}

}  // namespace
