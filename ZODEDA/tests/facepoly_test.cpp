// Face parameter polygons: sampling, containment, nearest boundary, location, interior points and boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "support/bodies.hpp"
#include "support/hand_built.hpp"
#include "support/nurbs_forms.hpp"
#include "../src/topo/edge_samples.hpp"

namespace {

using namespace cadkernel::support;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Coedge;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using namespace cadkernel::topo::facepoly;
using cadkernel::math::PI;

// The square [0, 10]² in the xy plane (identity frame, so (u, v) = (x, y)), optionally with the
// clockwise square hole [4, 6]².
Solid square_face(bool with_hole, bool hole_ccw = false) {
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  std::vector<std::vector<Coedge>> loops{loop_through(s, {0, 1, 2, 3})};
  if (with_hole) {
    s.vertices.insert(s.vertices.end(), {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}});
    loops.push_back(hole_ccw ? loop_through(s, {4, 5, 6, 7}) : loop_through(s, {4, 7, 6, 5}));
  }
  s.faces.push_back(plane_face(Frame{}, std::move(loops), 1));
  return s;
}

// A plane face bounded by the full circle of radius 5 about the origin: one closed edge.
Solid disc_face() {
  Solid s;
  s.vertices = {{5, 0, 0}};
  s.edges.push_back(Edge{Curve(Curve::Circle{Frame{}, 5.0}), 0.0, 2 * PI, 0, 0});
  s.faces.push_back(plane_face(Frame{}, {{{0, true}}}));
  return s;
}

TEST(FacePoly, SquareLoopGivesItsCornersOnce) {
  const Solid s = square_face(false);
  const auto samples = loop_samples(s, s.faces[0], s.faces[0].loops[0], 0.1);
  ASSERT_EQ(samples.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(samples[i].p, s.vertices[i]);
    EXPECT_NEAR(samples[i].uv.x, s.vertices[i].x, 1e-12);
    EXPECT_NEAR(samples[i].uv.y, s.vertices[i].y, 1e-12);
  }
}

TEST(FacePoly, ClosedCircleLoopHasNoRepeatedPoint) {
  const Solid s = disc_face();
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.01);
  ASSERT_EQ(fp.loops.size(), 1u);
  const auto& l = fp.loops[0];
  const auto params = s.edges[0].curve.sample(0, 2 * PI, 0.01, cadkernel::topo::EDGE_SAMPLE_ANGLE);
  EXPECT_EQ(l.size(), params.size() - 1);
  EXPECT_GT((l.back() - l.front()).length(), 0.1);
  EXPECT_EQ(fp.pts[0].front(), s.vertices[0]);
  EXPECT_EQ(fp.tol, 0.01);
}

TEST(FacePoly, FlatTwoCoedgeLoopIsSampledFiner) {
  // A line from (0,0) to (10,0) and a shallow arc back (sagitta 0.05): at tol 1 both give their ends
  // only, a loop of zero area, so it is sampled again at tol 0.001.
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}};
  s.edges.push_back(line_edge(s, 0, 1));
  const double r = (25.0 + 0.05 * 0.05) / (2 * 0.05);
  const double half = std::asin(5.0 / r);
  const Frame f = Frame::new_({5, 0.05 - r, 0}, {0, 0, 1}, {1, 0, 0});
  s.edges.push_back(Edge{Curve(Curve::Circle{f, r}), PI / 2 - half, PI / 2 + half, 1, 0});
  s.faces.push_back(plane_face(Frame{}, {{{0, true}, {1, true}}}));
  EXPECT_EQ(loop_samples(s, s.faces[0], s.faces[0].loops[0], 1.0).size(), 2u);
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 1.0);
  EXPECT_EQ(fp.loops[0].size(), loop_samples(s, s.faces[0], s.faces[0].loops[0], 0.001).size());
  EXPECT_GT(fp.loops[0].size(), 2u);
  EXPECT_EQ(fp.tol, 1.0);
}

TEST(FacePoly, ConeLoopThroughTheApexTakesItsNeighboursU) {
  // Cone of half-angle 45° with radius 1 at v = 0: apex at v = -1 on the axis.
  const Surface cone(Surface::Cone{Frame{}, 1.0, PI / 4});
  Solid s;
  s.vertices = {{0, 0, -1}, {1, 0, 0}, {std::cos(1.0), std::sin(1.0), 0}};
  s.edges.push_back(line_edge(s, 0, 1));
  s.edges.push_back(Edge{Curve(Curve::Circle{Frame{}, 1.0}), 0.0, 1.0, 1, 2});
  s.edges.push_back(line_edge(s, 2, 0));
  s.faces.push_back(Face{cone, {{{0, true}, {1, true}, {2, true}}}, Vec2{0.5, 0}, 0, false});
  const auto samples = loop_samples(s, s.faces[0], s.faces[0].loops[0], 0.01);
  ASSERT_GE(samples.size(), 4u);
  const auto& first = samples.front();
  const auto& last = samples.back();
  EXPECT_EQ(first.p, s.vertices[0]);
  EXPECT_EQ(last.p, s.vertices[0]);
  EXPECT_NEAR(first.uv.y, -1.0, 1e-12);
  EXPECT_NEAR(last.uv.y, -1.0, 1e-12);
  EXPECT_NEAR(first.uv.x, 0.0, 1e-12);
  EXPECT_NEAR(last.uv.x, 1.0, 1e-12);
}

TEST(FacePoly, SpindleTorusLoopThroughTheAxisTakesItsNeighboursU) {
  // Major radius 1, tube 1.5: the tube meets the axis at v = ±v1. The loop runs from there up the meridian at u = 0,
  // along the outer equator to u = 1 and down that meridian again.
  const double a = 1.0, b = 1.5, v1 = std::acos(-a / b);
  const Surface torus(Surface::Torus{Frame{}, a, b});
  const auto meridian = [&](double u) {
    const Vec3 radial{std::cos(u), std::sin(u), 0};
    return Curve(Curve::Circle{Frame::new_(radial * a, Vec3{std::sin(u), -std::cos(u), 0}, radial), b});
  };
  Solid s;
  s.vertices = {{0, 0, -std::sqrt(b * b - a * a)}, {a + b, 0, 0}, {(a + b) * std::cos(1.0), (a + b) * std::sin(1.0), 0}};
  s.edges.push_back(Edge{meridian(0.0), -v1, 0.0, 0, 1});
  s.edges.push_back(Edge{Curve(Curve::Circle{Frame{}, a + b}), 0.0, 1.0, 1, 2});
  s.edges.push_back(Edge{meridian(1.0), -v1, 0.0, 0, 2});
  s.faces.push_back(Face{torus, {{{0, true}, {1, true}, {2, false}}}, Vec2{0.5, -1.0}, 0, false});
  const auto samples = loop_samples(s, s.faces[0], s.faces[0].loops[0], 0.01);
  ASSERT_GE(samples.size(), 4u);
  const auto& first = samples.front();
  const auto& last = samples.back();
  EXPECT_LT(first.p.distance(s.vertices[0]), 1e-12);
  EXPECT_LT(last.p.distance(s.vertices[0]), 1e-12);
  EXPECT_NEAR(first.uv.y, -v1, 1e-9);
  EXPECT_NEAR(last.uv.y, -v1, 1e-9);
  EXPECT_NEAR(first.uv.x, 0.0, 1e-9);
  EXPECT_NEAR(last.uv.x, 1.0, 1e-9);
}

// Bilinear NURBS patch S(u, v) = (10u, 10uv): its first row collapses to the origin, so v is undefined there.
Solid nurbs_triangle() {
  using cadkernel::geom::nurbs::surface::NurbsSurface;
  auto ns = NurbsSurface::new_(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {{{0, 0, 0}, {0, 0, 0}}, {{10, 0, 0}, {10, 10, 0}}},
                               {{1, 1}, {1, 1}});
  EXPECT_TRUE(ns.has_value());
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  auto loop = loop_through(s, {0, 1, 2});
  const Surface surf(Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*ns))});
  s.faces.push_back(Face{surf, {std::move(loop)}, Vec2{}, 0, false});
  return s;
}

TEST(FacePoly, NurbsLoopRepairsThePoleFromBothNeighbours) {
  const Solid s = nurbs_triangle();
  const auto samples = loop_samples(s, s.faces[0], s.faces[0].loops[0], 0.01);
  // Apex (v from the next sample), (1, 0), (1, 1), apex again (v from the previous sample).
  const Vec2 want[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  ASSERT_EQ(samples.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(samples[i].uv.x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(samples[i].uv.y, want[i].y, 1e-9) << i;
  }
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.01);
  EXPECT_TRUE(fp.contains_uv(0.5, 0.5));
  EXPECT_EQ(locate_in_face(s, s.faces[0], fp, {6, 2, 0}, 1e-6), Loc::In);
  EXPECT_EQ(locate_in_face(s, s.faces[0], fp, {2, 6, 0}, 1e-6), Loc::Out);
  // The ear-cut interior point is accepted on a small NURBS face.
  const auto p = interior_point(s, s.faces[0], s.faces[0].loops, fp);
  ASSERT_TRUE(p);
  EXPECT_EQ(locate_in_face(s, s.faces[0], fp, *p, 1e-6), Loc::In);
  const auto b = face_bbox(s, 0);
  EXPECT_LE(b.min.x, 0.0);
  EXPECT_GE(b.max.y, 10.0);
}

TEST(FacePoly, ContainsUvWithAHoleOfEitherOrientation) {
  for (const bool ccw : {false, true}) {
    const Solid s = square_face(true, ccw);
    const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.1);
    const struct {
      double u, v;
      bool in;
    } cases[] = {{1, 1, true}, {5, 5, false}, {11, 5, false}, {3, 5, true}, {-1, -1, false}, {7, 5, true}};
    for (const auto& c : cases) EXPECT_EQ(fp.contains_uv(c.u, c.v), c.in) << c.u << " " << c.v << " " << ccw;
  }
  const FacePoly single{{{{1, 1}}}, {{{1, 1, 0}}}, 0.1};
  EXPECT_FALSE(single.contains_uv(0, 1));
  EXPECT_FALSE(FacePoly{}.contains_uv(0, 0));
}

// Random star-shaped loops about centres in [0, 4]², with vertices on a grid of eighths (so rows at eighths run
// exactly through some), trial % loops_mod + 1 of them; trial 7 has a NaN v.
FacePoly random_star_loops(std::mt19937_64& rng, int trial, int loops_mod) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  FacePoly fp;
  for (int l = 0; l < 1 + trial % loops_mod; ++l) {
    const Vec2 c{unit(rng) * 4, unit(rng) * 4};
    auto& loop = fp.loops.emplace_back();
    const int n = 3 + trial % 17;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * PI * k / n, r = 0.5 + 2 * unit(rng);
      loop.push_back({std::round(8 * (c.x + r * std::cos(a))) / 8, std::round(8 * (c.y + r * std::sin(a))) / 8});
    }
    if (trial == 7) loop[1].y = NAN;
  }
  return fp;
}

// Row crossings against contains_uv on random star-shaped loops (several at once, some with repeated rows
// and rows through vertices, one NaN point): the parity beyond u is the even-odd answer at every grid point.
TEST(FacePoly, RowCrossingsAgreeWithContainsUv) {
  std::mt19937_64 rng(13);
  for (int trial = 0; trial < 40; ++trial) {
    const FacePoly fp = random_star_loops(rng, trial, 3);
    std::vector<double> vs;
    for (int r = 0; r <= 24; ++r) vs.push_back(-2.0 + 8.0 * r / 24);
    vs.insert(vs.begin() + 5, vs[5]);
    std::vector<std::vector<double>> rows(vs.size());
    fp.rows_crossings(vs, rows);
    for (std::size_t r = 0; r < vs.size(); ++r) {
      for (int k = 0; k <= 40; ++k) {
        const double u = -2.0 + 8.0 * k / 40;
        const auto beyond = std::count_if(rows[r].begin(), rows[r].end(), [&](double x) { return u < x; });
        ASSERT_EQ(beyond % 2 == 1, fp.contains_uv(u, vs[r])) << trial << " at " << u << ", " << vs[r];
      }
    }
  }
}

// Passing over the loops a row misses changes no answer: with and without the loops' v spans, on many random
// loops (one with a NaN point), at rows through their vertices, past their ends and at infinite or NaN
// coordinates; of_loops gives every loop its span.
TEST(FacePoly, LoopSpansKeepEveryContainsUvAnswer) {
  std::mt19937_64 rng(29);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (int trial = 0; trial < 30; ++trial) {
    FacePoly spanned = random_star_loops(rng, trial, 9);
    const FacePoly walked = spanned;
    spanned.span_loops();
    ASSERT_EQ(spanned.v_spans.size(), spanned.loops.size());
    std::vector<double> coords{-inf, inf, nan, -3.0, 9.0};
    for (int k = 0; k <= 56; ++k) coords.push_back(-0.5 + k / 8.0);
    for (const double v : coords)
      for (const double u : coords)
        ASSERT_EQ(spanned.contains_uv(u, v), walked.contains_uv(u, v)) << trial << " at " << u << ", " << v;
  }
  const Solid s = square_face(true);
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.1);
  ASSERT_EQ(fp.v_spans.size(), 2u);
  EXPECT_EQ(fp.v_spans[0], (Vec2{0, 10}));
  EXPECT_EQ(fp.v_spans[1], (Vec2{4, 6}));
  EXPECT_TRUE(fp.contains_uv(5, 3.5));
  EXPECT_FALSE(fp.contains_uv(5, 4.5));
}

TEST(FacePoly, FlattenRecordsEveryLaterLoopStart) {
  const std::vector<std::vector<Vec2>> loops{{{0, 0}, {1, 0}, {0, 1}}, {}, {{0.2, 0.2}}};
  const auto [all, starts] = flatten(loops);
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(starts, (std::vector<std::size_t>{3, 3}));
}

TEST(FacePoly, InteriorUvIsTheCentroidOfTheLargestTriangle) {
  const Solid s = square_face(true);
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.1);
  const auto uv = fp.interior_uv();
  ASSERT_TRUE(uv);
  EXPECT_TRUE(fp.contains_uv(uv->x, uv->y));
  EXPECT_FALSE(FacePoly{}.interior_uv());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const FacePoly broken{{{{0, 0}, {1, 0}, {nan, 1}, {0, 1}}}, {}, 0.1};
  EXPECT_FALSE(broken.interior_uv());
}

TEST(FacePoly, NearestBoundary) {
  const Solid s = square_face(true);
  const auto& loops = s.faces[0].loops;
  EXPECT_FALSE(nearest_boundary(s, {}, {1, 1, 0}, false));

  const struct {
    Vec3 p;
    std::size_t coedge_loop, coedge;
    double d;
  } cases[] = {
      {{5, -1, 0}, 0, 0, 1.0},
      {{5, 4.5, 0}, 1, 3, 0.5},
      {{10.5, 3, 2}, 0, 1, std::hypot(0.5, 2.0)},
      // Equidistant from the bottom and left edges: the first after the stable sort wins.
      {{-1, -1, 0}, 0, 0, std::sqrt(2.0)},
  };
  for (const auto& c : cases) {
    const auto nb = nearest_boundary(s, loops, c.p, false);
    ASSERT_TRUE(nb) << c.p;
    EXPECT_EQ(nb->edge, loops[c.coedge_loop][c.coedge].edge) << c.p;
    EXPECT_EQ(nb->fwd, loops[c.coedge_loop][c.coedge].fwd) << c.p;
    EXPECT_NEAR(nb->distance, c.d, 1e-12) << c.p;
  }
}

// A face of many coedges (the top of a plate with 7 × 7 holes): the nearest coedge is the one an exhaustive search
// over every coedge finds, for points over the face, in its holes and off it.
TEST(FacePoly, NearestBoundaryOfManyCoedgesAgainstAnExhaustiveSearch) {
  const Solid plate = plate_with_holes(70.0, 70.0, 3.0, 2.0, 7, 7);
  std::size_t top = plate.faces.size();
  std::size_t most = 0;
  for (std::size_t f = 0; f < plate.faces.size(); ++f) {
    std::size_t n = 0;
    for (const auto& loop : plate.faces[f].loops) n += loop.size();
    if (n > most) most = n, top = f;
  }
  ASSERT_GT(most, 40u);
  const auto& loops = plate.faces[top].loops;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> xy(-5.0, 75.0), z(-2.0, 5.0);
  for (int k = 0; k < 300; ++k) {
    const Vec3 p{xy(rng), xy(rng), z(rng)};
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& loop : loops)
      for (const Coedge& ce : loop) {
        const Edge& e = plate.edges[ce.edge];
        nearest = std::min(nearest, e.curve.eval(e.curve.param_in(p, e.t0, e.t1)).distance(p));
      }
    for (const bool coarse : {false, true}) {
      const auto nb = nearest_boundary(plate, loops, p, coarse);
      ASSERT_TRUE(nb) << p;
      EXPECT_EQ(nb->distance, nearest) << p;
      const Edge& e = plate.edges[nb->edge];
      EXPECT_EQ(e.curve.eval(nb->t).distance(p), nb->distance) << p;
    }
  }
}

TEST(FacePoly, NearestBoundaryCoarseMeasuresPolylinesAgainstTheirVertices) {
  Solid s;
  s.vertices = {{0, 0, 0}, {4, 0, 0}};
  const auto pc = std::make_shared<const cadkernel::geom::curve::PolyCurve>(cadkernel::geom::curve::PolyCurve::new_(
      {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}}, false, std::nullopt));
  s.edges.push_back(Edge{Curve(Curve::Poly{pc}), 0.0, pc->cum.back(), 0, 1});
  const std::vector<std::vector<Coedge>> loops{{{0, true}}};
  const auto coarse = nearest_boundary(s, loops, {2, 3, 0}, true);
  const auto exact = nearest_boundary(s, loops, {2, 3, 0}, false);
  ASSERT_TRUE(coarse && exact);
  EXPECT_NEAR(coarse->distance, 2.0, 1e-12);
  EXPECT_EQ(coarse->t, 0.0);
  EXPECT_NEAR(exact->distance, 2.0, 1e-12);
  EXPECT_NEAR(exact->t, pc->cum[1], 1e-9);
}

TEST(FacePoly, LocateInFace) {
  const Solid sq = square_face(true);
  const FacePoly fp = FacePoly::of_loops(sq, sq.faces[0], sq.faces[0].loops, 0.01);
  const double tol = 1e-3;
  const struct {
    Vec3 p;
    Loc want;
  } cases[] = {
      {{5, 0.5 * tol, 0}, Loc::On},  {{5, -0.5 * tol, 0}, Loc::On}, {{5, 0.015, 0}, Loc::In},
      {{5, -0.015, 0}, Loc::Out},    {{1, 1, 0}, Loc::In},           {{5, 5, 0}, Loc::Out},
      {{5, 4.5, 0}, Loc::Out},       {{-0.005, -0.005, 0}, Loc::Out}, {{0.005, 0.005, 0}, Loc::In},
      {{12, 5, 0}, Loc::Out},
  };
  for (const auto& c : cases) EXPECT_EQ(locate_in_face(sq, sq.faces[0], fp, c.p, tol), c.want) << c.p;

  // Beside the middle of a circle edge, inside the circle but outside its coarse polygon: the side test
  // decides In where the (u, v) polygon would say Out.
  const Solid disc = disc_face();
  const FacePoly coarse = FacePoly::of_loops(disc, disc.faces[0], disc.faces[0].loops, 0.5);
  const double step = 2 * PI / static_cast<double>(coarse.loops[0].size());
  const Vec3 p{4.99 * std::cos(step / 2), 4.99 * std::sin(step / 2), 0};
  EXPECT_FALSE(coarse.contains_uv(p.x, p.y));
  EXPECT_EQ(locate_in_face(disc, disc.faces[0], coarse, p, tol), Loc::In);
  const Vec3 q{5.01 * std::cos(step / 2), 5.01 * std::sin(step / 2), 0};
  EXPECT_EQ(locate_in_face(disc, disc.faces[0], coarse, q, tol), Loc::Out);
  // A reversed face swaps the sides.
  Face flipped = disc.faces[0];
  flipped.reversed = true;
  EXPECT_EQ(locate_in_face(disc, flipped, coarse, p, tol), Loc::Out);
}

TEST(FacePoly, InteriorPointOfASliverKeepsTheBestClearance) {
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0.2, 0}, {0, 0.2, 0}};
  auto loop = loop_through(s, {0, 1, 2, 3});
  s.faces.push_back(plane_face(Frame{}, {loop}));
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.01);
  const auto p = interior_point(s, s.faces[0], s.faces[0].loops, fp);
  ASSERT_TRUE(p);
  // Steps 1, 0.5 and 0.25 leave the face; 0.125 is inside with clearance 0.075, and the inward walk
  // finds 0.125·2/3 with clearance 0.0833.
  EXPECT_NEAR(p->x, 5.0, 1e-12);
  EXPECT_NEAR(p->y, 0.125 * 2.0 / 3.0, 1e-12);
  EXPECT_EQ(locate_in_face(s, s.faces[0], fp, *p, 1e-6), Loc::In);
}

TEST(FacePoly, InteriorPointOfASquareWithAHoleIsInside) {
  const Solid s = square_face(true);
  const FacePoly fp = FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, 0.01);
  const auto p = interior_point(s, s.faces[0], s.faces[0].loops, fp);
  ASSERT_TRUE(p);
  EXPECT_EQ(locate_in_face(s, s.faces[0], fp, *p, 1e-6), Loc::In);
  const auto nb = nearest_boundary(s, s.faces[0].loops, *p, true);
  EXPECT_GT(nb->distance, 0.5);
}

// The inward walk of interior_point, written plainly: every probe located and measured in full.
std::optional<Vec3> walked_interior_point(const Solid& s, const Face& face, const FacePoly& fp) {
  std::vector<std::pair<double, Coedge>> entries;
  for (const auto& loop : face.loops)
    for (const Coedge& ce : loop) {
      const Edge& e = s.edges[ce.edge];
      const Vec3 m = e.curve.eval(0.5 * (e.t0 + e.t1));
      entries.push_back({e.curve.eval(e.t0).distance(m) + m.distance(e.curve.eval(e.t1)), ce});
    }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (entries.size() > 4) entries.resize(4);
  const auto project = [&](Vec3 p) {
    const auto [u, v] = face.surface.uv(p);
    return face.surface.eval(u, v);
  };
  for (const auto& [len, ce] : entries) {
    const Edge& e = s.edges[ce.edge];
    const double tm = 0.5 * (e.t0 + e.t1);
    const Vec3 m = e.curve.eval(tm);
    const Vec3 nt = face.normal_at(m).cross(e.curve.deriv(tm));
    if (nt.length() <= 1e-300) continue;
    const Vec3 dir = nt * ((ce.fwd ? 1.0 : -1.0) / nt.length());
    const auto inside = [&](Vec3 q) { return locate_in_face(s, face, fp, q, cadkernel::tol::LINEAR) == Loc::In; };
    const auto clearance = [&](Vec3 q) { return nearest_boundary(s, face.loops, q, true)->distance; };
    for (double g = 0.1 * len; g > cadkernel::tol::SECOND; g *= 0.5) {
      const Vec3 first = project(m + dir * g);
      if (!inside(first)) continue;
      Vec3 best = first;
      double best_clear = clearance(first);
      for (const double factor : {1.5, 2.0 / 3.0}) {
        for (double step = g * factor; step > cadkernel::tol::SECOND && step < 4 * len; step *= factor) {
          const Vec3 q = project(m + dir * step);
          if (!inside(q)) break;
          if (const double c = clearance(q); c > best_clear) best = q, best_clear = c;
        }
      }
      return best;
    }
  }
  return std::nullopt;
}

// The walk skips probes that cannot beat the best clearance: the point it gives is the plain walk's, bit for bit.
TEST(FacePoly, InteriorPointIsThePlainWalks) {
  auto bodies = named();
  bodies.emplace_back("plate with holes", plate_with_holes(30, 20, 4, 2, 3, 2));
  bodies.emplace_back("far plate", moved(plate_with_hole(4, 3, 1, 0.5), {1e5, -2e5, 3e5}));
  std::size_t compared = 0;
  for (const auto& [name, s] : bodies) {
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
      const Face& face = s.faces[f];
      if (face.surface.as<Surface::Nurbs>()) continue;
      const FacePoly fp = FacePoly::of_loops(s, face, face.loops, 1e-3);
      const auto want = walked_interior_point(s, face, fp);
      if (!want) continue;
      const auto got = interior_point(s, face, face.loops, fp);
      ASSERT_TRUE(got) << name << " face " << f;
      using PointBits = std::array<std::uint64_t, 3>;
      EXPECT_EQ(std::bit_cast<PointBits>(*got), std::bit_cast<PointBits>(*want))
          << name << " face " << f << ": " << got->debug() << " against " << want->debug();
      ++compared;
    }
  }
  EXPECT_GT(compared, 20u);
}

// The interior walk stops projecting probes on this bound, so it must hold for every projection: random planes,
// cylinders and spheres, base points on and off the surface, steps from zero to past the far side.
TEST(FacePoly, ProbeReachBoundsTheDistanceOfEveryProjection) {
  using cadkernel::topo::facepoly::ProbeReach;
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto rand_vec = [&](double scale) { return Vec3{unit(rng), unit(rng), unit(rng)} * scale; };
  const auto rand_dir = [&] {
    for (;;)
      if (const Vec3 d = rand_vec(1.0); d.length() > 0.1) return d / d.length();
  };
  const auto project = [](const Surface& s, Vec3 p) {
    const auto [u, v] = s.uv(p);
    return s.eval(u, v);
  };
  double tightest = 0.0;  // the largest share of the bound a projection took
  std::size_t checked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const double far = trial % 3 == 0 ? 1e5 : 10.0;
    const Frame f = Frame::new_(rand_vec(far), rand_dir(), rand_dir());
    const double r = std::exp(4.0 * unit(rng));
    const int kind = trial % 3;
    const Surface surf = kind == 0 ? Surface(Surface::Plane{f}) : kind == 1 ? Surface(Surface::Cylinder{f, r}) : Surface(Surface::Sphere{f, r});
    const Vec3 on = surf.eval(3.0 * unit(rng), kind == 2 ? 1.5 * unit(rng) : 5.0 * unit(rng));
    // Base points off the surface, as a sampled edge's midpoint can be.
    const Vec3 m = trial % 4 == 0 ? on : on + rand_vec(trial % 4 == 1 ? 1e-6 : 1e-2 * r);
    const ProbeReach reach = ProbeReach::of(surf, m);
    ASSERT_TRUE(reach.valid) << trial;
    // Inwards through the axis or centre, where a projection jumps to the far side, or any way.
    const Vec3 dir = trial % 2 == 0 ? (kind == 0 ? rand_dir() : (f.o - on) / (f.o - on).length()) : rand_dir();
    for (const double s : {0.0, 1e-9, 1e-5 * r, 0.3 * r, 0.999 * r, r, 1.001 * r, 1.7 * r, 2.0 * r, 3.0 * r}) {
      const double d = project(surf, m + dir * s).distance(m);
      const double b = reach.bound(s, dir.length());
      ASSERT_LE(d, b) << "trial " << trial << " kind " << kind << " step " << s;
      tightest = std::max(tightest, d / b);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 30000u);
  // The bound is near tight: through the axis a probe lands across the cylinder, twice its step away.
  EXPECT_GT(tightest, 0.99);

  // Only surfaces whose projection is their closest point are bounded.
  const Vec3 m{1, 0, 0};
  Frame skew;
  skew.x = {1.0, 1e-6, 0.0};
  const Surface unbounded[] = {Surface(Surface::Cone{Frame{}, 1.0, 0.3}), Surface(Surface::Torus{Frame{}, 3.0, 1.0}),
                               Surface(Surface::Cylinder{Frame{}, -1.0}), Surface(Surface::Sphere{Frame{}, 0.0}),
                               Surface(Surface::Plane{skew})};
  for (const Surface& s : unbounded) {
    const ProbeReach reach = ProbeReach::of(s, m);
    EXPECT_FALSE(reach.valid);
    EXPECT_EQ(reach.bound(1.0, 1.0), std::numeric_limits<double>::infinity());
  }
}

TEST(FacePoly, PlaneFaceBoxIsTheSampleBoxWidenedByTheTolerance) {
  const Solid s = square_face(false);
  const auto b = face_bbox(s, 0);
  const double m = 0.001 * 10 + cadkernel::tol::LINEAR;
  EXPECT_DOUBLE_EQ(b.min.x, -m);
  EXPECT_DOUBLE_EQ(b.min.y, -m);
  EXPECT_DOUBLE_EQ(b.min.z, -m);
  EXPECT_DOUBLE_EQ(b.max.x, 10 + m);
  EXPECT_DOUBLE_EQ(b.max.y, 10 + m);
  EXPECT_DOUBLE_EQ(b.max.z, m);
}

TEST(FacePoly, SphereFaceBoxHoldsTheBulge) {
  // The patch |u|, |v| ≤ 0.5 of a sphere of radius 2: its middle (2, 0, 0) lies beyond every boundary point.
  const double r = 2.0, h = 0.5;
  const Surface sphere(Surface::Sphere{Frame{}, r});
  Solid s;
  s.vertices = {sphere.eval(-h, -h), sphere.eval(h, -h), sphere.eval(h, h), sphere.eval(-h, h)};
  const auto latitude = [&](double v) {
    return Curve(Curve::Circle{Frame::new_({0, 0, r * std::sin(v)}, {0, 0, 1}, {1, 0, 0}), r * std::cos(v)});
  };
  const auto meridian = [&](double u) {
    // x along e(u) and y along the axis, so the angle is the latitude v.
    return Curve(Curve::Circle{Frame::new_({0, 0, 0}, {std::sin(u), -std::cos(u), 0}, {std::cos(u), std::sin(u), 0}), r});
  };
  s.edges.push_back(Edge{latitude(-h), -h, h, 0, 1});
  s.edges.push_back(Edge{meridian(h), -h, h, 1, 2});
  s.edges.push_back(Edge{latitude(h), -h, h, 3, 2});
  s.edges.push_back(Edge{meridian(-h), -h, h, 0, 3});
  for (const auto& e : s.edges) {
    ASSERT_LT(e.curve.eval(e.t0).distance(s.vertices[e.v0]), 1e-12);
    ASSERT_LT(e.curve.eval(e.t1).distance(s.vertices[e.v1]), 1e-12);
  }
  s.faces.push_back(Face{sphere, {{{0, true}, {1, true}, {2, false}, {3, false}}}, Vec2{}, 0, false});
  const auto b = face_bbox(s, 0);
  EXPECT_GT(b.max.x, r);
  double boundary_max_x = 0;
  for (const Vec3 v : s.vertices) boundary_max_x = std::max(boundary_max_x, v.x);
  EXPECT_LT(boundary_max_x, r * std::cos(h) + 1e-9);
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 10; ++j) {
      const Vec3 p = sphere.eval(-h + 0.1 * i, -h + 0.1 * j);
      EXPECT_TRUE(p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
                  p.z <= b.max.z)
          << p;
    }
  }
}

// Boxes against dense sampling: every boundary point at chord 1e-4 and every surface point of a 48 × 48 grid
// over the face's parameter range that a polygon sampled at 1e-4 holds, on the test bodies as built and in
// exact NURBS form (whose edges get their sampling chord from a length bound); edge boxes likewise.
TEST(FacePoly, FaceAndEdgeBoxesHoldDenseSamples) {
  const auto holds = [](const cadkernel::math::BBox& b, Vec3 p) {
    return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z && p.z <= b.max.z;
  };
  for (const auto& [name, body] : named()) {
    for (const bool exact : {false, true}) {
      const Solid s = exact ? nurbs_form(body) : body;
      for (std::size_t i = 0; i < s.edges.size(); ++i) {
        const Edge& e = s.edges[i];
        const auto b = s.edge_bbox(i);
        for (const double t : e.curve.sample(e.t0, e.t1, 1e-4, 0.05)) {
          ASSERT_TRUE(holds(b, e.curve.eval(t))) << name << " " << exact << " edge " << i << " at " << t;
        }
      }
      for (std::size_t i = 0; i < s.faces.size(); ++i) {
        const Face& f = s.faces[i];
        const auto b = face_bbox(s, i);
        cadkernel::math::BBox dense;
        for (const auto& loop : f.loops) {
          for (const Coedge& ce : loop) {
            const Edge& e = s.edges[ce.edge];
            for (const double t : e.curve.sample(e.t0, e.t1, 1e-4, 0.05)) {
              const Vec3 p = e.curve.eval(t);
              dense.grow(p);
              ASSERT_TRUE(holds(b, p)) << name << " " << exact << " face " << i << " edge point " << p;
            }
          }
        }
        const FacePoly fine = FacePoly::of_loops(s, f, f.loops, 1e-4);
        double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
        for (const auto& l : fine.loops) {
          for (const Vec2 q : l) {
            u0 = std::min(u0, q.x), u1 = std::max(u1, q.x), v0 = std::min(v0, q.y), v1 = std::max(v1, q.y);
          }
        }
        for (int a = 0; a <= 48; ++a) {
          for (int c = 0; c <= 48; ++c) {
            const double u = u0 + (u1 - u0) * a / 48, v = v0 + (v1 - v0) * c / 48;
            if (!fine.contains_uv(u, v)) continue;
            const Vec3 p = f.surface.eval(u, v);
            dense.grow(p);
            ASSERT_TRUE(holds(b, p)) << name << " " << exact << " face " << i << " surface point " << p;
          }
        }
        // Not needlessly loose either: the margins add 2 % of the diagonal a side at most.
        EXPECT_LE((b.max - b.min).length(), 1.1 * (dense.max - dense.min).length() + 1e-5)
            << name << " " << exact << " face " << i;
      }
    }
  }
}

// Boundary samples on NURBS faces are followed from one to the next: on every test body in exact NURBS form,
// a NURBS triangle with a pole and rational spline profiles revolved (full turns: seams and poles; a part
// turn), at a coarse and a fine chord, each sample's (u, v) maps back onto its point, and it is the foot point
// that the full refinement reaches from the previous sample.
TEST(FacePoly, NurbsLoopSamplesAreFootPointsOfTheirPoints) {
  using cadkernel::profile::Profile;
  using cadkernel::profile::Seg2;
  using cadkernel::profile::Spline2;
  std::vector<std::pair<std::string, Solid>> bodies;
  for (const auto& [name, body] : named()) bodies.emplace_back(name, nurbs_form(body));
  bodies.emplace_back("pole triangle", nurbs_triangle());
  const auto bezier = [](std::vector<Vec2> ctrl, std::vector<double> weights) {
    const std::size_t p = ctrl.size() - 1;
    std::vector<double> knots(p + 1, 0.0);
    knots.resize(2 * p + 2, 1.0);
    return Seg2::spline(*Spline2::new_(p, std::move(knots), ctrl, std::move(weights)));
  };
  const std::vector<Seg2> dome{bezier({{0, 0}, {2.5, 0.5}, {1.5, 2}, {2, 3}}, {1, 0.7, 1.6, 1}),
                               Seg2::line({2, 3}, {0, 3}), Seg2::line({0, 3}, {0, 0})};
  const std::vector<Seg2> ring{Seg2::line({1, 0}, {3, 0}), bezier({{3, 0}, {4.5, 1}, {3, 2}}, {1, 0.6, 1}),
                               Seg2::line({3, 2}, {1, 2}), Seg2::line({1, 2}, {1, 0})};
  for (const auto& [name, loop] : {std::pair{"dome", dome}, std::pair{"ring", ring}}) {
    for (const double turn : {2 * PI, 1.5 * PI}) {
      const auto body = cadkernel::ops::sweep::revolve(*Profile::new_(Frame{}, loop, {}), 0, 0, 0, 1, turn);
      ASSERT_TRUE(body.has_value()) << name;
      bodies.emplace_back(std::string(name) + " turned " + std::to_string(turn), *body);
    }
  }
  std::size_t compared = 0;
  for (const auto& [name, s] : bodies) {
    const double size = s.size();
    for (std::size_t i = 0; i < s.faces.size(); ++i) {
      const Face& f = s.faces[i];
      const auto* nurbs = f.surface.as<Surface::Nurbs>();
      if (!nurbs) continue;
      const auto dom = nurbs->s->domain();
      const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
      for (const double chord : {1e-2 * size, 1e-4 * size}) {
        for (const auto& loop : f.loops) {
          const auto samples = loop_samples(s, f, loop, chord);
          for (std::size_t k = 0; k < samples.size(); ++k) {
            const Vec2 uv = samples[k].uv;
            ASSERT_LE(nurbs->s->eval(uv.x, uv.y).distance(samples[k].p), 1e-9 * size)
                << name << " face " << i << " chord " << chord << " sample " << k;
            if (k == 0) continue;
            const Vec2 prev = samples[k - 1].uv;
            const auto [u, v] = nurbs->s->closest_point_from(samples[k].p, prev.x, prev.y);
            if (!(nurbs->s->eval(u, v).distance(samples[k].p) <= 1e-9 * size)) continue;
            // At a pole every u gives the point: only v is settled there.
            const bool pole = nurbs->s->eval(dom.u.first, v).distance(samples[k].p) < 1e-9 * size;
            if (!pole) {
              EXPECT_NEAR(u, uv.x, 1e-9 * wu) << name << " face " << i << " sample " << k;
            }
            EXPECT_NEAR(v, uv.y, 1e-9 * wv) << name << " face " << i << " sample " << k;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 1000u);
}

// Same polygons bit for bit, points and parameters.
bool same_bits(const FacePoly& a, const FacePoly& b) {
  const auto eq = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
  if (a.loops.size() != b.loops.size()) return false;
  for (std::size_t i = 0; i < a.loops.size(); ++i) {
    if (a.loops[i].size() != b.loops[i].size() || a.pts[i].size() != b.pts[i].size()) return false;
    for (std::size_t k = 0; k < a.loops[i].size(); ++k) {
      const Vec2 p = a.loops[i][k], q = b.loops[i][k];
      const Vec3 r = a.pts[i][k], t = b.pts[i][k];
      if (!eq(p.x, q.x) || !eq(p.y, q.y) || !eq(r.x, t.x) || !eq(r.y, t.y) || !eq(r.z, t.z)) return false;
    }
  }
  return true;
}

// A memo filled by the box or by a sampling at one tolerance changes nothing that a later sampling of the same
// face gives at another, finer or coarser; sampling again at the same tolerance takes every coedge from it,
// and a memo handed another face starts afresh.
TEST(FacePoly, SampleMemoLeavesPolygonsAsTheyWere) {
  std::vector<std::pair<std::string, Solid>> bodies;
  for (const auto& [name, s] : named()) bodies.emplace_back(name, nurbs_form(s));
  bodies.emplace_back("cone", nurbs_form(hand_cone(1.0, 2.0)));
  std::size_t reused = 0;
  for (const auto& [name, s] : bodies) {
    const double size = s.size();
    for (std::size_t i = 0; i < s.faces.size(); ++i) {
      const Face& f = s.faces[i];
      SampleMemo memo;
      const auto box = face_bbox(s, i, &memo);
      EXPECT_EQ(box.min, face_bbox(s, i).min) << name << " face " << i;
      EXPECT_EQ(box.max, face_bbox(s, i).max) << name << " face " << i;
      for (const double chord : {1e-3 * size, 1.2e-3 * size, 2e-4 * size, 1e-2 * size}) {
        const auto fresh = FacePoly::of_loops(s, f, f.loops, chord);
        EXPECT_TRUE(same_bits(fresh, FacePoly::of_loops(s, f, f.loops, chord, &memo)))
            << name << " face " << i << " chord " << chord;
        const std::size_t kept = memo.entries.size();
        EXPECT_TRUE(same_bits(fresh, FacePoly::of_loops(s, f, f.loops, chord, &memo))) << name << " face " << i;
        EXPECT_EQ(memo.entries.size(), kept) << name << " face " << i << ": every coedge comes from the memo";
        reused += kept;
      }
      if (i + 1 < s.faces.size()) {
        const Face& g = s.faces[i + 1];
        EXPECT_TRUE(same_bits(FacePoly::of_loops(s, g, g.loops, 1e-3 * size),
                              FacePoly::of_loops(s, g, g.loops, 1e-3 * size, &memo)))
            << name << " face " << i + 1;
        EXPECT_EQ(memo.face, &g);
      }
    }
  }
  EXPECT_GT(reused, 0u);
}

TEST(FacePoly, SolidBox) {
  EXPECT_TRUE(Solid{}.bbox().is_empty());
  Solid wire;
  wire.vertices = {{0, 0, 0}, {1, 0, 0}};
  wire.edges.push_back(line_edge(wire, 0, 1));
  EXPECT_TRUE(wire.bbox().is_empty());
  const auto b = hand_box({0, 0, 0}, {1, 2, 3}).bbox();
  EXPECT_NEAR(b.min.x, 0, 0.01);
  EXPECT_NEAR(b.max.z, 3, 0.01);
  EXPECT_LE(b.min.x, 0);
  EXPECT_GE(b.max.y, 2);
  EXPECT_THROW((void)face_bbox(wire, 0), base::InternalError);
}

}  // namespace
