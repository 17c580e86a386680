// Curve intersections and point containment: the exact cases, spline subdivision against cubic roots,
// the box sweep against all pairs, and segments and polygons against GEOS (python3-shapely) as oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/profile.hpp"
#include "support/numbers.hpp"
#include "support/python.hpp"

namespace ombric_sketch::profile {
namespace {

using ::support::PI;
// Cases below sit on both sides of this value: a gap of 2e-6 keeps two lines apart, while a shared
// stretch of 5e-7 counts as a single point.
constexpr double INTERSECT_TOL = 1e-6;

// The knot count must be the number of points plus the degree plus one, as in 3 + 1 + 1 = 5 for
// the kinked polyline below and 7 + 3 + 1 = 11 for the closed cubic.
Curve2 spline_curve(std::size_t degree, std::vector<double> knots, std::vector<Vec2> points) {
  return Curve2::Spline{{std::move(knots), std::move(points), {}, degree}};
}

// A single span of degree n − 1 whose knots are n zeros and then n ones. Three points give degree
// 2 and the knots 0, 0, 0, 1, 1, 1, so the curve starts at the first point and ends at the last.
// The count is read before the points are moved away.
Curve2 bezier(std::vector<Vec2> points) {
  const std::size_t n = points.size();
  std::vector<double> knots(n, 0.0);
  knots.resize(2 * n, 1.0);
  return spline_curve(n - 1, knots, std::move(points));
}

// Works out to x = 2t and y = 4t(1 − t), that is y = 1 − (x − 1)²: feet at (0, 0) and (2, 0), apex
// at (1, 1). The expected values below are derived from this form.
Curve2 bezier_arch() { return bezier({{0, 0}, {1, 2}, {2, 0}}); }

// Entity ids run from 1 in the order of the curves, because the size is read before the new edge
// goes in.
std::vector<ProfileEdge> loop_of(const std::vector<Curve2>& curves) {
  std::vector<ProfileEdge> out;
  for (const Curve2& c : curves) out.push_back({c, out.size() + 1, 0});
  return out;
}

using sketch_testing::number;
using sketch_testing::run_python;

// Points are compared by position, so their order is part of the expectation. The size assertion
// leaves only this helper, which keeps the loop from indexing past the shorter list while the
// calling test carries on.
void expect_points(const std::vector<Vec2>& got, const std::vector<Vec2>& want, double within, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, within) << name << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, within) << name << " point " << i;
  }
}

TEST(ProfileIntersections, ExactCases) {
  const Curve2 circle5 = Curve2::Arc{{0, 0}, 5, 0, FULL_TURN};
  const Curve2 quarter = Curve2::Arc{{0, 0}, 1, 0, PI / 2};
  const Curve2 next_quarter = Curve2::Arc{{0, 0}, 1, PI / 2, PI / 2};
  // Cosine and sine of 45°, about 0.7071: the point where the shifted arc below starts on the unit
  // circle.
  const double c45 = std::sqrt(0.5);
  struct Case {
    const char* name;
    Curve2 a, b;
    std::vector<Vec2> points;
    bool overlap;
  };
  // Expected points keep the order and the repeats that the function reports: a tangent line gives
  // its touching point twice. Circles of radius 5 with centres 6 apart cross at x = 3, y = ±√(25 −
  // 9) = ±4. Lines that share a stretch set the overlap flag and list no points, while arcs of one
  // circle set it and still list points. A collinear stretch from 2 − 5e-7 to 2 is shorter than
  // the tolerance, so its midpoint 2 − 2.5e-7 is reported without the flag.
  const std::vector<Case> cases = {
      {"line through a circle", Curve2::Line{{-10, 3}, {10, 3}}, circle5, {{-4, 3}, {4, 3}}, false},
      {"circle and line", circle5, Curve2::Line{{-10, 3}, {10, 3}}, {{-4, 3}, {4, 3}}, false},
      {"crossing circles", circle5, Curve2::Arc{{6, 0}, 5, 0, FULL_TURN}, {{3, 4}, {3, -4}}, false},
      {"crossing lines", Curve2::Line{{0, 0}, {2, 2}}, Curve2::Line{{0, 2}, {2, 0}}, {{1, 1}}, false},
      {"lines end to end", Curve2::Line{{0, 0}, {1, 0}}, Curve2::Line{{1, 0}, {1, 5}}, {{1, 0}}, false},
      {"lines just apart", Curve2::Line{{0, 0}, {1, 0}}, Curve2::Line{{1 + 2e-6, -1}, {1 + 2e-6, 1}}, {}, false},
      {"collinear, shared stretch", Curve2::Line{{0, 0}, {2, 0}}, Curve2::Line{{3, 0}, {1, 0}}, {}, true},
      {"collinear, short stretch", Curve2::Line{{0, 0}, {2, 0}}, Curve2::Line{{2 - 5e-7, 0}, {4, 0}}, {{2 - 2.5e-7, 0}}, false},
      {"collinear, apart", Curve2::Line{{0, 0}, {2, 0}}, Curve2::Line{{3, 0}, {4, 0}}, {}, false},
      {"parallel", Curve2::Line{{0, 0}, {2, 0}}, Curve2::Line{{0, 1}, {2, 1}}, {}, false},
      {"tangent line", Curve2::Line{{-10, 5}, {10, 5}}, circle5, {{0, 5}, {0, 5}}, false},
      {"line misses the arc's sweep", Curve2::Line{{-2, 0.5}, {0, 0.5}}, quarter, {}, false},
      {"equal full circles", circle5, Curve2::Arc{{0, 0}, 5, 0, FULL_TURN},
       {{5, 0}, {-5, 0}, {5, 0}, {5, 0}, {-5, 0}, {5, 0}}, true},
      {"arcs meeting at an end", quarter, next_quarter, {{0, 1}, {0, 1}}, false},
      {"arcs of one circle sharing a stretch", quarter, Curve2::Arc{{0, 0}, 1, PI / 4, PI / 2},
       {{c45, c45}, {0, 1}, {c45, c45}, {0, 1}}, true},
      {"circle inside a circle", circle5, Curve2::Arc{{1, 0}, 2, 0, FULL_TURN}, {}, false},
  };
  for (const Case& c : cases) {
    const Intersections got = intersections(c.a, c.b, INTERSECT_TOL);
    EXPECT_EQ(got.overlap, c.overlap) << c.name;
    expect_points(got.points, c.points, 1e-12, c.name);
  }
}

TEST(ProfileIntersections, SplinesGiveEachCrossingOnce) {
  // At x = 1.5 the arch stands at 1 − 0.5² = 0.75.
  const auto arch_line = intersections(bezier_arch(), Curve2::Line{{1.5, -1}, {1.5, 2}}, INTERSECT_TOL);
  expect_points(arch_line.points, {{1.5, 0.75}}, 1e-6, "arch and line");
  EXPECT_FALSE(arch_line.overlap);
  // Either order, and a line through a knot of a two-span spline.
  const auto line_arch = intersections(Curve2::Line{{-1, 0.5}, {3, 0.5}}, bezier_arch(), INTERSECT_TOL);
  // Height 0.5 means (x − 1)² = 0.5, so the crossings are at x ≈ 0.2929 and 1.7071.
  const double r = 1 - std::sqrt(0.5);
  expect_points(line_arch.points, {{r, 0.5}, {2 - r, 0.5}}, 1e-6, "line and arch");
  // The inner knot 0.5 puts the join of the two spans at (1, 1). The vertical line meets both
  // spans there, yet one point is expected.
  const Curve2 kinked = spline_curve(1, {0, 0, 0.5, 1, 1}, {{0, 0}, {1, 1}, {2, 0}});
  expect_points(intersections(kinked, Curve2::Line{{1, -1}, {1, 3}}, INTERSECT_TOL).points, {{1, 1}}, 1e-9, "through a knot");
  // A circle about (1, 1) of radius ½ crosses y = 1 − s², s = x − 1, where s² + s⁴ = ¼.
  const double s = std::sqrt((std::sqrt(2.0) - 1) / 2);
  // Here s ≈ 0.4551, which puts both crossings at height 1 − s² ≈ 0.7929, mirrored about x = 1.
  const auto with_circle = intersections(bezier_arch(), Curve2::Arc{{1, 1}, 0.5, 0, FULL_TURN}, INTERSECT_TOL);
  expect_points(with_circle.points, {{1 - s, 1 - s * s}, {1 + s, 1 - s * s}}, 1e-6, "arch and circle");
}

// Bezier cubics with x = 3t (control x at 0, 1, 2, 3): crossings with y = c are the roots of a cubic in t,
// found here by bisection on a fine grid.
TEST(ProfileIntersections, CubicCrossingsMatchPolynomialRoots) {
  // The fixed seed makes a failing cubic come up again on the next run, under the same number in
  // the message.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-3, 3);
  int checked = 0;
  for (int i = 0; i < 200 && checked < 60; ++i) {
    const std::vector<double> ys{u(rng), u(rng), u(rng), u(rng)};
    // Levels stay within ±1 while the control heights reach ±3, so that many of the lines really
    // cross their cubic.
    const double level = u(rng) / 3;
    const auto y = [&](double t) {
      const double s = 1 - t;
      return ys[0] * s * s * s + 3 * ys[1] * s * s * t + 3 * ys[2] * s * t * t + ys[3] * t * t * t;
    };
    // Bisection of each sign change; a near touch (small value and slope together) is skipped.
    std::vector<Vec2> roots;
    // A crossing right at an end of the curve may or may not be found within the tolerance, so
    // cubics that start or end near the level are skipped as well.
    bool grazing = std::fabs(y(0) - level) < 1e-3 || std::fabs(y(1) - level) < 1e-3;
    constexpr int STEPS = 3000;
    for (int k = 0; k <= STEPS; ++k) {
      const double t = static_cast<double>(k) / STEPS;
      // Central difference. At the two ends it reads the polynomial 1e-6 outside 0..1, which does
      // no harm because the formula holds for any t.
      const double slope = (y(t + 1e-6) - y(t - 1e-6)) / 2e-6;
      if (std::fabs(y(t) - level) < 1e-2 && std::fabs(slope) < 0.3) grazing = true;
      // The last grid point is only tested for grazing, as there is no interval to its right.
      if (k == STEPS) break;
      double lo = t, hi = static_cast<double>(k + 1) / STEPS;
      const double flo = y(lo) - level;
      // Equal signs are taken as no root. Two roots inside one step would be lost here, but with
      // steps of 1/3000 the value and slope beside such a pair are tiny, so the test above has
      // already marked the cubic as grazing.
      if ((flo < 0) == (y(hi) - level < 0)) continue;
      // Eighty halvings of a 1/3000 interval go well past double precision. The low end keeps the
      // sign it started with, so the two ends close in on the root.
      for (int b = 0; b < 80; ++b) {
        const double mid = (lo + hi) / 2;
        ((y(mid) - level < 0) == (flo < 0) ? lo : hi) = mid;
      }
      roots.push_back({3 * lo, level});
    }
    if (grazing) continue;
    ++checked;
    const Curve2 cubic = bezier({{0, ys[0]}, {1, ys[1]}, {2, ys[2]}, {3, ys[3]}});
    // The line reaches one unit past the curve on either side, so none of the crossings falls on
    // an end of the line.
    const auto got = intersections(cubic, Curve2::Line{{-1, level}, {4, level}}, INTERSECT_TOL);
    std::vector<Vec2> points = got.points;
    // The roots were collected by rising t, and so by rising x. The found points need not come in
    // that order.
    std::sort(points.begin(), points.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
    // The bound is wider than the tolerance because of shallow crossings. A slope of 0.3 in t is
    // only 0.1 in x, so a height error of 1e-6 can move a point 1e-5 along the line.
    expect_points(points, roots, 2e-5, "cubic " + std::to_string(i));
  }
  // Guards against the grazing filter discarding so many cubics that little is compared.
  EXPECT_GE(checked, 40);
}

TEST(ProfileIntersections, SplineShrunkToAPointEndsAtOnce) {
  // Every control point at the arch's apex: flat as a point, not halved forty levels deep on every branch.
  const Curve2 point = bezier({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
  // As the first curve its zero-length chord meets nothing; as the second it lies on the arch's chords.
  EXPECT_EQ(intersections(point, bezier_arch(), INTERSECT_TOL), Intersections{});
  const auto on_arch = intersections(bezier_arch(), point, INTERSECT_TOL);
  EXPECT_FALSE(on_arch.overlap);
  expect_points(on_arch.points, {{1, 1}}, 1e-6, "point on the arch");
  // The query is level with the point and left of it, but a curve without any height has nothing
  // to cross.
  EXPECT_EQ(spline_crossings(point, 0, {0, 1}, INTERSECT_TOL), 0u);
  // Crossings next to a spline shrunk to within the tolerance of a point are still found on the others.
  const Curve2 speck = bezier({{1, 1}, {1 + 1e-7, 1}, {1, 1 + 1e-7}, {1, 1}});
  EXPECT_EQ(intersections(speck, Curve2::Line{{0, 0}, {2, 2}}, INTERSECT_TOL).overlap, false);
}

TEST(ProfileOverlappingPairs, MatchAllPairsWithinTheTolerance) {
  EXPECT_TRUE(overlapping_pairs({}, INTERSECT_TOL).empty());
  // The gap between the first two boxes equals the tolerance and still counts. The third box
  // starts 2e-6 above the others, so it pairs with neither.
  const std::vector<Box> touching{{{0, 0}, {1, 1}}, {{1 + 1e-6, 0}, {2, 1}}, {{0, 1 + 2e-6}, {1, 2}}};
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(overlapping_pairs(touching, INTERSECT_TOL), (Pairs{{0, 1}}));

  std::mt19937 rng(23);
  std::uniform_real_distribution<double> at(0, 100), size(0, 8);
  for (int round = 0; round < 20; ++round) {
    std::vector<Box> boxes;
    for (int i = 0; i < 150; ++i) {
      // Coordinates on a coarse grid, so that many boxes touch exactly.
      const double x = std::round(at(rng)), y = std::round(at(rng));
      boxes.push_back({{x, y}, {x + std::round(size(rng)), y + std::round(size(rng))}});
    }
    // The empty box goes through the same comparison as the others, so the sweep has to agree with
    // it on that box too.
    boxes.push_back(Box::empty());
    Pairs brute;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // Starting at i + 1 lists a pair once, smaller index first and in rising order. The vectors
      // are compared as they stand, so the sweep must return this order too.
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const Box &a = boxes[i], &b = boxes[j];
        if (a.min.x <= b.max.x + INTERSECT_TOL && b.min.x <= a.max.x + INTERSECT_TOL && a.min.y <= b.max.y + INTERSECT_TOL && b.min.y <= a.max.y + INTERSECT_TOL)
          brute.emplace_back(i, j);
      }
    }
    EXPECT_EQ(overlapping_pairs(boxes, INTERSECT_TOL), brute) << round;
  }
}

// Prints a line for each pair of segments that meet and nothing for pairs that don't. A single
// shared point comes with its coordinates, anything else with just its geometry type.
const char* segment_oracle = R"(
import sys
from shapely.geometry import LineString
segs = [tuple(float(v) for v in line.split()) for line in open(sys.argv[1])]
for i in range(len(segs)):
    for j in range(i + 1, len(segs)):
        g = LineString([segs[i][:2], segs[i][2:]]).intersection(LineString([segs[j][:2], segs[j][2:]]))
        if g.is_empty:
            continue
        if g.geom_type == 'Point':
            print(i, j, 'point', repr(g.x), repr(g.y))
        else:
            print(i, j, g.geom_type)
)";

TEST(ProfileIntersections, SegmentsAgreeWithGeos) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> u(-10, 10);
  std::uniform_int_distribution<int> grid(-6, 6);
  std::vector<Curve2::Line> segments;
  for (int i = 0; i < 50; ++i) segments.push_back({{u(rng), u(rng)}, {u(rng), u(rng)}});
  // Collinear families on exact lattice lines: overlaps, touching ends and gaps.
  for (const Vec2 dir : {Vec2{1, 0}, Vec2{1, 2}, Vec2{-3, 1}}) {
    for (int i = 0; i < 6; ++i) {
      // Whole-number multiples of a whole-number direction give exact end points: direction (1, 2)
      // with s = 1 starts at (2, 0). Segments of one family therefore lie on the same line without
      // rounding.
      const double s = grid(rng), e = grid(rng);
      // Equal multiples would make a segment of no length.
      if (s == e) continue;
      segments.push_back({Vec2{1, -2} + dir * s, Vec2{1, -2} + dir * e});
    }
  }
  std::string input;
  for (const auto& s : segments)
    input += number(s.start.x) + " " + number(s.start.y) + " " + number(s.end.x) + " " + number(s.end.y) + "\n";
  std::istringstream oracle(run_python(segment_oracle, input));
  // Keyed by the pair with the smaller index first. A missing key means the oracle found the two
  // segments disjoint.
  std::map<std::pair<std::size_t, std::size_t>, std::string> expected;
  std::string line;
  while (std::getline(oracle, line)) {
    std::istringstream row(line);
    std::size_t i = 0, j = 0;
    row >> i >> j;
    expected[{i, j}] = line;
  }
  // Without this check an empty answer would read as no two segments meeting.
  ASSERT_FALSE(expected.empty()) << "python3-shapely gave no answer";
  int overlaps = 0, points = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      // Much tighter than INTERSECT_TOL, because the oracle has no tolerance: segments that pass
      // within 1e-6 without touching would otherwise be reported here and not there.
      const Intersections got = intersections(segments[i], segments[j], 1e-9);
      const auto it = expected.find({i, j});
      const std::string name = std::to_string(i) + "-" + std::to_string(j);
      if (it == expected.end()) {
        EXPECT_EQ(got, Intersections{}) << name;
        continue;
      }
      std::istringstream row(it->second);
      std::size_t skip = 0;
      std::string kind;
      // Steps over the two indices, which are already known from the key.
      row >> skip >> skip >> kind;
      if (kind == "point") {
        ++points;
        Vec2 p;
        row >> p.x >> p.y;
        EXPECT_FALSE(got.overlap) << name;
        expect_points(got.points, {p}, 1e-9, name);
      } else {
        // Kinds other than a point mean a shared stretch, which for straight lines sets the flag
        // and gives no points.
        ++overlaps;
        EXPECT_TRUE(got.overlap) << name << " " << kind;
        EXPECT_TRUE(got.points.empty()) << name;
      }
    }
  }
  // Both floors make sure that the overlap branch and the point branch were really exercised.
  EXPECT_GT(overlaps, 3);
  EXPECT_GT(points, 100);
}

// A polygon line holds its vertex count and then the coordinates; a query line holds the letter p,
// a polygon index and a point. Polygons are gathered first, so the index counts them in input
// order. The answers are 1 or 0, one for each query in turn.
const char* polygon_oracle = R"(
import sys
from shapely.geometry import Point, Polygon
lines = [l.split() for l in open(sys.argv[1])]
polygons = [[(float(l[1 + 2 * k]), float(l[2 + 2 * k])) for k in range(int(l[0]))] for l in lines if l[0] != 'p']
for l in lines:
    if l[0] == 'p':
        print(int(Polygon(polygons[int(l[1])]).contains(Point(float(l[2]), float(l[3])))))
)";

double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  return Curve2(Curve2::Line{a, b}).closest_point(p, INTERSECT_TOL).distance(p);
}

TEST(ProfileContains, PolygonsAgreeWithGeos) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> unit(0, 1), u(-12, 12);
  std::vector<std::vector<Vec2>> polygons;
  std::string input;
  for (int k = 0; k < 8; ++k) {
    // Star-shaped about the origin, so simple.
    std::vector<double> angles;
    const int n = 5 + k * 3;
    for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 2 * PI);
    // Rising angles put the vertices in turning order round the origin. Left unsorted, the edges
    // could cross each other.
    std::sort(angles.begin(), angles.end());
    std::vector<Vec2> poly;
    for (const double a : angles) {
      // Radii run from 2 to 10 while query points reach ±12, so there are points to find both
      // inside and outside.
      const double r = 2 + 8 * unit(rng);
      poly.push_back({r * std::cos(a), r * std::sin(a)});
    }
    input += std::to_string(poly.size());
    for (const Vec2 p : poly) input += " " + number(p.x) + " " + number(p.y);
    input += "\n";
    polygons.push_back(poly);
  }
  struct Query {
    std::size_t polygon;
    Vec2 point;
  };
  std::vector<Query> queries;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    const auto& poly = polygons[k];
    for (int i = 0; i < 120; ++i) {
      // Half the points level with a vertex.
      Vec2 p{u(rng), i % 2 == 0 ? poly[static_cast<std::size_t>(i) % poly.size()].y : u(rng)};
      // Points within 1e-9 of an edge are dropped: GEOS does not count the boundary as contained,
      // and rounding could decide them either way.
      bool near = false;
      for (std::size_t e = 0; e < poly.size(); ++e)
        near = near || segment_distance(p, poly[e], poly[(e + 1) % poly.size()]) <= 1e-9;
      if (near) continue;
      queries.push_back({k, p});
      // Written in step with the query list, since the oracle's answers are matched to the queries
      // by position alone.
      input += "p " + std::to_string(k) + " " + number(p.x) + " " + number(p.y) + "\n";
    }
  }
  std::istringstream oracle(run_python(polygon_oracle, input));
  int inside = 0;
  for (const Query& q : queries) {
    // Reading from a stream that has run out leaves the value untouched, so −1 shows that an
    // answer is missing.
    int expected = -1;
    oracle >> expected;
    ASSERT_NE(expected, -1) << "python3-shapely gave no answer";
    const auto& poly = polygons[q.polygon];
    std::vector<Curve2> edges;
    // The modulo adds the closing edge from the last vertex back to the first.
    for (std::size_t e = 0; e < poly.size(); ++e) edges.push_back(Curve2::Line{poly[e], poly[(e + 1) % poly.size()]});
    EXPECT_EQ(contains(q.point, loop_of(edges), INTERSECT_TOL), expected == 1)
        << "polygon " << q.polygon << " at " << q.point.debug();
    inside += expected;
  }
  EXPECT_GT(inside, 100);
}

// The end of each curve is left out because the next one starts there, so a join is not sampled
// twice.
std::vector<Vec2> dense_polygon(const std::vector<Curve2>& loop) {
  std::vector<Vec2> poly;
  for (const Curve2& c : loop)
    for (int i = 0; i < 4000; ++i) poly.push_back(c.evaluate(i / 4000.0));
  return poly;
}

// Even-odd count against a dense polygon of the loop's samples.
bool inside_dense(Vec2 p, const std::vector<Vec2>& poly) {
  bool in = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    // An edge counts only when its ends lie on different sides of the height, with a level end
    // taken as below. A vertex level with the point is therefore not counted twice as the outline
    // passes through it, and the division never meets equal heights.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

TEST(ProfileContains, ArcAndSplineLoopsAgreeWithDensePolygons) {
  // A slot: two half circles joined by lines, one running each way round; a closed cubic spline; and an arch
  // closed by a line.
  const std::vector<std::vector<Curve2>> loops = {
      {Curve2::Line{{0, -1}, {4, -1}}, Curve2::Arc{{4, 0}, 1, -PI / 2, PI}, Curve2::Line{{4, 1}, {0, 1}},
       Curve2::Arc{{0, 0}, 1, PI / 2, PI}},
      {Curve2::Arc{{0, 0}, 1, 3 * PI / 2, -PI}, Curve2::Line{{0, 1}, {4, 1}}, Curve2::Arc{{4, 0}, 1, PI / 2, -PI},
       Curve2::Line{{4, -1}, {0, -1}}},
      {spline_curve(3, {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1},
                 {{0, -2}, {3, -2}, {4, 1}, {1, 3}, {-2, 2}, {-3, -2}, {0, -2}})},
      {bezier_arch(), Curve2::Line{{2, 0}, {0, 0}}},
  };
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> u(-4, 6);
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const auto edges = loop_of(loops[k]);
    const auto poly = dense_polygon(loops[k]);
    int tested = 0;
    for (int i = 0; i < 300; ++i) {
      const Vec2 p{u(rng), u(rng) / 2};
      bool near = false;
      // The dense polygon cuts slightly inside a curve. For a half circle of radius 1 in 4000
      // steps that is about 8e-8, far below the 1e-3 band left out here.
      for (const Curve2& c : loops[k]) near = near || c.closest_point(p, 1e-6).distance(p) < 1e-3;
      if (near) continue;
      ++tested;
      EXPECT_EQ(contains(p, edges, INTERSECT_TOL), inside_dense(p, poly)) << "loop " << k << " at " << p.debug();
    }
    EXPECT_GT(tested, 200);
  }
}

TEST(ProfileContains, HalfOpenEdgeCases) {
  const auto circle = loop_of({Curve2::Arc{{1, 2}, 3, 0, FULL_TURN}});
  EXPECT_TRUE(contains({1, 2}, circle, INTERSECT_TOL));
  // Level with the top and left of it: the two parts meeting at the top have equal heights there.
  EXPECT_FALSE(contains({-5, 5}, circle, INTERSECT_TOL));
  // Level with the lowest point of the circle, (1, −1).
  EXPECT_FALSE(contains({-5, -1}, circle, INTERSECT_TOL));
  // The circle's leftmost point is at x = −2, so this is 0.1 inside it.
  EXPECT_TRUE(contains({-1.9, 2}, circle, INTERSECT_TOL));
  EXPECT_FALSE(contains({1, 2}, {}, INTERSECT_TOL));
  const auto square = loop_of({Curve2::Line{{0, 0}, {2, 0}}, Curve2::Line{{2, 0}, {2, 2}}, Curve2::Line{{2, 2}, {0, 2}},
                               Curve2::Line{{0, 2}, {0, 0}}});
  // Crossings are counted towards larger x, and from here there is nothing further right.
  EXPECT_FALSE(contains({3, 1}, square, INTERSECT_TOL));
  EXPECT_TRUE(contains({1, 1}, square, INTERSECT_TOL));
  // Level with the arch's lowest control points: both halves cross once left of it, the closing line never.
  const auto closed_arch = loop_of({bezier_arch(), Curve2::Line{{2, 0}, {0, 0}}});
  EXPECT_FALSE(contains({-1, 0}, closed_arch, INTERSECT_TOL));
  EXPECT_EQ(spline_crossings(bezier_arch(), 0, {-1, 0}, INTERSECT_TOL), 2u);
  // From x = 1 only the right foot at (2, 0) lies ahead. From x = 2 that foot is not strictly to
  // the right, so the next count is zero.
  EXPECT_EQ(spline_crossings(bezier_arch(), 0, {1, 0}, INTERSECT_TOL), 1u);
  EXPECT_EQ(spline_crossings(bezier_arch(), 0, {2, 0}, INTERSECT_TOL), 0u);
  // The lower end of a piece belongs to it and the upper end does not: height 0 counts and height
  // 1 doesn't. Pieces that join at a shared height are thus not counted twice when the outline
  // runs on upwards.
  EXPECT_EQ(spline_crossings(Curve2::Line{{0, 0}, {0, 1}}, 0, {-1, 0}, INTERSECT_TOL), 1u);
  EXPECT_EQ(spline_crossings(Curve2::Line{{0, 0}, {0, 1}}, 0, {-1, 1}, INTERSECT_TOL), 0u);
}

}  // namespace
}  // namespace ombric_sketch::profile
