// Ear-cutting: coverage and orientation on small fixtures, random polygons with holes, and the work bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/tess/earcut.hpp"

namespace {

using cadkernel::math::Vec2;
using cadkernel::tess::earcut::earcut;
using cadkernel::math::PI;

double tri_area(Vec2 a, Vec2 b, Vec2 c) { return 0.5 * (b - a).cross(c - a); }

// Signed shoelace area of points [start, end).
double ring_area(const std::vector<Vec2>& p, std::size_t start, std::size_t end) {
  double s = 0;
  for (std::size_t i = start; i < end; ++i) s += p[i].cross(p[i + 1 < end ? i + 1 : start]);
  return 0.5 * s;
}

// Area of the outer ring minus its holes, whatever the orientations.
double polygon_area(const std::vector<Vec2>& p, const std::vector<std::size_t>& holes) {
  double a = std::abs(ring_area(p, 0, holes.empty() ? p.size() : holes[0]));
  for (std::size_t k = 0; k < holes.size(); ++k)
    a -= std::abs(ring_area(p, holes[k], k + 1 < holes.size() ? holes[k + 1] : p.size()));
  return a;
}

double covered_area(const std::vector<Vec2>& p, const std::vector<std::size_t>& t) {
  double s = 0;
  for (std::size_t i = 0; i < t.size(); i += 3) s += tri_area(p[t[i]], p[t[i + 1]], p[t[i + 2]]);
  return s;
}

void expect_counter_clockwise(const std::vector<Vec2>& p, const std::vector<std::size_t>& t) {
  ASSERT_EQ(t.size() % 3, 0u);
  for (std::size_t i = 0; i < t.size(); i += 3)
    EXPECT_GE(tri_area(p[t[i]], p[t[i + 1]], p[t[i + 2]]), 0.0) << "triangle " << i / 3;
}

// Separating-axis test on the triangles' edge normals; touching along an edge or corner does not count.
bool interiors_overlap(const Vec2 a[3], const Vec2 b[3], double eps) {
  for (int side = 0; side < 2; ++side) {
    const Vec2* t = side == 0 ? a : b;
    for (int e = 0; e < 3; ++e) {
      const Vec2 d = t[(e + 1) % 3] - t[e];
      const Vec2 n{-d.y, d.x};
      double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
      for (int k = 0; k < 3; ++k) {
        amin = std::min(amin, n.dot(a[k]));
        amax = std::max(amax, n.dot(a[k]));
        bmin = std::min(bmin, n.dot(b[k]));
        bmax = std::max(bmax, n.dot(b[k]));
      }
      const double slack = eps * n.length();
      if (amax <= bmin + slack || bmax <= amin + slack) return false;
    }
  }
  return true;
}

void expect_no_overlap(const std::vector<Vec2>& p, const std::vector<std::size_t>& t) {
  const std::size_t m = t.size() / 3;
  for (std::size_t i = 0; i < m; ++i) {
    const Vec2 a[3] = {p[t[3 * i]], p[t[3 * i + 1]], p[t[3 * i + 2]]};
    for (std::size_t j = i + 1; j < m; ++j) {
      const Vec2 b[3] = {p[t[3 * j]], p[t[3 * j + 1]], p[t[3 * j + 2]]};
      ASSERT_FALSE(interiors_overlap(a, b, 1e-9)) << "triangles " << i << " and " << j;
    }
  }
}

std::vector<Vec2> square(double x0, double y0, double side, bool ccw) {
  std::vector<Vec2> s{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
  if (!ccw) std::reverse(s.begin(), s.end());
  return s;
}

std::vector<Vec2> concat(std::vector<Vec2> a, const std::vector<Vec2>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Earcut, FewerThanThreeDistinctPointsGiveNothing) {
  const std::vector<std::vector<Vec2>> cases{
      {},
      {{1, 1}},
      {{0, 0}, {1, 0}},
      {{0, 0}, {1, 0}, {0, 0}},
      {{2, 2}, {2, 2}, {2, 2}, {2, 2}},
  };
  for (const auto& c : cases) EXPECT_TRUE(earcut(c, {}).empty()) << c.size() << " points";
}

TEST(Earcut, UnitSquareEitherOrientationGivesTwoCounterClockwiseTriangles) {
  for (const bool ccw : {true, false}) {
    const auto s = square(0, 0, 1, ccw);
    const auto t = earcut(s, {});
    ASSERT_EQ(t.size(), 6u) << ccw;
    expect_counter_clockwise(s, t);
    EXPECT_DOUBLE_EQ(covered_area(s, t), 1.0);
  }
}

TEST(Earcut, CollinearPointsStayCorners) {
  const std::vector<Vec2> p{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {0, 1}};
  const auto t = earcut(p, {});
  ASSERT_EQ(t.size(), 3 * (p.size() - 2));
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NE(std::find(t.begin(), t.end(), i), t.end()) << i;
  expect_counter_clockwise(p, t);
  expect_no_overlap(p, t);
  EXPECT_DOUBLE_EQ(covered_area(p, t), 4.0);
}

TEST(Earcut, SquareWithSquareHoleGivesEightTrianglesAroundTheHole) {
  for (const bool outer_ccw : {true, false}) {
    for (const bool hole_ccw : {true, false}) {
      const auto p = concat(square(0, 0, 4, outer_ccw), square(1, 1, 2, hole_ccw));
      const std::vector<std::size_t> holes{4};
      const auto t = earcut(p, holes);
      ASSERT_EQ(t.size(), 24u) << outer_ccw << hole_ccw;
      expect_counter_clockwise(p, t);
      expect_no_overlap(p, t);
      EXPECT_DOUBLE_EQ(covered_area(p, t), 12.0);
      for (std::size_t i = 0; i < t.size(); i += 3) {
        const Vec2 c = (p[t[i]] + p[t[i + 1]] + p[t[i + 2]]) / 3.0;
        EXPECT_FALSE(c.x > 1 && c.x < 3 && c.y > 1 && c.y < 3) << "triangle in the hole";
      }
    }
  }
}

TEST(Earcut, SinglePointHoleIsBridgedAndKept) {
  auto p = square(0, 0, 4, true);
  p.push_back({1.5, 2.5});
  const std::vector<std::size_t> holes{4};
  const auto t = earcut(p, holes);
  EXPECT_NE(std::find(t.begin(), t.end(), 4u), t.end());
  expect_counter_clockwise(p, t);
  expect_no_overlap(p, t);
  EXPECT_DOUBLE_EQ(covered_area(p, t), 16.0);
}

TEST(Earcut, SeveralHolesAndAnEmptyHoleRing) {
  // Two holes with equal leftmost x, an empty hole ring in between.
  auto p = concat(concat(square(0, 0, 10, true), square(2, 2, 2, false)), square(2, 6, 2, true));
  const std::vector<std::size_t> holes{4, 8, 8};
  const auto t = earcut(p, holes);
  expect_counter_clockwise(p, t);
  expect_no_overlap(p, t);
  EXPECT_NEAR(covered_area(p, t), 92.0, 1e-12);
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NE(std::find(t.begin(), t.end(), i), t.end()) << i;
}

TEST(Earcut, RepeatedClosingPointIsDropped) {
  auto p = square(0, 0, 1, true);
  p.push_back(p.front());
  const auto t = earcut(p, {});
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(std::find(t.begin(), t.end(), 4u), t.end());
  EXPECT_DOUBLE_EQ(covered_area(p, t), 1.0);
}

// A comb: teeth along the top edge, so many corners are reflex.
std::vector<Vec2> comb(std::size_t points) {
  std::vector<Vec2> p{{0, 0}};
  const std::size_t top = points - 2;
  p.push_back({static_cast<double>(top), 0});
  for (std::size_t i = 0; i < top; ++i) {
    const double x = static_cast<double>(top - i);
    p.push_back({x - 0.5, i % 2 == 0 ? 3.0 : 1.0});
  }
  return p;
}

TEST(Earcut, DegenerateRingsAreStillCovered) {
  // A figure eight touching itself at (1, 1) needs the repair and split passes; repeated points and a
  // zero-width slit are handled by the first pass.
  const struct {
    const char* name;
    std::vector<Vec2> ring;
    double area;
  } cases[] = {
      {"figure eight", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}, 2.0},
      {"repeated points", {{0, 0}, {3, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 3}}, 7.0},
      {"zero-width slit", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 2}, {2, 4}, {0, 4}}, 16.0},
  };
  for (const auto& c : cases) {
    const auto t = earcut(c.ring, {});
    EXPECT_DOUBLE_EQ(covered_area(c.ring, t), c.area) << c.name;
    expect_counter_clockwise(c.ring, t);
    expect_no_overlap(c.ring, t);
  }
}

TEST(Earcut, EightyAndEightyOnePointsAreCoveredExactly) {
  for (const std::size_t n : {80u, 81u}) {
    const auto p = comb(n);
    ASSERT_EQ(p.size(), n);
    const auto t = earcut(p, {});
    EXPECT_EQ(t.size(), 3 * (n - 2)) << n;
    expect_counter_clockwise(p, t);
    expect_no_overlap(p, t);
    EXPECT_NEAR(covered_area(p, t), polygon_area(p, {}), 1e-9) << n;
  }
}

// Star-shaped outer ring around the origin (at least 8 points, so it contains the disc of radius 4) with up
// to four star-shaped holes inside radius 3.5.
struct RandomPolygon {
  std::vector<Vec2> points;
  std::vector<std::size_t> holes;
};

void star(std::mt19937_64& rng, Vec2 centre, double r_lo, double r_hi, std::size_t n, bool ccw,
          std::vector<Vec2>& out) {
  // Jittered even angles keep every gap below pi, so the centre stays inside and the ring is simple.
  std::uniform_real_distribution<double> jitter(0, 0.4), radius(r_lo, r_hi);
  std::vector<double> a(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = 2 * PI * (static_cast<double>(i) + jitter(rng)) / static_cast<double>(n);
  if (!ccw) std::reverse(a.begin(), a.end());
  for (const double t : a) {
    const double r = radius(rng);
    out.push_back({centre.x + r * std::cos(t), centre.y + r * std::sin(t)});
  }
}

RandomPolygon random_polygon(std::mt19937_64& rng) {
  RandomPolygon poly;
  std::uniform_int_distribution<std::size_t> outer_n(8, 160), hole_n(3, 24), holes(0, 4), coin(0, 1);
  star(rng, {0, 0}, 5, 10, outer_n(rng), coin(rng) == 1, poly.points);
  const std::size_t k = holes(rng);
  const double phase = std::uniform_real_distribution<double>(0, 2 * PI)(rng);
  for (std::size_t j = 0; j < k; ++j) {
    const double t = phase + 2 * PI * static_cast<double>(j) / static_cast<double>(k);
    const Vec2 c = k == 1 ? Vec2{0, 0} : Vec2{2.5 * std::cos(t), 2.5 * std::sin(t)};
    poly.holes.push_back(poly.points.size());
    star(rng, c, 0.3, 1.0, hole_n(rng), coin(rng) == 1, poly.points);
  }
  return poly;
}

TEST(Earcut, RandomPolygonsWithHolesAreCoveredWithoutOverlap) {
  std::mt19937_64 rng(20261216);
  for (int round = 0; round < 300; ++round) {
    const auto poly = random_polygon(rng);
    const auto t = earcut(poly.points, poly.holes);
    const double want = polygon_area(poly.points, poly.holes);
    ASSERT_NEAR(covered_area(poly.points, t), want, 1e-9 * want) << "round " << round;
    expect_counter_clockwise(poly.points, t);
    expect_no_overlap(poly.points, t);
    if (HasFatalFailure()) return;
  }
}

// No point lies strictly inside a side of a triangle it is not a corner of (a crack once meshed).
void expect_no_point_on_a_side(const std::vector<Vec2>& p, const std::vector<std::size_t>& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const Vec2 a = p[t[i]], b = p[t[i % 3 == 2 ? i - 2 : i + 1]];
    for (std::size_t k = 0; k < p.size(); ++k) {
      const Vec2 q = p[k];
      const double along = (q - a).dot(b - a);
      EXPECT_FALSE((b - a).cross(q - a) == 0 && along > 0 && along < (b - a).dot(b - a)) << "point " << k << " on a side of triangle " << i / 3;
    }
  }
}

// Every triangle of a polygon with holes, all points kept as corners: points + 2 × holes − 2.
void expect_full_triangulation(const std::vector<Vec2>& p, const std::vector<std::size_t>& holes, const std::string& what) {
  const auto t = earcut(p, holes);
  EXPECT_EQ(t.size() / 3, p.size() + 2 * holes.size() - 2) << what;
  const double want = polygon_area(p, holes);
  EXPECT_NEAR(covered_area(p, t), want, 1e-9 * want) << what;
  expect_counter_clockwise(p, t);
  expect_no_overlap(p, t);
  expect_no_point_on_a_side(p, t);
}

// Points apart; sides of the rings [starts[k], starts[k + 1]) meet only at shared corners; each hole lies inside the outer ring
// and outside the other holes.
bool simple_rings(const std::vector<Vec2>& p, const std::vector<std::size_t>& starts) {
  for (std::size_t i = 0; i < p.size(); ++i)
    for (std::size_t j = i + 1; j < p.size(); ++j)
      if (p[i] == p[j]) return false;
  std::vector<std::pair<Vec2, Vec2>> sides;
  for (std::size_t r = 0; r + 1 < starts.size(); ++r)
    for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) sides.push_back({p[i], p[i + 1 < starts[r + 1] ? i + 1 : starts[r]]});
  auto near_segment = [](Vec2 q, Vec2 a, Vec2 b) {
    const double t = std::clamp((q - a).dot(b - a) / (b - a).dot(b - a), 0.0, 1.0);
    return (a + (b - a) * t - q).length() < 1e-9;
  };
  for (std::size_t i = 0; i < sides.size(); ++i)
    for (std::size_t j = 0; j < sides.size(); ++j) {
      if (i == j) continue;
      const auto [a, b] = sides[i];
      const auto [c, d] = sides[j];
      const double d1 = (b - a).cross(c - a), d2 = (b - a).cross(d - a), d3 = (d - c).cross(a - c), d4 = (d - c).cross(b - c);
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
      if (!(c == a) && !(c == b) && near_segment(c, a, b)) return false;
    }
  auto inside = [&](Vec2 q, std::size_t r) {
    bool in = false;
    for (std::size_t i = starts[r], j = starts[r + 1] - 1; i < starts[r + 1]; j = i++)
      if ((p[i].y > q.y) != (p[j].y > q.y) && q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x) in = !in;
    return in;
  };
  for (std::size_t r = 1; r + 1 < starts.size(); ++r)
    for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) {
      if (!inside(p[i], 0)) return false;
      for (std::size_t o = 1; o + 1 < starts.size(); ++o)
        if (o != r && inside(p[i], o)) return false;
    }
  return true;
}

TEST(Earcut, PointsInLineWithADiagonalStayCorners) {
  // A side of one triangular hole points at an outer corner: the last diagonal, from the hole's far corner to
  // that outer corner, once ran over the hole's middle corner, leaving it on a triangle's side (15 triangles).
  const std::vector<Vec2> p{{2, 0.125},   {3.25, 3.5},    {-0.125, 2.75}, {-3, 3.125},   {-4.25, 0.25},
                            {-3, -3.5},   {0.125, -4.5},  {1.75, -1.625}, {0.75, -0.375}, {0.5, -2},
                            {-0.375, -1}, {-0.5, 0.625},  {-0.875, -1.5}, {-2.125, 0.5}};
  expect_full_triangulation(p, {8, 11}, "reproduction");
  // Octagons with two triangular holes on grids of 1/4 and 1/8, often with a hole's side in line with an outer
  // corner.
  std::mt19937_64 rng(808);
  std::uniform_real_distribution<double> unit(0, 1);
  int tried = 0;
  for (int round = 0; tried < 3000; ++round) {
    const double grid = round % 2 ? 4 : 8;
    auto snap = [&](double x) { return std::round(x * grid) / grid; };
    std::vector<Vec2> pts;
    for (int i = 0; i < 8; ++i) {
      const double a = 2 * PI * (i + 0.3 * (unit(rng) - 0.5)) / 8, r = 2 + 3 * unit(rng);
      pts.push_back({snap(r * std::cos(a)), snap(r * std::sin(a))});
    }
    for (int h = 0; h < 2; ++h) {
      if (h == 0 && round % 3 != 0) {
        // Two corners on a line through an outer corner, stepping inwards on the grid, and a third beside it.
        const Vec2 v = pts[static_cast<std::size_t>(unit(rng) * 8)];
        const Vec2 step{-snap(v.x * (0.05 + 0.2 * unit(rng))), -snap(v.y * (0.05 + 0.2 * unit(rng)))};
        const double s1 = 1 + std::floor(3 * unit(rng)), s2 = s1 + 1 + std::floor(3 * unit(rng));
        const Vec2 side{-step.y, step.x};
        const Vec2 q1 = v + step * s1, q2 = v + step * s2, q3 = q1 + side * (unit(rng) < 0.5 ? 1.0 : -1.0);
        for (const Vec2 q : {q1, q2, q3}) pts.push_back(q);
        if (ring_area(pts, 8, 11) > 0) std::swap(pts[9], pts[10]);
        continue;
      }
      const Vec2 c{4 * unit(rng) - 2, 4 * unit(rng) - 2};
      const double size = 0.2 + 1.5 * unit(rng), turn = unit(rng);
      for (int k = 0; k < 3; ++k) {
        const double a = turn - 2 * PI * (k + 0.4 * (unit(rng) - 0.5)) / 3;
        pts.push_back({snap(c.x + size * std::cos(a)), snap(c.y + size * std::sin(a))});
      }
    }
    const std::vector<std::size_t> starts{0, 8, 11, 14};
    if (!(ring_area(pts, 0, 8) > 0 && ring_area(pts, 8, 11) < 0 && ring_area(pts, 11, 14) < 0) || !simple_rings(pts, starts))
      continue;
    ++tried;
    expect_full_triangulation(pts, {8, 11}, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST(Earcut, HoleRayThroughAnotherHolesCorner) {
  // The ray from the right hole's leftmost corner runs exactly through the left hole's lowest corner; the
  // interpolated crossing landed beside that corner and the bridge went through the left hole (11
  // triangles over 111 % of the area).
  const std::vector<Vec2> p{{99.999615802842854, 0.27719899678990068},  {32.05593399371331, 50.719001328798811},
                            {3.7315708350489936e-15, 60.941176470588232}, {-96.185686706525189, 12.693225706270409},
                            {-86.695996809073776, -15.543944490697909}, {-25.119650841750502, -84.4204549539824},
                            {41.932000717574269, -77.456551620054569},  {84.420454953982386, -25.119650841750506},
                            {-6, -24}, {-9, -22.267949192431121}, {-9, -25.732050807568875},
                            {-22, -24}, {-25, -22.267949192431121}, {-25, -25.732050807568875}};
  expect_full_triangulation(p, {8, 11}, "reproduction");
  EXPECT_NEAR(covered_area(p, earcut(p, std::vector<std::size_t>{8, 11})), 17943.98809, 1e-5);
}

TEST(Earcut, CornerAFewUlpsFromACutSide) {
  // Four square holes whose sides line up across holes: corner 24 lies within rounding of the side 23-27
  // that cutting makes, which the plain orientation tests saw on both sides of it at once; the cut stalled,
  // and the repair pass covered 101.5 % of the area.
  const std::vector<Vec2> p{{8.0384668215437713, 0.29387394863643856},   {7.2638386763776825, 5.0232889829330816},
                            {3.1497184955691631, 6.9081134553479089},    {0.55790157308957677, 9.7966458722637775},
                            {-4.5249219727392553, 7.3134775538874113},   {-5.6401976463183301, 3.2422581154667407},
                            {-8.9570905228454141, 0.24239404241202933},  {-5.4257316948427095, -3.3090323508541717},
                            {-4.6579656332156425, -7.393473590584791},   {-0.33667363644418213, -7.0771508337129543},
                            {3.5183578214652447, -5.8912823224544422},   {7.9290620433772441, -4.4759309563154765},
                            {4, 1.3213474443738398},                     {5.3213474443738402, 0},
                            {4, -1.3213474443738398},                    {2.6786525556261602, -1.6181839183139582e-16},
                            {1, -0.67865255562616023},                   {2.3213474443738398, -2},
                            {1, -3.3213474443738398},                    {-0.32134744437383977, -2},
                            {-0.99999999999999989, 1.3213474443738398},  {0.32134744437383977, 0},
                            {-0.99999999999999989, -1.3213474443738398}, {-2.3213474443738398, -1.6181839183139582e-16},
                            {-3, -0.67865255562616023},                  {-1.6786525556261602, -2},
                            {-3, -3.3213474443738398},                   {-4.3213474443738402, -2}};
  const std::vector<std::size_t> holes{12, 16, 20, 24};
  const auto t = earcut(p, holes);
  EXPECT_EQ(t.size() / 3, p.size() + 2 * holes.size() - 2);
  const double want = polygon_area(p, holes);
  EXPECT_NEAR(covered_area(p, t), want, 1e-9 * want);
  expect_counter_clockwise(p, t);
  expect_no_overlap(p, t);
}

// Crossing-number test of the polygon itself, independent of the triangulation.
bool inside_polygon(const std::vector<Vec2>& p, const std::vector<std::size_t>& starts, Vec2 q) {
  bool in = false;
  for (std::size_t r = 0; r + 1 < starts.size(); ++r)
    for (std::size_t i = starts[r], j = starts[r + 1] - 1; i < starts[r + 1]; j = i++)
      if ((p[i].y > q.y) != (p[j].y > q.y) && q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
        in = !in;
  return in;
}

// Strictly inside a counter-clockwise triangle.
bool inside_triangle(Vec2 a, Vec2 b, Vec2 c, Vec2 q) {
  return (b - a).cross(q - a) > 0 && (c - b).cross(q - b) > 0 && (a - c).cross(q - c) > 0;
}

TEST(Earcut, RandomGridPolygonsWithHolesAreCoveredExactly) {
  // Holes on a coarse grid, so that corners often share a row with other holes' corners: in half the
  // rounds everything is snapped to the grid, in the other half the outer ring is not and the holes are
  // copies of one triangle or square with irrational corners, so that rays through shared rows cross sides
  // at inexact points. The triangles must cover the area exactly, and every sample point lies in exactly
  // one triangle when the polygon holds it and in none otherwise.
  std::mt19937_64 rng(20261218);
  std::uniform_real_distribution<double> unit(0, 1);
  int tried = 0;
  for (int round = 0; tried < 3000; ++round) {
    const bool snapped = round % 2 == 0;
    const double grid = round % 4 == 0 ? 1.0 : 0.5;
    const auto snap = [&](double x) { return snapped ? std::round(x / grid) * grid : x; };
    std::vector<Vec2> pts;
    const int n = 5 + static_cast<int>(unit(rng) * 10);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * PI * (i + 0.4 * (unit(rng) - 0.5)) / n, r = 6 + 4 * unit(rng);
      pts.push_back({snap(r * std::cos(a)), snap(r * std::sin(a))});
    }
    std::vector<std::size_t> starts{0, pts.size()};
    const int corners = 3 + static_cast<int>(unit(rng) * 2);
    const double size = 0.5 + unit(rng), turn = std::floor(unit(rng) * 4) * PI / 6;
    const double rows[] = {std::round(6 * unit(rng) - 3), std::round(6 * unit(rng) - 3)};
    const int holes = static_cast<int>(unit(rng) * 5);
    for (int h = 0; h < holes; ++h) {
      const Vec2 c{std::round(10 * unit(rng) - 5), rows[h % 2]};
      for (int k = 0; k < corners; ++k) {
        const double a = turn - 2 * PI * k / corners + (snapped ? 0.3 * (unit(rng) - 0.5) : 0.0);
        pts.push_back({snap(c.x + size * std::cos(a)), snap(c.y + size * std::sin(a))});
      }
      starts.push_back(pts.size());
    }
    bool oriented = ring_area(pts, 0, starts[1]) > 0;
    for (std::size_t r = 1; r + 1 < starts.size(); ++r) oriented = oriented && ring_area(pts, starts[r], starts[r + 1]) < 0;
    if (!oriented || !simple_rings(pts, starts)) continue;
    ++tried;
    const std::vector<std::size_t> hole_starts(starts.begin() + 1, starts.end() - 1);
    const std::string what = "round " + std::to_string(round);
    const auto t = earcut(pts, hole_starts);
    const double want = polygon_area(pts, hole_starts);
    ASSERT_NEAR(covered_area(pts, t), want, 1e-9 * want) << what;
    expect_counter_clockwise(pts, t);
    for (int k = 0; k < 200; ++k) {
      const Vec2 q{20 * unit(rng) - 10, 20 * unit(rng) - 10};
      int hits = 0;
      for (std::size_t i = 0; i < t.size(); i += 3) hits += inside_triangle(pts[t[i]], pts[t[i + 1]], pts[t[i + 2]], q);
      ASSERT_EQ(hits, inside_polygon(pts, starts, q) ? 1 : 0) << what << " at " << q.x << " " << q.y;
    }
    if (HasFailure()) return;
  }
}

TEST(Earcut, LargeOrdinaryLoopIsCoveredCompletely) {
  // 20 000 points on a wavy circle with a hole: ordinary input well past the work ceiling's size.
  std::vector<Vec2> p;
  const std::size_t n = 20000;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2 * PI * static_cast<double>(i) / static_cast<double>(n);
    const double r = 10 + 0.5 * std::sin(37 * t);
    p.push_back({r * std::cos(t), r * std::sin(t)});
  }
  const std::vector<std::size_t> holes{p.size()};
  for (int i = 0; i < 64; ++i) {
    const double t = -2 * PI * i / 64.0;
    p.push_back({3 * std::cos(t), 3 * std::sin(t)});
  }
  const auto t = earcut(p, holes);
  EXPECT_EQ(t.size(), 3 * (p.size() + 2 * holes.size() - 2)) << "n + 2h - 2 triangles";
  EXPECT_NEAR(covered_area(p, t), polygon_area(p, holes), 1e-9 * polygon_area(p, holes));
}

TEST(Earcut, WorkBudgetGrowsWithTheSquareBetweenFloorAndCeiling) {
  using cadkernel::tess::earcut::work_budget;
  const struct {
    std::size_t n;
    std::uint64_t units;
  } cases[] = {
      {0, 1u << 20}, {3, 1u << 20}, {128, 1u << 20}, {129, 64u * 129 * 129}, {1000, 64'000'000},
      {1448, 64u * 1448 * 1448}, {1449, 1u << 27}, {20000, 1u << 27}, {std::size_t{1} << 40, 1u << 27},
  };
  for (const auto& c : cases) EXPECT_EQ(work_budget(c.n), c.units) << c.n;
}

TEST(Earcut, PathologicalLoopEndsWhenTheBudgetRunsOut) {
  // All points on one line: no ear anywhere, so every fall-back pass runs until the budget ends it.
  std::vector<Vec2> p;
  for (int i = 0; i < 300; ++i) p.push_back({static_cast<double>(i % 2 == 0 ? i : 300 - i), 0.0});
  const auto t = earcut(p, {});
  EXPECT_EQ(covered_area(p, t), 0.0);
}

// Whether the closed segments a-b and c-d share a point, from the lines' crossing parameters in integers (the
// coordinates are small whole numbers, so every product is exact).
bool closed_segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const auto whole = [](double v) { return static_cast<long long>(v); };
  const long long rx = whole(b.x - a.x), ry = whole(b.y - a.y), sx = whole(d.x - c.x), sy = whole(d.y - c.y);
  const long long qx = whole(c.x - a.x), qy = whole(c.y - a.y);
  const long long den = rx * sy - ry * sx;
  if (den != 0) {
    // a + t r = c + u s with t = (q × s) / den and u = (q × r) / den, both within [0, 1].
    long long t = qx * sy - qy * sx, u = qx * ry - qy * rx, n = den;
    if (n < 0) t = -t, u = -u, n = -n;
    return t >= 0 && t <= n && u >= 0 && u <= n;
  }
  if (qx * ry - qy * rx != 0 || qx * sy - qy * sx != 0) return false;  // parallel, on different lines
  // On one line (or points): the intervals along each axis must overlap on both axes.
  const auto overlap = [](double p0, double p1, double q0, double q1) {
    return std::max(std::min(p0, p1), std::min(q0, q1)) <= std::min(std::max(p0, p1), std::max(q0, q1));
  };
  return overlap(a.x, b.x, c.x, d.x) && overlap(a.y, b.y, c.y, d.y);
}

TEST(EarcutSides, MeetExactlyWhenTheClosedSegmentsShareAPoint) {
  // Ends on a small lattice: crossings, touching ends, ends on the other segment, collinear overlaps and gaps,
  // and segments that are single points.
  std::mt19937_64 rng(23);
  std::uniform_int_distribution<int> coord(0, 4);
  cadkernel::tess::earcut::Ctx c;
  c.nodes.resize(4);
  std::size_t met = 0, collinear = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    Vec2 v[4];
    for (auto& p : v) p = {double(coord(rng)), double(coord(rng))};
    if (trial % 3 == 0) v[2 + trial % 2] = v[0] + (v[1] - v[0]) * double(coord(rng) - 1);  // on the first line
    for (int k = 0; k < 4; ++k) c.nodes[k].x = v[k].x, c.nodes[k].y = v[k].y;
    const bool want = closed_segments_meet(v[0], v[1], v[2], v[3]);
    ASSERT_EQ(c.intersects(0, 1, 2, 3), want) << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y << " / "
                                             << v[2].x << "," << v[2].y << " " << v[3].x << "," << v[3].y;
    // Bridges test their sides in the other order.
    ASSERT_EQ(c.intersects(2, 3, 0, 1), want);
    met += want;
    collinear += (v[1] - v[0]).cross(v[2] - v[0]) == 0 && (v[1] - v[0]).cross(v[3] - v[0]) == 0;
  }
  EXPECT_GT(met, 4000u);
  EXPECT_GT(collinear, 2000u);
}

TEST(Earcut, HoleStartsOutOfOrderAreAnInternalError) {
  const auto p = square(0, 0, 1, true);
  const std::vector<std::size_t> descending{3, 2};
  const std::vector<std::size_t> beyond{5};
  EXPECT_THROW(earcut(p, descending), base::InternalError);
  EXPECT_THROW(earcut(p, beyond), base::InternalError);
}

}  // namespace
