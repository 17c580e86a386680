// 3D sketch curves in space: resolving entities, sweep angles, lengths (splines against a numpy chord sum),
// flattening and its segment cap, end frames, reversal, and the exact B-spline of lines and arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/sketch3d/path.hpp"
#include "support/python.hpp"

namespace ombric_sketch::sketch3d::curve_test {
namespace {

using model::Entity3;
using model::Sketch3;
using path::Curve3;
using plane::Vec3;
using Spline3 = spline::BSplineN<Vec3>;
constexpr double PI = std::numbers::pi;

// The start lies on +x from the centre and the end is computed by cosine and sine, so it carries
// their rounding; tests of exact ends compare with the stored end.
Curve3::Arc arc_of(double radius, double degrees, Vec3 centre = {}) {
  const double a = degrees * PI / 180;
  return {centre, centre + Vec3{radius, 0, 0}, centre + Vec3{radius * std::cos(a), radius * std::sin(a), 0},
          {0, 0, 1}};
}

// An arc in a random plane: centre, radius, start direction and sweep drawn from the generator; the end is
// placed on the circle.
Curve3::Arc random_arc(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Vec3 n{u(rng), u(rng), u(rng)};
  // Unit length matters beyond this function: tests use the normal directly to measure the
  // distance from the arc's plane.
  n = n / n.length();
  Vec3 x = n.cross(Vec3{u(rng), u(rng), u(rng)});
  x = x / x.length();
  // n, x and y form a right-handed frame, so a positive theta turns counter-clockwise about n, the
  // direction in which sweep measures.
  const Vec3 y = n.cross(x), c{20 * u(rng), 20 * u(rng), 20 * u(rng)};
  // The radius falls between 0.5 and 40.5, and the sweep between a sliver (0.0001π) and about a
  // full turn.
  const double r = 0.5 + 20 * (u(rng) + 1), theta = PI * (1.0001 + u(rng));
  return {c, c + r * x, c + r * (x * std::cos(theta) + y * std::sin(theta)), n};
}

TEST(Curve3Resolve, EntitiesBecomeCurvesWithTheirPositions) {
  Sketch3 s;
  const auto p1 = s.add_point({10, 0, 0}), p2 = s.add_point({0, 10, 0}), p3 = s.add_point({0, 0, 10});
  // Id 0 is used without adding a point: it resolves to the origin, as the expected curves below
  // show.
  const auto line = *s.add_entity(Entity3::Line{0, p1});
  const auto arc = *s.add_entity(Entity3::Arc{0, p1, p2, {0, 0, 3}});
  const auto spl = *s.add_entity(Entity3::Spline{{0, 0, 0, 1, 1, 1}, {p1, p2, p3}, {1, 2, 1}, 2});
  EXPECT_EQ(s.curve(line), Curve3{(Curve3::Line{{0, 0, 0}, {10, 0, 0}})});
  // The stored normal is made unit.
  EXPECT_EQ(s.curve(arc), Curve3{(Curve3::Arc{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 1}})});
  EXPECT_EQ(s.curve(spl), Curve3{*s.spline(spl)});
  EXPECT_FALSE(s.curve(p1));  // a point is no curve
  EXPECT_FALSE(s.curve(999));
  // A point that does not resolve (outside the model's rules) gives no curve.
  Sketch3 broken = s;
  // Just the points are emptied; the entities remain and now refer to ids that cannot be found.
  broken.points = {};
  EXPECT_FALSE(broken.curve(line));
  EXPECT_FALSE(broken.curve(arc));
  EXPECT_FALSE(broken.curve(spl));
}

TEST(Curve3Sweep, AnglesRunCounterClockwiseIntoTheHalfOpenTurn) {
  const Vec3 c{}, s{1, 0, 0}, z{0, 0, 1};
  EXPECT_DOUBLE_EQ(Curve3::sweep(c, s, {0, 1, 0}, z), PI / 2);
  EXPECT_DOUBLE_EQ(Curve3::sweep(c, s, {0, -1, 0}, z), 1.5 * PI);
  // Turning the normal round reverses the direction of travel, so the quarter turn to +y becomes
  // three quarters. The normal's length of 7 leaves the angle alone here.
  EXPECT_DOUBLE_EQ(Curve3::sweep(c, s, {0, 1, 0}, {0, 0, -7}), 1.5 * PI);
  // End on the start ray is a whole turn, not nothing.
  EXPECT_EQ(Curve3::sweep(c, s, {3, 0, 0}, z), 6.283185307179586);
  EXPECT_EQ(Curve3::sweep(c, s, s, z), 6.283185307179586);
  // A zero normal loses the sine: 0 (a whole turn) or π.
  EXPECT_EQ(Curve3::sweep(c, s, {0, 1, 0}, {}), 6.283185307179586);
  EXPECT_DOUBLE_EQ(Curve3::sweep(c, s, {-1, 0, 0}, {}), PI);
  // A NaN end must come out as NaN and not be taken for a whole turn, so a caller can still detect
  // it.
  EXPECT_TRUE(std::isnan(Curve3::sweep(c, s, {std::nan(""), 0, 0}, z)));
}

TEST(Curve3Nurbs, ArcsConvertToQuarterTurnPiecesExactlyAtTheirEnds) {
  struct Want {
    double degrees;
    std::vector<double> knots;
    // The weight of the control point between two on-curve points: the cosine of half the angle
    // one piece covers. An arc of 100 degrees splits into two pieces of 50, hence cos 25° =
    // 0.9063.
    double middle_weight;
  };
  const double r = 3;
  for (const Want& w : std::vector<Want>{
           {90, {0, 0, 0, 1, 1, 1}, 0.7071067811865476},
           {100, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, 0.9063077870366499},
           {180, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, std::cos(PI / 4)},
           {270, {0, 0, 0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1, 1, 1}, std::cos(PI / 4)},
           {360, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, std::cos(PI / 4)},
       }) {
    SCOPED_TRACE(w.degrees);
    // The full circle needs an end exactly equal to its start. Through arc_of, the sine of the
    // rounded 2π would be about -2.4e-16 instead of 0, leaving the end slightly off.
    const Curve3::Arc a = w.degrees == 360 ? Curve3::Arc{{}, {r, 0, 0}, {r, 0, 0}, {0, 0, 1}} : arc_of(r, w.degrees);
    const Spline3 b = Curve3{a}.to_nurbs();
    // Control points number knots - degree - 1, which is two per piece plus one: 270 degrees has
    // 10 knots, 7 points and 3 pieces.
    const std::size_t n = w.knots.size() - 3;
    EXPECT_EQ(b.degree, 2);
    EXPECT_EQ(b.knots, w.knots);
    ASSERT_EQ(b.control_points.size(), n);
    ASSERT_EQ(b.weights.size(), n);
    EXPECT_EQ(b.control_points.front(), a.start);
    EXPECT_EQ(b.control_points.back(), a.end);
    // Even indices are points on the circle with weight 1; odd ones are the corners where the
    // tangents at a piece's ends meet.
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(b.weights[i], i % 2 == 0 ? 1.0 : w.middle_weight, 1e-15);
    // The corner lies at radius / cos(half angle) from the centre, here the origin: for 90
    // degrees, 3 / 0.7071 ≈ 4.243.
    EXPECT_NEAR(b.control_points[1].length(), r / w.middle_weight, 1e-12);
  }
  const Spline3 quarter = Curve3{arc_of(3, 90)}.to_nurbs();
  EXPECT_EQ(quarter.weights[1], 0.7071067811865476);
  EXPECT_NEAR(quarter.control_points[1].length(), 3 * std::sqrt(2.0), 1e-14);
  EXPECT_EQ(Curve3{arc_of(3, 100)}.to_nurbs().weights[1], 0.9063077870366499);

  const Spline3 line = Curve3{Curve3::Line{{1, 2, 3}, {4, 5, 6}}}.to_nurbs();
  EXPECT_EQ(line, (Spline3{{0, 0, 1, 1}, {{1, 2, 3}, {4, 5, 6}}, {}, 1}));
}

TEST(Curve3Nurbs, RandomArcsConvertOntoTheirCircleAndSpan) {
  std::mt19937_64 rng(1109);
  for (int i = 0; i < 200; ++i) {
    const Curve3::Arc a = random_arc(rng);
    const Curve3 c{a};
    const Spline3 b = c.to_nurbs();
    // The sweep is measured from the stored points, not taken from the generator, so it includes
    // the rounding of the end.
    const double r = (a.start - a.centre).length(), theta = Curve3::sweep(a.centre, a.start, a.end, a.normal);
    EXPECT_EQ(b.point(0), a.start);
    EXPECT_EQ(b.point(1), a.end);
    for (int k = 0; k <= 64; ++k) {
      const Vec3 p = b.point(k / 64.0);
      EXPECT_NEAR((p - a.centre).length(), r, 1e-12 * r) << i;
      EXPECT_NEAR((p - a.centre).dot(a.normal), 0, 1e-12 * r) << i;
      // Within the arc's span: counter-clockwise from the start by at most the sweep.
      const Vec3 d = a.start - a.centre, q = p - a.centre;
      double phi = std::atan2(a.normal.dot(d.cross(q)), d.dot(q));
      // atan2 gives angles from -π to π, so points beyond half a turn come out negative and need a
      // turn added. The slack of 1e-12 keeps a start point with an angle of, say, -1e-17 from
      // being counted as a whole turn.
      if (phi < -1e-12) phi += 2 * PI;
      EXPECT_LE(phi, theta + 1e-12) << i << " " << k;
    }
    // The reversed arc converts to the same points run backwards.
    const Spline3 back = c.reversed().to_nurbs();
    // Parameter k/16 on one curve is matched with 1 - k/16 on the other, so the check covers the
    // parametrisation as well as the shape.
    for (int k = 0; k <= 16; ++k) EXPECT_LT((back.point(1 - k / 16.0) - b.point(k / 16.0)).length(), 1e-9 * r);
    EXPECT_NEAR(c.length(), r * theta, 1e-12 * r * theta);
  }
}

TEST(Curve3Flatten, ArcSegmentsFollowTheSagittaAndEndAtTheStoredEnd) {
  const Curve3::Arc half = arc_of(10, 180);
  const auto points = Curve3{half}.flatten(0.01);
  // A chord over angle s strays r(1 - cos(s/2)) from the circle. For radius 10 and tolerance 0.01,
  // s may reach 2·acos(0.999) ≈ 0.0894, and π / 0.0894 ≈ 35.1 rounds up to 36 segments, or 37
  // points.
  ASSERT_EQ(points.size(), 37);
  EXPECT_EQ(points.front(), half.start);
  EXPECT_EQ(points.back(), half.end);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_NEAR(points[i].length(), 10, 1e-12);
    // The chord's midpoint sits no further than the tolerance inside the circle.
    EXPECT_LE(10 - ((points[i] + points[i + 1]) * 0.5).length(), 0.01 + 1e-12);
  }
  // Tolerance at or beyond the radius: half turns.
  EXPECT_EQ(Curve3{half}.flatten(50).size(), 2);
  // Three quarters of a turn is one and a half half-turns, rounded up to two segments and so three
  // points.
  EXPECT_EQ(Curve3{arc_of(10, 270)}.flatten(10).size(), 3);
  // A degenerate arc flattens to repeated points and measures nothing.
  const Curve3 dot{Curve3::Arc{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}}};
  for (const Vec3& p : dot.flatten(0.01)) EXPECT_EQ(p, (Vec3{1, 1, 1}));
  EXPECT_EQ(dot.length(), 0);
  const Curve3 line{Curve3::Line{{0, 0, 0}, {1, 2, 3}}};
  // A line is exact with its two ends, so even a tiny tolerance adds no points.
  EXPECT_EQ(line.flatten(1e-9), (std::vector<Vec3>{{0, 0, 0}, {1, 2, 3}}));
}

TEST(Curve3Flatten, HugeArcsAndUselessTolerancesStopAtTheSegmentCap) {
  for (const double radius : {1e12, 1e15}) {
    const Curve3::Arc full{{}, {radius, 0, 0}, {radius, 0, 0}, {0, 0, 1}};
    const auto points = Curve3{full}.flatten(0.01);
    // The cap is 65536 segments, one fewer than the points. Radius 1e12 would need about 22
    // million; at 1e15 the ratio 1e-17 vanishes when subtracted from 1, so the sagitta rule gives
    // a step of zero.
    EXPECT_EQ(points.size(), 65537) << radius;
    EXPECT_EQ(points.back(), full.end);
  }
  for (const double tolerance : {0.0, -1.0, std::nan("")}) {
    const auto points = Curve3{arc_of(1, 90)}.flatten(tolerance);
    EXPECT_EQ(points.size(), 65537) << tolerance;
    // Even when the tolerance gives no usable step, the last point is still the stored end and not
    // a computed one.
    EXPECT_EQ(points.back(), arc_of(1, 90).end);
  }
}

TEST(Curve3Frames, TangentsRunWithTravelAndCurvaturePointsToTheCentre) {
  const Curve3 line{Curve3::Line{{1, 1, 1}, {1, 1, 4}}};
  // The flag selects the end of the curve (true) or its start (false). The tangent is a unit
  // vector although the line is 3 long, and the curvature is zero.
  EXPECT_EQ(line.frame_at(false), (path::EndFrame{{0, 0, 1}, {}}));
  EXPECT_EQ(line.frame_at(true), (path::EndFrame{{0, 0, 1}, {}}));

  const Curve3 arc{arc_of(5, 90, {1, 2, 3})};
  const auto start = arc.frame_at(false), end = arc.frame_at(true);
  EXPECT_NEAR((start.tangent - Vec3{0, 1, 0}).length(), 0, 1e-15);
  // Curvature is a vector of length 1 / radius = 0.2 towards the centre; at the start, which lies
  // on +x from it, that is -x.
  EXPECT_NEAR((start.curvature - Vec3{-0.2, 0, 0}).length(), 0, 1e-15);
  EXPECT_NEAR((end.tangent - Vec3{-1, 0, 0}).length(), 0, 1e-15);
  EXPECT_NEAR((end.curvature - Vec3{0, -0.2, 0}).length(), 0, 1e-15);
  // Backwards the tangents turn round and the curvature stays towards the centre.
  const auto back = arc.reversed().frame_at(false);
  EXPECT_NEAR((back.tangent - Vec3{1, 0, 0}).length(), 0, 1e-15);
  EXPECT_NEAR((back.curvature - end.curvature).length(), 0, 1e-15);

  // A spline along a circle of radius 2 (rational quadratic) has curvature 1/2; a straight one none.
  const Curve3 round{Curve3{Curve3::Arc{{}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}}}.to_nurbs()};
  EXPECT_NEAR((round.frame_at(true).curvature - Vec3{0, -0.5, 0}).length(), 0, 1e-12);
  // The control points are collinear but unevenly spaced, so the speed changes along the way: at
  // the start the second derivative is 6·(1, 1, 0). That part runs along the tangent and must not
  // count as curvature.
  const Curve3 straight{Spline3{{0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {4, 4, 0}}, {}, 3}};
  EXPECT_NEAR(straight.frame_at(false).curvature.length(), 0, 1e-15);
  EXPECT_NEAR((straight.frame_at(true).tangent - Vec3{1, 1, 0} / std::sqrt(2.0)).length(), 0, 1e-15);
}

TEST(Curve3Reverse, TwiceGivesTheSameCurveBack) {
  const Spline3 s{{0, 0, 0, 0.25, 0.25, 1.5, 2, 2, 2}, {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 0, 0}, {5, 5, 5}, {6, 1, 0}},
                  {1, 2, 0.5, 1, 3, 1}, 2};
  for (const Curve3& c : {Curve3{Curve3::Line{{0, 0, 0}, {1, 2, 3}}}, Curve3{arc_of(4, 120, {1, 1, 1})}, Curve3{s}})
    EXPECT_EQ(c.reversed().reversed(), c);
  const Curve3 r = Curve3{s}.reversed();
  const auto& rs = std::get<Spline3>(r.kind);
  // Reversal mirrors each knot within its range, k to 0 + 2 - k: 0.25 becomes 1.75 and 1.5 becomes
  // 0.5. These values are exact in binary, so reversing twice can be compared without a tolerance.
  EXPECT_EQ(rs.knots, (std::vector<double>{0, 0, 0, 0.5, 1.75, 1.75, 2, 2, 2}));
  EXPECT_EQ(rs.weights, (std::vector<double>{1, 3, 1, 0.5, 2, 1}));
  EXPECT_EQ(rs.control_points.front(), (Vec3{6, 1, 0}));
  // Reversing an arc swaps its ends and negates the normal; with the old normal the same ends
  // would describe the rest of the circle. The negative zeros compare equal to plain ones.
  EXPECT_EQ(Curve3{arc_of(4, 120)}.reversed(),
            Curve3{(Curve3::Arc{{}, arc_of(4, 120).end, {4, 0, 0}, {-0.0, -0.0, -1}})});
}

// Dense chord sums of each spline from numpy (de Boor by basis functions), refined by Richardson steps.
const char* const chord_oracle = R"(
import sys
import numpy as np

def basis(k, p, t):
    n0 = len(k) - 1
    N = np.zeros((len(t), n0))
    spans = [i for i in range(n0) if k[i] < k[i + 1]]
    for i in spans:
        N[:, i] = (t >= k[i]) & (t < k[i + 1])
    at_end = t >= k[-1]
    N[at_end, :] = 0
    N[at_end, spans[-1]] = 1
    for d in range(1, p + 1):
        M = np.zeros((len(t), n0 - d))
        for i in range(n0 - d):
            a, b = k[i + d] - k[i], k[i + d + 1] - k[i + 1]
            if a > 0:
                M[:, i] += (t - k[i]) / a * N[:, i]
            if b > 0:
                M[:, i] += (k[i + d + 1] - t) / b * N[:, i + 1]
        N = M
    return N

def chord(k, p, P, w, per_span):
    ts = [k[0]]
    for i in range(len(k) - 1):
        if k[i] < k[i + 1]:
            ts.extend(np.linspace(k[i], k[i + 1], per_span + 1)[1:])
    t = np.array(ts)
    N = basis(k, p, t) * w
    pts = (N @ P) / N.sum(axis=1)[:, None]
    return np.sum(np.linalg.norm(np.diff(pts, axis=0), axis=1))

for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    p, nk, nc = int(f[0]), int(f[1]), int(f[2])
    v = [float(x) for x in f[3:]]
    k = np.array(v[:nk])
    P = np.array(v[nk:nk + 3 * nc]).reshape(nc, 3)
    w = np.array(v[nk + 3 * nc:]) if len(v) > nk + 3 * nc else np.ones(nc)
    a, b = chord(k, p, P, w, 2000), chord(k, p, P, w, 4000)
    print(repr((4 * b - a) / 3))
)";

// The chord sum's error falls to about a quarter when the step is halved, so the script combines
// 2000 and 4000 chords per span as (4b - a) / 3 to cancel the leading error term.
TEST(Curve3Length, SplinesMatchADenseChordSum) {
  std::mt19937_64 rng(3109);
  std::uniform_real_distribution<double> u(-1, 1);
  // The first two turn sharply (a strong rational weight, random control points): five Gauss points on
  // quarter spans are only good to about 1e-5 there. The rest bend gently and must agree to 1e-9.
  std::vector<Spline3> splines;
  splines.push_back({{0, 0, 0, 1, 1, 1}, {{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}, {1, 3, 1}, 2});
  splines.push_back({{0, 0, 0, 0, 1, 2, 2, 2, 2}, {{0, 0, 0}, {4, 9, -3}, {-5, 2, 8}, {7, -6, 1}, {1, 1, 1}}, {}, 3});
  // A repeated interior knot: its zero-length span adds nothing.
  splines.push_back({{0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, {{0, 0, 0}, {1, 0.3, 0}, {2, 0.5, 0.1}, {3, 0.4, 0.2}, {4, 0.2, 0.2}, {5, 0, 0}},
                     {}, 3});
  for (int i = 0; i < 6; ++i) {
    const std::size_t degree = 1 + static_cast<std::size_t>(i % 3), n = 5 + static_cast<std::size_t>(i) * 3;
    std::vector<double> knots(degree + 1, 0.0);
    // Interior knots sit at whole numbers shifted by at most 0.2, so neighbours stay at least 0.6
    // apart and the order holds.
    for (std::size_t k = 1; k + degree < n; ++k) knots.push_back(static_cast<double>(k) + 0.2 * u(rng));
    knots.insert(knots.end(), degree + 1, static_cast<double>(n - degree));
    std::vector<Vec3> points;
    for (std::size_t k = 0; k < n; ++k) {
      const double x = static_cast<double>(k);
      points.push_back({x + 0.1 * u(rng), std::sin(0.3 * x) + 0.1 * u(rng), 0.2 * x + 0.1 * u(rng)});
    }
    std::vector<double> weights;
    // Odd rounds get weights between 0.95 and 1.05, and even rounds leave the list empty, so the
    // six splines cover both rational and plain ones at degrees 1 to 3.
    if (i % 2 == 1)
      for (std::size_t k = 0; k < n; ++k) weights.push_back(1 + 0.05 * u(rng));
    splines.push_back({knots, points, weights, degree});
  }
  std::ostringstream in;
  // One spline goes on each line: degree, knot count, point count, knots, coordinates, then any
  // weights. The script recognises missing weights by the values running out and uses ones, so
  // this order must match its parsing.
  for (const Spline3& s : splines) {
    in << s.degree << ' ' << s.knots.size() << ' ' << s.control_points.size();
    for (double k : s.knots) in << ' ' << sketch_testing::number(k);
    for (const Vec3& p : s.control_points)
      in << ' ' << sketch_testing::number(p.x) << ' ' << sketch_testing::number(p.y) << ' '
         << sketch_testing::number(p.z);
    for (double w : s.weights) in << ' ' << sketch_testing::number(w);
    in << '\n';
  }
  std::istringstream out(sketch_testing::run_python(chord_oracle, in.str()));
  for (std::size_t i = 0; i < splines.size(); ++i) {
    double want = 0;
    ASSERT_TRUE(out >> want) << "numpy gave no length for spline " << i;
    // The tolerance is relative to the length. The index picks it, so the two sharply turning
    // splines must stay first in the list.
    EXPECT_NEAR(Curve3{splines[i]}.length(), want, (i < 2 ? 1e-5 : 1e-9) * want) << i;
  }
  // With all knots equal the parameter range is empty, so the length is 0 although the control
  // points are 1 apart.
  const Curve3 empty_span{Spline3{{0, 0, 0, 0}, {{0, 0, 0}, {1, 0, 0}}, {}, 1}};
  EXPECT_EQ(empty_span.length(), 0);
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::curve_test
