// Solid builder: welding on the grid, edge reuse and direction, the no-length problem, face centres and
// window turning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "base/convert.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"

namespace cadkernel::topo::builder {
namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using cadkernel::math::PI;

Curve line(Vec3 a, Vec3 b) { return Curve::Line{a, (b - a).unit()}; }

TEST(BuilderVertex, WeldsWithinTheLinearToleranceAcrossCells) {
  struct Case {
    Vec3 a, b;
    bool same;
  };
  const Case cases[] = {
      {{3.6e-6, 0, 0}, {4.5e-6, 0, 0}, true},    // either side of a cell boundary
      {{-0.4e-6, 7, 7}, {0.5e-6, 7, 7}, true},   // across zero
      {{0, 0, 0}, {1e-6, 0, 0}, false},          // exactly the welding distance is apart
      {{0, 0, 0}, {0.6e-6, 0.6e-6, 0.6e-6}, false},  // closer per axis, 1.04e-6 in space
      {{1e300, -1e300, 0}, {1e300, -1e300, 0}, true},  // saturated cells still weld equal points
      {{5, 5, 5}, {5, 5, 5 + 8e-6}, false},
      {{NAN, 0, 0}, {NAN, 0, 0}, false},  // points without a position never weld
      {{INFINITY, 0, 0}, {INFINITY, 0, 0}, false},
  };
  for (const auto& c : cases) {
    Builder b;
    EXPECT_EQ(b.vertex(c.a), 0u);
    EXPECT_EQ(b.vertex(c.b) == 0u, c.same) << c.a << " " << c.b;
    if (c.same) {
      EXPECT_EQ(b.solid.vertices[0], c.a) << "a welded vertex keeps the first position";
    }
  }
}

TEST(BuilderVertex, FirstHitInScanOrderWinsOverACloserOne) {
  Builder b;
  EXPECT_EQ(b.vertex({0.2e-6, 0, 0}), 0u);   // cell 0, closer to the query
  EXPECT_EQ(b.vertex({-0.9e-6, 0, 0}), 1u);  // cell -1, scanned first
  EXPECT_EQ(b.vertex({0, 0, 0}), 1u);
  EXPECT_EQ(b.solid.vertices.size(), 2u);
}

// Points crowded about cell corners, checked against a brute-force reading of the welding rule: among all
// stored vertices in the 27 cells about the point and closer than the welding distance, the first by scan
// position (dx, then dy, then dz from -1 to 1), then by insertion order. The origins put the crowds about
// zero, at moderate sizes, straddling the size (2^30 mm) past which the builder welds on another grid, and
// far beyond it.
TEST(BuilderVertex, MatchesABruteForceScanNearCellCorners) {
  constexpr double CELL = 4e-6;
  const auto cell_of = [](double c) { return static_cast<__int128>(base::saturating_cast<std::int64_t>(std::floor(c / CELL))); };
  // The index the rule gives p, appending p to stored when nothing welds.
  const auto reference = [&](std::vector<Vec3>& stored, Vec3 p) {
    std::size_t want = stored.size();
    int best_rank = 27;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const Vec3 q = stored[i];
      const __int128 d[3] = {cell_of(q.x) - cell_of(p.x), cell_of(q.y) - cell_of(p.y), cell_of(q.z) - cell_of(p.z)};
      if (d[0] < -1 || d[0] > 1 || d[1] < -1 || d[1] > 1 || d[2] < -1 || d[2] > 1) continue;
      if (!(q.distance(p) < 1e-6)) continue;
      const int rank = static_cast<int>((d[0] + 1) * 9 + (d[1] + 1) * 3 + (d[2] + 1));
      if (rank < best_rank) best_rank = rank, want = i;
    }
    if (want == stored.size()) stored.push_back(p);
    return want;
  };
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> corner(-2, 2);
  std::uniform_real_distribution<double> off(-1.6e-6, 1.6e-6);
  std::uniform_int_distribution<int> pick(0, 3);
  for (const double origin : {0.0, -4e-3, 1000.0, 0x1p30, -0x1p30, 0x1p30 + 6e-6, 1e12}) {
    Builder b;
    std::vector<Vec3> stored;
    for (int n = 0; n < 1500; ++n) {
      const Vec3 p{origin + corner(rng) * CELL + off(rng), origin + corner(rng) * CELL + off(rng),
                   corner(rng) * CELL + off(rng)};
      ASSERT_EQ(b.vertex(p), reference(stored, p)) << p << " at call " << n;
      // Now and then an earlier point again, nudged within the welding distance.
      if (pick(rng) == 0) {
        const Vec3 q = stored[rng() % stored.size()] + Vec3{off(rng), off(rng), off(rng)} * 0.3;
        ASSERT_EQ(b.vertex(q), reference(stored, q)) << q;
      }
    }
  }
}

TEST(BuilderEdge, ZeroLengthEdgeIsMadeButFailsTheBody) {
  Builder b;
  const std::size_t a = b.vertex({0, 0, 5});
  const Coedge c = b.edge_between(line({0, 0, 5}, {1, 0, 5}), a, a, 0.0, 1.0);
  EXPECT_EQ(b.solid.edges.at(c.edge).v0, b.solid.edges.at(c.edge).v1);
  const std::size_t other = b.vertex({1, 2, 3});
  b.edge_between(line({1, 2, 3}, {1, 2, 4}), other, other, 0.0, 1.0);  // does not replace the first problem
  const auto r = std::move(b).checked();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "operation failed: an edge of the result has no length (both its ends at Vec3 { x: 0.0, y: 0.0, z: 5.0 })");
}

TEST(BuilderEdge, StoresRangesAscendingAndReusesOppositeUses) {
  Builder b;
  const Vec3 p{0, 0, 0}, q{2, 0, 0};
  const std::size_t a = b.vertex(p), c = b.vertex(q);
  const Coedge there = b.edge_between(line(p, q), a, c, 0.0, 2.0);
  const Coedge back = b.edge_between(line(q, p), c, a, 0.0, 2.0);
  EXPECT_EQ(there, (Coedge{0, true}));
  EXPECT_EQ(back, (Coedge{0, false}));
  ASSERT_EQ(b.solid.edges.size(), 1u);

  // Descending parameters: the range is stored ascending with the ends swapped.
  const Vec3 r{0, 3, 0};
  const std::size_t d = b.vertex(r);
  const Coedge down = b.edge_between(line(r, p), a, d, 3.0, 0.0);
  EXPECT_EQ(down, (Coedge{1, false}));
  const Edge& e = b.solid.edges[1];
  EXPECT_EQ(e.t0, 0.0);
  EXPECT_EQ(e.t1, 3.0);
  EXPECT_EQ(e.v0, d);
  EXPECT_EQ(e.v1, a);

  // Equal parameters: (t, t) from b to a, not forward.
  const std::size_t f = b.vertex({0, 0, 7});
  const Coedge flat = b.edge_between(line({0, 0, 7}, {0, 0, 8}), a, f, 4.0, 4.0);
  EXPECT_FALSE(flat.fwd);
  EXPECT_EQ(b.solid.edges[flat.edge].v0, f);
  EXPECT_EQ(b.solid.edges[flat.edge].t0, 4.0);
  EXPECT_TRUE(std::move(b).checked().has_value());
}

TEST(BuilderEdge, TwoHalvesOfACircleStayTwoEdges) {
  Builder b;
  const Curve c = Curve::Circle{Frame{}, 1.0};
  const std::size_t a = b.vertex(c.eval(0.0)), d = b.vertex(c.eval(PI));
  const Coedge upper = b.edge_between(c, a, d, 0.0, PI);
  const Coedge lower = b.edge_between(c, d, a, PI, 2.0 * PI);
  EXPECT_NE(upper.edge, lower.edge);
  // The same upper half met again from the other end is the first edge, backwards.
  EXPECT_EQ(b.edge_between(c, d, a, PI, 0.0), (Coedge{upper.edge, false}));
}

TEST(BuilderFace, FromCurvesWeldsNearlyMeetingEnds) {
  Builder b;
  const Vec3 p{0, 0, 0}, q{1, 0, 0}, r{0, 1, 0};
  const Vec3 q2 = q + Vec3{0.5e-6, 0, 0};
  std::vector<std::vector<Piece>> loops{{{line(p, q), 0.0, 1.0},
                                         {line(q2, r), 0.0, (r - q2).length()},
                                         {line(r, p), 0.0, 1.0}}};
  const std::size_t f = b.face_from_curves(Surface::Plane{Frame{}}, false, loops, 9);
  const Solid s = std::move(b).checked().value();
  EXPECT_EQ(s.vertices.size(), 3u);
  EXPECT_EQ(s.edges.size(), 3u);
  ASSERT_EQ(s.faces.size(), 1u);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(s.faces[0].tag, 9u);
  for (const Coedge c : s.faces[0].loops.at(0)) EXPECT_TRUE(c.fwd);
  EXPECT_TRUE(validate::check(s, true).empty());
}

TEST(UvCenter, CircularMeanOfTheBoundary) {
  // A cylinder band bounded by two full circles: the sines cancel.
  Builder b;
  const Frame lo{}, hi{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Curve c0 = Curve::Circle{lo, 1.0}, c1 = Curve::Circle{hi, 1.0};
  const std::size_t a = b.vertex(c0.eval(0)), d = b.vertex(c1.eval(0));
  const std::vector<std::vector<Coedge>> band{{b.edge_between(c0, a, a, 0, 2 * PI)},
                                              {b.edge_between(c1, d, d, 2 * PI, 0)}};
  const Surface cyl = Surface::Cylinder{lo, 1.0};
  EXPECT_NEAR(uv_center(b.solid.edges, cyl, band).x, 0.0, 1e-12);
  EXPECT_EQ(uv_center(b.solid.edges, cyl, band).y, 0.0);

  // A boundary near u = 3 (around the seam at ±π).
  const Curve arc = Curve::Circle{lo, 1.0};
  const std::size_t e0 = b.vertex(arc.eval(2.8)), e1 = b.vertex(arc.eval(3.2));
  const std::vector<std::vector<Coedge>> near3{{b.edge_between(arc, e0, e1, 2.8, 3.2)}};
  EXPECT_NEAR(uv_center(b.solid.edges, cyl, near3).x, 3.0, 1e-9);

  // A plane samples nothing: a loop naming a missing edge is never read.
  const std::vector<std::vector<Coedge>> bogus{{Coedge{99, true}}};
  EXPECT_EQ(uv_center(b.solid.edges, Surface::Plane{lo}, bogus), (math::Vec2{0, 0}));
}

TEST(UvCenter, TorusPatchesCentreInBothDirections) {
  const Solid t = support::torus(5.0, 1.0);
  const math::Vec2 expected[] = {{PI / 2, PI / 2}, {PI / 2, -PI / 2}, {-PI / 2, PI / 2}, {-PI / 2, -PI / 2}};
  ASSERT_EQ(t.faces.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(t.faces[i].uv_center.x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(t.faces[i].uv_center.y, expected[i].y, 1e-9) << i;
  }
}

TEST(OrientWindow, MovesAWrongCentreByHalfAPeriod) {
  Solid s = support::cylinder(1.0, 2.0);
  const double good = s.faces[0].uv_center.x;
  EXPECT_NEAR(good, PI / 2, 1e-9);
  orient_window(s, 0);
  EXPECT_EQ(s.faces[0].uv_center.x, good) << "a passing window stays";
  s.faces[0].uv_center.x = good + PI;
  EXPECT_FALSE(validate::window_errors(s, 0, 1e-3).empty());
  orient_window(s, 0);
  EXPECT_EQ(s.faces[0].uv_center.x, good + 2 * PI);
  EXPECT_TRUE(validate::window_errors(s, 0, 1e-3).empty());

  // A face held apart from the solid is turned and tested on its own, the solid's face left as it is.
  s.faces[0].uv_center.x = good;
  Face apart = s.faces[0];
  apart.uv_center.x = good + PI;
  EXPECT_FALSE(validate::window_errors(s, apart, 0, 1e-3).empty());
  EXPECT_TRUE(validate::window_errors(s, 0, 1e-3).empty());
  orient_window(std::as_const(s), apart);
  EXPECT_EQ(apart.uv_center.x, good + 2 * PI);
  EXPECT_EQ(s.faces[0].uv_center.x, good);
  EXPECT_TRUE(validate::window_errors(s, apart, 0, 1e-3).empty());
}

TEST(OrientWindow, KeepsTheCentreWhenNothingPasses) {
  // A plane face turned the wrong way is only tested.
  Solid cube = support::unit_cube();
  cube.faces[0].reversed = !cube.faces[0].reversed;
  cube.faces[0].uv_center = {0.25, 0.5};
  orient_window(cube, 0);
  EXPECT_EQ(cube.faces[0].uv_center, (math::Vec2{0.25, 0.5}));

  // A slit on a cylinder has no area in any window.
  Builder b;
  const Vec3 p{1, 0, 0}, q{1, 0, 1};
  const std::size_t a = b.vertex(p), c = b.vertex(q);
  const Coedge up = b.edge_between(line(p, q), a, c, 0, 1);
  const Coedge down = b.edge_between(line(q, p), c, a, 0, 1);
  b.face_with_center(Surface::Cylinder{Frame{}, 1.0}, false, {{up, down}}, 0, 0.3, 0.0);
  Solid s = std::move(b).checked().value();
  orient_window(s, 0);
  EXPECT_EQ(s.faces[0].uv_center, (math::Vec2{0.3, 0.0}));
}

}  // namespace
}  // namespace cadkernel::topo::builder
