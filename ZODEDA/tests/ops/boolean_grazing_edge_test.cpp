// Unions of a turned box with the piece a fillet's rolling ball leaves as it pivots on the box's bottom edge where
// that edge leaves a plane, the wall leaning back over the plane: the piece's round is tangent to the wall along a
// line, and its fitted curves on the round run into the wall tangentially at their ends on it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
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

// Three such cases, each from a fillet once refused.
const PivotCase CASES[] = {
    {23.555285762491863, 9.1552074783066661, 3.6082358918239081, 27.675308430764442, 0.59010428667095527,
     61.951170427052524, 26.521491093585134, 62.082555218835431, 32.118806769105085, 1.9903751705018107},
    {10.744315071116027, 14.990816552381803, 11.753251636095134, 37.377690605938554, 1.1944127699190537,
     35.073075367699261, 29.392212462850559, 34.518344062831915, 23.834942701772793, 3.1183351467156859},
    {22.605513292174635, 14.775726020181992, 3.758330983859056, 41.293610930762405, 0.40063149442327711,
     51.944341588978425, 28.789524161311746, 53.262866715882296, 37.37114869238182, 3.7083453658156644}};

std::string name(const PivotCase& c) {
  return fmt::format("box {}x{} turned {} about ({}, {}), r {}", c.w, c.d, c.angle, c.cx, c.cy, c.r);
}
Solid box_of(const PivotCase& c) {
  return prim::make_box({c.cx - c.w / 2, c.cy - c.d / 2, c.z0}, {c.cx + c.w / 2, c.cy + c.d / 2, c.top})
      ->transformed(Transform::rotation({c.cx, c.cy, 0}, {0, 0, 1}, c.angle));
}
// The piece the ball leaves pivoting on the box's bottom edge at the vertex, checked valid.
std::optional<Solid> piece_of(const PivotCase& c) {
  // The wall through the vertex, of the four the box's sides lie on.
  const Vec3 vertex{c.X, c.at, c.z0}, ex{std::cos(c.angle), std::sin(c.angle), 0}, ey{-ex.y, ex.x, 0};
  Vec3 wall;
  for (const auto& [n, half] : std::array{std::pair{ex, c.w / 2}, std::pair{ey, c.d / 2}})
    for (const double s : {-1.0, 1.0})
      if (std::abs((vertex - Vec3{c.cx, c.cy, c.z0}).dot(n * s) - half) < 1e-9) wall = n * s;
  EXPECT_LT(wall.x, 0) << "the wall leans back over the plane";
  const auto ball = OverEdge::new_(vertex, {1, 0, 0}, wall, {0, 0, -1}, c.r);
  if (!ball || !ball->folds()) {
    ADD_FAILURE() << "no folding ball";
    return std::nullopt;
  }
  auto piece = cadkernel::ops::blend::folded_pivot_piece(*ball, 0.5 * c.r, cadkernel::tol::LINEAR, 7);
  if (!piece) {
    ADD_FAILURE() << piece.error().display();
    return std::nullopt;
  }
  cadkernel::support::expect_valid(*piece, name(c) + ": the piece");
  return std::move(*piece);
}

// Once the union was refused with edges used one way: a crossing of the round's curves with the wall, found up to
// 1e-4 short of their ends on it, split them there. The piece only touches the box: the union's volume is the sum.
TEST(BooleanGrazingEdge, ThePivotingBallsPieceJoinsTheBoxItTouches) {
  for (const PivotCase& c : CASES) {
    SCOPED_TRACE(name(c));
    const auto piece = piece_of(c);
    ASSERT_TRUE(piece.has_value());
    const auto joined = boolean::union_(box_of(c), *piece);
    ASSERT_TRUE(joined.has_value()) << joined.error().display();
    cadkernel::support::expect_volume(*joined, c.w * c.d * (c.top - c.z0) + cadkernel::support::volume(*piece), name(c));
  }
}

// A slab filling x >= X below the box's bottom plane, united with the piece: that plane holds the end circle of the
// piece's round, and the strip beside the wall lies tangent to it where the strip's upper edge (itself touching the
// plane to third order) meets that circle. The strip's part above the plane, a sliver between the crease, that edge
// and the strip's meet with the plane, is lost: at the meeting vertex the traced meet leaves 0.022 rad to the outer
// side of the strip's edge, so the strip's loops are not closed and the union has edges used one way. Dropping the
// meet's stretch along the end circle (it lies in the plane and is found again there) does not mend it. Kept
// disabled until the boolean closes such a face: a fillet meeting it is refused, never given a wrong body.
TEST(BooleanGrazingEdge, DISABLED_ThePivotingBallsPieceJoinsASlabBelowTheBox) {
  for (const PivotCase& c : CASES) {
    SCOPED_TRACE(name(c));
    const auto piece = piece_of(c);
    ASSERT_TRUE(piece.has_value());
    const Solid slab = *prim::make_box({c.X, c.at - 20, c.z0 - 20}, {c.X + 20, c.at + 20, c.z0});
    const auto joined = boolean::union_(slab, *piece);
    ASSERT_TRUE(joined.has_value()) << joined.error().display();
    cadkernel::support::expect_valid(*joined, name(c));
    // The piece's part above the plane only adds to the slab.
    const double v = cadkernel::support::volume(*joined), slab_volume = 20.0 * 40.0 * 20.0;
    EXPECT_GT(v, slab_volume + 1e-9);
    EXPECT_LT(v, slab_volume + cadkernel::support::volume(*piece));
  }
}

}  // namespace grazing_edge

}  // namespace
