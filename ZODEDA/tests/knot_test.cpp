/*
 * Compares B-spline knot functions and linear solvers with hand-worked values, closed formulas or
 * a second, independent calculation. A knot vector is judged by validate, a parameter is placed by
 * find_span, and basis then gives the degree + 1 values that belong to control points span -
 * degree to span. The later tests build on that path: collocate is checked by evaluating the curve
 * it returns, and the banded solver is fed rows made from the same span and basis values. Random
 * inputs use fixed seeds, so a failing trial number can be run again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "support/numbers.hpp"

namespace {

using namespace cadkernel::geom::nurbs;
using V = std::vector<double>;
using cadkernel::support::NaN;

// Turns both outcomes into text so one table can hold passes and failures; error() is read only
// when the result is false.
std::string message_of(const V& knots, std::size_t degree, std::size_t count) {
  const auto r = knot::validate(knots, degree, count);
  return r ? std::string("ok") : r.error();
}

// A vector can break several rules at once, so each expected sentence also fixes which check comes
// first. The domain runs from knots[degree] to knots[count]: with degree 1 and count 2, {0, 1, 1,
// 1} gives [1, 1], which is empty though the knots themselves differ. Interior knots 5e-13 apart
// count as one repeated knot, while 5e-12 apart they are distinct.
TEST(KnotValidate, MessagesInOrder) {
  struct Case {
    V knots;
    std::size_t degree, count;
    const char* message;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, 1, 2, "ok"},
      {{0, 1}, 0, 5, "degree must be at least 1"},  // first even with a wrong knot count
      {{0, 0, 0, 1, 1, 1}, 2, 2, "degree 2 needs at least 3 control points, got 2"},
      {{0, 0, 1, 1}, 2, 3, "expected 6 knots, got 4"},
      {{0, 0, NaN, 1, 1}, 1, 3, "knots must be finite"},
      {{0, 0, INFINITY, 1, 1}, 1, 3, "knots must be finite"},
      {{0, 0, 0.7, 0.5, 1, 1}, 1, 4, "knots must be non-decreasing"},
      {{0, 1, 1, 1}, 1, 2, "empty parameter domain"},
      {{0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}, 2, 6, "interior knot multiplicity exceeds degree 2"},
      {{0, 0, 0, 0.5, 0.5, 1, 1, 1}, 2, 5, "ok"},
      {{0, 0, 0, 0, 1, 1, 1}, 2, 4, "ok"},  // extra multiplicity at the ends is not limited
      {{0, 0, 0.5, 0.5 + 5e-13, 1, 1}, 1, 4, "interior knot multiplicity exceeds degree 1"},
      {{0, 0, 0.5, 0.5 + 5e-12, 1, 1}, 1, 4, "ok"},
      {{-1, 0, 0.5, 1, 2}, 1, 3, "ok"},  // unclamped
      // Sizes that would wrap count + degree + 1, and degrees past the stated maximum.
      {{0}, SIZE_MAX, 1, "degree must be at most 32"},
      {{0, 1}, SIZE_MAX - 1, 2, "degree must be at most 32"},
      {V(67, 0.0), 33, 34, "degree must be at most 32"},
      {knot::clamped_uniform(32, 33), 32, 33, "ok"},
      {{0, 0, 1, 1}, 1, SIZE_MAX, "expected more than 18446744073709551615 knots, got 4"},
      {{0, 0, 1, 1}, 1, SIZE_MAX - 2, "expected 18446744073709551615 knots, got 4"},
      // Magnitudes and spans whose basis values would overflow.
      {{0, 0, 1e31, 1e31}, 1, 2, "knots must be between -1e30 and 1e30"},
      {{-1e30, -1e30, 1e30, 1e30}, 1, 2, "ok"},
      {{0, 0, 4.9e-324, 4.9e-324}, 1, 2, "non-empty knot spans must be at least 1e-50 long"},
      {{0, 0, 1e-51, 1, 1}, 1, 3, "non-empty knot spans must be at least 1e-50 long"},
      {{0, 0, 1e-50, 1e-50}, 1, 2, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.knots, c.degree, c.count), c.message) << c.message;
}

// A parameter on a repeated knot belongs to the span after its last copy: 2 sits at indices 4 and
// 5, so the answer is 5, where the interval [2, 3] starts. Parameters below the domain and NaN
// give the first span, and those at or above the end give the last non-empty one.
TEST(KnotFindSpan, Table) {
  const V clamped{0, 0, 0, 1, 2, 2, 3, 3, 3};  // degree 2, 6 control points
  struct Case {
    double t;
    std::size_t span;
  };
  const Case cases[] = {
      {-1, 2}, {0, 2}, {0.5, 2}, {1, 3}, {1.5, 3}, {2, 5}, {2.5, 5}, {3, 5}, {4, 5}, {NaN, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(knot::find_span(clamped, 2, c.t), c.span) << c.t;
  // Unclamped end: the last span of non-zero length.
  const V open{0, 1, 2, 3, 4, 5};  // degree 2, 3 control points, domain [2, 3]
  // knots[3] is 3.0, but span 3 lies outside the domain, so the end parameter stays in span 2.
  EXPECT_EQ(knot::find_span(open, 2, 3.0), 2u);
  EXPECT_EQ(knot::find_span(open, 2, 2.5), 2u);
}

// Independent answer: the recursive definition of the B-spline basis function N(i, p).
double cox_de_boor(const V& u, std::size_t i, std::size_t p, double t, std::size_t span) {
  if (p == 0) return i == span ? 1.0 : 0.0;
  double v = 0.0;
  if (u[i + p] != u[i]) v += (t - u[i]) / (u[i + p] - u[i]) * cox_de_boor(u, i, p - 1, t, span);
  if (u[i + p + 1] != u[i + 1]) v += (u[i + p + 1] - t) / (u[i + p + 1] - u[i + 1]) * cox_de_boor(u, i + 1, p - 1, t, span);
  return v;
}

V random_knots(std::mt19937_64& rng, std::size_t degree, std::size_t count, bool clamped) {
  std::uniform_real_distribution<double> d(0, 1);
  V k(count + degree + 1);
  for (auto& v : k) v = d(rng);
  std::sort(k.begin(), k.end());
  // Copies the two domain ends outwards, so clamping leaves the domain as drawn. With degree 1 and
  // four knots, k[0] takes k[1] and k[3] takes k[2].
  if (clamped) {
    for (std::size_t i = 0; i <= degree; ++i) {
      k[i] = k[degree];
      k[k.size() - 1 - i] = k[k.size() - 1 - degree];
    }
  }
  return k;
}

TEST(KnotBasis, AgreesWithTheRecursiveDefinitionAndSumsToOne) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 400; ++trial) {
    // The cycles of 5, 7 and 2 share no factor, so 70 trials in a row meet each mix of degree,
    // count and clamping.
    const std::size_t degree = 1 + trial % 5, count = degree + 1 + trial % 7;
    const V k = random_knots(rng, degree, count, trial % 2 == 0);
    ASSERT_TRUE(knot::validate(k, degree, count)) << trial;
    const double t0 = k[degree], t1 = k[k.size() - 1 - degree];
    std::uniform_real_distribution<double> d(t0, t1);
    for (int s = 0; s < 10; ++s) {
      const double t = d(rng);
      const std::size_t span = knot::find_span(k, degree, t);
      ASSERT_LE(k[span], t);
      // Strict because t is drawn from the half-open [t0, t1). At t1 itself the last span is
      // returned and its upper knot equals t.
      ASSERT_LT(t, k[span + 1]);
      const V n = knot::basis(k, degree, span, t);
      knot::BasisArray into{};
      knot::basis_into(k, degree, span, t, into);
      double sum = 0.0;
      for (std::size_t j = 0; j <= degree; ++j) {
        sum += n[j];
        EXPECT_GE(n[j], -1e-15);
        // Exact equality: the two entry points must give the same doubles, not merely close ones.
        EXPECT_EQ(into[j], n[j]);
        EXPECT_NEAR(n[j], cox_de_boor(k, span - degree + j, degree, t, span), 1e-12);
      }
      EXPECT_NEAR(sum, 1.0, 1e-13);
    }
  }
}

TEST(KnotBasisDers, MatchCentralDifferencesAndZeroAboveTheDegree) {
  std::mt19937_64 rng(9);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t degree = 1 + trial % 4, count = degree + 4;
    const V k = knot::clamped_uniform(degree, count);
    std::uniform_real_distribution<double> d(0.01, 0.99);
    double t = d(rng);
    const std::size_t span = knot::find_span(k, degree, t);
    // Keep the difference stencil inside one span, where the basis is a polynomial.
    const double h = 1e-5;
    // With count = degree + 4 there are four spans of length 0.25, so the lower bound stays below
    // the upper one. Clamping moves t only within the span already found, so that index remains
    // right.
    t = std::clamp(t, k[span] + 2 * h, k[span + 1] - 2 * h);
    // Asks for two orders more than the degree, so that there are rows whose every entry must be
    // exactly zero.
    const std::size_t n = degree + 2;
    const auto ders = knot::basis_ders(k, degree, span, n, t);
    ASSERT_EQ(ders.size(), n + 1);
    const V lo = knot::basis(k, degree, span, t - h), hi = knot::basis(k, degree, span, t + h);
    double sum1 = 0.0;
    for (std::size_t j = 0; j <= degree; ++j) {
      EXPECT_NEAR(ders[0][j], knot::basis(k, degree, span, t)[j], 1e-15);
      EXPECT_NEAR(ders[1][j], (hi[j] - lo[j]) / (2 * h), 1e-5 * count);
      sum1 += ders[1][j];
    }
    // The basis values sum to 1 for every t, so their first derivatives must cancel.
    EXPECT_NEAR(sum1, 0.0, 1e-9);
    // Second derivatives are differenced from first derivatives, which loses less precision than
    // differencing values twice. For degree 1 the second row is covered by the zero check below.
    if (degree >= 2) {
      const auto dlo = knot::basis_ders(k, degree, span, 1, t - h), dhi = knot::basis_ders(k, degree, span, 1, t + h);
      for (std::size_t j = 0; j <= degree; ++j)
        EXPECT_NEAR(ders[2][j], (dhi[1][j] - dlo[1][j]) / (2 * h), 1e-4 * count * count);
    }
    for (std::size_t row = degree + 1; row <= n; ++row)
      for (double v : ders[row]) EXPECT_EQ(v, 0.0);
  }
}

// With no interior knots the basis is the Bernstein one, so the derivatives have closed forms. At
// t = 0.3 the first row is -1.47, 0.21, 0.99, 0.27, which sums to 0; the third derivatives are
// constants.
TEST(KnotBasisDers, CubicBezierAgainstBernstein) {
  const V k{0, 0, 0, 0, 1, 1, 1, 1};
  const double t = 0.3, s = 1 - t;
  const auto d = knot::basis_ders(k, 3, 3, 3, t);
  const V n0{s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
  const V n1{-3 * s * s, 3 * s * s - 6 * s * t, 6 * s * t - 3 * t * t, 3 * t * t};
  const V n3{-6, 18, -18, 6};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(d[0][j], n0[j], 1e-15);
    EXPECT_NEAR(d[1][j], n1[j], 1e-14);
    EXPECT_NEAR(d[3][j], n3[j], 1e-12);
  }
}

// There are count - degree equal spans: degree 2 with 5 control points gives 3, hence interior
// knots at 1/3 and 2/3.
TEST(KnotVectors, ClampedUniform) {
  EXPECT_EQ(knot::clamped_uniform(3, 4), (V{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(knot::clamped_uniform(1, 2), (V{0, 0, 1, 1}));
  EXPECT_EQ(knot::clamped_uniform(2, 5), (V{0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}));
  for (std::size_t p = 1; p < 6; ++p)
    for (std::size_t n = p + 1; n < p + 8; ++n) EXPECT_TRUE(knot::validate(knot::clamped_uniform(p, n), p, n));
  // Sizes that would wrap count − degree stop with an internal error instead of filling memory.
  for (const auto& [p, n] : {std::pair<std::size_t, std::size_t>{3, 3}, {3, 0}, {0, 5}, {SIZE_MAX, 1}, {33, 40}})
    EXPECT_THROW(knot::clamped_uniform(p, n), base::InternalError) << p << " " << n;
}

TEST(KnotVectors, Averaged) {
  // Each interior knot is the mean of degree consecutive parameters, leaving out the first and
  // last: (0.25 + 0.5) / 2 = 0.375. With degree 1 the inner parameters become the knots unchanged.
  EXPECT_EQ(knot::averaged(V{0, 0.25, 0.5, 1}, 2), (V{0, 0, 0, 0.375, 1, 1, 1}));
  EXPECT_EQ(knot::averaged(V{2, 3, 5}, 2), (V{2, 2, 2, 5, 5, 5}));  // p + 1 parameters: no interior knots
  EXPECT_EQ(knot::averaged(V{0, 0.1, 0.6, 1}, 1), (V{0, 0, 0.1, 0.6, 1, 1}));
}

TEST(KnotVectors, Greville) {
  // Each value averages the degree knots after index i, giving one per control point: (0 + 1) / 2
  // = 0.5, then (1 + 2) / 2 = 1.5.
  EXPECT_EQ(knot::greville(V{0, 0, 0, 1, 2, 2, 2}, 2), (V{0, 0.5, 1.5, 2}));
  EXPECT_EQ(knot::greville(V{0, 0, 1, 1}, 1), (V{0, 1}));
}

TEST(KnotVectors, SampleParams) {
  const V k{0, 0, 0, 1, 1, 2, 2, 2};
  EXPECT_EQ(knot::sample_params(k, 2, 0), (V{0}));
  EXPECT_EQ(knot::sample_params(k, 2, 1), (V{0, 1, 2}));  // a repeated interior knot is one break
  // Two non-empty spans cut in 4 give 2 * 4 + 1 values, as the break at 1 is shared. Zero cuts,
  // tested above, leave just the domain start.
  EXPECT_EQ(knot::sample_params(k, 2, 4), (V{0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}));
  const V open{0, 1, 2, 3, 4, 5};  // domain [2, 3]
  EXPECT_EQ(knot::sample_params(open, 2, 2), (V{2, 2.5, 3}));
}

// Gives each component its own multiple or constant, so a solver that mixes up columns is caught.
Hp h(double v) { return {v, 2 * v, -v, 1}; }

TEST(SolveDense, SolvesAndDetectsSingular) {
  // 2x + y = 5, x + 3y = 10 → (1, 3).
  auto r = solve_dense({{2, 1}, {1, 3}}, {h(5), h(10)});
  ASSERT_TRUE(r);
  EXPECT_NEAR((*r)[0].x, 1, 1e-15);
  EXPECT_NEAR((*r)[1].x, 3, 1e-15);
  EXPECT_NEAR((*r)[1].y, 6, 1e-15);
  EXPECT_NEAR((*r)[1].w, 0.2, 1e-15);  // w column: 2x + y = 1, x + 3y = 1

  EXPECT_FALSE(solve_dense({{0, 0}, {0, 0}}, {h(1), h(1)}));
  EXPECT_FALSE(solve_dense({{1, 2}, {2, 4}}, {h(1), h(1)}));
  // Elimination leaves a second pivot of about 1e-13, which is not zero but must still count as
  // singular.
  EXPECT_FALSE(solve_dense({{1, 2}, {1, 2 + 1e-13}}, {h(1), h(1)}));
  // NaN compares false with everything, so a plain "pivot too small" test would let it through.
  EXPECT_FALSE(solve_dense({{NaN, 0}, {0, 1}}, {h(1), h(1)}));
  EXPECT_TRUE(solve_dense({}, {}));
  EXPECT_TRUE(solve_dense({{1e-200}}, {h(1)}));  // the threshold is relative
}

TEST(SolveDense, EqualPivotsChooseTheLaterRow) {
  // x = b0, x + y = b1. Pivoting on row 0 gives x = b0 exactly; pivoting on the later row
  // gives x = b1 − (b1 − b0), which rounds differently for these values.
  const double b0 = 0.1, b1 = 3.7;
  const auto r = solve_dense({{1, 0}, {1, 1}}, {Hp{b0, 0, 0, 0}, Hp{b1, 0, 0, 0}});
  ASSERT_TRUE(r);
  // volatile makes the difference a stored, rounded double, so the expected value repeats the
  // rounding of the elimination step.
  const volatile double y = b1 - b0;
  // Guards the test itself: if both pivot choices rounded alike, the next check would prove
  // nothing.
  EXPECT_NE(b1 - y, b0);
  EXPECT_EQ((*r)[0].x, b1 - y);
}

TEST(SolveDense, RandomSystemsAgainstTheirProducts) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int trial = 0; trial < 100; ++trial) {
    const std::size_t n = 1 + trial % 9;
    DenseMatrix a(n, V(n));
    std::vector<Hp> x(n), b(n);
    for (auto& row : a)
      for (auto& v : row) v = d(rng);
    for (auto& v : x) v = {d(rng), d(rng), d(rng), d(rng)};
    // The right-hand side is built from a chosen solution, so the answer is known without another
    // solver. The 1e-8 tolerance leaves room for random matrices that are poorly conditioned.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) b[i] += a[i][j] * x[j];
    const auto r = solve_dense(a, b);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR((*r)[i].x, x[i].x, 1e-8);
      EXPECT_NEAR((*r)[i].w, x[i].w, 1e-8);
    }
  }
}

TEST(Collocate, InterpolatesAtTheParameters) {
  const V k = knot::clamped_uniform(3, 6);
  // Gives 0, 1/9, 1/3, 2/3, 8/9, 1: one parameter per control point, spread so that the system can
  // be solved.
  const V params = knot::greville(k, 3);
  std::vector<Hp> values;
  for (double t : params) values.push_back({std::sin(t), t * t, 1 - t, 1 + t});
  const auto ctrl = collocate(k, 3, params, values);
  ASSERT_TRUE(ctrl);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::size_t span = knot::find_span(k, 3, params[i]);
    const V n = knot::basis(k, 3, span, params[i]);
    Hp p;
    // Only the four control points from span - 3 to span affect this parameter.
    for (std::size_t j = 0; j <= 3; ++j) p += n[j] * (*ctrl)[span - 3 + j];
    EXPECT_NEAR(p.x, values[i].x, 1e-13);
    EXPECT_NEAR(p.y, values[i].y, 1e-13);
    EXPECT_NEAR(p.w, values[i].w, 1e-13);
  }
  // Two parameters in one place: no solution.
  const V clash{0, 0, 0.5, 0.7, 0.9, 1};
  // The repeated 0 yields two identical matrix rows.
  EXPECT_FALSE(collocate(k, 3, clash, values));
}

}  // namespace

namespace {

using namespace cadkernel::geom::nurbs;

// Banded and dense elimination pick the same pivots: the results agree bit for bit.
TEST(SolveBanded, MatchesTheDenseSolveExactly) {
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> u(0, 1), d(-1, 1);
  int solved = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t p = 1 + trial % 4, n = p + 1 + trial % 25;
    const std::vector<double> k = knot::clamped_uniform(p, n);
    std::vector<double> params(n);
    for (auto& t : params) t = u(rng);
    // Sorted parameters give rows whose start columns never decrease, which is the banded shape.
    std::sort(params.begin(), params.end());
    // Random parameters can leave a control point without support and the system singular. The
    // Greville ones, used in 67 of the 200 trials, keep enough systems solvable for the count
    // checked at the end.
    if (trial % 3 == 0) params = knot::greville(k, p);
    DenseMatrix dense(n, std::vector<double>(n, 0.0));
    std::vector<BandRow> rows(n);
    std::vector<Hp> rhs(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t span = knot::find_span(k, p, params[i]);
      // A row holds its first column and the p + 1 values from there on; the same values go into
      // the dense matrix.
      rows[i] = {span - p, knot::basis(k, p, span, params[i])};
      for (std::size_t j = 0; j <= p; ++j) dense[i][span - p + j] = rows[i].values[j];
      rhs[i] = {d(rng), d(rng), d(rng), d(rng)};
    }
    const auto a = solve_dense(dense, rhs);
    const auto b = solve_banded(rows, rhs);
    // Both solvers must also agree on which systems are singular, so a failure in both is a match
    // and is skipped.
    ASSERT_EQ(a.has_value(), b.has_value()) << trial;
    if (!a) continue;
    ++solved;
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((*a)[i], (*b)[i]) << trial << " " << i;
  }
  EXPECT_GT(solved, 60);
}

TEST(SolveBanded, UnorderedRowsAndSingularSystems) {
  // Rows out of start order still solve (the search then covers every row).
  const auto r = solve_banded({{1, {1, 0}}, {0, {2, 1}}}, {Hp{3, 0, 0, 0}, Hp{5, 0, 0, 0}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].x, 1.0);
  EXPECT_EQ((*r)[1].x, 3.0);
  // The second row is twice the first, so elimination leaves nothing to pivot on; the next system
  // has zero pivots from the start.
  EXPECT_FALSE(solve_banded({{0, {1, 1}}, {0, {2, 2}}}, {Hp{}, Hp{}}));
  EXPECT_FALSE(solve_banded({{0, {0}}, {1, {0}}}, {Hp{}, Hp{}}));
}

}  // namespace
