// Unions of a turned box with the piece a fillet's rolling ball leaves as it pivots on the box's bottom edge where
// that edge leaves a plane, the wall leaning back over the plane: the piece's round is tangent to the wall along a
// line, and its fitted curves on the round run into the wall tangentially at their ends on it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tolerance.hpp"
#include "support/checks.hpp"

namespace {

namespace grazing_edge {

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::OverEdge;
using cadkernel::topo::Solid;

// A w × d box from z0 to top about (cx, cy) turned by angle about the upright there, whose bottom edge leaves the
// plane x = X at height z0 and y = at; r the ball's radius.
struct PivotCase {
  double w, d, z0, top, angle, cx, cy, X, at, r;
};

// Once the union was refused with edges used one way: a crossing of the round's curves with the wall, found up to
// 1e-4 short of their ends on it, split them there. The piece only touches the box: the union's volume is the sum.
TEST(BooleanGrazingEdge, ThePivotingBallsPieceJoinsTheBoxItTouches) {
  const PivotCase cases[] = {
      {23.555285762491863, 9.1552074783066661, 3.6082358918239081, 27.675308430764442, 0.59010428667095527,
       61.951170427052524, 26.521491093585134, 62.082555218835431, 32.118806769105085, 1.9903751705018107},
      {10.744315071116027, 14.990816552381803, 11.753251636095134, 37.377690605938554, 1.1944127699190537,
       35.073075367699261, 29.392212462850559, 34.518344062831915, 23.834942701772793, 3.1183351467156859},
      {22.605513292174635, 14.775726020181992, 3.758330983859056, 41.293610930762405, 0.40063149442327711,
       51.944341588978425, 28.789524161311746, 53.262866715882296, 37.37114869238182, 3.7083453658156644}};
  for (const PivotCase& c : cases) {
    const std::string what = fmt::format("box {}x{} turned {} about ({}, {}), r {}", c.w, c.d, c.angle, c.cx, c.cy, c.r);
    SCOPED_TRACE(what);
    const Solid box = prim::make_box({c.cx - c.w / 2, c.cy - c.d / 2, c.z0}, {c.cx + c.w / 2, c.cy + c.d / 2, c.top})
                          ->transformed(Transform::rotation({c.cx, c.cy, 0}, {0, 0, 1}, c.angle));
    // The wall through the vertex, of the four the box's sides lie on.
    const Vec3 vertex{c.X, c.at, c.z0}, ex{std::cos(c.angle), std::sin(c.angle), 0}, ey{-ex.y, ex.x, 0};
    Vec3 wall;
    for (const auto& [n, half] : std::array{std::pair{ex, c.w / 2}, std::pair{ey, c.d / 2}})
      for (const double s : {-1.0, 1.0})
        if (std::abs((vertex - Vec3{c.cx, c.cy, c.z0}).dot(n * s) - half) < 1e-9) wall = n * s;
    ASSERT_LT(wall.x, 0) << "the wall leans back over the plane";
    const auto ball = OverEdge::new_(vertex, {1, 0, 0}, wall, {0, 0, -1}, c.r);
    ASSERT_TRUE(ball.has_value());
    ASSERT_TRUE(ball->folds());
    const auto piece = cadkernel::ops::blend::folded_pivot_piece(*ball, 0.5 * c.r, cadkernel::tol::LINEAR, 7);
    ASSERT_TRUE(piece.has_value()) << piece.error().display();
    cadkernel::support::expect_valid(*piece, what + ": the piece");
    const auto joined = boolean::union_(box, *piece);
    ASSERT_TRUE(joined.has_value()) << joined.error().display();
    cadkernel::support::expect_volume(*joined, c.w * c.d * (c.top - c.z0) + cadkernel::support::volume(*piece), what);
  }
}

}  // namespace grazing_edge

}  // namespace
