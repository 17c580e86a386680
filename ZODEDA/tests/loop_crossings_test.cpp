// Simple loops: crossings of polygons against a brute-force pair check, and the validator's sentences for faces
// whose loops cross themselves or each other, touch, or come closer than their chords.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/loop_crossings.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"

namespace cadkernel::topo {
namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec2;
using math::Vec3;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Pair = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>;

// Every pair of edges that cross as find defines it, worked out another way: the crossing point from the two
// lines' equations, distances through the foot of the perpendicular.
std::set<Pair> brute_force(const std::vector<std::vector<Vec2>>& loops, double eps) {
  const auto off_line = [](Vec2 a, Vec2 b, Vec2 p) {
    const Vec2 d = b - a;
    const Vec2 foot = a + ((p - a).dot(d) / d.dot(d)) * d;
    return (p - foot).length();
  };
  const auto left = [](Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  const auto cross = [&](Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
    if (a0 == a1 || b0 == b1) return false;
    const double s0 = left(a0, a1, b0), s1 = left(a0, a1, b1), s2 = left(b0, b1, a0), s3 = left(b0, b1, a1);
    if (!(s0 * s1 < 0.0) || !(s2 * s3 < 0.0)) return false;
    if (off_line(a0, a1, b0) <= eps && off_line(a0, a1, b1) <= eps) return false;
    if (off_line(b0, b1, a0) <= eps && off_line(b0, b1, a1) <= eps) return false;
    // a0 + t (a1 - a0) = b0 + w (b1 - b0) by Cramer's rule.
    const double det = (a1.x - a0.x) * (b0.y - b1.y) - (a1.y - a0.y) * (b0.x - b1.x);
    const double t = ((b0.x - a0.x) * (b0.y - b1.y) - (b0.y - a0.y) * (b0.x - b1.x)) / det;
    const Vec2 at{a0.x + t * (a1.x - a0.x), a0.y + t * (a1.y - a0.y)};
    for (const Vec2 end : {a0, a1, b0, b1})
      if (std::hypot(at.x - end.x, at.y - end.y) <= eps) return false;
    return true;
  };
  std::set<Pair> out;
  for (std::size_t la = 0; la < loops.size(); ++la)
    for (std::size_t i = 0; i < loops[la].size(); ++i)
      for (std::size_t lb = la; lb < loops.size(); ++lb)
        for (std::size_t j = la == lb ? i + 1 : 0; j < loops[lb].size(); ++j) {
          const auto& A = loops[la];
          const auto& B = loops[lb];
          if (A.size() < 3 || B.size() < 3) continue;
          if (cross(A[i], A[(i + 1) % A.size()], B[j], B[(j + 1) % B.size()])) out.insert({la, i, lb, j});
        }
  return out;
}

std::set<Pair> found(const std::vector<std::vector<Vec2>>& loops, double eps) {
  std::set<Pair> out;
  for (const auto& c : crossings::find(loops, eps, 1u << 30)) {
    EXPECT_TRUE((std::tie(c.loop_a, c.seg_a) < std::tie(c.loop_b, c.seg_b)));
    out.insert({c.loop_a, c.seg_a, c.loop_b, c.seg_b});
  }
  return out;
}

TEST(LoopCrossings, RandomPolygonsAgreeWithEveryPairChecked) {
  std::mt19937_64 rng(61);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::size_t crossing_cases = 0, total = 0;
  for (int round = 0; round < 300; ++round) {
    // Loops scattered over the square, or crowded into a corner with a few long edges across the rest: the grid
    // must find crossings of edges that reach far past their cells.
    const bool crowded = round % 3 == 2;
    std::vector<std::vector<Vec2>> loops(1 + rng() % 4);
    for (auto& loop : loops) {
      const std::size_t n = 3 + rng() % 30;
      const Vec2 c{unit(rng), unit(rng)};
      const double r = 0.05 + 0.3 * unit(rng);
      for (std::size_t k = 0; k < n; ++k) {
        if (crowded && k % 7 != 0)
          loop.push_back({0.01 * unit(rng), 0.01 * unit(rng)});
        else if (round % 3 == 1)  // star-shaped about c: simple unless another loop reaches in
          loop.push_back(c + r * (0.3 + unit(rng)) *
                                 Vec2{std::cos(2 * math::PI * double(k) / double(n)), std::sin(2 * math::PI * double(k) / double(n))});
        else
          loop.push_back({unit(rng), unit(rng)});
      }
    }
    for (const double eps : {0.0, 1e-3, 0.02}) {
      const auto expect = brute_force(loops, eps);
      EXPECT_EQ(found(loops, eps), expect) << "round " << round << " eps " << eps;
      crossing_cases += !expect.empty();
      ++total;
      // Capped at one, any crossing is still reported.
      EXPECT_EQ(crossings::find(loops, eps, 1).size(), expect.empty() ? 0u : 1u);
    }
  }
  // The draw holds both kinds of case.
  EXPECT_GT(crossing_cases, total / 4);
  EXPECT_LT(crossing_cases, total);
}

TEST(LoopCrossings, TouchingAtEndsAndWithinTheAllowanceIsNoCrossing) {
  struct Case {
    const char* name;
    std::vector<std::vector<Vec2>> loops;
    double eps;
    std::size_t crossings;
  };
  const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<Case> cases{
      {"bow tie", {{{0, 0}, {2, 0}, {0, 1}, {2, 1}}}, 1e-9, 1},
      {"square", {square}, 1e-9, 0},
      {"hole at the outer corner", {square, {{0, 0}, {1, 2}, {2, 1}}}, 1e-9, 0},
      {"hole on the outer side", {square, {{2, 0}, {1, 1}, {3, 1}}}, 1e-9, 0},
      {"holes sharing a vertex", {square, {{2, 2}, {1, 1}, {1, 3}}, {{2, 2}, {3, 3}, {3, 1}}}, 1e-9, 0},
      {"hole out by less than the allowance", {square, {{2, -1e-7}, {1, 1}, {3, 1}}}, 1e-6, 0},
      {"hole out by more", {square, {{2, -1e-5}, {1, 1}, {3, 1}}}, 1e-6, 2},
      {"hole out by more, its crossings within the allowance of its vertex", {square, {{2, -1e-5}, {1, 1}, {3, 1}}}, 1e-4, 0},
      {"a side within the allowance of another, crossing it", {{{0, 0}, {4, 0}, {4, 1}, {0, 1}}, {{1, 1e-7}, {3, -1e-7}, {3, -2}, {1, -2}}}, 1e-6, 0},
      {"hole through a side", {square, {{3, 1}, {3, 3}, {5, 3}, {5, 1}}}, 1e-9, 2},
      {"edges along each other", {square, {{1, 0}, {1, 1}, {3, 1}, {3, 0}}}, 1e-9, 0},
      {"a loop there and back", {{{0, 0}, {1, 1}}, square}, 1e-9, 0},
      {"same point twice", {{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}}, 1e-9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(crossings::find(c.loops, c.eps, 100).size(), c.crossings) << c.name;
  const auto bow = crossings::find(cases[0].loops, 1e-9, 100);
  ASSERT_EQ(bow.size(), 1u);
  EXPECT_EQ(std::tie(bow[0].loop_a, bow[0].seg_a, bow[0].loop_b, bow[0].seg_b), std::make_tuple(0u, 1u, 0u, 3u));
  EXPECT_NEAR(bow[0].at.x, 1.0, 1e-15);
  EXPECT_NEAR(bow[0].at.y, 0.5, 1e-15);
  EXPECT_NEAR(bow[0].t, 0.5, 1e-15);
}

// Loops that turn one way at every vertex: convex ones (either way round, sides sampled with points along them, a
// point repeated) and one dented inwards cross nothing, while those that wind round more than once (star polygons)
// cross, as every pair checked says; so does an outline drawn on past its start.
TEST(LoopCrossings, LoopsTurningOneWayCrossOnlyWhenTheyWindMoreThanOnce) {
  const auto regular = [](std::size_t n, std::size_t step, double turns_back) {
    std::vector<Vec2> loop;
    for (std::size_t k = 0; k < n; ++k) {
      const double a = 2 * math::PI * double(k * step % n) / double(n);
      loop.push_back({std::cos(a), turns_back * std::sin(a)});
    }
    return loop;
  };
  std::vector<Vec2> sampled_box;
  for (int k = 0; k < 40; ++k) sampled_box.push_back({0.1 * k, 0});
  for (int k = 0; k < 10; ++k) sampled_box.push_back({4, 0.1 * k});
  sampled_box.push_back({4, 1});
  sampled_box.push_back({4, 1});
  for (int k = 40; k > 0; --k) sampled_box.push_back({0.1 * k, 1});
  sampled_box.push_back({0, 1});
  // A rectangle in a surface's parameters: its sides sampled, their points off the line by a rounding.
  std::vector<Vec2> rounded_sides;
  for (int k = 0; k <= 16; ++k) rounded_sides.push_back({k % 2 ? 1e-16 : 0.0, 1.5708 - 0.19635 * k});
  for (int k = 1; k <= 12; ++k) rounded_sides.push_back({0.1309 * k, -1.5708 + (k % 3 ? 0.0 : 2e-16)});
  for (int k = 1; k <= 16; ++k) rounded_sides.push_back({1.5707963267948966 - (k % 2 ? 2.2e-16 : 0.0), -1.5708 + 0.19635 * k});
  for (int k = 11; k >= 1; --k) rounded_sides.push_back({0.1309 * k, 1.5708});
  std::vector<Vec2> past_start = regular(64, 1, 1);
  for (int k = 0; k < 8; ++k) past_start.push_back(0.9 * past_start[std::size_t(k)]);
  std::vector<Vec2> folded_back = regular(12, 1, 1);
  folded_back.insert(folded_back.begin() + 3, Vec2{0.2, 0.9});  // a dent
  std::mt19937_64 rng(7);
  std::vector<std::vector<Vec2>> drawn;
  for (int round = 0; round < 50; ++round) {
    // Points at random angles round an ellipse, in order or against it.
    std::vector<double> angles(3 + rng() % 60);
    for (double& a : angles) a = 2 * math::PI * std::uniform_real_distribution<double>(0, 1)(rng);
    std::sort(angles.begin(), angles.end());
    if (round % 2) std::reverse(angles.begin(), angles.end());
    std::vector<Vec2> loop;
    for (const double a : angles) loop.push_back({3 * std::cos(a), std::sin(a)});
    drawn.push_back(loop);
  }
  std::vector<std::vector<Vec2>> cases{regular(7, 1, 1), regular(7, 1, -1), sampled_box, rounded_sides, regular(5, 2, 1),
                                       regular(7, 3, -1), past_start, folded_back};
  cases.insert(cases.end(), drawn.begin(), drawn.end());
  std::size_t crossing = 0;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::vector<std::vector<Vec2>> loops{cases[c]};
    const auto expect = brute_force(loops, 1e-9);
    EXPECT_EQ(found(loops, 1e-9), expect) << "case " << c;
    crossing += !expect.empty();
  }
  EXPECT_TRUE(found({{regular(7, 1, 1)}}, 1e-9).empty());
  EXPECT_EQ(found({{regular(5, 2, 1)}}, 1e-9).size(), 5u);
  EXPECT_GE(crossing, 2u);  // the stars at least
}

// A face on the plane z = 0 bounded by straight edges through the points; points equal in two loops are one
// vertex.
Solid flat_face(const std::vector<std::vector<Vec2>>& polys) {
  Solid s;
  const auto vertex = [&](Vec2 p) {
    const Vec3 q{p.x, p.y, 0.0};
    for (std::size_t i = 0; i < s.vertices.size(); ++i)
      if (s.vertices[i] == q) return i;
    s.vertices.push_back(q);
    return s.vertices.size() - 1;
  };
  std::vector<std::vector<Coedge>> loops;
  for (const auto& poly : polys) {
    auto& loop = loops.emplace_back();
    for (std::size_t k = 0; k < poly.size(); ++k) {
      const std::size_t a = vertex(poly[k]), b = vertex(poly[(k + 1) % poly.size()]);
      const Vec3 d = s.vertices[b] - s.vertices[a];
      s.edges.push_back(Edge{Curve::Line{s.vertices[a], d.unit()}, 0.0, d.length(), a, b});
      loop.push_back({s.edges.size() - 1, true});
    }
  }
  s.faces.push_back(Face{Surface::Plane{math::Frame{}}, loops, {}, 0, false});
  return s;
}

TEST(Validate, LoopsThatCrossAreNamedByTheirPoint) {
  using validate::window_errors;
  // A figure-eight whose lobes cancel: its area says nothing, the crossing does.
  EXPECT_THAT(window_errors(flat_face({{{0, 0}, {2, 0}, {0, 1}, {2, 1}}}), 0, 1e-3),
              ::testing::Contains("face 0 loop 0: crosses itself near (1, 0.5, 0)"));
  // A square with a small lobe turned the other way at its top: the area is positive, so only the crossing
  // tells.
  EXPECT_THAT(window_errors(flat_face({{{0, 0}, {4, 0}, {4, 4}, {1, 4}, {2, 5}, {2, 3.5}}}), 0, 1e-3),
              ElementsAre("face 0 loop 0: crosses itself near (2, 4, 0)"));
  const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // A hole through the outer loop's side, and two holes through each other (holes run clockwise).
  EXPECT_THAT(window_errors(flat_face({square, {{3, 1}, {3, 3}, {5, 3}, {5, 1}}}), 0, 1e-3),
              ElementsAre("face 0 loops 0 and 1: cross each other near (4, 3, 0)"));
  EXPECT_THAT(window_errors(flat_face({square, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {{1.5, 0.5}, {1.5, 1.5}, {3, 1.5}, {3, 0.5}}}), 0, 1e-3),
              ElementsAre("face 0 loops 1 and 2: cross each other near (2, 1.5, 0)"));
  // Holes touching the outer loop or each other at a vertex, or lying on the outer loop's side, are fine.
  EXPECT_THAT(window_errors(flat_face({square, {{0, 0}, {1, 2}, {2, 1}}}), 0, 1e-3), ElementsAre());
  EXPECT_THAT(window_errors(flat_face({square, {{2, 0}, {1, 1}, {3, 1}}}), 0, 1e-3), ElementsAre());
  EXPECT_THAT(window_errors(flat_face({square, {{2, 2}, {1, 1}, {1, 3}}, {{2, 2}, {3, 3}, {3, 1}}}), 0, 1e-3),
              ElementsAre());
  // Out of the side by less than the body's tolerance is touching; by a hundred times more it crosses.
  EXPECT_THAT(window_errors(flat_face({square, {{2, -1e-6}, {1, 1}, {3, 1}}}), 0, 1e-3), ElementsAre());
  EXPECT_THAT(window_errors(flat_face({square, {{2, -1e-3}, {1, 1}, {3, 1}}}), 0, 1e-3),
              ElementsAre(HasSubstr("face 0 loops 0 and 1: cross each other near (")));
  // Through check, and the same body with its gap widened past the poke is fine.
  Solid poke = flat_face({square, {{2, -1e-3}, {1, 1}, {3, 1}}});
  EXPECT_THAT(validate::check(poke, true), ElementsAre(HasSubstr("face 0 loops 0 and 1: cross each other")));
  poke.gap = 2e-3;
  EXPECT_THAT(validate::check(poke, true), ElementsAre());
}

// A disc with a hole 1e-4 inside its rim: at a chord tolerance of 1e-2 the rim's chords cut through the hole's
// polygon, though the circles do not meet.
TEST(Validate, ChordsCloserThanTheirToleranceAreNoCrossing) {
  const auto circle_at = [](Vec3 c, double r) {
    return Curve::Circle{math::Frame{c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, r};
  };
  const double gap = 1e-4, r = 0.3;
  const Vec3 hc{1.0 - r - gap, 0.0, 0.0};
  const double a = 0.3;  // the rim's vertices, away from the hole's
  Solid s;
  s.vertices = {{std::cos(a), std::sin(a), 0}, {-std::cos(a), -std::sin(a), 0}, hc + Vec3{r, 0, 0}, hc - Vec3{r, 0, 0}};
  s.edges = {Edge{circle_at({0, 0, 0}, 1.0), a, a + math::PI, 0, 1}, Edge{circle_at({0, 0, 0}, 1.0), a + math::PI, a + 2 * math::PI, 1, 0},
             Edge{circle_at(hc, r), 0.0, math::PI, 2, 3}, Edge{circle_at(hc, r), math::PI, 2 * math::PI, 3, 2}};
  s.faces.push_back(Face{Surface::Plane{math::Frame{}}, {{{0, true}, {1, true}}, {{3, false}, {2, false}}}, {}, 0, false});
  const double tol = 1e-2;
  const auto coarse = facepoly::FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, tol);
  ASSERT_FALSE(crossings::find(coarse.loops, 1e-9, 1).empty()) << "the chords must cross for the case to tell";
  EXPECT_THAT(validate::window_errors(s, 0, tol), ElementsAre());
  EXPECT_THAT(validate::check(s, true), ElementsAre());
  // Moved out through the rim by 1e-4, the hole crosses at any tolerance.
  s.vertices[2].x += 2 * gap;
  s.vertices[3].x += 2 * gap;
  for (std::size_t e : {2u, 3u}) s.edges[e].curve = circle_at(hc + Vec3{2 * gap, 0, 0}, r);
  EXPECT_THAT(validate::window_errors(s, 0, tol), ElementsAre(HasSubstr("face 0 loops 0 and 1: cross each other near (")));
}

// The same disc checked at the chord tolerance of a body a thousand times its size: resampled finer only by that
// body's measure, the rim's chords would still sag through the hole's polygon (by some 1e-3); resampled by the
// face's own size they do not, and the hole moved out through the rim still crosses.
TEST(Validate, ASmallFaceOnALargeBodyIsResampledByItsOwnSize) {
  const auto circle_at = [](Vec3 c, double r) {
    return Curve::Circle{math::Frame{c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, r};
  };
  const double gap = 1e-4, r = 0.3, a = 0.3;
  for (const double out : {0.0, 2 * gap}) {
    const Vec3 hc{1.0 - r - gap + out, 0.0, 0.0};
    Solid s;
    s.vertices = {
        {std::cos(a), std::sin(a), 0}, {-std::cos(a), -std::sin(a), 0}, hc + Vec3{r, 0, 0}, hc - Vec3{r, 0, 0}};
    s.edges = {Edge{circle_at({0, 0, 0}, 1.0), a, a + math::PI, 0, 1},
               Edge{circle_at({0, 0, 0}, 1.0), a + math::PI, a + 2 * math::PI, 1, 0},
               Edge{circle_at(hc, r), 0.0, math::PI, 2, 3}, Edge{circle_at(hc, r), math::PI, 2 * math::PI, 3, 2}};
    s.faces.push_back(
        Face{Surface::Plane{math::Frame{}}, {{{0, true}, {1, true}}, {{3, false}, {2, false}}}, {}, 0, false});
    const double body = 1.0;  // a thousandth of a diagonal of a thousand
    const auto fine = facepoly::FacePoly::of_loops(s, s.faces[0], s.faces[0].loops, body * 1e-3);
    if (out == 0.0) {
      ASSERT_FALSE(crossings::find(fine.loops, 1e-5, 1).empty())
          << "the body's fine chords must cross for the case to tell";
      EXPECT_THAT(validate::window_errors(s, 0, body), ElementsAre());
    } else {
      EXPECT_THAT(validate::window_errors(s, 0, body),
                  ElementsAre(HasSubstr("face 0 loops 0 and 1: cross each other near (")));
    }
  }
}

// A thousand holes: every loop of the top face is simple, and nothing pairs the holes up (the release bench
// times it).
TEST(Validate, PlateWithAThousandHolesHasSimpleLoops) {
  const Solid plate = support::plate_with_holes(200.0, 125.0, 5.0, 1.5, 40, 25);
  EXPECT_THAT(validate::check(plate, false), ElementsAre());
  const std::size_t top = plate.faces.size() - 1;
  ASSERT_EQ(plate.faces[top].loops.size(), 1001u);
  const auto fp = facepoly::FacePoly::of_loops(plate, plate.faces[top], plate.faces[top].loops, 0.2);
  EXPECT_THAT(crossings::find(fp.loops, 0.0, 10), ElementsAre());
}

}  // namespace
}  // namespace cadkernel::topo
