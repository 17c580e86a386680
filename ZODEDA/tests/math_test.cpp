/*
 * Exercises the vector, frame, transform, box, root-finding, angle and polygon-area routines
 * against hand-worked tables and against answers computed a second way inside the test. Random
 * sweeps seed their own generator with a constant, so a failing input comes back on the next run.
 * Results that must be exact are compared with EXPECT_EQ or by bit pattern, and results that carry
 * rounding get a tolerance sized to their magnitude. The tests share helpers and one case struct
 * but no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"
#include "support/numbers.hpp"
#include "support/random.hpp"

namespace {

using namespace cadkernel::math;
using cadkernel::support::NaN;

using cadkernel::support::expect_near;

// The last check settles the handedness: a left-handed set passes the six length and dot checks,
// but its x × y comes out as −z.
void expect_orthonormal_right_handed(const Frame& f) {
  EXPECT_NEAR(f.x.length(), 1.0, 1e-15);
  EXPECT_NEAR(f.y.length(), 1.0, 1e-15);
  EXPECT_NEAR(f.z.length(), 1.0, 1e-15);
  EXPECT_NEAR(f.x.dot(f.y), 0.0, 1e-15);
  EXPECT_NEAR(f.x.dot(f.z), 0.0, 1e-15);
  EXPECT_NEAR(f.y.dot(f.z), 0.0, 1e-15);
  expect_near(f.x.cross(f.y), f.z, 1e-15);
}

// The seeded draws stay what the standard distribution gives where its bounds are in order (the stored survey
// cases hang on them), and land between the bounds, from the same stream, where they cross.
TEST(RandomUniform, TheStandardDrawsBitForBitAndCrossedBoundsBetweenThem) {
  // The first two engines start from one seed and must advance in step. A draw that took a
  // different number of engine values than the standard one would shift every later comparison,
  // not just its own.
  std::mt19937_64 mine(0x5EED1234), theirs(0x5EED1234), crossed(0x5EED1234);
  // The pair {3, 3} has no width, so both the ordered and the crossed draw must return exactly 3.
  const std::pair<double, double> bounds[] = {{0, 1}, {-1, 1}, {25, 55}, {0.5, 4.0 / 3.0}, {-1e-9, 1e300}, {3, 3}};
  for (int i = 0; i < 2000; ++i) {
    const auto [lo, hi] = bounds[i % std::size(bounds)];
    const double got = cadkernel::support::random_uniform(mine, lo, hi);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got),
              std::bit_cast<std::uint64_t>(std::uniform_real_distribution<double>(lo, hi)(theirs))) << lo << " " << hi;
    const double back = cadkernel::support::random_uniform(crossed, hi, lo);
    // Both ends are allowed here, since swapping the bounds may swap which end a draw can reach.
    EXPECT_TRUE(lo <= back && back <= hi) << back << " not within " << lo << " " << hi;
  }
}

TEST(Tolerance, SecondIsTenLinearInDoublePrecision) {
  // In doubles 10 · 1e-6 rounds to just below 1e-5. Writing the constant as 1e-5 would look
  // equivalent but fail both checks and change comparisons at the edge.
  EXPECT_EQ(cadkernel::tol::SECOND, 9.999999999999999e-6);
  EXPECT_LT(cadkernel::tol::SECOND, 1e-5);
}

// The text keeps ".0" on whole numbers, the shortest exponent form (1e-7, not 1e-07) and the sign
// of a negative zero.
TEST(Vec3, DebugText) {
  EXPECT_EQ((Vec3{0.0, 0.0, 5.0}).debug(), "Vec3 { x: 0.0, y: 0.0, z: 5.0 }");
  EXPECT_EQ((Vec3{-2.5, 1e-7, 1.0}).debug(), "Vec3 { x: -2.5, y: 1e-7, z: 1.0 }");
  EXPECT_EQ((Vec2{1.0, -0.0}).debug(), "Vec2 { x: 1.0, y: -0.0 }");
}

TEST(Vec3, IsParallel) {
  struct Case {
    Vec3 a, b;
    bool parallel;
  };
  // The second and third rows bracket the angular tolerance: a tilt of 1e-5 is refused and one of
  // 1e-7 accepted. Opposite directions count as parallel, and so does a zero vector on either
  // side, so a caller that needs a real direction has to test for zero itself.
  const Case cases[] = {
      {{1, 0, 0}, {-2, 0, 0}, true},
      {{1, 0, 0}, {1, 1e-5, 0}, false},
      {{1, 0, 0}, {1, 1e-7, 0}, true},
      {{0, 0, 0}, {1, 2, 3}, true},
      {{1, 2, 3}, {0, 0, 0}, true},
      {{1, 0, 0}, {0, 1, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.is_parallel(c.b), c.parallel) << c.a << " " << c.b;
}

TEST(Vec3, AnyPerpIsUnitAndPerpendicular) {
  // The last vector has |x| = 0.89 as given but about 0.9999 once normalised, so it tells apart a
  // helper axis picked from the raw components and one picked from the unit vector.
  const Vec3 vs[] = {{0, 0, 1}, {1, 0, 0}, {0.95, 0.1, 0}, {3, -4, 12}, {-0.89, 0, 0.01}};
  for (const Vec3 v : vs) {
    const Vec3 p = v.any_perp();
    EXPECT_NEAR(p.length(), 1.0, 1e-15) << v;
    // Looser than the length check because the rounding error of the dot product grows with v,
    // whose length reaches 13 for (3, −4, 12).
    EXPECT_NEAR(p.dot(v), 0.0, 1e-14) << v;
  }
  // A zero vector has no perpendicular direction to prefer; the result is NaN and not an arbitrary
  // axis, so callers can detect it.
  const Vec3 z = Vec3{}.any_perp();
  EXPECT_TRUE(std::isnan(z.x));
}

TEST(Frame, NewProjectsTheHint) {
  // Neither input is a unit vector and the hint is not perpendicular to z. Dropping its z part
  // turns (1, 1, 5) into (1, 1, 0), which is then normalised.
  const Frame f = Frame::new_({1, 2, 3}, {0, 0, 2}, {1, 1, 5});
  expect_orthonormal_right_handed(f);
  expect_near(f.x, Vec3{1, 1, 0}.unit());
  expect_near(f.z, {0, 0, 1});
  EXPECT_EQ(f.o, (Vec3{1, 2, 3}));
  // The point is the origin plus (√½, √½, 4). The first two parts lie wholly along x = (1, 1,
  // 0)/√2 with length 1, which leaves 0 for y and 4 for z.
  expect_near(f.to_local({1 + std::sqrt(0.5), 2 + std::sqrt(0.5), 7}), {1, 0, 4});
}

TEST(Frame, NewFallsBackWhenTheHintIsParallelOrZero) {
  struct Case {
    Vec3 z, hint, x;
  };
  // A hint with no usable part across z is replaced by a fixed axis, so the frame stays valid and
  // repeatable. In the last row the part across z is just 1e-9 of the hint's length; normalising
  // it would give x = (1, 0, 0), whereas the fallback gives (0, 1, 0).
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}},    // z × (1,0,0)
      {{0, 0, 1}, {0, 0, -3}, {0, 1, 0}},
      {{0, 0, 1}, {0, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},    // |z.x| ≥ 0.9: z × (0,1,0)
      {{0, 0, 1}, {1e-9, 0, 1}, {0, 1, 0}}, // within the relative tolerance
  };
  for (const auto& c : cases) {
    const Frame f = Frame::new_({}, c.z, c.hint);
    expect_orthonormal_right_handed(f);
    expect_near(f.x, c.x);
  }
}

TEST(Transform, RotationAboutAnOffsetAxis) {
  const Transform t = Transform::rotation({1, 0, 0}, {0, 0, 1}, PI / 2);
  // The arm from the axis to the point is (1, 0, 0). A quarter turn makes it (0, 1, 0), and adding
  // the axis origin back gives (1, 1, 0). A point on the axis stays put, and a direction ignores
  // the origin altogether.
  expect_near(t.apply({2, 0, 0}), {1, 1, 0}, 1e-15);
  expect_near(t.apply({1, 0, 5}), {1, 0, 5}, 1e-15);
  expect_near(t.apply_dir({1, 0, 0}), {0, 1, 0}, 1e-15);
  EXPECT_TRUE(t.is_rigid(1e-12));
}

TEST(Transform, RotationMatchesRodriguesOnRandomInput) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(-3, 3);
  for (int i = 0; i < 500; ++i) {
    // Braced initialisers evaluate left to right, so the order of the draws is fixed. Passing the
    // same calls as function arguments would leave it to the compiler. The axis is deliberately
    // not a unit vector, so rotation has to normalise it.
    const Vec3 o{d(rng), d(rng), d(rng)}, axis{d(rng), d(rng), d(rng)}, p{d(rng), d(rng), d(rng)};
    const double angle = d(rng);
    const Transform t = Transform::rotation(o, axis, angle);
    // Independent answer: split p − o into axial and radial parts and turn the radial part.
    const Vec3 k = axis.unit(), v = p - o;
    const Vec3 along = v.dot(k) * k, radial = v - along;
    const Vec3 expected = o + along + std::cos(angle) * radial + std::sin(angle) * k.cross(radial);
    expect_near(t.apply(p), expected, 1e-12);
    // Inverse and composition give the identity.
    const Transform id = t.then_after(t.inverse());
    expect_near(id.apply(p), p, 1e-12);
    expect_near(t.inverse().then_after(t).apply(p), p, 1e-12);
    EXPECT_TRUE(t.is_rigid(1e-12));
  }
}

TEST(Transform, ThenAfterAppliesTheArgumentFirst) {
  const Transform rot = Transform::rotation({}, {0, 0, 1}, PI / 2);
  Transform shift;
  shift.t = {1, 0, 0};
  // Shifting first takes the origin to (1, 0, 0), which the quarter turn carries to (0, 1, 0). In
  // the other order the turn leaves the origin alone and the shift alone shows.
  expect_near(rot.then_after(shift).apply({0, 0, 0}), {0, 1, 0}, 1e-15);
  expect_near(shift.then_after(rot).apply({0, 0, 0}), {1, 0, 0}, 1e-15);
}

TEST(Transform, IsRigid) {
  // A default Transform is the identity, so each variant differs from a rigid one in a single
  // entry. The mirror still has perpendicular unit axes; it is refused for its determinant of −1,
  // which an orthogonality check alone would let through.
  Transform mirror;
  mirror.r[2][2] = -1;
  Transform scaled;
  scaled.r[0][0] = 2;
  Transform sheared;
  sheared.r[0][1] = 1e-3;
  // The rotation part is a perfect identity here, so the refusal has to come from looking at the
  // translation as well.
  Transform nan_t;
  nan_t.t.y = NaN;
  Transform inf_r;
  inf_r.r[1][1] = INFINITY;
  const std::pair<Transform, bool> cases[] = {
      {Transform::identity(), true}, {mirror, false}, {scaled, false},
      {sheared, false},              {nan_t, false},  {inf_r, false},
  };
  for (const auto& [t, rigid] : cases) EXPECT_EQ(t.is_rigid(1e-9), rigid);
  // The shear leaves two rows with a dot product of 1e-3, which is above 1e-9 but below 1e-2. The
  // verdict therefore depends on the caller's tolerance.
  EXPECT_TRUE(sheared.is_rigid(1e-2));
}

TEST(Frame, TransformMovesOriginAndTurnsAxes) {
  // The frame has the world axes and sits at (1, 0, 0). A quarter turn about world z sends x to y
  // and y to −x, carries the origin to (0, 1, 0) and leaves z alone.
  const Frame f = Frame::new_({1, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const Frame g = f.transform(Transform::rotation({}, {0, 0, 1}, PI / 2));
  expect_near(g.o, {0, 1, 0}, 1e-15);
  expect_near(g.x, {0, 1, 0}, 1e-15);
  expect_near(g.y, {-1, 0, 0}, 1e-15);
  expect_near(g.z, {0, 0, 1}, 1e-15);
}

TEST(BBox, OfPoints) {
  // Nothing to enclose gives an inverted box, min at +∞ and max at −∞. These are the neutral
  // values for minimum and maximum, so the first real point replaces both.
  const BBox none = BBox::of_points({});
  EXPECT_TRUE(none.is_empty());
  EXPECT_EQ(none.min, (Vec3{INFINITY, INFINITY, INFINITY}));
  EXPECT_EQ(none.max, (Vec3{-INFINITY, -INFINITY, -INFINITY}));

  // NaN is skipped per coordinate, not per point: x uses 1, −1, 0, y uses 2 and 5, z uses 3 and
  // −4. The valid coordinates of a partly NaN point still count.
  const std::vector<Vec3> pts{{1, NaN, 3}, {-1, 2, NaN}, {0, 5, -4}};
  const BBox b = BBox::of_points(pts);
  EXPECT_FALSE(b.is_empty());
  EXPECT_EQ(b.min, (Vec3{-1, 2, -4}));
  EXPECT_EQ(b.max, (Vec3{1, 5, 3}));

  // A NaN in first place must not stick. If it became the running bound, a plain less-than test
  // could not displace it, since comparisons with NaN are false.
  const std::vector<Vec3> first_nan{{NaN, NaN, NaN}, {1, 1, 1}};
  EXPECT_EQ(BBox::of_points(first_nan).min, (Vec3{1, 1, 1}));
  EXPECT_EQ(BBox::of_points(first_nan).max, (Vec3{1, 1, 1}));
}

TEST(BBox, GrowByAnEmptyBoxKeepsTheBox) {
  BBox b = BBox::of_points(std::vector<Vec3>{{0, 0, 0}, {1, 2, 3}});
  const BBox before = b;
  // Growing works in both directions: an empty argument leaves the box unchanged, and an empty
  // receiver takes on the argument exactly.
  b.grow(BBox::empty());
  EXPECT_EQ(b, before);
  BBox e;
  e.grow(before);
  EXPECT_EQ(e, before);
}

// Every pair of special values against the C library, bit for bit (through volatile pointers so the
// compiler's own folding of fmin / fmax does not stand in for the library).
TEST(BBox, MinNumMaxNumMatchTheLibraryBitForBit) {
  double (*volatile lib_min)(double, double) = std::fmin;
  double (*volatile lib_max)(double, double) = std::fmax;
  const double values[] = {0.0, -0.0, 1.0, -1.0, 2.5, INFINITY, -INFINITY, NaN, -NaN,
                           std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  // Ordinary equality cannot serve here: it calls 0.0 and −0.0 equal, and NaN unequal to itself.
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (double a : values)
    for (double b : values) {
      EXPECT_EQ(bits(min_num(a, b)), bits(lib_min(a, b))) << a << " " << b;
      EXPECT_EQ(bits(max_num(a, b)), bits(lib_max(a, b))) << a << " " << b;
    }
  // Signed zeros: the later coordinate wins between equals, as with the library.
  BBox z = BBox::of_points(std::vector<Vec3>{{0.0, -0.0, 0.0}, {-0.0, 0.0, 0.0}});
  // x arrives as 0.0 then −0.0, so even its maximum ends as −0.0, while the minimum of y ends as
  // 0.0. Swapping the arguments inside the box update would flip these signs.
  EXPECT_EQ(bits(z.min.x), bits(-0.0));
  EXPECT_EQ(bits(z.min.y), bits(0.0));
  EXPECT_EQ(bits(z.max.x), bits(-0.0));
}

// One row shape serves both solvers: a·cos t + b·sin t + c = 0 for the trigonometric one and a·x²
// + b·x + c = 0 for the quadratic.
struct RootCase {
  double a, b, c;
  std::vector<double> roots;
};

// Roots are matched by position, so their order is part of the expectation. The size check comes
// first and returns from this helper on failure, which keeps the indexing in range.
void expect_roots(const std::vector<double>& r, const RootCase& c) {
  ASSERT_EQ(r.size(), c.roots.size()) << c.a << " " << c.b << " " << c.c;
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], c.roots[i], 1e-12) << i;
}

TEST(SolveTrig, Table) {
  using Case = RootCase;
  // Roots come as φ + δ, then φ − δ, each wrapped, and are not sorted: a = b = 1, c = −1 has φ = δ
  // = π/4 and gives π/2 before 0. A constant 5e-13 past the amplitude still counts as touching and
  // yields one root, while 1e-5 past it yields none. With a = b = 0 there is nothing to solve for.
  const Case cases[] = {
      {1, 0, 0, {PI / 2, 3 * PI / 2}},
      {1, 0, -1, {0}},
      {1, 0, -1.0000000000005, {0}},
      {1, 0, -1.00001, {}},
      {0, 0, 1, {}},
      {0, 1, -1, {PI / 2}},
      {-1, 0, -1, {PI}},
      {1, 1, -1, {PI / 2, 0}},  // φ − δ is −1e-16: wraps to 0, not to 2π
  };
  for (const auto& c : cases) expect_roots(solve_trig(c.a, c.b, c.c), c);
}

TEST(SolveTrig, RootsSolveTheEquation) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(-5, 5);
  for (int i = 0; i < 2000; ++i) {
    const double a = d(rng), b = d(rng), c = d(rng);
    const auto r = solve_trig(a, b, c);
    // The left side swings between ±√(a² + b²), so a larger |c| leaves no root. The table above
    // shows a narrow tolerance at that limit; this exact split relies on no draw falling inside
    // it.
    EXPECT_EQ(r.empty(), c * c > a * a + b * b);
    for (double t : r) {
      EXPECT_GE(t, 0.0);
      EXPECT_LT(t, 2 * PI);
      EXPECT_NEAR(a * std::cos(t) + b * std::sin(t) + c, 0.0, 1e-6);
    }
  }
}

TEST(SolveQuadratic, Table) {
  using Case = RootCase;
  // A double root is listed once, and two roots ascend even when the leading coefficient is
  // negative. All-zero coefficients give an empty list although every x would do. For 1e-20 the
  // second root, near −1e20, is dropped.
  const Case cases[] = {
      {1, -3, 2, {1, 2}},
      {0, 2, -4, {2}},
      {0, 0, 0, {}},
      {0, 0, 5, {}},
      {1, 2, 1, {-1}},
      {1, -2, 1, {1}},
      {1, 0, 1, {}},
      {-1, 0, 4, {-2, 2}},
      {1e-20, 1, -1, {1}},  // negligible leading coefficient: linear
      {1, NaN, -1, {}},
  };
  for (const auto& c : cases) {
    const auto r = solve_quadratic(c.a, c.b, c.c);
    if (!std::isnan(c.b)) expect_roots(r, c);  // NaN: only no crash
  }
}

TEST(SolveQuadratic, RootsOfRandomProductsComeBackAscending) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> d(-100, 100);
  for (int i = 0; i < 2000; ++i) {
    double r0 = d(rng), r1 = d(rng);
    // Close roots are ill-conditioned: a rounding error in the coefficients moves them by roughly
    // that error divided by their gap, and they may merge into one. Such pairs are left out.
    if (std::abs(r0 - r1) < 1e-3) continue;
    if (r1 < r0) std::swap(r0, r1);
    const double k = d(rng);
    // This expands k·(x − r0)·(x − r1). A negative k flips the parabola, yet the roots must still
    // come back smallest first.
    const auto r = solve_quadratic(k, -k * (r0 + r1), k * r0 * r1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_LE(r[0], r[1]);
    EXPECT_NEAR(r[0], r0, 1e-9 * std::max(1.0, std::abs(r0)) + 1e-9);
    EXPECT_NEAR(r[1], r1, 1e-9 * std::max(1.0, std::abs(r1)) + 1e-9);
  }
}

TEST(Finite, AnyNonFiniteComponentCounts) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {NaN, inf, -inf}) {
    for (int k = 0; k < 3; ++k) {
      Vec3 v{1.0, 2.0, 3.0};
      (k == 0 ? v.x : k == 1 ? v.y : v.z) = bad;
      EXPECT_FALSE(finite(v)) << v;
      // A Vec2 has no third component, so the last pass applies to the Vec3 alone.
      if (k < 2) {
        EXPECT_FALSE(finite(Vec2{k == 0 ? bad : 1.0, k == 1 ? bad : 1.0}));
      }
    }
    for (int part = 0; part < 4; ++part) {
      Frame f;
      (part == 0 ? f.o : part == 1 ? f.x : part == 2 ? f.y : f.z).y = bad;
      EXPECT_FALSE(finite(f)) << part;
    }
  }
  // The extremes are finite too, including subnormals such as 1e-320. Testing the squared length
  // instead of each component would overflow at 1e308 and refuse a valid vector.
  EXPECT_TRUE(finite(Vec2{-1e308, 1e-320}));
  EXPECT_TRUE(finite(Vec3{1e308, -0.0, 5e-324}));
  EXPECT_TRUE(finite(Frame::new_({1, 2, 3}, {0, 1, 1}, {1, 0, 0})));
}

// Each wrapped angle differs from its input by a whole number of turns and lies in its interval.
TEST(AngleWrap, WholeTurnsIntoTheInterval) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> angle(-50.0, 50.0);
  for (int i = 0; i < 2000; ++i) {
    const double a = angle(rng), c = angle(rng);
    const double w = wrap_angle(a), t = turn_remainder(a), u = unwrap_angle(a, c);
    EXPECT_TRUE(w >= 0.0 && w < TWO_PI) << a;
    EXPECT_TRUE(t >= 0.0 && t <= TWO_PI) << a;
    // The slack absorbs the rounding from adding whole turns; without it a result at either end of
    // the window could miss by a few units in the last place.
    EXPECT_TRUE(u > c - PI - 1e-12 && u <= c + PI + 1e-12) << a << " about " << c;
    for (const double r : {w, t, u}) {
      const double turns = (a - r) / TWO_PI;
      EXPECT_NEAR(turns, std::round(turns), 1e-12) << a << " -> " << r;
    }
  }
}

TEST(AngleWrap, Boundaries) {
  // A tiny negative angle is a whole turn short of 2π: the closed remainder keeps 2π, the wrap gives 0.
  EXPECT_EQ(turn_remainder(-1e-300), TWO_PI);
  // Adding 2π to −1e-300 rounds to exactly 2π, which a half-open range may not return, so the wrap
  // has to fold it once more.
  EXPECT_EQ(wrap_angle(-1e-300), 0.0);
  EXPECT_EQ(wrap_angle(TWO_PI), 0.0);
  EXPECT_EQ(wrap_angle(-PI / 2), 1.5 * PI);
  EXPECT_EQ(wrap_angle(PI), PI);
  EXPECT_EQ(turn_remainder(0.0), 0.0);
  // The half-open window about c keeps its upper end.
  EXPECT_EQ(unwrap_angle(PI, 0.0), PI);
  // The window about c excludes its lower end, so −π moves up a whole turn and meets PI at the
  // same answer.
  EXPECT_EQ(unwrap_angle(-PI, 0.0), PI);
  EXPECT_EQ(unwrap_angle(0.1, TWO_PI), TWO_PI + 0.1);
  EXPECT_EQ(unwrap_angle(5.0, 5.0), 5.0);
}

TEST(Shoelace, SignedAreaOfPolygons) {
  struct Case {
    std::vector<Vec2> poly;
    double area;
  };
  // Coordinates are small integers, so every product and sum is exact and EXPECT_EQ is fair. For
  // the notched shape the cross terms are 0, 16, −4, 8 and 0; half of 20 is 10. Repeating the
  // closing point adds a zero term.
  const std::vector<Case> cases = {
      {{}, 0.0},
      {{{3, 4}}, 0.0},
      {{{3, 4}, {-1, 7}}, 0.0},
      {{{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 6.0},
      {{{0, 0}, {0, 3}, {2, 3}, {2, 0}}, -6.0},
      {{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, 10.0},  // not convex
      {{{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}, 1.0},   // closing point repeated
  };
  for (const auto& c : cases) {
    const double a = signed_area(c.poly);
    EXPECT_EQ(a, c.area) << c.poly.size() << " points";
    // One answer for no area: +0, never -0.
    if (c.area == 0.0) {
      // The equality above treats −0 and +0 as the same, so the sign needs its own check.
      EXPECT_FALSE(std::signbit(a));
    }
  }
}

// A regular n-gon of radius r turned by any angle: (n/2)·r²·sin(2π/n), counter-clockwise positive.
TEST(Shoelace, RegularPolygonsAgainstTheFormula) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 3; n < 40; ++n) {
    const double r = 1.0 + 5.0 * std::abs(u(rng)), phase = 3.0 * u(rng);
    // The centre is moved away from the origin because the area must not depend on position: the
    // centre's contributions cancel around a closed loop, up to rounding.
    const Vec2 c{10.0 * u(rng), 10.0 * u(rng)};
    struct Sample {
      int id;
      Vec2 uv;
    };
    std::vector<Sample> pts;
    for (int k = 0; k < n; ++k) pts.push_back({k, c + r * Vec2{std::cos(phase + TWO_PI * k / n), std::sin(phase + TWO_PI * k / n)}});
    // For n = 4 and r = 1 this is 0.5 · 4 · sin(π/2) = 2, the area of a square with diagonal 2.
    const double expected = 0.5 * n * r * r * std::sin(TWO_PI / n);
    const double a = shoelace(pts.size(), [&](std::size_t i) { return pts[i].uv; });
    EXPECT_NEAR(a, expected, 1e-11 * r * r * n) << n;
    // Reading the same points from last to first reverses the winding, so the area keeps its size
    // and changes sign.
    const double back = shoelace(pts.size(), [&](std::size_t i) { return pts[pts.size() - 1 - i].uv; });
    EXPECT_NEAR(back, -expected, 1e-11 * r * r * n) << n;
  }
}

}  // namespace
