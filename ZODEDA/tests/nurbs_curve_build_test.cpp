/*
 * Builds curves by interpolation and from arcs, lines and helices, then raises degrees, joins
 * pieces and gives several curves one knot vector. Shape is checked by sampling two curves and
 * taking the largest gap, with a map between their parameters where an operation changes the
 * domain. Many refusals are matched by their exact text, so the wording and number format of the
 * messages are part of what is tested. Random trials use constant seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/math.hpp"
#include "nurbs_curve_fixture.hpp"
#include "support/numbers.hpp"

namespace {

using namespace curve_fixture;
using cadkernel::math::Frame;
using V = std::vector<double>;
using P = std::vector<Vec3>;
using cadkernel::math::PI;
using cadkernel::support::NaN;

const Frame BUILD_WORLD = Frame::new_({}, {0, 0, 1}, {1, 0, 0});

// Largest distance between a(t) and b(map(t)) over a grid of a's domain.
template <class Map>
double max_gap(const NurbsCurve& a, const NurbsCurve& b, Map map) {
  double worst = 0.0;
  // Counting to 64 inclusive samples both ends of the domain. The result is the worst sampled gap,
  // so a deviation between two samples can go unseen.
  for (int i = 0; i <= 64; ++i) {
    const double t = a.t0() + (a.t1() - a.t0()) * i / 64.0;
    worst = std::max(worst, dist(a.point(t), b.point(map(t))));
  }
  return worst;
}

std::size_t multiplicity(const NurbsCurve& c, double v) {
  // Knots are matched with exact equality, so callers must ask for a value that rounds to the same
  // double as the stored knot.
  return static_cast<std::size_t>(std::count(c.knots.begin(), c.knots.end(), v));
}

TEST(NurbsInterpolate, Messages) {
  struct Case {
    P pts;
    std::size_t degree;
    const char* message;
  };
  // The rows also fix the order of the checks: NaN with degree 0 reports the degree, not the
  // coordinate. A spacing of 5e-7 counts as coincident, and 2e-6 is accepted after the loop.
  const Case cases[] = {
      {{{0, 0, 0}}, 3, "interpolation needs at least 2 points and degree >= 1"},
      {{{0, 0, 0}, {1, 0, 0}}, 0, "interpolation needs at least 2 points and degree >= 1"},
      {{{0, 0, 0}, {NaN, 0, 0}}, 0, "interpolation needs at least 2 points and degree >= 1"},
      {{{0, 0, 0}, {INFINITY, 0, 0}}, 2, "points must be finite"},
      {{{0, 0, 0}, {5e-7, 0, 0}, {1, 0, 0}}, 2, "coincident consecutive points"},
      {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 2, "coincident consecutive points"},
  };
  for (const auto& c : cases) EXPECT_EQ(NurbsCurve::interpolate(c.pts, c.degree).error(), c.message);
  EXPECT_TRUE(NurbsCurve::interpolate(P{{0, 0, 0}, {2e-6, 0, 0}, {1, 0, 0}}, 2));
}

TEST(NurbsInterpolate, LowersTheDegreeAndKeepsLinesStraight) {
  // Two points can carry degree 1 at most, so the requested 3 is lowered to the number of points
  // less one.
  const auto two = NurbsCurve::interpolate(P{{1, 2, 3}, {4, 6, 3}}, 3);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->degree, 1u);
  EXPECT_EQ(two->point(0), (Vec3{1, 2, 3}));
  EXPECT_EQ(two->point(1), (Vec3{4, 6, 3}));

  const auto three = NurbsCurve::interpolate(P{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 2);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->degree, 2u);
  // The points lie on x = y = z. A curve stays within the hull of its control points, so the whole
  // curve is straight if each of them is on that line.
  for (const Vec3& q : three->ctrl) {
    EXPECT_NEAR(q.x, q.y, 1e-15);
    EXPECT_NEAR(q.x, q.z, 1e-15);
  }
}

TEST(NurbsInterpolate, PassesThroughRandomPointsAtChordParameters) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> d(-10, 10);
  for (int trial = 0; trial < 100; ++trial) {
    // There are 2 to 31 points, and the degree stays at or below the number of points less one
    // (trial 4: six points, degree 5), so these trials do not touch the lowering tested above.
    P pts(2 + trial % 30);
    for (auto& q : pts) q = {d(rng), d(rng), d(rng)};
    const auto c = NurbsCurve::interpolate(pts, 1 + trial % 5);
    ASSERT_TRUE(c) << c.error();
    // The total is needed first because parameters are fractions of the chord length: chords of 3
    // and 1 put the middle point at 0.75. The second pass repeats the same additions in the same
    // order, so the last parameter is exactly 1.
    double total = 0.0;
    for (std::size_t k = 1; k < pts.size(); ++k) total += dist(pts[k], pts[k - 1]);
    double run = 0.0;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      if (k > 0) run += dist(pts[k], pts[k - 1]);
      EXPECT_LT(dist(c->point(run / total), pts[k]), 1e-9) << trial << " " << k;
    }
  }
}

TEST(NurbsArc, Table) {
  struct Case {
    double r, a0, a1;
    std::size_t ctrl;
  };
  // Each segment spans at most a quarter turn and n segments take 2n + 1 control points: a full
  // circle needs 9, and a quarter plus 1e-9 already needs two segments and 5. The last row exceeds
  // 2π by about 6e-12 and still passes as a full turn, unlike the 1e-9 excess refused below.
  const Case cases[] = {
      {1, 0, 2 * PI, 9}, {1, 0, PI / 2, 3}, {2, 1, 1 + PI, 5}, {1, 0, PI / 2 + 1e-9, 5}, {1, -1, 0.5, 3},
      {0, 0, 1, 3},      {-0.0, 0, 1, 3},  {3, 0, 6.28318530718587, 9},
  };
  for (const auto& c : cases) {
    const auto arc = NurbsCurve::from_circle_arc(BUILD_WORLD, c.r, c.a0, c.a1);
    ASSERT_TRUE(arc) << c.a1;
    EXPECT_EQ(arc->ctrl.size(), c.ctrl) << c.a1;
    EXPECT_EQ(arc->degree, 2u);
    EXPECT_EQ(arc->t0(), 0.0);
    EXPECT_EQ(arc->t1(), 1.0);
  }
  const auto quarter = NurbsCurve::from_circle_arc(BUILD_WORLD, 1, 0, PI / 2);
  // The middle weight of a segment is the cosine of half its sweep, here cos(π/4).
  EXPECT_EQ(quarter->weights[1], 0.7071067811865476);
  // Radius zero is accepted and collapses the arc to its centre at every parameter.
  EXPECT_EQ(NurbsCurve::from_circle_arc(BUILD_WORLD, 0, 0, 1)->point(0.3), Vec3{});

  const char* refused[] = {"invalid arc: r = -1, angles [0, 1]", "invalid arc: r = 1, angles [0, 6.283185308179586]",
                           "invalid arc: r = 1, angles [1, 1]", "invalid arc: r = NaN, angles [0, 1]",
                           "invalid arc: r = inf, angles [0, 1]", "invalid arc: r = 1, angles [0, NaN]"};
  // Entries pair with the messages above by index, so a new case needs a row in both arrays at the
  // same place.
  const std::tuple<double, double, double> bad[] = {{-1, 0, 1}, {1, 0, 2 * PI + 1e-9}, {1, 1, 1},
                                                    {NaN, 0, 1}, {INFINITY, 0, 1},    {1, 0, NaN}};
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    const auto [r, a0, a1] = bad[i];
    EXPECT_EQ(NurbsCurve::from_circle_arc(BUILD_WORLD, r, a0, a1).error(), refused[i]);
  }
  Frame broken = BUILD_WORLD;
  broken.x.y = NaN;
  EXPECT_FALSE(NurbsCurve::from_circle_arc(broken, 1, 0, 1));
}

TEST(NurbsArc, PointsLieOnTheCircleWithinTheSweep) {
  std::mt19937_64 rng(37);
  std::uniform_real_distribution<double> d(-3, 3), sweep(0.01, 2 * PI), unit(0, 1);
  for (int trial = 0; trial < 200; ++trial) {
    const Frame f = Frame::new_({d(rng), d(rng), d(rng)}, {d(rng), d(rng), d(rng)}, {d(rng), d(rng), d(rng)});
    const double r = 0.1 + unit(rng) * 10, a0 = d(rng), s = sweep(rng);
    const auto arc = NurbsCurve::from_circle_arc(f, r, a0, a0 + s);
    ASSERT_TRUE(arc);
    // The factor 20 scales the tolerance to the coordinates, which combine a centre up to 3 from
    // zero per axis with a radius of about 10.
    EXPECT_LT(dist(arc->point(0), f.o + r * (std::cos(a0) * f.x + std::sin(a0) * f.y)), 1e-12 * 20);
    EXPECT_LT(dist(arc->point(1), f.o + r * (std::cos(a0 + s) * f.x + std::sin(a0 + s) * f.y)), 1e-12 * 20);
    for (int i = 0; i < 5; ++i) {
      const Vec3 local = f.to_local(arc->point(unit(rng)));
      EXPECT_NEAR(std::hypot(local.x, local.y), r, 1e-12 * 20);
      EXPECT_NEAR(local.z, 0, 1e-12 * 20);
      double angle = std::atan2(local.y, local.x) - a0;
      // atan2 returns values in (−π, π], so the difference may be negative; adding whole turns
      // brings it into [0, 2π). A difference of −0.5 becomes about 5.78, which can then be
      // compared with the sweep.
      angle -= 2 * PI * std::floor(angle / (2 * PI));
      EXPECT_LE(angle, s + 1e-9);
    }
    // The parameter does not run evenly with the angle, but the length over the whole domain does
    // not depend on that and must equal radius times sweep.
    EXPECT_NEAR(arc->length(0, 1), r * s, 1e-10 * r);
  }
}

TEST(NurbsLine, IsADegreeOneSegment) {
  const NurbsCurve c = NurbsCurve::from_line({0, 0, 0}, {3, 4, 0});
  EXPECT_EQ(c.knots, (V{0, 0, 1, 1}));
  EXPECT_EQ(c.weights, (V{1, 1}));
  EXPECT_NEAR(c.length(0, 1), 5.0, 1e-14);
  // With equal weights and evenly spaced ends the parameter is the fraction of the way along, so
  // 0.5 gives the midpoint exactly.
  EXPECT_EQ(c.point(0.5), (Vec3{1.5, 2, 0}));
}

TEST(NurbsHelix, StartsEndsAndTurnsAsAsked) {
  // The frame is moved but keeps the world axes, which is why the quarter-turn target below can be
  // written as the origin plus a plain offset.
  const Frame f = Frame::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  for (bool left : {false, true}) {
    const double h = 4;
    const auto c = NurbsCurve::helix(f, left, 10, h, 1);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->degree, 3u);
    // The helix is an interpolated approximation, so its points are held to 1e-6 and not to
    // rounding error. After one whole turn the end lies straight above the start by the pitch.
    EXPECT_LT(dist(c->point(c->t0()), f.o + 10 * f.x), 1e-6);
    EXPECT_LT(dist(c->point(c->t1()), f.o + 10 * f.x + h * f.z), 1e-6);
    // A quarter of the way up it is at a quarter turn, counter-clockwise unless left-handed.
    const double u = c->closest_param(f.o + Vec3{0, left ? -10.0 : 10.0, h / 4});
    EXPECT_LT(dist(c->point(u), f.o + Vec3{0, left ? -10.0 : 10.0, h / 4}), 1e-6);
    for (int i = 0; i <= 40; ++i) {
      // These samples mostly fall between interpolation points, where a cubic could bulge off the
      // cylinder.
      const Vec3 l = f.to_local(c->point(c->t0() + (c->t1() - c->t0()) * i / 40));
      EXPECT_NEAR(std::hypot(l.x, l.y), 10, 1e-6);
    }
    // Unrolled, one turn is the hypotenuse of a right triangle with sides 2π · 10 and 4, about
    // 62.96.
    EXPECT_NEAR(c->length(c->t0(), c->t1()), std::hypot(2 * PI * 10, h), 1e-5);
  }
}

TEST(NurbsHelix, Refusals) {
  // Each row is radius, pitch, turns. The 1e-6 rows show that a radius or a pitch of exactly that
  // size is already refused. A negative pitch is allowed, as the last check shows, but negative
  // turns are not.
  const double bad[][3] = {{1e-6, 1, 1}, {NaN, 1, 1}, {INFINITY, 1, 1}, {1, 0, 1}, {1, -1e-6, 1},
                           {1, NaN, 1},  {1, 1, 0},   {1, 1, -2},       {1, 1, INFINITY}};
  for (const auto& b : bad)
    EXPECT_EQ(NurbsCurve::helix(BUILD_WORLD, false, b[0], b[1], b[2]).error(),
              "a helix needs a positive radius and turns and a non-zero pitch")
        << b[0] << " " << b[1] << " " << b[2];
  // The 100 turns in the next test, with the same radius and pitch, take about 68 points each. At
  // that density 1e9 turns would need some 68 billion, far past the limit.
  EXPECT_EQ(NurbsCurve::helix(BUILD_WORLD, false, 5, 1, 1e9).error(), "a helix of 1000000000 turns needs more than 4000000 points");
  EXPECT_TRUE(NurbsCurve::helix(BUILD_WORLD, false, 1, -2, 0.25));
}

TEST(NurbsHelix, HundredTurnsBuildWithoutADenseSystem) {
  // 6787 interpolation points: a dense solve would need 368 MB and minutes.
  const auto c = NurbsCurve::helix(BUILD_WORLD, false, 5, 1, 100);
  ASSERT_TRUE(c);
  // A full matrix for 6787 unknowns would hold 6787² doubles of 8 bytes, the 368 MB named above.
  // The count is checked so that the test keeps a size where this matters.
  EXPECT_GT(c->ctrl.size(), 6700u);
  EXPECT_LT(dist(c->point(c->t1()), {5, 0, 100}), 1e-6);
}

TEST(NurbsElevate, KeepsTheShapeOnRandomCurves) {
  std::mt19937_64 rng(41);
  for (int trial = 0; trial < 150; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, trial % 3 != 0, 4);
    // Raises by 0, 1 and 2; raising by 0 must also give back a valid curve of the same shape. The
    // gap below uses the identity map, so each parameter has to keep its point, not just the
    // overall outline.
    const std::size_t t = trial % 3;
    const NurbsCurve e = c.elevate(t);
    EXPECT_EQ(e.degree, c.degree + t);
    EXPECT_EQ(e.t0(), c.t0());
    EXPECT_EQ(e.t1(), c.t1());
    EXPECT_TRUE(cadkernel::geom::nurbs::knot::validate(e.knots, e.degree, e.ctrl.size()));
    // Points are compared relative to the control polygon's size (coordinates up to 10).
    EXPECT_LT(max_gap(c, e, [](double u) { return u; }), 1e-12 * 10) << trial;
  }
}

TEST(NurbsElevate, ArcRaisesEveryInteriorMultiplicity) {
  // Three quarter turns make three segments with double knots at 1/3 and 2/3. Raising the degree
  // by one must add one to each multiplicity to keep the same continuity: 2 becomes 3 inside and 3
  // becomes 4 at the ends.
  const auto arc = NurbsCurve::from_circle_arc(BUILD_WORLD, 2, 0, 3 * PI / 2);
  const NurbsCurve e = arc->elevate(1);
  EXPECT_EQ(e.degree, 3u);
  EXPECT_EQ(multiplicity(e, 1.0 / 3), 3u);
  EXPECT_EQ(multiplicity(e, 2.0 / 3), 3u);
  EXPECT_EQ(multiplicity(e, 0.0), 4u);
  EXPECT_LT(max_gap(*arc, e, [](double u) { return u; }), 1e-12 * 4);
}

TEST(NurbsJoin, GapsAndMessages) {
  const NurbsCurve a = NurbsCurve::from_line({0, 0, 0}, {1, 0, 0});
  // The two starts bracket the joining tolerance: a gap of 5e-6 is bridged, one of 2e-5 refused.
  // The message counts pieces from 0.
  const NurbsCurve near = NurbsCurve::from_line({1 + 5e-6, 0, 0}, {2, 1, 0});
  const NurbsCurve far = NurbsCurve::from_line({1 + 2e-5, 0, 0}, {2, 1, 0});
  EXPECT_TRUE(NurbsCurve::join(std::vector{a, near}));
  EXPECT_EQ(NurbsCurve::join(std::vector{a, far}).error(), "piece 1 does not start where the previous one ends");
  EXPECT_EQ(NurbsCurve::join(std::vector<NurbsCurve>{}).error(), "nothing to join");
  const auto one = NurbsCurve::join(std::vector{a});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->knots, (V{0, 0, 1, 1}));
}

TEST(NurbsJoin, ThreePiecesComeBackAsSmoothPieces) {
  const NurbsCurve line = NurbsCurve::from_line({2, 0, 0}, {4, 0, 0});
  const auto arc = NurbsCurve::from_circle_arc(BUILD_WORLD, 2, 0, PI / 2);  // one segment: no inner corner
  const auto cubic = NurbsCurve::polynomial(3, {5, 5, 5, 5, 7, 7, 7, 7}, {{4, 0, 0}, {5, 1, 0}, {6, -1, 0}, {7, 0, 1}});
  ASSERT_TRUE(arc && cubic);
  // The arc runs from (2, 0, 0) to (0, 2, 0), so it is reversed to end where the line starts. The
  // line in turn ends at the cubic's first control point. Degrees 2, 1 and 3 are all raised to 3.
  const std::vector<NurbsCurve> pieces{arc->reverse(), line, *cubic};
  const auto joined = NurbsCurve::join(pieces);
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(joined->degree, 3u);
  EXPECT_EQ(joined->t0(), 0.0);
  // Each piece gets one unit of parameter whatever its own domain was, so three pieces span 0 to
  // 3.
  EXPECT_EQ(joined->t1(), 3.0);
  // Multiplicity equal to the degree lets the curve turn a corner at the joint while staying
  // connected. It is also where smooth_pieces is expected to cut below.
  EXPECT_EQ(multiplicity(*joined, 1.0), 3u);
  EXPECT_EQ(multiplicity(*joined, 2.0), 3u);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto& p = pieces[k];
    // The map sends piece k onto [k, k + 1]: the cubic's parameter 6 on [5, 7] becomes 2.5.
    EXPECT_LT(max_gap(p, *joined, [&](double u) { return k + (u - p.t0()) / (p.t1() - p.t0()); }), 1e-12 * 20) << k;
  }
  const auto back = joined->smooth_pieces();
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(back[k].t0(), static_cast<double>(k));
    EXPECT_EQ(back[k].t1(), static_cast<double>(k + 1));
  }
}

TEST(NurbsCompatible, LineAndCubicShareKnots) {
  const NurbsCurve line = NurbsCurve::from_line({0, 0, 0}, {1, 0, 0});
  const auto cubic = NurbsCurve::polynomial(3, {0, 0, 0, 0, 1, 2, 2, 2, 2},
                                            {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}});
  ASSERT_TRUE(cubic);
  // The cubic's domain [0, 2] is scaled to [0, 1], which moves its inner knot from 1 to 0.5. The
  // line is raised to degree 3 and takes on that same knot without changing shape.
  const auto out = NurbsCurve::make_compatible(std::vector{line, *cubic});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].degree, 3u);
  EXPECT_EQ(out[1].degree, 3u);
  EXPECT_EQ(out[0].knots, out[1].knots);
  EXPECT_EQ(out[1].knots, (V{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  // The line already ran over [0, 1], so its parameters are unchanged, while the cubic's are
  // halved.
  EXPECT_LT(max_gap(line, out[0], [](double u) { return u; }), 1e-14);
  EXPECT_LT(max_gap(*cubic, out[1], [](double u) { return u / 2; }), 1e-12 * 10);
}

TEST(NurbsCompatible, RandomCurvesGetOneKnotVector) {
  std::mt19937_64 rng(43);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<NurbsCurve> in;
    // Sets of two to four curves are built with varying flags, so unlike curves have to be
    // reconciled in one call.
    for (int i = 0; i < 2 + trial % 3; ++i) in.push_back(random_curve(rng, (trial + i) % 2 == 0, i % 2 == 0, 4));
    const auto out = NurbsCurve::make_compatible(in);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(out[i].degree, out[0].degree);
      // The sizes must match before the loop below indexes both knot vectors, hence a check that
      // stops the test.
      ASSERT_EQ(out[i].knots.size(), out[0].knots.size()) << trial;
      for (std::size_t k = 0; k < out[0].knots.size(); ++k) EXPECT_NEAR(out[i].knots[k], out[0].knots[k], 1e-12);
      EXPECT_EQ(out[i].t0(), 0.0);
      EXPECT_EQ(out[i].t1(), 1.0);
      const auto& c = in[i];
      EXPECT_LT(max_gap(c, out[i], [&](double u) { return (u - c.t0()) / (c.t1() - c.t0()); }), 1e-12 * 200) << trial;
    }
  }
}

}  // namespace
