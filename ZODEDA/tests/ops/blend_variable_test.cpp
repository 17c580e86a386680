// Variable-radius fillets: constant laws against the closed form, a 1-to-3 law either way round, concave
// edges, shared vertices, repeated edges, and every refusal by its sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::fillet_variable;
using cadkernel::ops::blend::VariableRadius;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::topo::Solid;
using Laws = std::vector<VariableRadius>;

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;

using blend_fixture::box;
using blend_fixture::edge_near;
using blend_fixture::l_block;
using blend_fixture::spandrel;

// The law of the edge through mid with radius ra at its end a and rb at the other end.
VariableRadius law(const Solid& s, Vec3 mid, Vec3 a, double ra, double rb) {
  const std::size_t e = edge_near(s, mid);
  return s.vertices[s.edges[e].v0].distance(a) < 1e-9 ? VariableRadius::linear(e, ra, rb)
                                                      : VariableRadius::linear(e, rb, ra);
}

Solid box30() { return box({0, 0, 0}, {10, 20, 30}); }

double volume_of(const Solid& s, const Laws& laws, const std::string& what) {
  const auto r = fillet_variable(s, laws);
  EXPECT_TRUE(r.has_value()) << what << ": " << (r ? "" : r.error().message());
  if (!r) return NAN;
  expect_valid(*r, what);
  return volume(*r);
}

TEST(FilletVariable, ConstantLawsMatchTheRoundOfOneRadius) {
  const Solid b = box30();
  const Solid l = l_block();
  const Vec3 mid{10, 0, 15};
  EXPECT_NEAR(volume_of(b, {law(b, mid, {10, 0, 0}, 2, 2)}, "convex"), 6000 - spandrel(2) * 30, 1e-9 * 6000);
  EXPECT_NEAR(volume_of(l, {law(l, {10, 5, 10}, {10, 0, 10}, 2, 2)}, "concave"), 3000 + spandrel(2) * 10,
              1e-9 * 3000);
  EXPECT_NEAR(6000 - spandrel(2) * 30, 5974.247780, 1e-6);
}

TEST(FilletVariable, OneToThreeEitherWayRound) {
  const Solid b = box30();
  const Vec3 mid{10, 0, 15};
  for (const bool reversed : {false, true}) {
    const std::string what = reversed ? "3 at z = 0" : "1 at z = 0";
    const double v = volume_of(b, {law(b, mid, {10, 0, 0}, reversed ? 3 : 1, reversed ? 1 : 3)}, what);
    EXPECT_NEAR(v, 5972.1426, 1e-4 * 5972.1426) << what;
  }
}

TEST(FilletVariable, ConcaveEdgeFilledBetweenItsEnds) {
  const Solid l = l_block();
  const double v = volume_of(l, {law(l, {10, 5, 10}, {10, 0, 10}, 1, 2)}, "concave 1 to 2");
  // Filled with at least the round of the smaller radius and at most that of the larger, nothing outside
  // the block's length.
  EXPECT_GT(v, 3000 + spandrel(1) * 10);
  EXPECT_LT(v, 3000 + spandrel(2) * 10);
}

TEST(FilletVariable, EdgesThroughOneVertexAndRepeats) {
  const Solid b = box30();
  const Vec3 corner{10, 0, 30};
  const VariableRadius upright = law(b, {10, 0, 15}, corner, 2, 1);
  // A varying round meeting a constant one at the corner.
  const VariableRadius along_y = law(b, {10, 10, 30}, corner, 2, 2);
  const auto both = fillet_variable(b, Laws{upright, along_y});
  ASSERT_TRUE(both.has_value()) << both.error().message();
  expect_valid(*both, "two edges at a corner");
  EXPECT_LT(volume(*both), volume_of(b, {upright}, "upright alone"));

  EXPECT_DOUBLE_EQ(volume_of(b, {upright, upright}, "listed twice"), volume_of(b, {upright}, "listed once"));
  const auto none = fillet_variable(b, Laws{});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->faces.size(), b.faces.size());
  EXPECT_NEAR(volume(*none), 6000, 1e-9 * 6000);
}

// Rounds growing away from one corner from the same radius there: their cones both rest on the face they
// share and touch where their rulings on it cross, so the second cut meets the first round at a tangent
// contact. Each pair of laws gives one valid body lying between the rounds of the smaller and of the larger
// constant radius.
TEST(FilletVariable, ConesTouchingNearACorner) {
  const Solid b = box30();
  const Vec3 corner{10, 0, 30};
  struct Case {
    double at_corner, upright_end, top_end;
  };
  for (const Case c : {Case{1, 2, 2}, Case{2, 1, 3}, Case{2, 3, 1}, Case{1, 3, 2}}) {
    const std::string what =
        std::to_string(c.at_corner) + " to " + std::to_string(c.upright_end) + " and " + std::to_string(c.top_end);
    const auto laws = [&](double r0, double r1, double r2) {
      return Laws{law(b, {10, 0, 15}, corner, r0, r1), law(b, {10, 10, 30}, corner, r0, r2)};
    };
    const double v = volume_of(b, laws(c.at_corner, c.upright_end, c.top_end), what);
    const double lo = std::min({c.at_corner, c.upright_end, c.top_end});
    const double hi = std::max({c.at_corner, c.upright_end, c.top_end});
    EXPECT_LT(v, volume_of(b, laws(lo, lo, lo), what + " smallest"));
    EXPECT_GT(v, volume_of(b, laws(hi, hi, hi), what + " largest"));
  }
  // The third edge at the corner as well.
  const Laws three{law(b, {10, 0, 15}, corner, 2, 1), law(b, {10, 10, 30}, corner, 2, 1),
                   law(b, {5, 0, 30}, corner, 2, 1)};
  EXPECT_LT(volume_of(b, three, "three edges"), volume_of(b, {three[0], three[1]}, "two of them"));
}

TEST(FilletVariable, Refusals) {
  const Solid b = box30();
  const Solid cyl = *prim::make_cylinder(Frame{}, 5, 10);
  std::size_t seam = cyl.edges.size();
  for (std::size_t i = 0; i < cyl.edges.size(); ++i)
    if (cyl.edges[i].curve.as<cadkernel::geom::curve::Curve::Line>()) seam = i;
  ASSERT_LT(seam, cyl.edges.size());
  const std::size_t e = edge_near(b, {10, 0, 15});
  const Vec3 corner{10, 0, 30};
  const VariableRadius too_big = law(b, {0, 0, 15}, {0, 0, 0}, 15, 15);
  struct Case {
    std::string name;
    const Solid* solid;
    Laws laws;
    std::string reason;
  };
  const std::string ends = "radii are supported at the edge's two ends only (so far)";
  const Case cases[] = {
      {"no edge", &b, {VariableRadius::linear(12, 2, 2)}, "no edge 12"},
      {"middle station", &b, {VariableRadius{e, {{0, 2}, {0.5, 3}, {1, 4}}}}, ends},
      {"end at 0.9", &b, {VariableRadius{e, {{0, 2}, {0.9, 4}}}}, ends},
      {"zero", &b, {VariableRadius::linear(e, 0, 2)}, "radii must be positive, got 0 and 2"},
      {"NaN", &b, {VariableRadius::linear(e, 2, NAN)}, "radii must be positive, got 2 and NaN"},
      {"inf", &b, {VariableRadius::linear(e, 2, INFINITY)}, "radii must be positive, got 2 and inf"},
      // The clash is found before the first law's geometry (which would not fit) is tried.
      {"radii clash at a vertex", &b,
       {too_big, law(b, {10, 0, 15}, corner, 2, 1), law(b, {10, 10, 30}, corner, 2.5, 1)},
       "edges meeting at Vec3 { x: 10.0, y: 0.0, z: 30.0 } ask for radii 2 and 2.5 there"},
      // 2 and 2.000005 at the shared corner pass the check; the law listed first then fails to fit.
      {"near-equal radii at a vertex", &b,
       {too_big, law(b, {10, 0, 15}, corner, 2, 1), law(b, {10, 10, 30}, corner, 2.000005, 1)},
       "the radius exceeds the adjacent face"},
      {"cylinder seam", &cyl, {VariableRadius::linear(seam, 1, 2)},
       "invalid input: only edges between planes are supported"},
      {"radius wider than the faces", &b, {too_big}, "the radius exceeds the adjacent face"},
  };
  for (const Case& c : cases) {
    const auto r = fillet_variable(*c.solid, c.laws);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput) << c.name;
    EXPECT_EQ(r.error().message(), "cannot fillet with variable radius: " + c.reason) << c.name;
  }
}

}  // namespace
