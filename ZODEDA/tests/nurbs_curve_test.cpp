/*
 * Exercises curve construction, evaluation, derivatives, tangents, editing, arc length, sampling
 * and point inversion. Small curves built with make have answers that can be worked out by hand,
 * so many of their checks are exact. Loops over random_curve compare results with a second route
 * to the same value, such as the basis recursion, central differences or chord sums, or with an
 * identity between operations, such as splitting without changing the shape. Each random test
 * seeds its own engine with a constant, so its curves do not depend on which tests ran before it.
 * The trial number selects the mix of clamped, open, rational and polynomial curves and is printed
 * by many checks to identify a failing curve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/math.hpp"
#include <numbers>
#include "nurbs_curve_fixture.hpp"
#include "support/numbers.hpp"

namespace {

using namespace curve_fixture;
using V = std::vector<double>;
using P = std::vector<Vec3>;
using cadkernel::support::NaN;

// An empty w stands for a polynomial curve and is filled with one weight of 1 per control point.
// The fill has to come before c is moved from, because it reads c.size().
NurbsCurve make(std::size_t p, V k, P c, V w = {}) {
  if (w.empty()) w.assign(c.size(), 1.0);
  auto r = NurbsCurve::new_(p, std::move(k), std::move(c), std::move(w));
  EXPECT_TRUE(r) << r.error();
  return *r;
}

// Largest distance between the two curves over a grid of their shared domain.
double max_gap(const NurbsCurve& a, const NurbsCurve& b, double lo, double hi) {
  // Both curves are evaluated at the same 51 parameters, ends included, so this compares
  // parametrisation as well as shape: the same path run at another speed would show a gap.
  double worst = 0.0;
  for (int i = 0; i <= 50; ++i) {
    const double t = lo + (hi - lo) * i / 50.0;
    worst = std::max(worst, dist(a.point(t), b.point(t)));
  }
  return worst;
}

TEST(NurbsCurveNew, MessagesInOrder) {
  const P four{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}};
  struct Case {
    std::size_t p;
    V k;
    P c;
    V w;
    const char* message;
  };
  // Some rows break two rules at once and so pin the order of the checks. Degree 0 with four
  // points would also have the wrong knot count (5 expected, 2 given), yet the degree is reported;
  // in the last row an infinite coordinate is reported before the negative weight.
  const Case cases[] = {
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, 1, 1}, "3 weights for 4 control points"},
      {3, {0, 0, 0, 1, 1, 1, 1}, four, {1, 1, 1, 1}, "expected 8 knots, got 7"},
      {0, {0, 1}, four, {1, 1, 1, 1}, "degree must be at least 1"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {NaN, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {1, 1, 1, 1},
       "control points must be finite"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, 0, 1, 1}, "weights must be finite and positive"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, -0.0, 1, 1}, "weights must be finite and positive"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, -1, 1, 1}, "weights must be finite and positive"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, INFINITY, 1, 1}, "weights must be finite and positive"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, NaN, 1, 1}, "weights must be finite and positive"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {INFINITY, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {1, -1, 1, 1},
       "control points must be finite"},
  };
  for (const auto& c : cases) {
    const auto r = NurbsCurve::new_(c.p, c.k, c.c, c.w);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
  // One point at degree 1 would also need 3 knots instead of 2, so this shows that the number of
  // control points is judged before the number of knots.
  EXPECT_EQ(NurbsCurve::polynomial(1, {0, 1}, {{0, 0, 0}}).error(), "degree 1 needs at least 2 control points, got 1");
}

TEST(NurbsCurveEval, AgreesWithTheBasisDefinitionOnRandomCurves) {
  std::mt19937_64 rng(21);
  for (int trial = 0; trial < 300; ++trial) {
    // The remainders by 2 and 3 vary independently, so six consecutive trials cover every pairing
    // of clamped or open with polynomial or rational, polynomial being one trial in three.
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, trial % 3 != 0);
    std::uniform_real_distribution<double> d(c.t0(), c.t1());
    for (int i = 0; i < 5; ++i) {
      const double t = d(rng);
      EXPECT_LT(dist(c.point(t), brute_point(c, t)), 1e-11) << trial;
      EXPECT_LT(dist(c.derivs(0, t)[0], c.point(t)), 1e-11) << trial;
    }
  }
}

TEST(NurbsCurveEval, ClampsOutsideTheDomainAndHitsTheEnds) {
  const NurbsCurve c = make(2, {0, 0, 0, 0.4, 1, 1, 1}, {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 0, 2}}, {1, 2, 0.5, 1});
  EXPECT_EQ(c.heval(-1), c.heval(0));
  EXPECT_EQ(c.heval(2), c.heval(1));
  // Exact equality is expected at the ends: with p + 1 equal knots there, only the end control
  // point has a non-zero basis value, and the inner weights 2 and 0.5 drop out.
  EXPECT_EQ(c.point(1), (Vec3{4, 0, 2}));
  EXPECT_EQ(c.point(0), (Vec3{0, 0, 0}));
  EXPECT_EQ(c.derivs(2, 5), c.derivs(2, 1));
  // NaN must come out as NaN and not be clamped to one of the domain ends like other parameters
  // outside the domain.
  EXPECT_TRUE(std::isnan(c.heval(NaN).w));
}

TEST(NurbsCurveDerivs, MatchCentralDifferencesOnRandomRationalCurves) {
  std::mt19937_64 rng(4);
  for (int trial = 0; trial < 300; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, true);
    std::uniform_real_distribution<double> d(c.t0(), c.t1());
    double t = d(rng);
    const std::size_t span = cadkernel::geom::nurbs::knot::find_span(c.knots, c.degree, t);
    // A step relative to the span keeps the difference error relative to the derivative sizes.
    const double h = 1e-5 * (c.knots[span + 1] - c.knots[span]);
    // Higher derivatives may jump at a knot, so t is kept 3h away from both ends of its span and t
    // - h and t + h stay on one polynomial or rational piece. A span of length 0.5 gives h = 5e-6
    // and a margin of 1.5e-5.
    t = std::clamp(t, c.knots[span] + 3 * h, c.knots[span + 1] - 3 * h);
    const auto dv = c.derivs(3, t);
    const Vec3 fd1 = (c.point(t + h) - c.point(t - h)) / (2 * h);
    // Differencing the first derivative divides by h only once; a second difference of points
    // would divide by h squared and drown in rounding at this step size.
    const Vec3 fd2 = (c.derivs(1, t + h)[1] - c.derivs(1, t - h)[1]) / (2 * h);
    // Each order is compared against the difference of the order below, relative to the larger.
    auto rel = [](Vec3 a, Vec3 b, double ref) { return dist(a, b) / std::max({a.length(), ref, 1.0}); };
    // The floor of 1.0 inside rel turns the check into an absolute one for small derivatives,
    // where a purely relative error would mean little.
    EXPECT_LT(rel(dv[1], fd1, 0), 1e-6) << trial;
    EXPECT_LT(rel(dv[2], fd2, dv[1].length()), 1e-6) << trial;
    const Vec3 fd3 = (c.derivs(2, t + h)[2] - c.derivs(2, t - h)[2]) / (2 * h);
    EXPECT_LT(rel(dv[3], fd3, dv[2].length()), 1e-6) << trial;
  }
  // Polynomial curves have zero derivatives above their degree.
  const NurbsCurve line = make(1, {0, 0, 1, 1}, {{0, 0, 0}, {3, 4, 0}});
  const auto d = line.derivs(3, 0.3);
  EXPECT_EQ(d[1], (Vec3{3, 4, 0}));
  EXPECT_EQ(d[2], Vec3{});
  EXPECT_EQ(d[3], Vec3{});
}

// The tangent takes the first derivative from its own fixed-size path: the same bits as the general table,
// on random curves (clamped or not, rational or not, degrees 1 to 5) at random parameters and on the knots.
TEST(NurbsCurveTangent, FirstDerivativeMatchesTheGeneralTableBitForBit) {
  std::mt19937_64 rng(31);
  for (int trial = 0; trial < 60; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, trial % 3 != 0);
    std::uniform_real_distribution<double> d(c.t0(), c.t1());
    // The knot list keeps repeated knots and, on open curves, knots outside the domain, so the
    // comparison also covers span boundaries and clamped parameters.
    std::vector<double> ts(c.knots.begin(), c.knots.end());
    for (int k = 0; k < 8; ++k) ts.push_back(d(rng));
    for (const double t : ts) {
      const Vec3 d1 = c.derivs(1, t)[1];
      const auto tangent = c.tangent_with(t, 0.0);
      ASSERT_TRUE(tangent) << trial << " at " << t;
      // The expected value is normalised by the same division by length, so exact equality holds
      // only if both paths produce identical derivative bits.
      EXPECT_EQ(*tangent, d1 / d1.length()) << trial << " at " << t;
    }
  }
}

TEST(NurbsCurveTangent, FallsBackToHigherDerivatives) {
  // The first two control points coincide, so the first derivative at 0, 3(P1 - P0), vanishes. The
  // second is 6(P2 - 2 P1 + P0) = (6, 6, 0), whose unit vector has x = y = sqrt(0.5).
  const NurbsCurve doubled = make(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  const auto t = doubled.tangent(0);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->length(), 1.0, 1e-15);
  EXPECT_NEAR(t->x, std::sqrt(0.5), 1e-15);  // along the second derivative, towards (1, 1, 0)
  EXPECT_NEAR(t->y, std::sqrt(0.5), 1e-15);

  const NurbsCurve point = make(2, {0, 0, 0, 1, 1, 1}, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  // All control points are equal, so derivatives of every order vanish and there is no direction
  // to return.
  EXPECT_FALSE(point.tangent(0.5));
  const NurbsCurve line = make(1, {0, 0, 2, 2}, {{0, 0, 0}, {0, 0, 5}});
  EXPECT_EQ(line.tangent(1), (Vec3{0, 0, 1}));
}

TEST(NurbsCurveEdit, InsertSplitTrimKeepTheShapeOnRandomCurves) {
  std::mt19937_64 rng(8);
  for (int trial = 0; trial < 300; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, trial % 4 != 0);
    const double a = c.t0(), b = c.t1();
    std::uniform_real_distribution<double> d(a, b);
    const double t = d(rng);
    const NurbsCurve ins = c.insert_knot(1 + trial % 3, t);
    // Only growth is checked, not the exact count: insertion stops once the knot has multiplicity
    // p, so a degree 1 curve cannot take the three copies that some trials ask for.
    EXPECT_GT(ins.ctrl.size(), c.ctrl.size());
    EXPECT_TRUE(cadkernel::geom::nurbs::knot::validate(ins.knots, ins.degree, ins.ctrl.size()));
    EXPECT_LT(max_gap(c, ins, a, b), 1e-12 * 20) << trial;

    const auto parts = c.split(t);
    ASSERT_TRUE(parts);
    const auto& [first, second] = *parts;
    EXPECT_EQ(first.t1(), t);
    EXPECT_EQ(second.t0(), t);
    EXPECT_LT(max_gap(c, first, a, t), 1e-12 * 20) << trial;
    EXPECT_LT(max_gap(c, second, t, b), 1e-12 * 20) << trial;
    // The two halves must share the joint bit for bit, so that they meet without a gap. The
    // evaluated points below are allowed rounding in proportion to the distance from the origin.
    EXPECT_EQ(first.ctrl.back(), second.ctrl.front());
    EXPECT_LT(dist(first.point(t), second.point(t)), 1e-13 * (1 + first.ctrl.back().length()));
    EXPECT_TRUE(cadkernel::geom::nurbs::knot::validate(first.knots, first.degree, first.ctrl.size()));
    EXPECT_TRUE(cadkernel::geom::nurbs::knot::validate(second.knots, second.degree, second.ctrl.size()));

    double lo = d(rng), hi = d(rng);
    if (lo > hi) std::swap(lo, hi);
    const NurbsCurve tr = c.trimmed(lo, hi);
    // The ends are compared with a tolerance relative to the domain, because a parameter very
    // close to an existing knot is replaced by that knot. The gap is then measured over the
    // trimmed curve's own domain, where neither curve has to clamp.
    EXPECT_NEAR(tr.t0(), lo, 1e-12 * (b - a));
    EXPECT_NEAR(tr.t1(), hi, 1e-12 * (b - a));
    EXPECT_LT(max_gap(c, tr, tr.t0(), tr.t1()), 1e-12 * 20) << trial;
  }
}

TEST(NurbsCurveEdit, InsertAndSplitAtExistingKnots) {
  const NurbsCurve c = make(2, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}});
  EXPECT_EQ(c.insert_knot(2, 0.5), c);             // already of multiplicity p
  EXPECT_EQ(c.insert_knot(1, 0.0), c);             // at the domain ends nothing is inserted
  EXPECT_EQ(c.insert_knot(1, 1.0), c);
  EXPECT_EQ(c.insert_knot(0, 0.25), c);
  const NurbsCurve near_knot = make(2, {0, 0, 0, 0.5, 1, 1, 1}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
  const NurbsCurve ins = near_knot.insert_knot(1, 0.5 + 5e-13);
  EXPECT_EQ(ins.knots, (V{0, 0, 0, 0.5, 0.5, 1, 1, 1}));  // the existing knot is inserted

  const auto parts = c.split(0.5);
  ASSERT_TRUE(parts);
  // The knot 0.5 already has multiplicity 2, and each half needs p + 1 = 3 copies to be clamped
  // there. The five control points are shared out as P0 to P2 and P2 to P4, with P2 = (2, 0, 0) in
  // both.
  EXPECT_EQ(parts->first.knots, (V{0, 0, 0, 0.5, 0.5, 0.5}));
  EXPECT_EQ(parts->second.knots, (V{0.5, 0.5, 0.5, 1, 1, 1}));
  EXPECT_EQ(parts->first.ctrl.back(), (Vec3{2, 0, 0}));
  EXPECT_EQ(parts->second.ctrl.front(), (Vec3{2, 0, 0}));

  // A split needs a parameter properly inside the domain: the ends, values within 1e-13 of them,
  // values outside and NaN all give no result.
  for (double t : {0.0, 1.0, 1e-13, 1 - 1e-13, -1.0, 2.0, NaN}) EXPECT_FALSE(c.split(t)) << t;
  EXPECT_EQ(c.trimmed(0, 1), c);
}

TEST(NurbsCurveEdit, ReverseAndTransform) {
  std::mt19937_64 rng(13);
  for (int trial = 0; trial < 100; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, true);
    const NurbsCurve r = c.reverse();
    EXPECT_NEAR(r.t0(), c.t0(), 1e-15 * 8);
    EXPECT_NEAR(r.t1(), c.t1(), 1e-15 * 8);
    for (double f : {0.1, 0.5, 0.77}) {
      const double t = c.t0() + f * (c.t1() - c.t0());
      // Reversal mirrors the parameter about the middle of the domain, so the point at t is found
      // at t0 + t1 - t.
      EXPECT_LT(dist(r.point(c.t0() + c.t1() - t), c.point(t)), 1e-11);
    }
    const NurbsCurve rr = r.reverse();
    // Control points and weights are only reordered, so reversing twice restores them exactly.
    // Knots go through the mirroring arithmetic twice and may differ by rounding.
    EXPECT_EQ(rr.ctrl, c.ctrl);
    EXPECT_EQ(rr.weights, c.weights);
    for (std::size_t i = 0; i < c.knots.size(); ++i) EXPECT_NEAR(rr.knots[i], c.knots[i], 1e-14);

    const auto tf = cadkernel::math::Transform::rotation({1, 2, 3}, {1, -1, 2}, 0.7);
    const NurbsCurve moved = c.transform(tf);
    const double t = c.t0() + 0.3 * (c.t1() - c.t0());
    // A rotation or a shift is affine and commutes with the weighted average of control points, so
    // moving the control points and moving the evaluated point must agree even with unequal
    // weights.
    EXPECT_LT(dist(moved.point(t), tf.apply(c.point(t))), 1e-11);
    const NurbsCurve shifted = c.map_points([](Vec3 p) { return p + Vec3{1, 0, 0}; });
    EXPECT_LT(dist(shifted.point(t), c.point(t) + Vec3{1, 0, 0}), 1e-11);
  }
}

TEST(NurbsCurveEdit, SmoothPiecesCutAtCornerKnots) {
  // At degree 2 the double knot at 1 guarantees only that the curve is connected there, while the
  // simple knots keep the first derivative continuous. The expected pieces are therefore [0, 1]
  // and [1, 3].
  const NurbsCurve c = make(2, {0, 0, 0, 1, 1, 2, 2.5, 3, 3, 3},
                            {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 2, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}});
  const auto pieces = c.smooth_pieces();
  ASSERT_EQ(pieces.size(), 2u);  // 1 is a corner knot, 2 and 2.5 are simple
  EXPECT_EQ(pieces[0].t1(), 1.0);
  EXPECT_EQ(pieces[1].t0(), 1.0);
  const NurbsCurve smooth = make(2, {0, 0, 0, 1, 2, 2, 2}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
  ASSERT_EQ(smooth.smooth_pieces().size(), 1u);
  EXPECT_EQ(smooth.smooth_pieces()[0], smooth);
}

TEST(NurbsCurveLength, Table) {
  const NurbsCurve seg = make(1, {0, 0, 1, 1}, {{0, 0, 0}, {3, 4, 0}});
  EXPECT_NEAR(seg.length(0, 1), 5.0, 1e-14);
  // Length is signed by the direction of integration, and the next check shows that limits outside
  // the domain are clamped to it.
  EXPECT_NEAR(seg.length(1, 0), -5.0, 1e-14);
  EXPECT_NEAR(seg.length(-5, 6), 5.0, 1e-14);
  EXPECT_EQ(seg.length(0.5, 0.5), 0.0);
  // A quarter circle as an exact rational quadratic.
  const double w = std::sqrt(0.5);
  const NurbsCurve arc = make(2, {0, 0, 0, 1, 1, 1}, {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {1, w, 1});
  // The radius is 2, so a quarter turn measures 2 * pi / 2 = pi.
  EXPECT_NEAR(arc.length(0, 1), std::numbers::pi, 1e-12);
  // A polyline of degree 1: the sum of its sides.
  const NurbsCurve poly = make(1, {0, 0, 1, 2, 3, 3}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 2}});
  EXPECT_NEAR(poly.length(0, 3), 5.0, 1e-14);
  // Half of the first side (0.5) plus half of the second, which is 2 long (1.0), gives 1.5. The
  // range crosses the corner at parameter 1.
  EXPECT_NEAR(poly.length(0.5, 1.5), 1.5, 1e-14);
}

// Inscribed polyline with n pieces per knot span.
double polyline_length(const NurbsCurve& c, int n) {
  // Chords start and end at the breaks, so a corner at a knot is always a vertex of the polyline
  // and is not cut off by a chord.
  const auto br = NurbsCurve::breaks_in(c.knots, c.t0(), c.t1());
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < br.size(); ++k) {
    Vec3 prev = c.point(br[k]);
    for (int i = 1; i <= n; ++i) {
      const Vec3 q = c.point(br[k] + (br[k + 1] - br[k]) * i / n);
      sum += dist(prev, q);
      prev = q;
    }
  }
  return sum;
}

TEST(NurbsCurveLength, AgreesWithExtrapolatedPolylinesOnRandomCurves) {
  std::mt19937_64 rng(17);
  for (int trial = 0; trial < 20; ++trial) {
    const NurbsCurve c = random_curve(rng, true, trial % 2 == 0, 3);
    // The polyline error falls with the square of the piece length: extrapolate it away.
    const double coarse = polyline_length(c, 400), fine = polyline_length(c, 800);
    // Halving the pieces quarters the error, so this combination cancels it. For a true length of
    // 10 with coarse 9.96 and fine 9.99, (39.96 - 9.96) / 3 = 10.
    const double extrapolated = (4 * fine - coarse) / 3;
    const double len = c.length(c.t0(), c.t1());
    EXPECT_GE(len, fine - 1e-12 * len);  // a chord is never longer than its arc
    EXPECT_NEAR(len, extrapolated, 1e-7 * len) << trial;
    const double mid = c.t0() + 0.37 * (c.t1() - c.t0());
    EXPECT_NEAR(c.length(c.t0(), mid) + c.length(mid, c.t1()), len, 1e-11 * len);
  }
}

TEST(NurbsCurveSample, ChordsStayWithinTheTolerance) {
  const NurbsCurve poly = make(1, {0, 0, 1, 2, 3, 3}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 2}});
  // Straight spans need no points between their knots, whatever the tolerance.
  for (double tol : {1.0, 1e-3}) EXPECT_EQ(poly.sample(tol), (V{0, 1, 2, 3}));

  std::mt19937_64 rng(23);
  for (int trial = 0; trial < 60; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, true, 4);
    const double tol = 1e-2;
    const auto s = c.sample(tol);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s.front(), c.t0());
    EXPECT_EQ(s.back(), c.t1());
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      ASSERT_LT(s[i], s[i + 1]);
      // The midpoint test holds by construction; check more points of each piece loosely.
      const Vec3 p = c.point(s[i]), q = c.point(s[i + 1]), d = q - p;
      for (double f : {0.25, 0.5, 0.75}) {
        const Vec3 m = c.point(s[i] + f * (s[i + 1] - s[i]));
        // Clamping u measures the distance to the chord itself and not to its endless line. The
        // 1e-300 keeps the division defined when both ends of a piece coincide; u is then 0 and
        // the distance is taken to p.
        const double u = std::clamp((m - p).dot(d) / std::max(d.dot(d), 1e-300), 0.0, 1.0);
        EXPECT_LT(dist(m, p + u * d), 4 * tol) << trial;
      }
    }
  }
}

TEST(NurbsCurveSample, NonPositiveOrNaNToleranceIsBounded) {
  const NurbsCurve arc = make(2, {0, 0, 0, 1, 1, 1}, {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {1, std::sqrt(0.5), 1});
  // Tolerances that are zero, negative, NaN or tiny must all give exactly the samples of 1e-6 on
  // this curve, which bounds the subdivision.
  const auto floor = arc.sample(1e-6);
  for (double tol : {0.0, -1.0, NaN, -HUGE_VAL, 1e-300}) {
    const auto s = arc.sample(tol);
    EXPECT_EQ(s, floor) << tol;
  }
  EXPECT_LT(floor.size(), 5000u);
  // Even an unlimited tolerance halves the curved span once, unlike the straight spans of the
  // polyline above.
  EXPECT_EQ(arc.sample(INFINITY), (V{0, 0.5, 1}));
}

TEST(NurbsCurveInvert, RoundTripsOnRandomCurves) {
  std::mt19937_64 rng(29);
  int checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const NurbsCurve c = random_curve(rng, trial % 2 == 0, trial % 3 != 0);
    std::uniform_real_distribution<double> d(c.t0(), c.t1());
    const double t = d(rng);
    const Vec3 p = c.point(t);
    const double u = c.closest_param(p);
    if (dist(c.point(u), p) < 1e-9) {
      // A self-intersecting curve may give another parameter of the same point.
      if (std::abs(u - t) < 1e-6) {
        EXPECT_NEAR(u, t, 1e-11 * (c.t1() - c.t0())) << trial;
      }
      ++checked;
    } else {
      // Another part of the curve came closer to a sample: the answer is still a local
      // minimum (the distance is stationary) or an end.
      const auto ds = c.derivs(1, u);
      const bool end = u == c.t0() || u == c.t1();
      // At a local minimum the offset from p is perpendicular to the derivative. The dot product
      // is compared with the product of the two lengths, with 1 as a floor for when either is
      // small.
      EXPECT_TRUE(end || std::abs((ds[0] - p).dot(ds[1])) < 1e-8 * std::max(1.0, ds[1].length() * dist(ds[0], p)))
          << trial;
    }
  }
  // At most 19 of the 300 trials may settle on a different local minimum; without this bound the
  // looser branch could hide a search that rarely finds the point.
  EXPECT_GT(checked, 280);
}

TEST(NurbsCurveInvert, EndsAndOffCurvePoints) {
  const NurbsCurve seg = make(1, {0, 0, 1, 1}, {{0, 0, 0}, {10, 0, 0}});
  struct Case {
    Vec3 p;
    double t;
  };
  // The first two points project beyond the segment, at x = 15 and x = -2, and so give the end
  // parameters 1 and 0. The third projects to x = 2.5 of 10, which is 0.25.
  const Case cases[] = {{{15, 3, 0}, 1}, {{-2, 1, 0}, 0}, {{2.5, 7, -1}, 0.25}, {{10, 0, 0}, 1}};
  for (const auto& c : cases) EXPECT_NEAR(seg.closest_param(c.p), c.t, 1e-13) << c.p;
  const double w = std::sqrt(0.5);
  const NurbsCurve arc = make(2, {0, 0, 0, 1, 1, 1}, {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {1, w, 1});
  const double u = arc.closest_param({5, 5, 3});
  // The height 3 is the same for every point of the arc, so the nearest one lies on the diagonal
  // at radius 2, which is (sqrt(2), sqrt(2)).
  EXPECT_NEAR(arc.point(u).x, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(arc.point(u).y, std::sqrt(2.0), 1e-12);
}

}  // namespace
