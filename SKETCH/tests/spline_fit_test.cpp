// Spline fitting: interpolation through points (checked against the dense collocation solve) and
// Hermite approximation of parametric curves, including curves that jump or give no number.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/solver/numeric.hpp"
#include "ombric_sketch/spline.hpp"

namespace {

using ombric_sketch::model::Vec2;
using ombric_sketch::plane::Vec3;
using ombric_sketch::spline::approximate;
using ombric_sketch::spline::BSplineN;
using ombric_sketch::spline::interpolate;

// Turns success and refusal into one string, so that a table of inputs can be checked with plain
// equality.
template <class P>
std::string message(const std::vector<P>& points) {
  const auto r = interpolate(points);
  return r ? "ok" : r.error();
}

// Chord-length parameters of the points, computed here on their own.
template <class P>
std::vector<double> chord_parameters(const std::vector<P>& q) {
  std::vector<double> t{0.0};
  double total = 0.0;
  // The whole length is needed before the first division. Chords of 1, 2, 2 and 5 give a total of
  // 10 and the parameters 0, 0.1, 0.3, 0.5 and 1. Points that all coincide would divide by zero,
  // so callers pass distinct ones.
  for (std::size_t k = 1; k < q.size(); ++k) total += q[k].distance(q[k - 1]);
  for (std::size_t k = 1; k < q.size(); ++k) t.push_back(t.back() + q[k].distance(q[k - 1]) / total);
  // The running sum can miss 1 by rounding, and the last point must sit exactly on the end of the
  // domain.
  t.back() = 1.0;
  return t;
}

// The control points of the dense collocation solve: one unit scalar curve per column, evaluated at
// every parameter, and the pivoting dense solver per coordinate.
std::vector<Vec2> dense_control_points(const BSplineN<Vec2>& fit, const std::vector<Vec2>& q) {
  const auto t = chord_parameters(q);
  const std::size_t n = q.size();
  ombric_sketch::solver::numeric::DenseMatrix a(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> unit(n, 0.0);
    // With one control value at 1 and the rest at 0, the scalar curve is basis function i itself.
    // Its values at the parameters fill column i, so row k of the system says that the curve
    // passes through point k.
    unit[i] = 1.0;
    const auto basis = BSplineN<double>::new_(fit.degree, fit.knots, unit);
    for (std::size_t k = 0; k < n; ++k) a[k][i] = basis->point(t[k]);
  }
  std::vector<double> x(n), y(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = q[k].x, y[k] = q[k].y;
  // The matrix depends only on knots and parameters, so x and y are solved separately against the
  // same one.
  const auto cx = ombric_sketch::solver::numeric::linear_solve(a, x);
  const auto cy = ombric_sketch::solver::numeric::linear_solve(a, y);
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({cx->at(i), cy->at(i)});
  return out;
}

TEST(SplineInterpolate, Refusals) {
  const double nan = std::nan("");
  EXPECT_EQ(message(std::vector<Vec2>{}), "A spline needs at least two points");
  EXPECT_EQ(message(std::vector<Vec2>{{1, 1}}), "A spline needs at least two points");
  EXPECT_EQ(message(std::vector<Vec3>{{1, 1, 1}}), "A spline needs at least two points");
  const std::string distinct = "Spline points must be distinct and finite";
  EXPECT_EQ(message(std::vector<Vec2>{{0, 0}, {0, 0}, {1, 0}}), distinct);
  // A gap of exactly 1e-9 still counts as a repeated point, while the gap of 2e-9 further down is
  // accepted.
  EXPECT_EQ(message(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1e-9}}), distinct);
  EXPECT_EQ(message(std::vector<Vec2>{{0, 0}, {1, nan}, {2, 0}}), distinct);
  EXPECT_EQ(message(std::vector<Vec2>{{0, 0}, {INFINITY, 0}}), distinct);
  // Both coordinates are finite, but their difference of 2e308 overflows to infinity, so the chord
  // length is what fails.
  EXPECT_EQ(message(std::vector<Vec2>{{-1e308, 0}, {1e308, 0}}), distinct);
  EXPECT_EQ(message(std::vector<Vec3>{{0, 0, 0}, {0, 0, 1e-10}}), distinct);
  EXPECT_EQ(message(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 2e-9}}), "ok");
  // Only neighbours are compared: a closed run is fine.
  EXPECT_EQ(message(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 0}}), "ok");
}

TEST(SplineInterpolate, SmallCases) {
  const auto two = *interpolate(std::vector<Vec2>{{1, 2}, {4, 6}});
  // The degree is one less than the number of points until it reaches 3: two points give 1, three
  // give 2, and five give 3.
  EXPECT_EQ(two.degree, 1u);
  EXPECT_EQ(two.knots, (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(two.control_points, (std::vector<Vec2>{{1, 2}, {4, 6}}));

  const auto three = *interpolate(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 0}});
  EXPECT_EQ(three.degree, 2u);
  EXPECT_EQ(three.knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  // Both chords have length sqrt(2), which puts the middle point at parameter 0.5.
  EXPECT_LT(three.point(0.5).distance({1, 1}), 1e-12);
  EXPECT_TRUE(three.weights.empty());

  const std::vector<Vec2> five{{0, 0}, {1, 0}, {3, 0}, {3, 2}, {7, 5}};
  const auto fit = *interpolate(five);
  const auto t = chord_parameters(five);
  EXPECT_EQ(fit.degree, 3u);
  // Five control points at degree 3 need 5 + 3 + 1 = 9 knots. Eight of them clamp the ends, which
  // leaves one interior knot at index 4. It is the mean of the three inner parameters, (0.1 + 0.3
  // + 0.5) / 3 = 0.3.
  ASSERT_EQ(fit.knots.size(), 9u);
  EXPECT_NEAR(fit.knots[4], (t[1] + t[2] + t[3]) / 3.0, 1e-15);
  for (std::size_t k = 0; k < five.size(); ++k) EXPECT_LT(fit.point(t[k]).distance(five[k]), 1e-12);
  EXPECT_EQ(fit.point(0), five.front());
}

TEST(SplineInterpolate, PassesThroughRandomPointsLikeTheDenseSolve) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-50, 50);
  // Two and three points lower the degree, four give a cubic without interior knots, and from five
  // on interior knots appear.
  for (std::size_t count : {2u, 3u, 4u, 5u, 6u, 9u, 17u, 40u, 120u}) {
    for (int round = 0; round < 5; ++round) {
      std::vector<Vec2> q;
      for (std::size_t k = 0; k < count; ++k) q.push_back({coord(rng), coord(rng)});
      const auto fit = interpolate(q);
      ASSERT_TRUE(fit) << fit.error();
      // The banded elimination makes the same pivots and sums as the dense one.
      EXPECT_EQ(fit->control_points, dense_control_points(*fit, q)) << count;
      const auto t = chord_parameters(q);
      for (std::size_t k = 0; k < count; ++k) EXPECT_LT(fit->point(t[k]).distance(q[k]), 1e-9) << count;
    }
  }
  // The dense solve is written for Vec2, so in space only the passage through the points is
  // checked.
  std::vector<Vec3> q3;
  for (int k = 0; k < 30; ++k) q3.push_back({coord(rng), coord(rng), coord(rng)});
  const auto fit3 = *interpolate(q3);
  const auto t3 = chord_parameters(q3);
  for (std::size_t k = 0; k < q3.size(); ++k) EXPECT_LT(fit3.point(t3[k]).distance(q3[k]), 1e-9);
}

TEST(SplineInterpolate, ManyPointsStayLinear) {
  // Dense elimination would need 3.2 GB and hours here.
  std::vector<Vec2> q;
  for (int k = 0; k < 20000; ++k) q.push_back({k * 0.01, std::sin(k * 0.01)});
  const auto fit = interpolate(q);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->control_points.size(), q.size());
  const auto t = chord_parameters(q);
  // Every 997th point is checked, 21 in all, which still spreads the checks over the whole curve.
  for (std::size_t k = 0; k < q.size(); k += 997) EXPECT_LT(fit->point(t[k]).distance(q[k]), 1e-9);
}

TEST(SplineApproximate, Refusals) {
  const auto line = [](double t) { return Vec2{t, 0}; };
  const std::string sentence = "Approximation needs a finite, nonempty interval and positive tolerance";
  const double nan = std::nan("");
  struct Case {
    double a, b, tolerance;
  };
  // The line is finite at every finite parameter, so the refusals come from the arguments. The
  // interval from -1e308 to 1e308 has finite ends but a width that overflows.
  for (const auto& c : std::vector<Case>{{1, 1, 0.1}, {2, 1, 0.1}, {0, INFINITY, 0.1}, {-INFINITY, 0, 0.1},
                                         {nan, 1, 0.1}, {-1e308, 1e308, 0.1}, {0, 1, 0}, {0, 1, -1}, {0, 1, nan}})
    EXPECT_EQ(approximate(line, c.a, c.b, c.tolerance).error(), sentence) << c.a << " " << c.b << " " << c.tolerance;
}

TEST(SplineApproximate, StraightLineGivesFourPieces) {
  const auto fit = *approximate([](double t) { return Vec2{3 * t + 1, -2 * t}; }, 0, 1, 1e-6);
  EXPECT_EQ(fit.degree, 3u);
  // Neighbouring pieces share their joint, so four cubic pieces need 3 * 4 + 1 = 13 control
  // points. With 13 + 3 + 1 = 17 knots, the ends appear four times and the joints three times.
  EXPECT_EQ(fit.control_points.size(), 13u);
  EXPECT_EQ(fit.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4}));
  EXPECT_EQ(fit.control_points.front(), (Vec2{1, 0}));
  EXPECT_EQ(fit.control_points.back(), (Vec2{4, -2}));
  // The knots count pieces and do not carry over the curve's own parameter: 2 is halfway through
  // four pieces, where t = 0.5 gives (2.5, -1).
  EXPECT_LT(fit.point(2).distance({2.5, -1}), 1e-12);
}

TEST(SplineApproximate, CircleWithinTolerance) {
  const double r = 10;
  const auto circle = [r](double t) { return Vec2{r * std::cos(t), r * std::sin(t)}; };
  const auto fit = approximate(circle, 0, 2 * std::numbers::pi, 0.001);
  ASSERT_TRUE(fit);
  // Each piece spans one unit of the knots, which start at 0, so the last knot is the number of
  // pieces.
  const auto pieces = static_cast<std::size_t>(fit->knots.back());
  EXPECT_GT(pieces, 4u);
  EXPECT_EQ(fit->control_points.size(), 3 * pieces + 1);
  for (std::size_t i = 0; i < pieces; ++i) {
    // A triple knot makes the curve pass through the control point there, so joint i is control
    // point 3 * i and must lie on the circle.
    EXPECT_LT(fit->point(static_cast<double>(i)).distance(fit->control_points[3 * i]), 1e-12);
    EXPECT_NEAR(fit->control_points[3 * i].length(), r, 1e-12);
    // The error is measured radially at inner points of each piece, because the joints are on the
    // circle anyway.
    for (double s : {1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 5.0 / 6})
      EXPECT_LE(std::fabs(fit->point(i + s).length() - r), 0.001) << i << " " << s;
  }
}

// Approximates f over [0, 1], expecting the refusal for points that are not numbers; gives the call count.
template <class F>
int refused_after(const F& f) {
  int calls = 0;
  // The wrapper counts by reference, so the total survives even if the callee copies the callable.
  const auto counted = [&](double t) {
    ++calls;
    return f(t);
  };
  const auto fit = approximate(counted, 0, 1, 0.01);
  EXPECT_FALSE(fit);
  if (!fit) {
    EXPECT_EQ(fit.error(), "Spline control points must be finite");
  }
  return calls;
}

TEST(SplineApproximate, CurvesWithoutNumbersStopEarly) {
  const double nan = std::nan("");
  EXPECT_LT(refused_after([nan](double) { return Vec2{nan, 0}; }), 10);
  // No number on a stretch inside the interval.
  EXPECT_LT(refused_after([nan](double t) { return t > 0.3 && t < 0.45 ? Vec2{nan, 0} : Vec2{t, t * t}; }), 2000);
  // Numbers only on a grid: tangent estimates are not numbers, and neither are deeper piece ends.
  const auto pocked = [nan](double t) { return std::round(t * 1e6) == t * 1e6 ? Vec2{t, 0} : Vec2{t, nan}; };
  EXPECT_LT(refused_after(pocked), 2000);
}

TEST(SplineApproximate, JumpsStayBounded) {
  // One jump: only the pieces around it go deep.
  const auto step = [](double t) { return Vec2{t, t < 0.3 ? 0.0 : 1.0}; };
  const auto fit = approximate(step, 0, 1, 1e-3);
  ASSERT_TRUE(fit);
  // Refining everywhere as finely as at the jump would pass this bound by far, so it shows that
  // refinement stays local.
  EXPECT_LT(fit->knots.back(), 100.0);
  EXPECT_EQ(fit->point(0).y, 0.0);
  EXPECT_EQ(fit->point(fit->knots.back()).y, 1.0);

  // Jumps everywhere: noise never meets the tolerance, yet the work stays bounded.
  int calls = 0;
  const auto noise = [&calls](double t) {
    ++calls;
    // The large factors make s change wildly for tiny steps in t, and taking off the floor keeps
    // the fraction in [0, 1). Refining the pieces therefore never makes the curve look smoother.
    const double s = std::sin(t * 1e7) * 43758.5453;
    return Vec2{t, s - std::floor(s)};
  };
  const auto rough = approximate(noise, 0, 1, 1e-6);
  ASSERT_TRUE(rough);
  const auto pieces = static_cast<std::size_t>(rough->knots.back());
  using ombric_sketch::spline::Hermite;
  // The noise must use up the whole piece budget, and the overshoot past it may grow only with the
  // depth limit, not with the budget.
  EXPECT_GE(pieces, Hermite::max_pieces);
  EXPECT_LE(pieces, Hermite::max_pieces + 4 * (Hermite::max_depth + 1));
  // This allows fewer than 24 evaluations for each final piece, counting those spent on pieces
  // that were split again.
  EXPECT_LT(calls, 12 * 2 * static_cast<int>(pieces));
}

}  // namespace
