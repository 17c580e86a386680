// Unions of a turned box with the piece a fillet's rolling ball leaves as it pivots on the box's bottom edge where
// that edge leaves a plane, the wall leaning back over the plane: the piece's round is tangent to the wall along a
// line, and its fitted curves on the round run into the wall tangentially at their ends on it. Then unions of the
// piece with a slab below the box, whose top plane the piece's fitted strip beside the wall touches at a corner.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tolerance.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace grazing_edge {

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::OverEdge;
using cadkernel::topo::Solid;
using cadkernel::topo::facepoly::Loc;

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

// A slab filling x >= X below the box's bottom plane, placed by `place` with the piece.
struct SlabUnion {
  Solid slab, piece;
  Transform place;
  PivotCase c;
  // Inside the slab, by its own inequalities in the frame it was made in.
  bool in_slab(Vec3 p) const {
    const Vec3 q = place.inverse().apply(p);
    return q.x > c.X && q.x < c.X + 20 && q.y > c.at - 20 && q.y < c.at + 20 && q.z > c.z0 - 20 && q.z < c.z0;
  }
};

SlabUnion slab_union(const PivotCase& c, const Solid& piece, const Transform& place) {
  const Solid slab = *prim::make_box({c.X, c.at - 20, c.z0 - 20}, {c.X + 20, c.at + 20, c.z0});
  return {slab.transformed(place), piece.transformed(place), place, c};
}

// The union of the slab and the piece checked against the two bodies it is made of: valid, every sample point of
// a box about the piece inside it exactly where it lies inside the slab (by its inequalities) or the piece (by the
// piece's own point test), and its volume above the slab's that of the sampled points inside the piece only.
void expect_slab_union(const SlabUnion& u, const Solid& joined, std::uint64_t seed, const std::string& what) {
  cadkernel::support::expect_valid(joined, what);
  const auto in_joined = cadkernel::query::SolidIndex::new_(joined);
  const auto in_piece = cadkernel::query::SolidIndex::new_(u.piece);
  cadkernel::math::BBox box = u.piece.bbox();
  const Vec3 pad{0.1 * u.c.r, 0.1 * u.c.r, 0.1 * u.c.r};
  box.min -= pad;
  box.max += pad;
  const Vec3 size = box.max - box.min;
  std::mt19937_64 rng(seed);
  constexpr int N = 2000;
  int wrong = 0, above = 0;
  std::optional<Vec3> first_wrong;
  for (int i = 0; i < N; ++i) {
    const Vec3 p = box.min + Vec3{cadkernel::support::random_uniform(rng, 0, size.x),
                                  cadkernel::support::random_uniform(rng, 0, size.y),
                                  cadkernel::support::random_uniform(rng, 0, size.z)};
    // Inside the slab the union holds p whatever the piece says, and p adds nothing above it.
    const bool slab = u.in_slab(p), piece = !slab && in_piece.classify(p) == Loc::In;
    if ((in_joined.classify(p) == Loc::In) != (slab || piece)) {
      ++wrong;
      if (!first_wrong) first_wrong = p;
    }
    above += piece && !slab ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0) << what << ": the union and its bodies disagree, first at "
                      << (first_wrong ? first_wrong->debug() : std::string());
  // Fine meshes' volumes, whose error lies far below the sampling's; the slab's is exact.
  const double slab_volume = 20.0 * 40.0 * 20.0;
  const double added = cadkernel::tess::tessellate(joined, {1e-4, 0.3}).volume() - slab_volume;
  const double whole = size.x * size.y * size.z, f = static_cast<double>(above) / N;
  EXPECT_NEAR(added, f * whole, 4 * whole * std::sqrt(std::max(f * (1 - f), 1.0 / N) / N)) << what;
  EXPECT_GT(added, 0.0) << what;
  EXPECT_LT(added, cadkernel::tess::tessellate(u.piece, {1e-4, 0.3}).volume()) << what;
}

// The slab's top plane holds the end circle of the piece's round, and the strip beside the wall is tangent to it
// at the corner where the strip's edge along the crease (itself touching the plane to third order) meets that
// circle; the strip's part above the plane is a sliver between that edge and the strip's meet with the plane.
// The fitted strip folds over within a hair of that corner, where its parameters nearly degenerate: the turn
// there, read against the strip's sense at the corner itself, once took the strip's edge for the meet and left
// the strip's loops open (the union had edges used one way).
void joins_a_slab(const PivotCase& c) {
  SCOPED_TRACE(name(c));
  const auto piece = piece_of(c);
  ASSERT_TRUE(piece.has_value());
  const SlabUnion u = slab_union(c, *piece, Transform::identity());
  const auto joined = boolean::union_(u.slab, u.piece);
  ASSERT_TRUE(joined.has_value()) << joined.error().display();
  expect_slab_union(u, *joined, 11, name(c));
}

TEST(BooleanGrazingEdge, ThePivotingBallsPieceJoinsASlabBelowTheBoxFirstCase) { joins_a_slab(CASES[0]); }
TEST(BooleanGrazingEdge, ThePivotingBallsPieceJoinsASlabBelowTheBoxSecondCase) { joins_a_slab(CASES[1]); }
TEST(BooleanGrazingEdge, ThePivotingBallsPieceJoinsASlabBelowTheBoxThirdCase) { joins_a_slab(CASES[2]); }

// The same unions with the ball's radius changed by up to 10% and both bodies turned and moved a little, each draw
// against its bodies as above.
void grazing_unions(std::uint64_t seed, int draws) {
  std::mt19937_64 rng(seed);
  for (int k = 0; k < draws; ++k) {
    PivotCase c = CASES[std::uniform_int_distribution<std::size_t>(0, std::size(CASES) - 1)(rng)];
    c.r *= cadkernel::support::random_uniform(rng, 0.9, 1.1);
    const Vec3 axis = cadkernel::support::random_direction(rng);
    const double angle = cadkernel::support::random_uniform(rng, -0.3, 0.3);
    const Vec3 at{c.X, c.at, c.z0}, shift{cadkernel::support::random_uniform(rng, -3, 3),
                                        cadkernel::support::random_uniform(rng, -3, 3),
                                        cadkernel::support::random_uniform(rng, -3, 3)};
    Transform place = Transform::rotation(at, axis, angle);
    place.t += shift;
    const std::string what = fmt::format("{} turned {} about {} at the vertex, moved by {}", name(c), angle,
                                         axis.debug(), shift.debug());
    SCOPED_TRACE(what);
    const auto piece = piece_of(c);
    ASSERT_TRUE(piece.has_value());
    const SlabUnion u = slab_union(c, *piece, place);
    const auto joined = boolean::union_(u.slab, u.piece);
    ASSERT_TRUE(joined.has_value()) << joined.error().display();
    expect_slab_union(u, *joined, seed + static_cast<std::uint64_t>(k), what);
  }
}

TEST(BooleanGrazingEdge, NearbyPiecesJoinTurnedSlabsFirstDraws) { grazing_unions(0x6EA7E, 2); }
TEST(BooleanGrazingEdge, NearbyPiecesJoinTurnedSlabsSecondDraws) { grazing_unions(0x6EA7F, 2); }
TEST(BooleanGrazingEdge, NearbyPiecesJoinTurnedSlabsThirdDraws) { grazing_unions(0x6EA80, 2); }

// A half ring of fillet stuff about an upright axis standing on a box's top face at its front edge: the profile
// [R, R + r] × [0, r] less the disc of radius r about (R + r, r), turned half a turn about the axis through the
// front edge. Its round is tangent to the top face along the outer circle, whose ends are vertices of the ring on
// the front edge: that edge runs into the round tangentially at each, and the ring's foot lies on the top face
// and its ends on the front face. The round is a torus, or the spline face of the same points, whose crossing with
// the edge is found up to 1e-5 from the vertex, the farther the bodies lie from the origin. Each case is placed by
// a turn about a slanted axis, so no plane is square to the frame, and some are moved away from the origin.
struct RingOnEdge {
  double R, r, cx, angle;
  Vec3 axis, shift;
  // How far the ring is sunk into the box before it is placed, under the tolerance.
  double sink = 0;
};

// Each ring of the cases, an arc's or a spline's, joined with its box either way round: valid, and the volume the
// sum less at most the sunk ring's overlap.
void rings_join_boxes(std::span<const RingOnEdge> cases) {
  using cadkernel::math::Frame;
  using cadkernel::math::PI;
  using cadkernel::math::Vec2;
  using cadkernel::profile::Seg2;
  for (const bool spline : {false, true})
    for (const RingOnEdge& c : cases) {
      const std::string what = fmt::format("{} ring R {} r {} at {}, turned {} about {}, moved by {}, sunk {}",
                                           spline ? "spline" : "arc", c.R, c.r, c.cx, c.angle, c.axis.debug(),
                                           c.shift.debug(), c.sink);
      SCOPED_TRACE(what);
      const Frame f = Frame::new_({c.cx, 0, 0}, {0, -1, 0}, {1, 0, 0});
      // The quarter circle as an arc or as the rational spline of the same points.
      const Vec2 ctrl[] = {{c.R + c.r, 0}, {c.R, 0}, {c.R, c.r}};
      const auto quarter = cadkernel::profile::Spline2::new_(2, {0, 0, 0, 1, 1, 1}, ctrl, {1, std::sqrt(0.5), 1});
      ASSERT_TRUE(quarter.has_value()) << quarter.error().display();
      const std::vector<Seg2> loop{
          Seg2::line(Vec2{c.R, 0}, Vec2{c.R + c.r, 0}),
          spline ? Seg2::spline(*quarter) : Seg2::arc(Vec2{c.R + c.r, c.r}, c.r, -PI / 2, -PI / 2),
          Seg2::line(Vec2{c.R, c.r}, Vec2{c.R, 0})};
      const auto profile = cadkernel::profile::Profile::new_(f, loop, {});
      ASSERT_TRUE(profile.has_value()) << profile.error().display();
      const auto ring = cadkernel::ops::sweep::revolve(*profile, 0, 0, 0, 1, PI);
      ASSERT_TRUE(ring.has_value()) << ring.error().display();
      // The box on the ring's side of the plane y = 0.
      const double side = ring->bbox().max.y > c.r ? 1.0 : -1.0;
      const double L = 2 * c.cx, W = 2 * (c.R + c.r) + 1, H = 3;
      const auto box = prim::make_box({0, side > 0 ? 0 : -W, -H}, {L, side > 0 ? W : 0, 0});
      ASSERT_TRUE(box.has_value());
      Transform place = Transform::rotation({c.cx, 0, 0}, c.axis.unit(), c.angle);
      place.t += c.shift;
      Transform sunk = Transform::identity();
      sunk.t = {0, 0, -c.sink};
      const Solid a = box->transformed(place), b = ring->transformed(place.then_after(sunk));
      // Pappus: the profile's area r²(1 − π/4) times half the path of its centroid.
      const double moment = c.r * c.r * (c.R + c.r / 2) - PI * c.r * c.r / 4 * (c.R + c.r) + c.r * c.r * c.r / 3;
      const double ring_volume = PI * moment;
      cadkernel::support::expect_volume(b, ring_volume, what + ": the ring");
      for (const bool ring_first : {false, true}) {
        const auto joined = ring_first ? boolean::union_(b, a) : boolean::union_(a, b);
        if (!joined) {
          ADD_FAILURE() << (ring_first ? "ring first: " : "box first: ") << joined.error().display();
          continue;
        }
        // A sunk ring overlaps the box by at most its foot, a half annulus, times the sink.
        const double overlap = PI / 2 * ((c.R + c.r) * (c.R + c.r) - c.R * c.R) * c.sink;
        cadkernel::support::expect_valid(*joined, what);
        // Measured back at the origin: faces a sunk ring leaves apart by under the tolerance weigh in the volume
        // by their distance from it.
        const double got = cadkernel::support::volume(joined->transformed(place.inverse()));
        EXPECT_NEAR(got, L * W * H + ring_volume - overlap / 2,
                    overlap / 2 + 1e-9 * (L * W * H + ring_volume))
            << what;
      }
    }
}

TEST(BooleanGrazingEdge, AFilletRingOnABoxsEdgeJoinsItWithTheirVolumesSummed) {
  const RingOnEdge cases[] = {
      {2.0, 1.0, 5.0, 0.0, {0, 0, 1}, {}},
      {3.0, 2.5, 7.0, 0.37, {0.3, -0.5, 0.8}, {}},
      {1.25, 3.0, 6.0, 1.1, {-0.7, 0.2, 0.4}, {}},
      {4.0, 0.6, 6.5, 2.3, {0.1, 0.9, -0.3}, {}},
      {2.7, 1.9, 5.5, -0.8, {0.6, 0.6, 0.5}, {}},
      {2.0, 3.0, 7.0, 0.0, {0, 0, 1}, {45, -66, 27}},
      {3.0, 2.5, 7.0, 0.37, {0.3, -0.5, 0.8}, {90, 123, -75}},
      {1.25, 4.0, 6.0, 1.1, {-0.7, 0.2, 0.4}, {-180, 36, 24}},
      {4.0, 1.6, 8.5, 2.3, {0.1, 0.9, -0.3}, {270, -270, 270}},
      {2.7, 1.9, 5.5, -0.8, {0.6, 0.6, 0.5}, {18, 13.5, 6}},
      // Far from the origin.
      {2.0, 3.0, 7.0, 0.0, {0, 0, 1}, {150, -220, 90}},
      {1.25, 4.0, 6.0, 1.1, {-0.7, 0.2, 0.4}, {150, -220, 90}},
      {4.0, 1.6, 8.5, 2.3, {0.1, 0.9, -0.3}, {-210, 160, -120}},
  };
  rings_join_boxes(cases);
}

// The ring sunk into the box by less than the tolerance: the box's edge runs within it of the round for some 1e-3
// from the vertex, and its crossing with the round may be found anywhere there. Once it split off a sliver of the
// edge and the union was refused.
TEST(BooleanGrazingEdge, AFilletRingSunkUnderTheToleranceIntoABoxJoinsIt) {
  const RingOnEdge cases[] = {
      {2.0, 3.0, 7.0, 0.0, {0, 0, 1}, {}, 3e-7},
      {2.0, 3.0, 7.0, 0.37, {0.3, -0.5, 0.8}, {}, 6e-7},
      {3.0, 2.5, 7.0, 1.1, {-0.7, 0.2, 0.4}, {45, -66, 27}, 9e-7},
      {1.25, 4.0, 6.0, 2.3, {0.1, 0.9, -0.3}, {18, 13.5, 6}, 9e-7},
  };
  rings_join_boxes(cases);
}

}  // namespace grazing_edge

}  // namespace
