// Profile curves and closed wires: measures against closed forms and dense sampling, the flatness test,
// wire area and centroid against polygon sums, region keys, error texts and curves of sketch entities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::profile {
namespace {

using model::Sketch;
using ::support::NOT_A_NUMBER;
using ::support::PI;

// Empty weights mean a plain, non-rational spline. A well-formed curve has points + degree + 1
// knots, such as 3 + 2 + 1 = 6 for the arch, but nothing is checked here, which lets tests build
// malformed splines.
Curve2 spline_of(std::size_t degree, std::vector<double> knots, std::vector<Vec2> points,
                 std::vector<double> weights = {}) {
  return Curve2::Spline{{std::move(knots), std::move(points), std::move(weights), degree}};
}

// The quadratic arch (0,0), (1,2), (2,0): y = 2x − x², height 1.
Curve2 arch() { return spline_of(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}}); }

// Edges get entity ids 1, 2, 3 and so on in the given order, all with segment 0. Whether each edge
// starts where the previous one ends is left to the caller.
ClosedWire wire_of(std::vector<Curve2> curves) {
  ClosedWire w;
  std::uint64_t id = 1;
  for (auto& c : curves) w.edges.push_back({std::move(c), id++, 0});
  return w;
}

// Dense samples of a curve over t in [0, 1].
std::vector<Vec2> samples(const Curve2& c, int n) {
  std::vector<Vec2> out;
  // n steps give n + 1 points, so both ends of the curve are included.
  for (int i = 0; i <= n; ++i) out.push_back(c.evaluate(static_cast<double>(i) / n));
  return out;
}

// Chords cut corners, so the sum approaches the curve's length from below as the samples get
// denser. Starting at index 1 makes an empty or single-point list give 0.
double polyline_length(const std::vector<Vec2>& p) {
  double sum = 0;
  for (std::size_t i = 1; i < p.size(); ++i) sum += p[i].distance(p[i - 1]);
  return sum;
}

// Random cubic with interior knots, sometimes rational, bending without cusps.
Curve2 random_spline(std::mt19937& rng, bool rational) {
  std::uniform_real_distribution<double> u(-2, 2), w(0.5, 2.0);
  std::vector<Vec2> pts;
  std::vector<double> weights;
  for (int i = 0; i < 6; ++i) {
    // Control points advance by 2 in x and move by at most 1 either way, so their x values keep
    // increasing and the curve cannot fold back on itself.
    pts.push_back({2.0 * i - 5 + u(rng) / 2, u(rng)});
    if (rational) weights.push_back(w(rng));
  }
  return spline_of(3, {0, 0, 0, 0, 0.3, 0.7, 1, 1, 1, 1}, pts, weights);
}

Curve2 random_arc(std::mt19937& rng) {
  // The sweep stops at 6.2, short of a full turn, and may have either sign. Start angles range
  // beyond one turn, so the code under test has to cope with angles outside 0 to 2π.
  std::uniform_real_distribution<double> u(-5, 5), r(0.5, 4), a(-10, 10), s(-6.2, 6.2);
  return Curve2::Arc{{u(rng), u(rng)}, r(rng), a(rng), s(rng)};
}

TEST(ProfileCurve, ArchLengthByQuadratureAndAgainstDenseSampling) {
  // The first value pins the quadrature's own result almost to the last bit. It differs from the
  // exact length by about 6e-9, which is why the closed form below is compared within 1e-8.
  EXPECT_DOUBLE_EQ(arch().length(), 2.9578857214627847);
  EXPECT_NEAR(arch().length(), 2.957885715, 1e-8);  // √5 + asinh(2)/2
  EXPECT_DOUBLE_EQ(Curve2(Curve2::Line{{1, 1}, {4, 5}}).length(), 5.0);
  // A length is radius times the absolute sweep, so a clockwise arc does not come out negative.
  EXPECT_DOUBLE_EQ(Curve2(Curve2::Arc{{0, 0}, 2.0, 1.0, -PI}).length(), 2 * PI);

  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) {
    const Curve2 c = random_spline(rng, i % 2 == 1);
    const double dense = polyline_length(samples(c, 20000));
    EXPECT_NEAR(c.length(), dense, 1e-5 * dense) << i;
  }
}

TEST(ProfileCurve, EvaluateRunsEachKindOverItsParameter) {
  const Curve2 circle = Curve2::Arc{{1, 2}, 3.0, 0.0, FULL_TURN};
  EXPECT_TRUE(circle.full_circle());
  // At t = 0 the cosine is exactly 1 and the sine 0, so the start compares exactly. At t = 1 the
  // angle 2π is itself rounded, hence the tolerance on the next two checks.
  EXPECT_EQ(circle.evaluate(0), (Vec2{4, 2}));
  EXPECT_NEAR(circle.evaluate(1).x, 4, 1e-14);
  EXPECT_NEAR(circle.evaluate(1).y, 2, 1e-14);
  EXPECT_FALSE(Curve2(Curve2::Arc{{1, 2}, 3.0, 0.0, 6.28}).full_circle());
  // Lines extrapolate, splines clamp to their domain; the parameter spans the knot domain.
  EXPECT_EQ(Curve2(Curve2::Line{{0, 0}, {2, 4}}).evaluate(1.5), (Vec2{3, 6}));
  const Curve2 shifted = spline_of(2, {2, 2, 2, 6, 6, 6}, {{0, 0}, {1, 2}, {2, 0}});
  // The parameter 0.5 maps to knot value 4, the middle of the domain 2 to 6, which is the top of
  // the arch. A parameter of 2.0 would map to 10 and is held at the domain's end.
  EXPECT_EQ(shifted.evaluate(0.5), (Vec2{1, 1}));
  EXPECT_EQ(shifted.evaluate(2.0), (Vec2{2, 0}));
}

TEST(ProfileCurve, BoundsHoldEverySampleAndTouchItsSides) {
  const Curve2 circle = Curve2::Arc{{1, 2}, 3.0, 0.7, FULL_TURN};
  // A full circle reaches all four axis points, so the start angle of 0.7 must not affect the box.
  EXPECT_EQ(circle.bounds(), (Box{{-2, -1}, {4, 5}}));
  // 350° to 10° passes the point at angle 0 and no other axis point.
  const Curve2 small = Curve2::Arc{{0, 0}, 1.0, 350 * PI / 180, 20 * PI / 180};
  const Box b = small.bounds();
  // The rightmost point lies inside the sweep and not at an end, so a box built from the two ends
  // alone would stop at cos 10°, about 0.985.
  EXPECT_EQ(b.max.x, 1.0);
  EXPECT_NEAR(b.min.x, std::cos(10 * PI / 180), 1e-15);
  EXPECT_NEAR(b.min.y, -std::sin(10 * PI / 180), 1e-15);
  EXPECT_EQ(Curve2(spline_of(1, {0, 0, 1, 1}, {{3, -1}, {-2, 4}})).bounds(), (Box{{-2, -1}, {3, 4}}));
  // An empty box starts with its minimum at infinity so that the first point merged into it
  // replaces the bound. The sampling loop below relies on this.
  EXPECT_EQ(Box::empty().min.x, std::numeric_limits<double>::infinity());

  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    const Curve2 arc = random_arc(rng);
    const Box box = arc.bounds();
    Box seen = Box::empty();
    // Neighbouring samples are at most 6.2 / 4000 = 0.00155 radians apart. At radius 4 the sample
    // nearest an extreme misses it by about 1.2e-6, well inside the 1e-5 allowed below.
    for (const Vec2 p : samples(arc, 4000)) {
      EXPECT_TRUE(p.x >= box.min.x - 1e-12 && p.x <= box.max.x + 1e-12 && p.y >= box.min.y - 1e-12 &&
                  p.y <= box.max.y + 1e-12);
      seen = {{std::min(seen.min.x, p.x), std::min(seen.min.y, p.y)}, {std::max(seen.max.x, p.x), std::max(seen.max.y, p.y)}};
    }
    EXPECT_NEAR(seen.min.x, box.min.x, 1e-5) << i;
    EXPECT_NEAR(seen.max.x, box.max.x, 1e-5) << i;
    EXPECT_NEAR(seen.min.y, box.min.y, 1e-5) << i;
    EXPECT_NEAR(seen.max.y, box.max.y, 1e-5) << i;
  }
}

TEST(ProfileCurve, ClosestPointMatchesDenseSearch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-8, 8);
  for (int i = 0; i < 60; ++i) {
    const Curve2 c = i % 3 == 0 ? Curve2(Curve2::Line{{u(rng), u(rng)}, {u(rng), u(rng)}})
                     : i % 3 == 1 ? random_arc(rng)
                                  : random_spline(rng, i % 2 == 0);
    const Vec2 q{u(rng), u(rng)};
    const Vec2 found = c.closest_point(q, 1e-7);
    // best is the shortest distance from q to any sample, and off is the distance from the answer
    // to its nearest sample. Both are needed: the right distance alone could belong to a point
    // beside the curve.
    double best = std::numeric_limits<double>::infinity(), off = best;
    for (const Vec2 p : samples(c, 20000)) {
      best = std::min(best, p.distance(q));
      off = std::min(off, p.distance(found));
    }
    // Splines answer on their flattened polyline.
    EXPECT_NEAR(found.distance(q), best, i % 3 == 2 ? 1e-5 : 1e-6) << i;
    // Samples have gaps, so a correct answer can fall between two of them. The longest possible
    // line, about 22.6, has samples some 0.0011 apart.
    EXPECT_LT(off, 2e-3) << i;  // on the curve
  }
  // Off the sweep, the nearer end; the centre itself has no direction and gets the start.
  const Curve2 quarter = Curve2::Arc{{0, 0}, 1.0, 0.0, PI / 2};
  // (0.5, -1) points about 63° below the start of the sweep. It is 1.12 from the start and 2.06
  // from the end, so the start wins; for (-1, -0.1) the distances are 2.00 and 1.49, and the end
  // wins.
  EXPECT_EQ(quarter.closest_point({0.5, -1}, 1e-6), quarter.evaluate(0));
  EXPECT_EQ(quarter.closest_point({-1, -0.1}, 1e-6), quarter.evaluate(1));
  EXPECT_EQ(quarter.closest_point({0, 0}, 1e-6), quarter.evaluate(0));
  // A line without length has no direction to project on, and its single point is the answer.
  EXPECT_EQ(Curve2(Curve2::Line{{2, 2}, {2, 2}}).closest_point({5, 5}, 1e-6), (Vec2{2, 2}));
}

TEST(ProfileCurve, ReversedRunsBackwards) {
  std::mt19937 rng(3);
  for (int i = 0; i < 30; ++i) {
    const Curve2 c = i % 2 == 0 ? random_arc(rng) : random_spline(rng, i % 4 == 1);
    const Curve2 r = c.reversed();
    for (double t : {0.0, 0.25, 0.6, 1.0}) {
      EXPECT_NEAR(r.evaluate(t).x, c.evaluate(1 - t).x, 1e-12);
      EXPECT_NEAR(r.evaluate(t).y, c.evaluate(1 - t).y, 1e-12);
    }
  }
  const Curve2::Arc a{{1, 1}, 2.0, 0.3, -1.7};
  const auto twice = *Curve2(a).reversed().reversed().as<Curve2::Arc>();
  // Reversing negates the sweep, which is exact when done twice. The start angle moves to 0.3 -
  // 1.7 = -1.4 and back, and each addition may round.
  EXPECT_EQ(twice.sweep, a.sweep);
  EXPECT_NEAR(twice.start_angle, a.start_angle, 1e-15);
  EXPECT_EQ(Curve2(Curve2::Line{{1, 2}, {3, 4}}).reversed(), Curve2(Curve2::Line{{3, 4}, {1, 2}}));
}

TEST(ProfileCurve, HalvesSplitSplinesAtTheMiddleOfTheDomain) {
  const Curve2 line = Curve2::Line{{0, 0}, {1, 1}};
  // Only splines are split; a line comes back whole as the single element.
  EXPECT_EQ(halves(line), std::vector<Curve2>{line});
  const auto parts = halves(arch());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].evaluate(0), (Vec2{0, 0}));
  EXPECT_EQ(parts[0].evaluate(1), (Vec2{1, 1}));
  EXPECT_EQ(parts[1].evaluate(0), (Vec2{1, 1}));
  // Each half runs over its own 0 to 1, so 0.5 in the second half is 0.75 of the whole arch.
  EXPECT_EQ(parts[1].evaluate(0.5), arch().evaluate(0.75));
  // A domain with no middle cannot be split.
  EXPECT_TRUE(halves(spline_of(1, {NOT_A_NUMBER, NOT_A_NUMBER, 1, 1}, {{0, 0}, {1, 1}})).empty());
}

TEST(ProfileCurve, FlatTakesTheChordWithinTheTolerance) {
  const Curve2 arc = Curve2::Arc{{0, 0}, 1, 0, 1};
  // Its middle control point is 1e-4 off the chord, under the tolerance of 1e-3 that all the cases
  // use.
  const Curve2 nearly = spline_of(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 1e-4}, {2, 0}});
  // Start and end coincide, so the chord has no length and says nothing about how far the curve
  // strays. Only force accepts that chord.
  const Curve2 closed = spline_of(2, {0, 0, 0, 0.5, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}, {0, 0}});
  // This one is closed as well, but all its control points lie within 1e-7 of the start, so the
  // point-sized chord is within tolerance without force.
  const Curve2 shrunk = spline_of(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{3, 3}, {3, 3 + 1e-7}, {3 - 1e-7, 3}, {3, 3}});
  const Curve2::Line chord{{0, 0}, {2, 0}};
  struct Case {
    const char* name;
    Curve2 curve;
    bool force;
    std::optional<Curve2> expected;
  };
  const std::vector<Case> cases = {
      {"arc as it is", arc, false, arc},
      {"within tolerance", nearly, false, Curve2(chord)},
      {"too curved", arch(), false, std::nullopt},
      {"too curved, forced", arch(), true, Curve2(chord)},
      {"closed, tolerance alone", closed, false, std::nullopt},
      {"closed, forced", closed, true, Curve2(Curve2::Line{{0, 0}, {0, 0}})},
      {"shrunk to a point", shrunk, false, Curve2(Curve2::Line{{3, 3}, {3, 3}})},
  };
  for (const Case& c : cases) EXPECT_EQ(flat(c.curve, c.force, 1e-3), c.expected) << c.name;
}

TEST(ProfileWire, AreaAndCentroidOfClosedForms) {
  // The arch closed by a line back to its start runs clockwise.
  const ClosedWire arch_wire = wire_of({arch(), Curve2::Line{{2, 0}, {0, 0}}});
  // The area under 2x - x² from 0 to 2 is 4 - 8/3 = 4/3, negative because the wire runs clockwise.
  // The centroid must not depend on that sign: its height is (8/15) / (4/3) = 0.4.
  EXPECT_NEAR(arch_wire.signed_area(), -4.0 / 3.0, 1e-14);
  EXPECT_NEAR(arch_wire.centroid().x, 1.0, 1e-14);
  EXPECT_NEAR(arch_wire.centroid().y, 0.4, 1e-14);

  const ClosedWire half_disc = wire_of({Curve2::Line{{-2, 0}, {2, 0}}, Curve2::Arc{{0, 0}, 2, 0, PI}});
  EXPECT_NEAR(half_disc.signed_area(), 2 * PI, 1e-14);
  EXPECT_NEAR(half_disc.centroid().x, 0.0, 1e-14);
  // The centroid of a half disc lies 4r / (3π) above its diameter, here with r = 2.
  EXPECT_NEAR(half_disc.centroid().y, 8 / (3 * PI), 1e-14);

  const ClosedWire circle = wire_of({Curve2::Arc{{3, -1}, 2.5, 0, FULL_TURN}});
  EXPECT_NEAR(circle.signed_area(), PI * 6.25, 1e-13);
  EXPECT_NEAR(circle.centroid().x, 3, 1e-13);
  EXPECT_NEAR(circle.centroid().y, -1, 1e-13);
  EXPECT_NEAR(circle.oriented(false).signed_area(), -PI * 6.25, 1e-13);
  EXPECT_EQ(circle.oriented(true), circle);

  // A wire without edges has zero area and its centroid at the origin, so neither call needs a
  // first edge.
  EXPECT_EQ(ClosedWire{}.signed_area(), 0.0);
  EXPECT_EQ(ClosedWire{}.centroid(), (Vec2{0, 0}));
  // No area: the centroid is the first point, and counter-clockwise orientation reverses it.
  const ClosedWire there_and_back = wire_of({Curve2::Line{{1, 1}, {4, 1}}, Curve2::Line{{4, 1}, {1, 1}}});
  EXPECT_EQ(there_and_back.signed_area(), 0.0);
  EXPECT_EQ(there_and_back.centroid(), (Vec2{1, 1}));
  // Zero is not a positive area, so asking for counter-clockwise reverses the wire, while asking
  // for clockwise leaves it as it is.
  EXPECT_EQ(there_and_back.oriented(true), there_and_back.reversed());
  EXPECT_EQ(there_and_back.oriented(false), there_and_back);
}

// Shoelace sums over dense samples of every edge.
void polygon_measures(const ClosedWire& w, double& area, Vec2& centroid) {
  std::vector<Vec2> p;
  for (const auto& e : w.edges) {
    auto s = samples(e.curve, 20000);
    // The last sample of each edge is dropped because the next edge starts there. The modulo below
    // joins the final point to the first and closes the polygon.
    p.insert(p.end(), s.begin(), s.end() - 1);
  }
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 u = p[i], v = p[(i + 1) % p.size()];
    const double c = u.x * v.y - v.x * u.y;
    a += c;
    cx += (u.x + v.x) * c;
    cy += (u.y + v.y) * c;
  }
  area = a / 2;
  // a is twice the area, so the usual divisor of six areas becomes 3a. For the unit square a is 2
  // and cx is 3, giving 3 / 6 = 0.5. A zero area would divide by zero, so callers must check the
  // area before using the centroid.
  centroid = {cx / (3 * a), cy / (3 * a)};
}

TEST(ProfileWire, AreaAndCentroidMatchPolygonSumsOnMixedWires) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-5, 5), bulge(-0.9, 0.9), w(0.5, 2.0);
  for (int i = 0; i < 12; ++i) {
    const Vec2 a{u(rng), u(rng)}, b{u(rng), u(rng)}, c{u(rng), u(rng)}, d{u(rng), u(rng)};
    // Arc from b to c: centre on the bisector, any sweep direction.
    const Vec2 mid = (b + c) / 2, half = (c - b) / 2;
    // half turned by 90° is perpendicular to the chord, so any multiple of it added to mid is
    // equally far from b and c.
    const Vec2 centre = mid + Vec2{-half.y, half.x} * (bulge(rng) * 3);
    const double a0 = std::atan2(b.y - centre.y, b.x - centre.x);
    // The remainder brings the difference into -π to π, the shorter way round. Even rounds then
    // take the longer way in the other direction: a sweep of 1 becomes 1 - 2π, about -5.28.
    double sweep = std::remainder(std::atan2(c.y - centre.y, c.x - centre.x) - a0, 2 * PI);
    if (i % 2 == 0) sweep += sweep > 0 ? -2 * PI : 2 * PI;
    const Curve2 arc = Curve2::Arc{centre, centre.distance(b), a0, sweep};
    // The spline starts at the arc's computed end and not at c, because rounding may separate the
    // two and leave a gap in the wire.
    const Vec2 arc_end = arc.evaluate(1);
    std::vector<double> weights;
    if (i % 3 == 0) weights = {1, w(rng), w(rng), 1};
    const Curve2 spline = spline_of(3, {0, 0, 0, 0, 1, 1, 1, 1}, {arc_end, {u(rng), u(rng)}, {u(rng), u(rng)}, d}, weights);
    const ClosedWire wire = wire_of({Curve2::Line{a, b}, arc, spline, Curve2::Line{d, a}});
    double area = 0;
    Vec2 centroid;
    polygon_measures(wire, area, centroid);
    // A random wire may cross itself. Both sides are signed sums along the boundary, so
    // overlapping parts count the same way in each.
    EXPECT_NEAR(wire.signed_area(), area, 1e-6 * (1 + std::fabs(area))) << i;
    // The centroid is divided by the area, so wires with little area would magnify small errors
    // beyond the tolerance.
    if (std::fabs(area) > 1) {
      EXPECT_NEAR(wire.centroid().x, centroid.x, 1e-5) << i;
      EXPECT_NEAR(wire.centroid().y, centroid.y, 1e-5) << i;
    }
    // Another starting edge or the other direction describes the same region.
    ClosedWire rotated = wire;
    // The edges form a loop, so starting at the third one, the spline, still gives a closed wire.
    std::rotate(rotated.edges.begin(), rotated.edges.begin() + 2, rotated.edges.end());
    EXPECT_NEAR(rotated.signed_area(), wire.signed_area(), 1e-7 * (1 + std::fabs(area)));
    EXPECT_NEAR(wire.reversed().signed_area(), -wire.signed_area(), 1e-7 * (1 + std::fabs(area)));
    if (std::fabs(area) > 1) {
      EXPECT_NEAR(rotated.centroid().x, wire.centroid().x, 1e-6);
    }
    EXPECT_GT(wire.oriented(true).signed_area(), 0.0);
    EXPECT_LT(wire.oriented(false).signed_area(), 0.0);
  }
}

TEST(ProfileWire, RegionKeyIgnoresDirectionStartAndRepeats) {
  ClosedWire w;
  w.edges = {{Curve2::Line{{0, 0}, {1, 0}}, 9, 0},
             {Curve2::Line{{1, 0}, {0, 1}}, 4, 65537},
             {Curve2::Line{{0, 1}, {0, 0}}, 4, 1},
             {Curve2::Line{{0, 0}, {1, 0}}, 9, 0}};
  const RegionKey key = RegionKey::of(w);
  using Pairs = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
  // The key holds pairs of entity id and segment, sorted and without repeats: four edges give
  // three pairs, since entity 9 with segment 0 occurs twice.
  EXPECT_EQ(key.pairs, (Pairs{{4, 1}, {4, 65537}, {9, 0}}));
  EXPECT_EQ(RegionKey::of(w.reversed()), key);
  // Lexicographic, a proper prefix first.
  EXPECT_LT((RegionKey{{{4, 1}}}), key);
  EXPECT_LT(key, (RegionKey{{{4, 2}}}));
  // Reversing keeps the ids and segments, in the opposite order.
  EXPECT_EQ(w.reversed().edges[1].segment, 1u);
}

TEST(ProfileError, StructuralText) {
  using E = ProfileError;
  const std::vector<std::pair<E, std::string>> cases = {
      {E::Unsolved{}, "Unsolved"},
      {E::Invalid{"Join tolerance must be positive and finite"}, R"(Invalid("Join tolerance must be positive and finite"))"},
      {E::Invalid{"say \"hi\"\nback\\slash\t\x01"}, R"(Invalid("say \"hi\"\nback\\slash\t\u{1}"))"},
      {E::OpenVertex{{10, 0}, 3}, "OpenVertex { position: Vec2 { x: 10.0, y: 0.0 }, entity: 3 }"},
      {E::BranchedVertex{{1e-7, 1.5e16}, {3, 6, 9}},
       "BranchedVertex { position: Vec2 { x: 1e-7, y: 1.5e16 }, entities: [3, 6, 9] }"},
      {E::AmbiguousVertex{{-0.0001, 9999999999999998.0}},
       "AmbiguousVertex { position: Vec2 { x: -0.0001, y: 9999999999999998.0 } }"},
      {E::AmbiguousVertex{{NOT_A_NUMBER, -std::numeric_limits<double>::infinity()}},
       "AmbiguousVertex { position: Vec2 { x: NaN, y: -inf } }"},
      {E::DegenerateWire{{}}, "DegenerateWire { entities: [] }"},
      {E::IntersectingBoundaries{{2, 18446744073709551615u}},
       "IntersectingBoundaries { entities: [2, 18446744073709551615] }"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(ProfileCurve, EqualityIsExactPerField) {
  const Curve2 with_nan = Curve2::Line{{NOT_A_NUMBER, 0}, {1, 1}};
  // NaN is unequal to itself, so a curve containing it does not even equal itself. The two signs
  // of zero, by contrast, compare equal.
  EXPECT_NE(with_nan, with_nan);
  EXPECT_EQ(Curve2(Curve2::Line{{-0.0, 0}, {1, 1}}), Curve2(Curve2::Line{{0.0, 0}, {1, 1}}));
  EXPECT_NE(Curve2(Curve2::Line{{0, 0}, {1, 1}}), Curve2(Curve2::Arc{{0, 0}, 1, 0, 1}));
  const Curve2 plain = arch();
  const Curve2 unit_weights = spline_of(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}}, {1, 1, 1});
  // Unit weights trace the same curve as no weights, but equality compares the stored fields and
  // not the shape.
  EXPECT_NE(plain, unit_weights);
  EXPECT_EQ(plain, arch());
  EXPECT_NE(plain, Curve2(spline_of(2, {0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}})));
}

TEST(SketchCurve, EachEntityKind) {
  Sketch s;
  const auto line = s.add_line(1, 2, 3, 4);
  const auto circle = s.add_circle(1, 1, 2);
  const auto arc = s.add_arc(0, 0, 0, 5, 5, 0);  // from 90° round to 360°
  // Start and end lie in the same direction from the centre, so the sweep is 0 and not a full
  // turn. The radius comes from the start point, 2, and not from the end at 7.
  const auto stalled = s.add_arc(0, 0, 2, 0, 7, 0);
  const auto spline = *s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}});
  const auto text = s.id();
  s.entities.insert(text, model::Entity::Text{"A", "f", {}, 0, 0.0, 1.0});
  const auto broken = s.id();
  // Point 1 exists and 999 does not, so a single dangling reference is enough to leave an entity
  // without a curve.
  s.entities.insert(broken, model::Entity::Line{1, 999});

  EXPECT_EQ(s.curve(line), Curve2(Curve2::Line{{1, 2}, {3, 4}}));
  EXPECT_EQ(s.curve(circle), Curve2(Curve2::Arc{{1, 1}, 2, 0, FULL_TURN}));
  // From (0, 5) at 90° counter-clockwise to (5, 0) at 360° is 270°, or 1.5π. The shorter way would
  // run clockwise.
  EXPECT_EQ(s.curve(arc), Curve2(Curve2::Arc{{0, 0}, 5, PI / 2, 1.5 * PI}));
  EXPECT_EQ(s.curve(stalled), Curve2(Curve2::Arc{{0, 0}, 2, 0, 0}));
  EXPECT_EQ(s.curve(spline), arch());
  EXPECT_EQ(s.curve(text), std::nullopt);
  EXPECT_EQ(s.curve(broken), std::nullopt);
  EXPECT_EQ(s.curve(12345), std::nullopt);
}

TEST(SketchCurve, EllipsesBecomeSplinesWithinTheFitTolerance) {
  Sketch s;
  const auto c = s.add_point(1, -2);
  const auto major = s.add_point(1 + 6 * std::cos(0.4), -2 + 6 * std::sin(0.4));
  const auto full = s.id();
  // Without a pair of end points the ellipse is full. Its major axis is the vector from c to
  // major, of length 6 and tilted by 0.4 radians, and 2.5 is the minor radius.
  s.entities.insert(full, model::Entity::Ellipse{c, major, 2.5, std::nullopt});
  // Partial from parametric angle 350° to 10°.
  const auto at = [&](double deg) {
    const double t = deg * PI / 180;
    const Vec2 p = ellipse::point_at({1, -2}, {6 * std::cos(0.4), 6 * std::sin(0.4)}, 2.5, t);
    return s.add_point(p.x, p.y);
  };
  const auto from = at(350), to = at(10);
  const auto partial = s.id();
  s.entities.insert(partial, model::Entity::Ellipse{c, major, 2.5, std::pair{from, to}});

  const auto range = s.ellipse_range(*s.entities.get(partial));
  ASSERT_TRUE(range);
  EXPECT_NEAR(range->first, 6.108652, 1e-6);
  // The end at 10° is raised by a full turn to 370°, about 6.4577, so the range keeps rising
  // across angle 0.
  EXPECT_NEAR(range->second, 6.457718, 1e-6);
  EXPECT_EQ(s.ellipse_range(*s.entities.get(full)), (std::pair{0.0, 2 * PI}));

  for (const auto id : {full, partial}) {
    const auto curve = s.curve(id);
    ASSERT_TRUE(curve && curve->as<Curve2::Spline>());
    EXPECT_EQ(curve->as<Curve2::Spline>()->spline.degree, 3u);
    const auto [t0, t1] = *s.ellipse_range(*s.entities.get(id));
    const auto params = *s.ellipse(id);
    // Every spline sample lies on the ellipse, and the spline runs over the range.
    for (const Vec2 p : samples(*curve, 3000)) {
      // Each sample is turned into its ellipse parameter and back into a point. The distance
      // between the two shows how far the spline strays from the true ellipse.
      const double t = ellipse::parameter(params.center, params.axis, params.minor, p);
      EXPECT_LT(p.distance(ellipse::point_at(params.center, params.axis, params.minor, t)), 1.5e-6);
    }
    // The ends are held far tighter than the samples in between. Together they also show that the
    // spline runs from t0 to t1 and not the other way.
    EXPECT_LT(curve->evaluate(0).distance(ellipse::point_at(params.center, params.axis, params.minor, t0)), 1e-9);
    EXPECT_LT(curve->evaluate(1).distance(ellipse::point_at(params.center, params.axis, params.minor, t1)), 1e-9);
  }
  // An ellipse whose axis has no length cannot be approximated.
  const auto flat_ellipse = s.id();
  // Using the same point as centre and major end gives an axis of zero length.
  s.entities.insert(flat_ellipse, model::Entity::Ellipse{c, c, 2.5, std::nullopt});
  EXPECT_EQ(s.curve(flat_ellipse), std::nullopt);
}

}  // namespace
}  // namespace ombric_sketch::profile
