/*
 * Checks the curve kinds of the geometry library (lines, circles, ellipses, polylines and NURBS)
 * against closed formulas, finite differences and dense point sets. Several tests walk the table
 * built by every_kind, where an entry carries a curve, the parameter range to use and the label
 * printed on failure. The sampling tests take a parameter list from a curve, evaluate the curve
 * densely between neighbours and compare the gap to the chord tolerance that was asked for. Random
 * tests run on generators with fixed seeds, so adding or removing a draw changes the curves that
 * follow it in the same test.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/sample_trace.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "nurbs_curve_fixture.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::curve::ellipse_closest;
using cadkernel::geom::curve::PolyCurve;
using cadkernel::geom::curve::sample_traced;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::BBox;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using V = std::vector<double>;
using P = std::vector<Vec3>;
using cadkernel::math::PI;

// Origin at zero, z up and x along the world axis: a circle of radius r in this frame is (r cos t,
// r sin t, 0), which lets tests write expected points directly.
const Frame WORLD = Frame::new_({}, {0, 0, 1}, {1, 0, 0});

// The empty third argument leaves out the pair of surfaces, so evaluation stays on the straight
// segments. The curve holds its points through a shared pointer to a const object.
Curve poly(P pts, bool closed) { return Curve::Poly{std::make_shared<const PolyCurve>(PolyCurve::new_(std::move(pts), closed, {}))}; }
Curve nurbs(NurbsCurve c) { return Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(c))}; }

// One curve of every kind, with the parameter range its tests use.
struct Named {
  // Besides labelling failures, this is compared with "nurbs wave" in LengthBoundHoldsTheArc, so
  // renaming that entry changes which curves the 30 % check covers.
  const char* name;
  Curve curve;
  // The unit depends on the kind: length for lines and polylines, radians for circles and
  // ellipses, the knot domain 0 to 1 for the two NURBS curves.
  double lo, hi;
};

// The order of the entries matters: DomainPeriodAndLength and LengthBoundHoldsTheArc pick curves
// by index (0 line, 1 circle, 2 ellipse, 4 open poly, 5 closed poly, 6 nurbs arc). New kinds
// belong at the end.
std::vector<Named> every_kind() {
  // A tilted frame away from the origin. The two directions are neither unit vectors nor
  // perpendicular (their dot product is 0.3 + 0.08 = 0.38), so an error that cancels out on
  // axis-aligned input can show here.
  const Frame f = Frame::new_({1, -2, 0.5}, {0.3, 0.4, 1}, {1, 0.2, 0});
  const auto arc = NurbsCurve::from_circle_arc(f, 3, 0.2, 4.0);
  const auto wave = NurbsCurve::interpolate(P{{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 3, 2}, {6, 0, 1}}, 3);
  return {
      {"line", Curve::Line{{1, 2, 3}, Vec3{1, -2, 2}.unit()}, -4, 7},
      {"circle", Curve::Circle{f, 2.5}, 0, 2 * PI},
      {"ellipse", Curve::Ellipse{f, 4, 1.5}, 0, 2 * PI},
      {"ellipse-tall", Curve::Ellipse{f, 1, 3}, 0.5, 5},
      {"open poly", poly({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {2, 3, 1}}, false), 0, 6},
      {"closed poly", poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true), 0, 4},
      {"nurbs arc", nurbs(*arc), 0, 1},
      {"nurbs wave", nurbs(*wave), 0, 1},
  };
}

// Tests the quarter points as well as the middle, because an S-shaped piece can cross its chord
// halfway and look flat there. A half circle of radius 1 from (1, 0) to (-1, 0) gives 1, the
// height of its top over the chord.
double chord_deviation(const Curve& c, double a, double b) {
  const Vec3 p = c.eval(a), q = c.eval(b), d = q - p;
  double worst = 0.0;
  for (double f : {0.25, 0.5, 0.75}) {
    const Vec3 m = c.eval(a + f * (b - a));
    // Clamping s measures to the segment rather than to its endless line. When both ends coincide,
    // d is zero and the floor of 1e-300 turns 0 / 0 into s = 0, so the distance to p is taken.
    const double s = std::clamp((m - p).dot(d) / std::max(d.dot(d), 1e-300), 0.0, 1.0);
    worst = std::max(worst, (m - (p + s * d)).length());
  }
  return worst;
}

TEST(Curve, SampleCounts) {
  const Curve circle = Curve::Circle{WORLD, 10};
  // Chord 0.1 on radius 10 allows a step of 2 · acos(1 - 0.01) ≈ 0.283, under the angle limit of
  // 0.5. 2π / 0.283 ≈ 22.2 rounds up to 23 steps, hence 24 parameters.
  EXPECT_EQ(circle.sample(0, 2 * PI, 0.1, 0.5).size(), 24u);
  // A chord of 2 is the whole diameter and sets no limit. 2π / 0.5 ≈ 12.57 rounds up to 13 steps.
  EXPECT_EQ(Curve(Curve::Circle{WORLD, 1}).sample(0, 2 * PI, 2, 0.5).size(), 14u);  // angle alone
  const Curve line = Curve::Line{{0, 0, 0}, {1, 0, 0}};
  // A straight line needs its two ends and nothing between them, however small the tolerances.
  EXPECT_EQ(line.sample(-3, 8, 1e-9, 1e-9), (V{-3, 8}));
  const Curve open = poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  // A range of about 1e-13 collapses to its start, so callers must accept a sampling with one
  // parameter.
  EXPECT_EQ(open.sample(0.5, 0.5 + 1e-13, 1e-3, 0.1), (V{0.5}));
  // The expected value repeats the subtraction because 0.5 + 1e-13 is rounded, and the difference
  // is not exactly 1e-13.
  EXPECT_EQ(open.length(0.5, 0.5 + 1e-13), (0.5 + 1e-13) - 0.5);
  const Curve wave = nurbs(*NurbsCurve::interpolate(P{{0, 0, 0}, {1, 2, 0}, {3, 1, 1}}, 2));
  EXPECT_EQ(wave.sample(0.3, 0.3 + 1e-13, 1e-3, 0.1), (V{0.3}));
  EXPECT_EQ(wave.length(0.3, 0.3 + 1e-13), 0.0);
  // Polyline gaps: 1 … 16 equal steps of 200 chords.
  EXPECT_EQ(open.sample(0, 2, 1, 0.1), (V{0, 1, 2}));
  // Each gap has length 1, and 1 / (200 · 1e-3) = 5 steps; two gaps give 10 steps and 11
  // parameters.
  EXPECT_EQ(open.sample(0, 2, 1e-3, 0.1).size(), 11u);
  // 1 / (200 · 1e-9) would be five million steps, but a gap stops at 16: 2 · 16 + 1 = 33.
  EXPECT_EQ(open.sample(0, 2, 1e-9, 0.1).size(), 33u);
}

TEST(Curve, NearlyFlatEllipseSamplingIsCapped) {
  const Curve flat = Curve::Ellipse{WORLD, 1e12, 1e-3};
  const auto s = flat.sample(0, 2 * PI, 1e-3, 0.1);
  // The cap is 100000 steps, which is 100001 parameters with both ends. The ratio of the axes,
  // 1e15, would otherwise call for far more.
  EXPECT_LE(s.size(), 100001u);
  EXPECT_EQ(s.front(), 0.0);
  // Exact equality: the last parameter has to be the end that was passed in, not a sum of steps
  // that drifted from it.
  EXPECT_EQ(s.back(), 2 * PI);
  const Curve circle = Curve::Circle{WORLD, 1};
  EXPECT_EQ(circle.sample(0, 1, 2, 0).size(), 100001u);  // a zero angle asks for endless steps
  EXPECT_EQ(circle.sample(1, 0, 0.1, 0.1).size(), 2u);   // a backwards range gives one step
}

TEST(Curve, NurbsSamplerStopsAtDepthTwelve) {
  const auto arc = NurbsCurve::from_circle_arc(WORLD, 1, 0, PI / 2);
  // A chord of 1e-15 is out of reach in double precision, so halving goes on until the depth
  // limit: 2^12 = 4096 pieces and 4097 parameters.
  const auto s = nurbs(*arc).sample(0, 1, 1e-15, 1e-9);
  EXPECT_EQ(s.size(), 4097u);
}

TEST(Curve, SampledChordsStayWithinTheTolerance) {
  for (const auto& k : every_kind()) {
    if (k.curve.as<Curve::Poly>()) continue;  // polylines are exact between their vertices
    const double chord = 1e-3;
    const auto s = k.curve.sample(k.lo, k.hi, chord, 0.3);
    ASSERT_GE(s.size(), 2u) << k.name;
    EXPECT_EQ(s.front(), k.lo) << k.name;
    // Neighbouring doubles near 7, the largest end in the table, lie about 8.9e-16 apart, so this
    // leaves room for one rounding step.
    EXPECT_NEAR(s.back(), k.hi, 1e-15) << k.name;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      // Strictly rising parameters rule out duplicates, which would give chords of zero length.
      // The assertion stops the test at the first bad pair.
      ASSERT_LT(s[i], s[i + 1]) << k.name;
      // Half as much again as the tolerance is allowed over the whole table; the NURBS tests
      // further down hold the plain tolerance.
      EXPECT_LT(chord_deviation(k.curve, s[i], s[i + 1]), 1.5 * chord) << k.name << " " << s[i];
    }
  }
}

// Largest distance from the curve to the chord segment between a and b, at 64 steps.
double dense_deviation(const Curve& c, double a, double b) {
  const Vec3 p = c.eval(a), d = c.eval(b) - p;
  double worst = 0;
  // Steps 0 and 64 are the ends of the chord and deviate by nothing, so the 63 points between them
  // are enough.
  for (int i = 1; i < 64; ++i) {
    const Vec3 m = c.eval(a + (b - a) * i / 64.0);
    const double s = std::clamp((m - p).dot(d) / std::max(d.dot(d), 1e-300), 0.0, 1.0);
    worst = std::max(worst, (m - (p + s * d)).length());
  }
  return worst;
}

double worst_chord(const Curve& c, const std::vector<double>& s) {
  double worst = 0;
  // Written as i + 1 < size so that an empty list does not wrap the unsigned size around. Lists
  // with fewer than two parameters give 0.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) worst = std::max(worst, dense_deviation(c, s[i], s[i + 1]));
  return worst;
}

// An S-shaped span: its midpoint lies on the chord and its end tangents are parallel.
TEST(Curve, NurbsSamplingFollowsAnSShapedSpan) {
  // Six control points of degree 3 need 6 + 3 + 1 = 10 knots. The inner knots 1/3 and 2/3 split
  // the curve into three spans.
  const NurbsCurve s = *NurbsCurve::polynomial(3, V{0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1},
                                               P{{10, 3, 0}, {8, 7, 0}, {6, 2, 0}, {4, 9, 0}, {2, 4, 0}, {0, 3, 0}});
  const Curve c = nurbs(s);
  for (double chord : {0.2, 1e-2, 1e-4}) EXPECT_LE(worst_chord(c, c.sample(0, 1, chord, 0.2)), chord) << chord;
}

// Random cubics over three equal spans with a zigzag of control points: spans whose midpoint lies near
// their chord, bending to both sides of it.
TEST(Curve, RandomNurbsSamplesStayWithinTheChord) {
  // The engine gives the same numbers everywhere, but the distributions may differ between
  // standard libraries, so a failing index is tied to the library it was seen with.
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> y(0, 10), exponent(-3, -0.5), w(0.5, 2);
  for (int i = 0; i < 200; ++i) {
    P pts;
    V ws;
    // The comma keeps both calls inside the loop, so points and weights stay the same in number.
    // Every fourth curve leaves the plane z = 0 and every third has uneven weights; at i = 0, 12,
    // 24 and so on both hold.
    for (int k = 0; k < 6; ++k) pts.push_back({10.0 - 2 * k, y(rng), i % 4 == 0 ? y(rng) : 0.0}), ws.push_back(i % 3 == 0 ? w(rng) : 1.0);
    const NurbsCurve n = *NurbsCurve::new_(3, V{0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1}, pts, ws);
    const double chord = std::pow(10.0, exponent(rng));
    const Curve c = nurbs(n);
    const auto s = c.sample(0, 1, chord, 0.5);
    EXPECT_LE(worst_chord(c, s), chord) << i << " chord " << chord;
  }
  // Degrees 1 to 5 over uneven knots, clamped or not: the hull test works span by span.
  for (int i = 0; i < 60; ++i) {
    // The two flags repeat with period 6 and pass through all four combinations, ten curves for
    // each remainder.
    const NurbsCurve n = curve_fixture::random_curve(rng, i % 2 == 0, i % 3 != 0);
    const double chord = std::pow(10.0, exponent(rng));
    const Curve c = nurbs(n);
    // The range comes from the curve itself, since the domain of these random knots need not be 0
    // to 1.
    EXPECT_LE(worst_chord(c, c.sample(n.t0(), n.t1(), chord, 0.5)), chord) << "random " << i << " chord " << chord;
  }
}

// A sampling replayed from the trace of a finer one equals the sampling taken afresh, bit for bit, on random
// curves of every degree (rational or not, with near-flat and S-shaped spans where the hull test decides) and
// arcs, at coarser chords up to far beyond the curve's size; a finer chord or another range or angle samples
// afresh and the trace keeps the finest sampling.
TEST(Curve, NurbsSamplingReplayedFromAFinerTraceIsTheFreshSampling) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> exponent(-4, -0.5), factor(1.0, 3.0);
  // Comparing the raw bits is stricter than == on doubles: 0.0 and -0.0 count as different, and a
  // NaN equals itself when its bits agree.
  const auto bits = [](const V& s) {
    std::vector<std::uint64_t> out;
    for (const double t : s) out.push_back(std::bit_cast<std::uint64_t>(t));
    return out;
  };
  std::vector<std::pair<Curve, std::pair<double, double>>> curves;
  for (int i = 0; i < 60; ++i) {
    const NurbsCurve n = curve_fixture::random_curve(rng, i % 2 == 0, i % 3 != 0);
    curves.push_back({nurbs(n), {n.t0(), n.t1()}});
  }
  curves.push_back({nurbs(*NurbsCurve::from_circle_arc(WORLD, 2, 0, PI)), {0.0, 1.0}});
  // The range 0.2 to 0.9 starts and ends inside spans (the knots lie at 1/3 and 2/3), so the
  // sampling has to cope with cut spans.
  curves.push_back(
      {nurbs(*NurbsCurve::polynomial(3, V{0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1},
                                     P{{10, 3, 0}, {8, 7, 0}, {6, 2, 0}, {4, 9, 0}, {2, 4, 0}, {0, 3, 0}})),
       {0.2, 0.9}});
  std::size_t replayed = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const auto& [c, range] = curves[i];
    const auto [lo, hi] = range;
    // A new trace for each curve, so the first call has nothing to replay and records at the chord
    // "fine".
    cadkernel::geom::curve::SampleTrace trace;
    const double fine = std::pow(10.0, exponent(rng));
    const double angle = i % 2 == 0 ? 0.2 : 0.5;
    ASSERT_EQ(bits(sample_traced(c, lo, hi, fine, angle, trace)), bits(c.sample(lo, hi, fine, angle))) << i;
    // Multiples of the traced chord: the same chord again, up to 3 times, 10 to 30 times, and a
    // million times.
    for (const double k : {1.0, factor(rng), factor(rng) * 10.0, 1e6}) {
      EXPECT_EQ(bits(sample_traced(c, lo, hi, fine * k, angle, trace)), bits(c.sample(lo, hi, fine * k, angle)))
          << i << " chord " << fine << " × " << k;
      ++replayed;
    }
    // The coarser calls must not have replaced the trace, or later requests between the two chords
    // would have nothing fine enough to replay.
    EXPECT_EQ(trace.chord, fine) << i;
    EXPECT_EQ(bits(sample_traced(c, lo, 0.5 * (lo + hi), fine, angle, trace)),
              bits(c.sample(lo, 0.5 * (lo + hi), fine, angle)));
    EXPECT_EQ(bits(sample_traced(c, lo, hi, fine, 0.7 * angle, trace)), bits(c.sample(lo, hi, fine, 0.7 * angle)));
    EXPECT_EQ(bits(sample_traced(c, lo, hi, 0.5 * fine, angle, trace)), bits(c.sample(lo, hi, 0.5 * fine, angle)));
    EXPECT_EQ(trace.chord, 0.5 * fine) << i;
    // 0.75 · fine is finer than the first trace but coarser than the one just recorded at 0.5 ·
    // fine, so the newer trace can serve it.
    EXPECT_EQ(bits(sample_traced(c, lo, hi, 0.75 * fine, angle, trace)), bits(c.sample(lo, hi, 0.75 * fine, angle)));
  }
  EXPECT_GT(replayed, 0u);
  const Curve circle = Curve::Circle{WORLD, 1};
  cadkernel::geom::curve::SampleTrace untouched;
  EXPECT_EQ(sample_traced(circle, 0, 2, 0.01, 0.2, untouched), circle.sample(0, 2, 0.01, 0.2));
  // A circle is sampled directly and leaves the trace unrecorded.
  EXPECT_FALSE(untouched.recorded);
}

TEST(Curve, PointParameterPointRoundTrips) {
  std::mt19937_64 rng(53);
  std::uniform_real_distribution<double> u(0, 1);
  for (const auto& k : every_kind()) {
    for (int i = 0; i < 50; ++i) {
      const double t = k.lo + (k.hi - k.lo) * u(rng);
      const Vec3 p = k.curve.eval(t);
      const double back = k.curve.param_of(p);
      // Points are compared, not parameters, because one point can have several: on a circle 0 and
      // 2π are the same place.
      EXPECT_LT(k.curve.eval(back).distance(p), 1e-9) << k.name << " " << t;
      EXPECT_LT(k.curve.eval(k.curve.param_in(p, k.lo, k.hi)).distance(p), 1e-9) << k.name << " " << t;
    }
  }
}

TEST(Curve, DerivativesMatchDifferences) {
  for (const auto& k : every_kind()) {
    for (double f : {0.13, 0.41, 0.77}) {
      // The fractions keep t ± h inside one polyline segment. On the open polyline they give 0.78,
      // 2.46 and 4.62, clear of the vertices at 2 and 5, where a central difference would mix two
      // directions.
      const double t = k.lo + (k.hi - k.lo) * f, h = 1e-6;
      const Vec3 fd = (k.curve.eval(t + h) - k.curve.eval(t - h)) / (2 * h);
      EXPECT_LT(fd.distance(k.curve.deriv(t)), 1e-6 * std::max(1.0, fd.length())) << k.name << " " << t;
      // dt_for_length gives the parameter step that covers a length at the local speed, so step
      // times speed must return the 2.0 asked for.
      EXPECT_NEAR(k.curve.dt_for_length(t, 2.0) * k.curve.deriv(t).length(), 2.0, 1e-12) << k.name;
    }
  }
  // A zero-length polyline segment has the fallback direction.
  EXPECT_EQ(poly({{1, 1, 1}, {1, 1, 1}, {2, 1, 1}}, false).deriv(0), (Vec3{1, 0, 0}));
}

// The combined evaluation stands in for eval and deriv in hot loops: the same bits, ends and signed zero included.
TEST(Curve, CombinedEvaluationGivesTheBitsOfEvalAndDeriv) {
  auto bits = [](Vec3 p) {
    return std::array{std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
                      std::bit_cast<std::uint64_t>(p.z)};
  };
  std::mt19937_64 rng(20261218);
  for (const auto& k : every_kind()) {
    for (int i = 0; i < 40; ++i) {
      // Rounds 0 to 35 draw at random; the last four take both ends, negative zero where the range
      // starts at 0, and the middle. The array index is computed just in those last rounds, so it
      // stays within 0 to 3.
      const double t = i < 36 ? std::uniform_real_distribution<double>(k.lo, k.hi)(rng)
                              : std::array{k.lo, k.hi, k.lo == 0.0 ? -0.0 : k.lo, 0.5 * (k.lo + k.hi)}[static_cast<std::size_t>(i - 36)];
      const auto [at, d] = k.curve.eval_deriv(t);
      EXPECT_EQ(bits(at), bits(k.curve.eval(t))) << k.name << " at " << t;
      EXPECT_EQ(bits(d), bits(k.curve.deriv(t))) << k.name << " at " << t;
    }
  }
}

TEST(Curve, CopiesEvaluateToTheMovedPoints) {
  // The first axis does not pass through the origin, so the combined motion shifts points as well
  // as turning them.
  const Transform tf = Transform::rotation({1, 2, 3}, {1, 1, -2}, 0.9).then_after(Transform::rotation({}, {0, 1, 0}, 0.4));
  const Vec3 p0{0.5, -1, 2}, n = Vec3{1, 2, 2}.unit(), c{1, 1, 1};
  const double k = 1.7;
  // Holds for a unit normal: (q - p0) · n is the signed distance to the plane, and going back
  // twice that distance lands on the other side.
  auto reflect = [&](Vec3 q) { return q - 2 * (q - p0).dot(n) * n; };
  for (const auto& kc : every_kind()) {
    const Curve moved = kc.curve.transform(tf), mirror = kc.curve.mirrored(p0, n), big = kc.curve.scaled(c, k);
    // These two flags choose the parameter at which a copy is compared. Circles and ellipses keep
    // a right-handed frame after mirroring, so their angle changes sign. Lines and polylines are
    // measured by length, so t = 2 on the original is 1.7 · 2 = 3.4 on the enlarged copy.
    const bool conic = kc.curve.as<Curve::Circle>() || kc.curve.as<Curve::Ellipse>();
    const bool arc_length = kc.curve.as<Curve::Line>() || kc.curve.as<Curve::Poly>();
    for (double f : {0.0, 0.3, 0.8}) {
      const double t = kc.lo + (kc.hi - kc.lo) * f;
      const Vec3 p = kc.curve.eval(t);
      EXPECT_LT(moved.eval(t).distance(tf.apply(p)), 1e-12 * 20) << kc.name;
      // Conics run the other way in the mirror.
      EXPECT_LT(mirror.eval(conic ? -t : t).distance(reflect(p)), 1e-12 * 20) << kc.name;
      // Scaled lines keep unit speed, so their parameter scales with them.
      EXPECT_LT(big.eval(arc_length ? k * t : t).distance(c + (p - c) * k), 1e-12 * 40) << kc.name;
    }
  }
}

TEST(Curve, MirroredCircleThroughItsAxisKeepsItsPoints) {
  const Curve circle = Curve::Circle{Frame::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0}), 2};
  // The plane y = 2 passes through the centre, so the mirrored circle covers the same points and
  // can be checked against the original.
  const Curve m = circle.mirrored({1, 2, 3}, {0, 1, 0});
  for (double t : {0.0, 0.5, 2.0, 4.0}) {
    const Vec3 q = m.eval(t);
    EXPECT_LT(circle.eval(circle.param_of(q)).distance(q), 1e-12);
    const Vec3 image = circle.eval(-t);
    // Reflection in y = 2 maps y to 2 - (y - 2). Together with the reversed angle this puts m at t
    // where the original is at -t, reflected.
    EXPECT_LT(q.distance({image.x, 2 - (image.y - 2), image.z}), 1e-12);
  }
  const auto& f = m.as<Curve::Circle>()->f;
  EXPECT_LT(f.x.cross(f.y).distance(f.z), 1e-15);  // right-handed
}

TEST(Curve, BoundsCoverTheCurve) {
  const Curve circle = Curve::Circle{Frame::new_({1, 2, 3}, {1, 1, 1}, {1, 0, 0}), 2};
  // Equality on two different ranges: a circle's box covers the whole circle and ignores the part
  // asked for.
  EXPECT_EQ(circle.bound(0, 1), circle.bound(2, 6));
  for (const auto& k : every_kind()) {
    const BBox b = k.curve.bound(k.lo, k.hi);
    for (int i = 0; i <= 200; ++i) {
      const Vec3 p = k.curve.eval(k.lo + (k.hi - k.lo) * i / 200);
      EXPECT_TRUE(p.x >= b.min.x - 1e-12 && p.x <= b.max.x + 1e-12 && p.y >= b.min.y - 1e-12 &&
                  p.y <= b.max.y + 1e-12 && p.z >= b.min.z - 1e-12 && p.z <= b.max.z + 1e-12)
          << k.name << " " << i;
    }
  }
  // The vertices span (0, 0, 0) to (4, 1, 0). The expected box reaches 2 further on all sides and
  // covers the whole chain, although the range is just 0 to 1.
  const BBox grown = poly({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}}, false).bound(0, 1);
  EXPECT_EQ(grown.min, (Vec3{-2, -2, -2}));
  EXPECT_EQ(grown.max, (Vec3{6, 3, 2}));
}

TEST(Curve, DomainPeriodAndLength) {
  const auto kinds = every_kind();
  EXPECT_FALSE(kinds[0].curve.domain());
  EXPECT_FALSE(kinds[0].curve.period());
  EXPECT_EQ(kinds[1].curve.period(), 2 * PI);
  // The domain of a polyline is its total length: 2 + 3 + 1 = 6. For the closed square the period
  // is the perimeter, 4.
  EXPECT_EQ(kinds[4].curve.domain(), (std::pair{0.0, 6.0}));
  EXPECT_FALSE(kinds[4].curve.period());
  EXPECT_EQ(kinds[5].curve.period(), 4.0);
  EXPECT_EQ(kinds[6].curve.domain(), (std::pair{0.0, 1.0}));
  EXPECT_NEAR(kinds[1].curve.length(0, PI), 2.5 * PI, 1e-14);
  // Chord sums at chord 1e-4 are inscribed polygons: short by about chord / (3 · radius), relative.
  EXPECT_NEAR(kinds[6].curve.length(0, 1), 3 * 3.8, 3 * 3.8 * 2e-5);  // arc radius 3, sweep 3.8
  EXPECT_LE(kinds[6].curve.length(0, 1), 3 * 3.8);
  // Ramanujan's approximation of the ellipse perimeter, exact to 1e-9 relative here.
  const double a = 4, b = 1.5, h = (a - b) * (a - b) / ((a + b) * (a + b));
  // Here h = 6.25 / 30.25 ≈ 0.207 and the perimeter comes to about 18.18.
  const double ramanujan = PI * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
  EXPECT_NEAR(kinds[2].curve.length(0, 2 * PI), ramanujan, ramanujan * 2e-5);
}

// The inscribed polygon through n + 1 points on [a, b]: never longer than the arc.
template <class Eval>
double inscribed(Eval&& eval, double a, double b, int n) {
  double sum = 0.0;
  Vec3 prev = eval(a);
  for (int i = 1; i <= n; ++i) {
    // The product is formed first and is a double, so dividing by the integer n does not truncate.
    const Vec3 q = eval(a + (b - a) * i / n);
    sum += prev.distance(q);
    prev = q;
  }
  return sum;
}

TEST(Curve, LengthBoundHoldsTheArc) {
  for (const auto& k : every_kind()) {
    const double bound = k.curve.length_bound(k.lo, k.hi);
    const double below = inscribed([&](double t) { return k.curve.eval(t); }, k.lo, k.hi, 4000);
    // The polygon is no longer than the arc, so a bound below it would be below the arc too. The
    // factor forgives rounding in a sum of 4000 terms.
    EXPECT_GE(bound, below * (1 - 1e-12)) << k.name;
    // Close enough to pick a sampling chord from: exact for lines, circles and polylines, an exact arc's
    // control polygon within 30 %.
    if (!k.curve.as<Curve::Ellipse>() && k.name != std::string("nurbs wave")) {
      EXPECT_LE(bound, 1.3 * below) << k.name;
    }
  }
  EXPECT_DOUBLE_EQ(every_kind()[0].curve.length_bound(-4, 7), 11.0);
  EXPECT_DOUBLE_EQ(every_kind()[1].curve.length_bound(0.5, 2.0), 1.5 * 2.5);
  EXPECT_DOUBLE_EQ(every_kind()[4].curve.length_bound(1, 5), 4.0);
  // Random rational and polynomial curves, clamped or not, on random pieces of their domain, against an
  // inscribed polygon of the independent evaluator.
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 120; ++i) {
    const NurbsCurve c = curve_fixture::random_curve(rng, i % 2 == 0, i % 3 != 0);
    const double lo = c.t0(), w = c.t1() - lo;
    // The factor 0.98 and the offset 1e-9 keep both parameters inside the domain, away from its
    // ends. Every fifth curve then uses nearly the whole domain, and the swap puts the two in
    // rising order.
    double a = lo + w * (1e-9 + unit(rng) * 0.98), b = lo + w * (1e-9 + unit(rng) * 0.98);
    if (i % 5 == 0) a = lo + 1e-9 * w, b = c.t1() - 1e-9 * w;
    if (a > b) std::swap(a, b);
    const double arc = inscribed([&](double t) { return curve_fixture::brute_point(c, t); }, a, b, 400);
    EXPECT_GE(nurbs(c).length_bound(a, b), arc * (1 - 1e-12)) << i << " on [" << a << ", " << b << "]";
  }
}

TEST(PolyCurve, Locate) {
  const PolyCurve square = PolyCurve::new_({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, {});
  // Running length at the vertices. A closed curve has one entry more than it has points, for the
  // segment back to the start.
  EXPECT_EQ(square.cum, (V{0, 1, 2, 3, 4}));
  const PolyCurve chain = PolyCurve::new_({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, false, {});
  struct Case {
    const PolyCurve* c;
    double t;
    std::size_t i;
    double s;
  };
  // Expected are the segment and the fraction along it. The closed square wraps by its length 4:
  // 4.5 becomes 0.5, and -0.25 becomes 3.75 in segment 3. The open chain clamps: -1 is its start,
  // 9 its end. A parameter on a vertex belongs to the segment that starts there, except at the
  // open end. At 2.0 the chain is 1 into a segment of length 2, hence 0.5.
  const Case cases[] = {
      {&square, 4.5, 0, 0.5}, {&square, -0.25, 3, 0.75}, {&square, 4.0, 0, 0.0}, {&square, 2.0, 2, 0.0},
      {&chain, -1, 0, 0.0},   {&chain, 3.0, 1, 1.0},      {&chain, 9.0, 1, 1.0},  {&chain, 1.0, 1, 0.0},
      {&chain, 2.0, 1, 0.5},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c->locate(c.t), (std::pair{c.i, c.s})) << c.t;
  const Curve sq = Curve::Poly{std::make_shared<const PolyCurve>(square)};
  EXPECT_EQ(sq.eval(4.5), (Vec3{0.5, 0, 0}));
  EXPECT_EQ(sq.eval(-0.5), (Vec3{0, 0.5, 0}));
}

TEST(PolyCurve, ThroughMovesOrSplits) {
  const PolyCurve chain = PolyCurve::new_({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, false, {});
  // The first point falls beside the inside of a segment and splits it. The other two lie beyond
  // the ends of the chain and move the end vertices.
  const P points{{1, 0.1, 0}, {-0.5, 0, 0}, {2, 3, 0}};
  const PolyCurve out = chain.through(points);
  // The result follows the order along the chain, not the order in which the points were given.
  EXPECT_EQ(out.pts, (P{{-0.5, 0, 0}, {1, 0.1, 0}, {2, 0, 0}, {2, 3, 0}}));
  EXPECT_EQ(out.cum.size(), 4u);
  const PolyCurve closed = PolyCurve::new_({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, {});
  EXPECT_EQ(closed.through(P{{-0.2, -0.1, 0}}).pts.front(), (Vec3{-0.2, -0.1, 0}));
  const PolyCurve lone = PolyCurve::new_({{1, 1, 1}}, false, {});
  // A single vertex has no segment to split, and the chain comes back unchanged.
  EXPECT_EQ(lone.through(P{{5, 5, 5}}).pts, (P{{1, 1, 1}}));
}

TEST(PolyCurve, OnTwoSurfacesProjectsBetweenVertices) {
  // An octagon on the unit circle where the plane z = 0 meets the cylinder of radius 1.
  P pts;
  for (int i = 0; i < 8; ++i) pts.push_back({std::cos(i * PI / 4), std::sin(i * PI / 4), 0});
  const Surface plane = Surface::Plane{WORLD}, cyl = Surface::Cylinder{WORLD, 1.0};
  // The pair of surfaces turns on projection: points between vertices are moved onto both
  // surfaces.
  const Curve c = Curve::Poly{std::make_shared<const PolyCurve>(PolyCurve::new_(pts, true, std::pair{plane, cyl}))};
  const double side = pts[0].distance(pts[1]);
  for (double f : {0.25, 0.5, 0.9}) {
    const Vec3 q = c.eval(f * side);
    // Without projection the middle of a side would lie at cos(π/8) ≈ 0.924 from the axis, so 1e-9
    // holds just for projected points.
    EXPECT_NEAR(std::hypot(q.x, q.y), 1.0, 1e-9);
    EXPECT_NEAR(q.z, 0.0, 1e-9);
  }
  EXPECT_EQ(c.eval(side), pts[1]);  // vertices stay
  // Four refinement steps on the projected curve: far closer than the chord's foot point.
  const Vec3 target{std::cos(0.3), std::sin(0.3), 0};
  // Spreads the angle evenly over the side: 0.765 · 0.3 / 0.785 ≈ 0.292, the parameter the plain
  // chord would suggest for the target.
  const double on_chord = pts[0].distance(pts[1]) * 0.3 / (PI / 4);
  EXPECT_LT(c.eval(c.param_of(target)).distance(target), 1e-5);
  EXPECT_LT(c.eval(c.param_of(target)).distance(target), 1e-3 * c.eval(on_chord).distance(target));
  const Vec3 d = c.deriv(0.5 * side);
  // At the middle of the side the radius points along π/8, and a tangent of the circle must be
  // perpendicular to it.
  EXPECT_NEAR(d.dot(Vec3{std::cos(PI / 8), std::sin(PI / 8), 0}), 0.0, 1e-6);
  const Curve moved = c.transform(Transform::rotation({}, {1, 0, 0}, 0.5));
  // The surfaces must turn together with the points, or projection would pull the moved curve away
  // from its circle.
  EXPECT_NEAR(moved.eval(0.5 * side).length(), 1.0, 1e-9);
}

TEST(Curve, ParamInAcrossTheWrap) {
  const Curve circle = Curve::Circle{WORLD, 1};
  // Angle 0 lies outside the range, so the nearer end wins: π/2 is a quarter turn away, π a half
  // turn.
  EXPECT_EQ(circle.param_in({1, 0, 0}, PI / 2, PI), PI / 2);
  // Nearness is measured around the circle: π is π/2 + 0.1 back, while π/2 is π - 0.1 ahead.
  EXPECT_EQ(circle.param_in(circle.eval(3 * PI / 2 + 0.1), PI / 2, PI), PI);
  EXPECT_NEAR(circle.param_in(circle.eval(2.0), PI / 2, PI), 2.0, 1e-15);
  // The range 6 to 8 crosses 2π, so the angle 0.5 has to be reported one turn later, at about
  // 6.78.
  EXPECT_NEAR(circle.param_in(circle.eval(0.5), 6, 8), 2 * PI + 0.5, 1e-14);
  const Curve line = Curve::Line{{0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(line.param_in({5, 1, 0}, 0, 2), 2.0);
  EXPECT_EQ(line.param_in({-5, 1, 0}, 0, 2), 0.0);
}

TEST(EllipseClosest, TableAndBruteForce) {
  // From the centre the nearest points are the two ends of the short axis; the upper one is
  // expected.
  EXPECT_EQ(ellipse_closest(2, 1, 0, 0), PI / 2);
  EXPECT_NEAR(ellipse_closest(3, 3, 1, 2), std::atan2(2, 1), 1e-15);
  EXPECT_NEAR(ellipse_closest(3, 3, -1, 0), PI, 1e-15);
  EXPECT_NEAR(ellipse_closest(1, 2, 0, 0), 0.0, 1e-15);  // tall: the foot is on the near side (1, 0)
  std::mt19937_64 rng(59);
  std::uniform_real_distribution<double> ab(0.2, 5), xy(-8, 8);
  for (int trial = 0; trial < 100; ++trial) {
    const double a = ab(rng), b = ab(rng), x = xy(rng), y = xy(rng);
    const double th = ellipse_closest(a, b, x, y);
    const double d = std::hypot(a * std::cos(th) - x, b * std::sin(th) - y);
    double best = INFINITY;
    for (int i = 0; i < 20000; ++i) {
      const double u = 2 * PI * i / 20000;
      best = std::min(best, std::hypot(a * std::cos(u) - x, b * std::sin(u) - y));
    }
    // The check is one-sided. The grid of 20000 points can miss the true foot by a little and
    // overstate the distance, so the solver may be better than the grid but not worse.
    EXPECT_LE(d, best + 1e-9) << a << " " << b << " " << x << " " << y;
  }
}

}  // namespace
