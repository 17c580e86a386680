// B-spline curve: validation sentences, evaluation against the Cox-de Boor basis, derivatives against
// differences, and the shape-preserving edits (knot insertion, split, subcurve, reversal).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/spline.hpp"

namespace {

using ombric_sketch::model::Vec2;
using ombric_sketch::plane::Vec3;
using ombric_sketch::spline::BSplineN;
using Curve2 = BSplineN<Vec2>;

// Basis function i of degree p at t by the Cox-de Boor recursion (right-open spans; the domain end
// belongs to the last nonempty span).
double basis(const std::vector<double>& u, std::size_t i, std::size_t p, double t) {
  // Right-open spans alone would make all functions zero at the domain end, and reference_point
  // would divide zero by zero there. The downward walk needs a nonzero domain, or it would run
  // past the first knot.
  if (p == 0) {
    const double end = u.back();
    if (t == end) {
      // Last nonempty span owns the end.
      std::size_t last = u.size() - 2;
      while (!(u[last] < u[last + 1])) --last;
      return i == last ? 1.0 : 0.0;
    }
    return (u[i] <= t && t < u[i + 1]) ? 1.0 : 0.0;
  }
  double out = 0.0;
  const double d1 = u[i + p] - u[i];
  const double d2 = u[i + p + 1] - u[i + 1];
  // A repeated knot makes a denominator zero. Such a term counts as zero by convention, so it is
  // skipped instead of adding 0 / 0.
  if (d1 > 0) out += (t - u[i]) / d1 * basis(u, i, p - 1, t);
  if (d2 > 0) out += (u[i + p + 1] - t) / d2 * basis(u, i + 1, p - 1, t);
  return out;
}

template <class P>
P reference_point(const BSplineN<P>& c, double t) {
  // Sums basis times weight times point and divides by the sum of basis times weight. With unit
  // weights the basis functions add up to 1 inside the domain, so one formula serves plain and
  // rational curves.
  P num{};
  double den = 0.0;
  for (std::size_t i = 0; i < c.control_points.size(); ++i) {
    const double b = basis(c.knots, i, c.degree, t) * c.weight(i);
    num = num + c.control_points[i] * b;
    den += b;
  }
  return num / den;
}

// These overloads let the templates below measure numbers, plane points and space points in the
// same way.
double gap(double a, double b) { return std::fabs(a - b); }
double gap(const Vec2& a, const Vec2& b) { return a.distance(b); }
double gap(const Vec3& a, const Vec3& b) { return a.distance(b); }

// A random valid curve: degree 1-3, interior knots with repeats up to the degree, optional weights.
struct Random {
  // The fixed seed makes failures repeatable, and each test builds its own Random, so the order of
  // tests does not change its data.
  std::mt19937_64 rng{12345};
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  std::size_t pick(std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng); }

  std::vector<double> knots(std::size_t p, std::size_t n, double a, double b) {
    std::vector<double> interior;
    // There are n - p - 1 interior knots. With p + 1 copies of each end the total is n + p + 1, as
    // validation demands.
    while (interior.size() < n - p - 1) {
      // Rounding to eighths gives values that doubles hold exactly. Even a domain of length 1 has
      // seven such values inside, more than the five interior knots that curve() can ask for, so
      // the loop finds enough.
      const double v = std::round(uniform(a, b) * 8.0) / 8.0;
      // A value drawn a second time is rejected, since a second batch of copies could push its
      // multiplicity above the degree.
      if (!(v > a && v < b) || std::find(interior.begin(), interior.end(), v) != interior.end()) continue;
      // The number of copies is capped by the places still free, so the last batch cannot
      // overshoot the count.
      const std::size_t times = std::min(pick(1, p), n - p - 1 - interior.size());
      interior.insert(interior.end(), times, v);
    }
    std::sort(interior.begin(), interior.end());
    std::vector<double> u(p + 1, a);
    u.insert(u.end(), interior.begin(), interior.end());
    u.insert(u.end(), p + 1, b);
    return u;
  }

  template <class P>
  P point() {
    // Only the branch for P is compiled, so a type without an x or z causes no error in the
    // others.
    if constexpr (std::is_same_v<P, double>) return uniform(-5, 5);
    else if constexpr (std::is_same_v<P, Vec2>) return Vec2{uniform(-5, 5), uniform(-5, 5)};
    else return Vec3{uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)};
  }

  template <class P>
  BSplineN<P> curve(bool rational) {
    const std::size_t p = pick(1, 3);
    // With n = p + 1 there are no interior knots, so single-span curves are part of the mix.
    const std::size_t n = pick(p + 1, p + 6);
    std::vector<P> cps;
    for (std::size_t i = 0; i < n; ++i) cps.push_back(point<P>());
    std::vector<double> w;
    // The weights stay well away from zero, where the division would magnify rounding. A plain
    // curve passes an empty list.
    if (rational) {
      for (std::size_t i = 0; i < n; ++i) w.push_back(uniform(0.3, 3.0));
    }
    // The domain starts at a whole number and is 1 to 4 long, so its ends are exact and tests can
    // compare them with equality.
    const double a = std::round(uniform(-4, 4));
    auto c = BSplineN<P>::rational(p, knots(p, n, a, a + pick(1, 4)), cps, w);
    // ASSERT_TRUE returns without a value and would not compile in a function that returns a
    // curve, so EXPECT_TRUE is used.
    EXPECT_TRUE(c.has_value()) << c.error();
    return *c;
  }
};

std::string knot_message(std::size_t degree, const std::vector<double>& knots, std::size_t n) {
  const auto r = ombric_sketch::spline::validate_knots(degree, knots, n);
  return r ? "ok" : r.error();
}

TEST(SplineValidation, KnotRulesInTableOrder) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Case {
    std::size_t degree;
    std::vector<double> knots;
    std::size_t n;
    std::string expected;
  };
  // Several rows break more than one rule and so fix which is reported first. Three points at
  // degree 3 with six knots also miss the count of seven, yet the message is about too few control
  // points. A knot equal to the domain end but outside the clamped group counts as interior: one
  // is fine at degree 3, two are too many at degree 1.
  const std::vector<Case> cases{
      {0, {0, 0, 1, 1}, 2, "Spline degree must be 1 to 3"},
      {4, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 5, "Spline degree must be 1 to 3"},
      {3, {0, 0, 0, 1, 1, 1}, 3, "Spline needs more control points than its degree"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1}, 4, "ok"},
      {3, {0, 0, 0, 1, 1, 1, 1, 1}, 4, "Spline knots must be clamped with a nonzero domain"},
      {3, {0, 0, 0, 0, 0, 1, 1, 1}, 4, "Spline knots must be clamped with a nonzero domain"},
      {3, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 4, "Spline needs control count + degree + 1 knots"},
      {3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}, 8, "Interior spline knot multiplicity exceeds the degree"},
      {3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, 7, "ok"},
      {3, {0, 0, 0, 0, 1, 1, 1, 1, 1}, 5, "ok"},
      {1, {0, 0, 1, 1, 1, 1}, 4, "Interior spline knot multiplicity exceeds the degree"},
      {1, {0, 0, 0.5, 0.25, 1, 1}, 4, "Spline knots must be finite and non-decreasing"},
      {1, {0, 0, nan, 1, 1}, 3, "Spline knots must be finite and non-decreasing"},
      {1, {0, 0, 0.5, inf, inf}, 3, "Spline knots must be finite and non-decreasing"},
      {2, {1, 1, 1, 1, 1, 1}, 3, "Spline knots must be clamped with a nonzero domain"},
      {1, {2, 2, 3, 3}, 2, "ok"},
      // Degree is tested before the count, the count before the knot values.
      {5, {nan}, 1, "Spline degree must be 1 to 3"},
      {2, {nan}, 5, "Spline needs control count + degree + 1 knots"},
  };
  for (const auto& c : cases) EXPECT_EQ(knot_message(c.degree, c.knots, c.n), c.expected) << c.n;
}

TEST(SplineValidation, ConstructionChecksWeightsFirstThenKnotsThenPoints) {
  const std::vector<double> u{0, 0, 0, 0, 1, 1, 1, 1};
  const std::vector<Vec2> cps{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  const auto message = [](const auto& r) { return r ? std::string("ok") : r.error(); };
  EXPECT_EQ(message(Curve2::new_(3, u, {{0, 0}, {1, std::nan("")}, {2, 1}, {3, 0}})),
            "Spline control points must be finite");
  EXPECT_EQ(message(Curve2::new_(3, u, {{0, 0}, {INFINITY, 1}, {2, 1}, {3, 0}})),
            "Spline control points must be finite");
  EXPECT_EQ(message(Curve2::rational(3, u, cps, {1, 0, 1, 1})), "Spline weights must be finite and positive");
  EXPECT_EQ(message(Curve2::rational(3, u, cps, {1, -1, 1, 1})), "Spline weights must be finite and positive");
  EXPECT_EQ(message(Curve2::rational(3, u, cps, {1, INFINITY, 1, 1})), "Spline weights must be finite and positive");
  EXPECT_EQ(message(Curve2::rational(3, u, cps, {1, std::nan(""), 1, 1})),
            "Spline weights must be finite and positive");
  EXPECT_EQ(message(Curve2::rational(3, u, cps, {1, 1, 1})), "A rational spline needs one weight per control point");
  // Both the weights and the knot count are wrong here, and the weight message wins. The next line
  // repairs the weights, which brings the knot message out.
  EXPECT_EQ(message(Curve2::rational(3, {0, 1}, cps, {1, 0, 1, 1})), "Spline weights must be finite and positive");
  EXPECT_EQ(message(Curve2::rational(3, {0, 1}, cps, {1, 2, 1, 1})), "Spline needs control count + degree + 1 knots");
  // An empty list means a curve without weights, so it passes for any number of control points.
  EXPECT_EQ(ombric_sketch::spline::validate_weights({}, 4).has_value(), true);
  EXPECT_EQ(ombric_sketch::spline::validate_weights({1, 2}, 3).error(),
            "A rational spline needs one weight per control point");

  // Equal weights cancel in the quotient, so construction drops them. The curve then compares
  // equal to the plain one, which stored twos would prevent.
  const auto equal = Curve2::rational(3, u, cps, {2, 2, 2, 2});
  ASSERT_TRUE(equal);
  EXPECT_TRUE(equal->weights.empty());
  EXPECT_EQ(*equal, *Curve2::new_(3, u, cps));
  const auto mixed = Curve2::rational(3, u, cps, {1, 2, 2, 1});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->weights, (std::vector<double>{1, 2, 2, 1}));
}

TEST(SplineEvaluation, SpanMatchesTheDownwardScan) {
  Random r;
  for (int round = 0; round < 400; ++round) {
    const std::size_t p = r.pick(1, 3);
    const std::size_t n = r.pick(p + 1, p + 8);
    auto u = r.knots(p, n, 0, 2);
    if (round % 3 == 0) u.insert(u.end() - static_cast<std::ptrdiff_t>(p + 1), 2.0), u.pop_back();
    // This is the plain definition of the span: the last nonempty one that starts at or before t.
    // A parameter past the end lands in the last nonempty span. One before the start, or NaN,
    // fails each comparison and falls through to p.
    const auto scan = [&](double t) {
      for (std::size_t i = n - 1; i >= p + 1; --i) {
        if (u[i] <= t && u[i] < u[i + 1]) return i;
      }
      return p;
    };
    std::vector<double> ts{-1, 0, 2, 3, std::nan("")};
    // The knots themselves are the delicate inputs, because a parameter on an interior knot
    // belongs to the span that starts there.
    ts.insert(ts.end(), u.begin(), u.end());
    for (int k = 0; k < 10; ++k) ts.push_back(r.uniform(-0.5, 2.5));
    for (double t : ts) EXPECT_EQ(ombric_sketch::spline::find_span(p, u.data(), n, t), scan(t)) << t;
  }
}

TEST(SplineEvaluation, PointAgreesWithTheBasisSum) {
  Random r;
  for (int round = 0; round < 300; ++round) {
    const auto c = r.curve<Vec2>(round % 2 == 1);
    const double a = c.knots.front();
    const double b = c.knots.back();
    for (int k = 0; k <= 20; ++k) {
      // The last step lands exactly on the domain end, so the closing rule of the basis is tested
      // together with the interior.
      const double t = a + (b - a) * k / 20.0;
      EXPECT_LT(gap(c.point(t), reference_point(c, t)), 1e-12) << round << " " << t;
    }
    const auto scalar = r.curve<double>(round % 2 == 0);
    const auto space = r.curve<Vec3>(round % 2 == 0);
    for (int k = 0; k <= 10; ++k) {
      const double ts = scalar.knots.front() + (scalar.knots.back() - scalar.knots.front()) * k / 10.0;
      EXPECT_LT(gap(scalar.point(ts), reference_point(scalar, ts)), 1e-12);
      const double t3 = space.knots.front() + (space.knots.back() - space.knots.front()) * k / 10.0;
      EXPECT_LT(gap(space.point(t3), reference_point(space, t3)), 1e-12);
    }
  }
}

TEST(SplineEvaluation, EndsAndClamping) {
  const auto c = *Curve2::rational(2, {1, 1, 1, 2, 3, 3, 3}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {1, 3, 0.5, 2});
  // Clamped knots leave one basis function nonzero at each end, so its weight cancels and the end
  // control point comes back exactly.
  EXPECT_EQ(c.point(1), (Vec2{0, 0}));
  EXPECT_EQ(c.point(3), (Vec2{4, 0}));
  EXPECT_EQ(c.point(-10), c.point(1));
  EXPECT_EQ(c.point(10), c.point(3));
  // The last nonempty span [2, 3] starts at index 3 and the first one, [1, 2], at index 2, so both
  // ends resolve to spans with a width.
  EXPECT_EQ(c.span(3), 3u);
  EXPECT_EQ(c.span(-1), 2u);
}

TEST(SplineEvaluation, BrokenCurveIsAnInternalError) {
  // Filling the aggregate directly skips validation, which is the way a curve with falling knots
  // or too few knots reaches evaluation.
  Curve2 backwards{{1, 1, 0, 0}, {{0, 0}, {1, 1}}, {}, 1};
  EXPECT_THROW(backwards.point(0.5), base::InternalError);
  Curve2 short_knots{{0, 1}, {{0, 0}, {1, 1}}, {}, 1};
  EXPECT_THROW(short_knots.point(0.5), base::InternalError);
}

template <class P>
void expect_derivatives_match_differences(Random& r, bool rational) {
  for (int round = 0; round < 60; ++round) {
    const auto c = r.curve<P>(rational);
    const double a = c.knots.front();
    const double b = c.knots.back();
    for (int k = 1; k < 40; ++k) {
      const double t = a + (b - a) * (k + 0.37) / 40.0;
      // Stay inside one span: a difference across a knot sees a kink.
      const std::size_t s = c.span(t);
      const double h = 1e-5;
      // The extra margin of 2h keeps both neighbours t - h and t + h well inside the span, on the
      // same polynomial or rational piece as t.
      if (t - 2 * h < c.knots[s] || t + 2 * h > c.knots[s + 1]) continue;
      const auto [p0, d1, d2] = c.derivatives(t);
      EXPECT_LT(gap(p0, c.point(t)), 1e-12);
      const P fd1 = (c.point(t + h) - c.point(t - h)) / (2 * h);
      // Dividing by h * h = 1e-10 magnifies rounding far more than dividing by 2h, so the second
      // derivative gets a tolerance a thousand times wider than the first.
      const P fd2 = (c.point(t + h) - p0 * 2.0 + c.point(t - h)) / (h * h);
      // The allowed error grows with the size of the derivatives, since short spans and uneven
      // weights can make them large.
      const double scale = 1.0 + std::sqrt(gap(d1, P{}) * gap(d1, P{}) + gap(d2, P{}) * gap(d2, P{}));
      EXPECT_LT(gap(d1, fd1), 1e-6 * scale) << round << " " << t;
      EXPECT_LT(gap(d2, fd2), 1e-3 * scale) << round << " " << t;
    }
  }
}

TEST(SplineEvaluation, DerivativesAgreeWithCentralDifferences) {
  Random r;
  expect_derivatives_match_differences<Vec2>(r, false);
  expect_derivatives_match_differences<Vec2>(r, true);
  expect_derivatives_match_differences<Vec3>(r, false);
  expect_derivatives_match_differences<Vec3>(r, true);
}

TEST(SplineEvaluation, HodographAndHomogeneousForm) {
  const auto c = *Curve2::rational(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {{0, 0}, {1, 2}, {3, 3}, {4, 1}, {6, 0}},
                                   {1, 2, 1, 3, 1});
  const auto [a, w] = c.homogeneous();
  EXPECT_TRUE(a.weights.empty());
  EXPECT_TRUE(w.weights.empty());
  EXPECT_EQ(a.knots, c.knots);
  // The numerator curve holds weight times point, here 3 * (4, 1), and the denominator curve holds
  // the bare weights. Dividing the two at the same parameter gives the rational curve back.
  EXPECT_EQ(a.control_points[3], (Vec2{12, 3}));
  EXPECT_EQ(w.control_points, (std::vector<double>{1, 2, 1, 3, 1}));
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.0}) EXPECT_LT(gap(c.point(t), a.point(t) / w.point(t)), 1e-14);

  const auto poly = *Curve2::new_(3, c.knots, c.control_points);
  const auto h = poly.derivative();
  EXPECT_EQ(h.degree, 2u);
  // The derivative loses one copy of each end knot along with one degree, which keeps it clamped.
  EXPECT_EQ(h.knots, (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
  ASSERT_EQ(h.control_points.size(), 4u);
  EXPECT_EQ(h.control_points[0], (Vec2{3, 6}));  // 3 * (1, 2) / (1 - 0)
  for (double t : {0.0, 0.4, 1.0, 1.5, 2.0}) EXPECT_EQ(std::get<1>(poly.derivatives(t)), h.point(t));
  // A degree-1 curve has no second derivative; its hodograph has degree 0.
  const auto line = *Curve2::new_(1, {0, 0, 2, 2}, {{0, 0}, {4, 2}});
  // The line covers (4, 2) over a domain of length 2, so its speed is (2, 1).
  EXPECT_EQ(std::get<1>(line.derivatives(1)), (Vec2{2, 1}));
  EXPECT_EQ(std::get<2>(line.derivatives(1)), (Vec2{0, 0}));
  EXPECT_EQ(line.derivative().degree, 0u);
  EXPECT_EQ(line.derivative().point(0.5), (Vec2{2, 1}));
  // Degree 0 is the last step: there is nothing left to differentiate, and asking for it is
  // treated as a caller's mistake.
  EXPECT_THROW(line.derivative().derivative(), base::InternalError);
}

template <class P>
double max_gap(const BSplineN<P>& a, const BSplineN<P>& b, double lo, double hi) {
  double worst = 0.0;
  // The samples include both lo and hi, so curves that differ only at an end are caught as well.
  for (int k = 0; k <= 64; ++k) {
    const double t = lo + (hi - lo) * k / 64.0;
    worst = std::max(worst, gap(a.point(t), b.point(t)));
  }
  return worst;
}

TEST(SplineEdits, KnotInsertionKeepsTheShape) {
  Random r;
  for (int round = 0; round < 300; ++round) {
    const bool rational = round % 2 == 1;
    const auto c = r.curve<Vec2>(rational);
    // insert_knot changes the curve in place, so the original is kept for the comparison.
    auto d = c;
    const double a = c.knots.front();
    const double b = c.knots.back();
    // Sometimes insert at an existing interior knot.
    double t = r.uniform(a, b);
    // More than 2 * degree + 2 knots means that at least one is interior, and the first of those
    // is at index degree + 1. It may already be repeated as often as the degree, and the shape
    // must hold even then.
    if (round % 5 == 0 && c.knots.size() > 2 * c.degree + 2) t = c.knots[c.degree + 1];
    d.insert_knot(t);
    EXPECT_EQ(d.knots.size(), c.knots.size() + 1);
    EXPECT_EQ(d.control_points.size(), c.control_points.size() + 1);
    EXPECT_EQ(d.weights.size(), rational ? c.weights.size() + 1 : 0u);
    EXPECT_TRUE(std::is_sorted(d.knots.begin(), d.knots.end()));
    EXPECT_EQ(std::count(d.knots.begin(), d.knots.end(), t), std::count(c.knots.begin(), c.knots.end(), t) + 1);
    EXPECT_LT(max_gap(c, d, a, b), 1e-12) << round;
  }
  auto c = r.curve<Vec2>(false);
  // Outside the domain, or at NaN, there is no span to insert into, and the call throws instead of
  // returning an error.
  EXPECT_THROW(c.insert_knot(c.knots.back() + 1), base::InternalError);
  EXPECT_THROW(c.insert_knot(std::nan("")), base::InternalError);
}

TEST(SplineEdits, SplitReproducesTheCurve) {
  Random r;
  for (int round = 0; round < 300; ++round) {
    const bool rational = round % 2 == 1;
    const auto c = r.curve<Vec2>(rational);
    const double a = c.knots.front();
    const double b = c.knots.back();
    double t = r.uniform(a, b);
    // Splitting at an existing knot uses the copies already there, which the count below takes
    // into account.
    if (round % 4 == 0 && c.knots.size() > 2 * c.degree + 2) t = c.knots[c.degree + 1];
    const auto multiplicity = static_cast<std::size_t>(std::count(c.knots.begin(), c.knots.end(), t));
    const auto pieces = c.split(t);
    ASSERT_TRUE(pieces);
    const auto& [left, right] = *pieces;
    // Raising the knot to full multiplicity adds degree - multiplicity control points, and the
    // joint is then stored in both pieces, which adds one more. Four points at degree 2, split
    // between knots, give 4 + 2 + 1 = 7 in total.
    EXPECT_EQ(left.control_points.size() + right.control_points.size(),
              c.control_points.size() + c.degree + 1 - multiplicity);
    EXPECT_EQ(left.knots.front(), a);
    EXPECT_EQ(left.knots.back(), t);
    EXPECT_EQ(right.knots.front(), t);
    EXPECT_EQ(right.knots.back(), b);
    EXPECT_TRUE(ombric_sketch::spline::validate_knots(left.degree, left.knots, left.control_points.size()));
    EXPECT_TRUE(ombric_sketch::spline::validate_knots(right.degree, right.knots, right.control_points.size()));
    // The joint must match exactly, not just closely, so that the pieces meet without a gap.
    EXPECT_EQ(left.point(t), right.point(t));
    EXPECT_EQ(left.control_points.back(), left.point(t));
    EXPECT_EQ(right.control_points.front(), right.point(t));
    EXPECT_LT(max_gap(c, left, a, t), 1e-12) << round;
    EXPECT_LT(max_gap(c, right, t, b), 1e-12) << round;
  }
}

TEST(SplineEdits, SplitAndSubcurveRefusals) {
  const auto c = *Curve2::new_(2, {0, 0, 0, 1, 2, 2, 2}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}});
  const auto split_message = [&](double t) { return c.split(t).error(); };
  // The domain ends are refused too, because one piece would have no length.
  for (double t : {0.0, 2.0, -1.0, 3.0, std::nan("")})
    EXPECT_EQ(split_message(t), "Spline split parameter must lie inside the domain") << t;
  const std::string sub = "Spline subcurve needs domain start <= u0 < u1 <= domain end";
  // The pairs are an empty range, a reversed one, one past each end of the domain, and NaN.
  for (auto [a, b] : std::vector<std::pair<double, double>>{{1, 1}, {1.5, 1}, {-0.1, 1}, {0, 2.1}, {std::nan(""), 1}})
    EXPECT_EQ(c.subcurve(a, b).error(), sub) << a << " " << b;
}

TEST(SplineEdits, SubcurveMatchesSplitAndReproducesTheCurve) {
  Random r;
  for (int round = 0; round < 200; ++round) {
    const auto c = r.curve<Vec2>(round % 2 == 1);
    const double a = c.knots.front();
    const double b = c.knots.back();
    // Unlike a split, a subcurve may reach the domain ends, and over the whole domain it equals
    // the curve itself.
    EXPECT_EQ(*c.subcurve(a, b), c);
    const double t = r.uniform(a, b);
    // When one end of the range is a domain end, the result must equal the matching split piece
    // exactly, including its knots and weights.
    EXPECT_EQ(*c.subcurve(a, t), c.split(t)->first);
    EXPECT_EQ(*c.subcurve(t, b), c.split(t)->second);
    double lo = r.uniform(a, b);
    double hi = r.uniform(a, b);
    if (lo > hi) std::swap(lo, hi);
    if (!(lo < hi)) continue;
    const auto s = c.subcurve(lo, hi);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->knots.front(), lo);
    EXPECT_EQ(s->knots.back(), hi);
    EXPECT_LT(max_gap(c, *s, lo, hi), 1e-12) << round;
  }
}

TEST(SplineEdits, ReversalRunsTheOtherWay) {
  Random r;
  for (int round = 0; round < 100; ++round) {
    const auto c = r.curve<Vec3>(round % 2 == 1);
    const auto rev = c.reversed();
    // Exact equality works because the knots are multiples of an eighth: mirroring them to a + b -
    // u and back loses nothing.
    EXPECT_EQ(rev.reversed(), c);
    const double a = c.knots.front();
    const double b = c.knots.back();
    EXPECT_EQ(rev.knots.front(), a);
    EXPECT_EQ(rev.knots.back(), b);
    for (int k = 0; k <= 16; ++k) {
      const double t = a + (b - a) * k / 16.0;
      // The reversed curve keeps the domain, so parameter t there corresponds to a + b - t here.
      EXPECT_LT(gap(rev.point(t), c.point(a + b - t)), 1e-12);
    }
  }
}

TEST(SplineFlatten, SegmentCounts) {
  const auto line = *Curve2::new_(1, {0, 0, 1, 1}, {{0, 0}, {4, 0}});
  const auto pts = line.flatten(0.01);
  // Even a straight span is cut into four segments, which gives five points whatever the
  // tolerance.
  ASSERT_EQ(pts.size(), 5u);
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i], (Vec2{static_cast<double>(i), 0}));

  // Three nonempty spans, one empty one (a double knot) that adds nothing.
  const auto wavy = *Curve2::new_(2, {0, 0, 0, 1, 2, 2, 3, 3, 3},
                                  {{0, 0}, {1, 3}, {2, -3}, {3, 3}, {4, -3}, {5, 0}});
  const auto coarse = wavy.flatten(1e9);
  EXPECT_EQ(coarse.size(), 13u);
  // A NaN tolerance ends in the same coarse result as a huge one: three spans of four segments and
  // the starting point.
  EXPECT_EQ(wavy.flatten(std::nan("")).size(), 13u);
  const auto fine = wavy.flatten(1e-3);
  EXPECT_GT(fine.size(), 13u);
  EXPECT_EQ(fine.front(), (Vec2{0, 0}));
  EXPECT_EQ(fine.back(), (Vec2{5, 0}));
  // Curved spans go to the full depth with a zero tolerance.
  EXPECT_EQ(wavy.flatten(0).size(), 3u * 1024u + 1u);
  // Every flattened point lies on the curve.
  for (const auto& p : fine) {
    const double t = wavy.closest_parameter(p);
    EXPECT_LT(wavy.point(t).distance(p), 1e-9);
  }
  // Chord sagitta stays near the tolerance: the polyline midpoint is close to the curve.
  for (std::size_t i = 0; i + 1 < fine.size(); ++i) {
    // The middle of a chord is where a smooth arc strays farthest, roughly, so its distance from
    // the curve shows the real flattening error.
    const Vec2 mid = (fine[i] + fine[i + 1]) / 2.0;
    EXPECT_LT(wavy.point(wavy.closest_parameter(mid)).distance(mid), 5e-3);
  }
}

TEST(SplineClosest, FindsTheNearestParameter) {
  Random r;
  for (int round = 0; round < 40; ++round) {
    const auto c = r.curve<Vec2>(round % 2 == 1);
    const double a = c.knots.front();
    const double b = c.knots.back();
    // A point on the curve is found again (unless the curve passes it twice).
    const double t = r.uniform(a, b);
    const double found = c.closest_parameter(c.point(t));
    // Points are compared instead of parameters, since a curve that crosses itself reaches the
    // same point at two parameters.
    EXPECT_LT(c.point(found).distance(c.point(t)), 1e-9);
    // No dense sample is closer than the returned point by more than the sampling can miss.
    const Vec2 q{r.uniform(-6, 6), r.uniform(-6, 6)};
    const double best = c.point(c.closest_parameter(q)).distance(q);
    double brute = INFINITY;
    // The smallest sampled distance can only be too large, so the search must match or beat it
    // apart from rounding.
    for (int k = 0; k <= 4000; ++k) brute = std::min(brute, c.point(a + (b - a) * k / 4000.0).distance(q));
    EXPECT_LE(best, brute + 1e-9) << round;
  }
}

TEST(SplineClosest, TiesKeepTheEarlierSample) {
  // Symmetric arch: the point below it is equally far from both ends.
  const auto arch = *Curve2::new_(2, {0, 0, 0, 1, 1, 1}, {{-1, 0}, {0, 2}, {1, 0}});
  // Both ends are sqrt(26) away and the top of the arch is 6 away, so the tie is between the ends
  // and the start wins. Moving the point by 0.001 to the right makes the far end nearer, and the
  // answer jumps there.
  EXPECT_LT(arch.closest_parameter({0, -5}), 1.0 / 32.0);
  EXPECT_GT(arch.closest_parameter({0.001, -5}), 1.0 - 1.0 / 32.0);
}

// The cross product of position and velocity, integrated along a closed curve, gives twice the
// enclosed area, positive when the curve runs counter-clockwise.
double cross_integrand(const Vec2& rel, const Vec2& d, const Vec2&) { return rel.x * d.y - rel.y * d.x; }

TEST(SplineIntegrate, ClosedLoopGivesTwiceItsArea) {
  // A closed cubic loop, counter-clockwise; its area by the shoelace formula on a dense polyline.
  const std::vector<Vec2> cps{{2, 0}, {3, 2}, {1, 4}, {-2, 3}, {-3, 0}, {-1, -3}, {1, -2}, {2, 0}};
  // The first and last control points are both (2, 0), and the clamped knots make the curve start
  // and end there.
  const auto loop = *Curve2::new_(3, {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5}, cps);
  double shoelace = 0.0;
  const int samples = 20000;
  for (int k = 0; k < samples; ++k) {
    const Vec2 p = loop.point(5.0 * k / samples);
    const Vec2 q = loop.point(5.0 * (k + 1) / samples);
    // Each term is twice the signed area of the triangle from the origin to one chord, so the sum
    // is comparable with the integral without halving.
    shoelace += p.x * q.y - p.y * q.x;
  }
  ASSERT_GT(shoelace, 0.0);
  // Moving the reference point changes nothing on a closed loop, because the velocity integrates
  // to zero around it. On an open curve the result would depend on the reference.
  for (const Vec2 ref : {Vec2{0, 0}, Vec2{10, -7}}) {
    EXPECT_NEAR(loop.integrate(1, ref, cross_integrand), shoelace, 1e-6);
    EXPECT_NEAR(loop.integrate(3, ref, cross_integrand), shoelace, 1e-6);
  }
  // Running the loop the other way flips the sign of the velocity and so of the area.
  EXPECT_NEAR(loop.reversed().integrate(1, {0, 0}, cross_integrand), -shoelace, 1e-6);
  EXPECT_EQ(loop.integrate(0, {0, 0}, cross_integrand), 0.0);
}

TEST(SplineIntegrate, RationalQuarterCircle) {
  // Exact quarter circle of radius 2: twice the sector area about the centre is 2 pi.
  const double s = std::numbers::sqrt2 / 2.0;
  // The middle weight is the cosine of half the opening angle, cos 45 degrees, which makes the
  // quadratic an exact circular arc.
  const auto arc = *Curve2::rational(2, {0, 0, 0, 1, 1, 1}, {{2, 0}, {2, 2}, {0, 2}}, {1, s, 1});
  for (double t : {0.1, 0.5, 0.77}) EXPECT_NEAR(arc.point(t).length(), 2.0, 1e-14);
  // The integrand is a quotient here and not a polynomial, so a count of 8 is used where the loop
  // above managed with 1.
  EXPECT_NEAR(arc.integrate(8, {0, 0}, cross_integrand), 2.0 * std::numbers::pi, 1e-12);
  // Arc length with the speed as integrand.
  const auto speed = [](const Vec2&, const Vec2& d, const Vec2&) { return d.length(); };
  // A quarter of the circumference 4 pi is pi.
  EXPECT_NEAR(arc.integrate(8, {0, 0}, speed), std::numbers::pi, 1e-9);
}

}  // namespace
