// Region triangulation against GEOS (through shapely) on random regions with holes, and the fill pattern's
// offsets: lattice and ring orders, the inside and margin tests, the copy limit and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_part/region.hpp"
#include "region_shapes.hpp"
#include "support/python.hpp"

namespace ombric_part::region {
namespace {

using feature::FillLayout;
using ombric_sketch::profile::ClosedWire;
using ombric_sketch::profile::Curve2;

using testing::polygon;
using testing::region_of;

ClosedWire square(double cx, double cy, double half, std::uint64_t first_id) {
  return polygon({{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}},
                 first_id);
}

double triangle_area_sum(const RegionMesh& m) {
  std::vector<Vec2> all;
  for (const auto& loop : m.loops) all.insert(all.end(), loop.begin(), loop.end());
  double sum = 0.0;
  for (const auto& t : m.triangles) {
    const Vec2 a = all.at(t[0]), b = all.at(t[1]), c = all.at(t[2]);
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
  }
  return sum;
}

// A star-shaped outer loop of lines and arcs, with square and round holes on a ring inside it.
Region random_region(std::mt19937_64& rng, std::uint64_t& next_id) {
  std::uniform_real_distribution<double> radius(6.0, 10.0);
  std::uniform_int_distribution<int> sides(5, 24), hole_count(0, 5), coin(0, 1);
  const int n = sides(rng);
  std::vector<Vec2> outer;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    const double r = radius(rng);
    outer.push_back({r * std::cos(a), r * std::sin(a)});
  }
  ClosedWire wire = polygon(outer, next_id);
  next_id += wire.edges.size();
  // Bulge one side outward into an arc through its end points (centre on the origin side).
  {
    const Vec2 p = outer[0], q = outer[1];
    const Vec2 mid = (p + q) / 2.0;
    const double half = p.distance(q) / 2.0;
    const Vec2 dir{(q.x - p.x) / (2 * half), (q.y - p.y) / (2 * half)};
    const Vec2 inward{-dir.y, dir.x};  // the loop runs counter-clockwise: left is inside
    const Vec2 centre = mid + inward * half;
    const double r = centre.distance(p);
    const double a0 = std::atan2(p.y - centre.y, p.x - centre.x);
    const double a1 = std::atan2(q.y - centre.y, q.x - centre.x);
    double sweep = a1 - a0;
    while (sweep <= 0) sweep += 2 * std::numbers::pi;  // the short way round, like the loop: bulges out
    wire.edges[0].curve = Curve2::Arc{centre, r, a0, sweep};
  }
  std::vector<ClosedWire> holes;
  const int k = hole_count(rng);
  for (int i = 0; i < k; ++i) {
    const double a = 2.0 * std::numbers::pi * i / std::max(k, 1) + 0.3;
    const Vec2 c{3.0 * std::cos(a), 3.0 * std::sin(a)};
    if (coin(rng) == 0) {
      holes.push_back(square(c.x, c.y, 0.6, next_id).reversed());
      next_id += 4;
    } else {
      holes.push_back(ClosedWire{{{Curve2::Arc{c, 0.7, 0.0, -2 * std::numbers::pi}, next_id++, 0}}});
    }
  }
  return region_of(std::move(wire), std::move(holes));
}

TEST(RegionMesh, TrianglesCoverTheLoopsAsGeosMeasuresThem) {
  std::mt19937_64 rng(84);
  std::uint64_t next_id = 1;
  std::ostringstream input;
  std::vector<double> sums;
  std::vector<Region> regions;
  for (int i = 0; i < 40; ++i) {
    const Region r = random_region(rng, next_id);
    const auto m = mesh(r, i % 2 == 0 ? 0.0 : 0.05);
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(m->key, r.key);
    ASSERT_EQ(m->loops.size(), 1 + r.holes.size());
    sums.push_back(triangle_area_sum(*m));
    // One line per region: loops separated by "|", points as x,y.
    for (std::size_t l = 0; l < m->loops.size(); ++l) {
      if (l > 0) input << '|';
      for (const Vec2 p : m->loops[l])
        input << sketch_testing::number(p.x) << ',' << sketch_testing::number(p.y) << ' ';
    }
    input << '\n';
    regions.push_back(r);
  }
  const std::string script = R"(
import sys
from shapely.geometry import Polygon
for line in open(sys.argv[1]):
    loops = [[tuple(map(float, p.split(','))) for p in l.split()] for l in line.strip().split('|')]
    poly = Polygon(loops[0], loops[1:])
    print('%.17g %d' % (poly.area, poly.is_valid))
)";
  std::istringstream out(sketch_testing::run_python(script, input.str()));
  for (std::size_t i = 0; i < sums.size(); ++i) {
    double area = 0.0;
    int valid = 0;
    ASSERT_TRUE(out >> area >> valid) << "python3 with shapely is needed";
    EXPECT_EQ(valid, 1) << i;
    EXPECT_NEAR(sums[i], area, 1e-9 * area) << i;
    // The flattened loops stay close to the exact region.
    const double exact = ombric_sketch::profile::RegionShape::of(regions[i].outer, regions[i].holes).area;
    EXPECT_NEAR(area, exact, 0.01 * exact) << i;
  }
}

TEST(RegionMesh, ArcPointsAndSplinePiecesFollowTheTolerance) {
  // A half disc: the arc's chord error stays within the tolerance.
  ClosedWire half{{{Curve2::Arc{{0, 0}, 10.0, 0.0, std::numbers::pi}, 1, 0}, {Curve2::Line{{-10, 0}, {10, 0}}, 2, 0}}};
  const auto m = mesh(region_of(half), 0.01);
  ASSERT_TRUE(m.has_value());
  const double alpha = std::acos(1.0 - 0.01 / 10.0);
  const auto n = static_cast<std::size_t>(std::ceil(std::numbers::pi / (2 * alpha)));
  EXPECT_EQ(m->loops[0].size(), n + 1);
  EXPECT_EQ(m->triangles.size(), n - 1);
  // The default tolerance is a thousandth of the size (20 here).
  EXPECT_EQ(mesh(region_of(half), 0.0)->loops[0].size(),
            static_cast<std::size_t>(std::ceil(std::numbers::pi / (2 * std::acos(1.0 - 0.02 / 10.0)))) + 1);
}

TEST(RegionMesh, RefusesARegionWithoutFiniteSize) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string sentence = "the region has no finite size; check the sketch";
  EXPECT_EQ(mesh(region_of(polygon({{0, 0}, {inf, 0}, {0, 1}}, 1)), 0.0).error(), sentence);
  EXPECT_EQ(mesh(region_of(polygon({{0, 0}, {std::nan(""), 0}, {0, 1}}, 1)), 0.0).error(), sentence);
  // Fill offsets pass the refusal on.
  EXPECT_EQ(fill_offsets(region_of(polygon({{0, 0}, {inf, 0}, {0, 1}}, 1)), FillLayout::Square, 0, 0, 1, 0, 0).error(),
            sentence);
  // An arc turning far past a full circle (as a file could hold it) ends.
  ClosedWire wild{{{Curve2::Arc{{0, 0}, 1.0, 0.0, 1e300}, 1, 0}}};
  const auto m = mesh(region_of(wild), 0.0);
  ASSERT_TRUE(m.has_value());
  EXPECT_LE(m->loops[0].size(), 65536u);
  EXPECT_TRUE(mesh(Region{}, 0.0).has_value());
}

TEST(FillOffsets, SquareLatticeAroundTheAnchor) {
  const Region r = region_of(square(2, 3, 5, 1));
  const auto got = fill_offsets(r, FillLayout::Square, 2, 3, 3, 0, 0);
  ASSERT_TRUE(got.has_value()) << got.error();
  const std::vector<Vec2> want = {{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {3, 0}, {-3, 3}, {0, 3}, {3, 3}};
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR((*got)[i].x, want[i].x, 1e-12) << i;
    EXPECT_NEAR((*got)[i].y, want[i].y, 1e-12) << i;
  }
  EXPECT_TRUE(fill_offsets(r, FillLayout::Square, 2, 3, 3, 0, 2.5)->empty());
  EXPECT_EQ(fill_offsets(r, FillLayout::Square, 2, 3, 3, 0, 2)->size(), 8u);
  // A hole in the middle takes the copies that fall in it, and the margin those near any edge.
  const Region holed = region_of(square(2, 3, 5.5, 1), {square(2, 3, 1.5, 10).reversed()});
  // Distance from an offset to the boundary of a square of half size h about the anchor.
  const auto to_square = [](double x, double y, double h) {
    const double dx = std::max(std::fabs(x) - h, 0.0), dy = std::max(std::fabs(y) - h, 0.0);
    if (dx > 0 || dy > 0) return std::hypot(dx, dy);
    return h - std::max(std::fabs(x), std::fabs(y));
  };
  for (const double margin : {0.0, 0.5, 0.6, 1.0}) {
    std::size_t count = 0;
    for (int t = -5; t <= 5; ++t) {
      for (int s = -5; s <= 5; ++s) {
        const bool in_hole = std::abs(s) <= 1 && std::abs(t) <= 1;
        if (in_hole || to_square(s, t, 5.5) < margin || to_square(s, t, 1.5) < margin) continue;
        ++count;
      }
    }
    EXPECT_EQ(fill_offsets(holed, FillLayout::Square, 2, 3, 1, 0, margin)->size(), count) << margin;
  }
}

TEST(FillOffsets, HexLatticeKeepsTheInsidePoints) {
  const Region r = region_of(square(0, 0, 10, 1));
  const double spacing = 1.7, angle = 0.4;
  const auto got = fill_offsets(r, FillLayout::Hex, 0, 0, spacing, angle, 0.5);
  ASSERT_TRUE(got.has_value());
  // Brute force over a generous lattice range.
  std::size_t want = 0;
  const Vec2 u{spacing * std::cos(angle), spacing * std::sin(angle)};
  const Vec2 v{spacing * std::cos(angle + std::numbers::pi / 3), spacing * std::sin(angle + std::numbers::pi / 3)};
  for (int t = -30; t <= 30; ++t) {
    for (int s = -30; s <= 30; ++s) {
      if (s == 0 && t == 0) continue;
      const Vec2 p = u * s + v * t;
      if (std::fabs(p.x) < 9.5 && std::fabs(p.y) < 9.5) ++want;
    }
  }
  EXPECT_EQ(got->size(), want);
}

TEST(FillOffsets, RingsInnerFirst) {
  ClosedWire disc{{{Curve2::Arc{{1, 1}, 10.0, 0.0, 2 * std::numbers::pi}, 1, 0}}};
  const auto got = fill_offsets(region_of(disc), FillLayout::Rings, 1, 1, 3, 0.25, 0);
  ASSERT_TRUE(got.has_value());
  // Rings at 3, 6 and 9 lie inside; the fourth at 12 does not.
  ASSERT_EQ(got->size(), 6u + 12u + 18u);
  std::size_t i = 0;
  for (int k = 1; k <= 3; ++k) {
    const int m = static_cast<int>(std::floor(2 * std::numbers::pi * k));
    for (int j = 0; j < m; ++j, ++i) {
      const double a = 0.25 + 2 * std::numbers::pi * j / m;
      EXPECT_NEAR((*got)[i].x, 3.0 * k * std::cos(a), 1e-12);
      EXPECT_NEAR((*got)[i].y, 3.0 * k * std::sin(a), 1e-12);
    }
  }
  // One ring of six when the region lies within one spacing; none when the anchor is the whole reach.
  const Region small = region_of(square(0, 0, 1, 1));
  EXPECT_TRUE(fill_offsets(small, FillLayout::Rings, 0, 0, 2, 0, 0)->empty());
  const auto many = fill_offsets(region_of(disc), FillLayout::Rings, 1, 1, 0.0487, 0, 0);
  double estimate = 0;
  for (int k = 1; k <= 206; ++k) estimate += std::floor(2 * std::numbers::pi * k);
  EXPECT_EQ(many.error(), "that spacing would place about " + std::to_string(static_cast<long>(estimate)) +
                              " copies; use a larger spacing");
}

TEST(FillOffsets, CountsCopiesBeforePlacingThem) {
  // s from 0 to 72 and t from 0 to 136: 73 × 137 = 10001 lattice points.
  const Region over = region_of(polygon({{0.5, 0.5}, {71.5, 0.5}, {71.5, 135.5}, {0.5, 135.5}}, 1));
  EXPECT_EQ(fill_offsets(over, FillLayout::Square, 0, 0, 1, 0, 0).error(),
            "that spacing would place about 10001 copies; use a larger spacing");
  // 100 × 100 = 10000 goes on: the whole points 1 .. 98 each way are inside.
  const Region at = region_of(polygon({{0.5, 0.5}, {98.5, 0.5}, {98.5, 98.5}, {0.5, 98.5}}, 1));
  const auto placed = fill_offsets(at, FillLayout::Square, 0, 0, 1, 0, 0);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  EXPECT_EQ(placed->size(), 98u * 98u);

  // A region spanning a huge range, or a NaN anchor: the estimate is huge or not a number, and refused,
  // never looped over.
  const Region r = region_of(square(0, 0, 5, 1));
  const Region wide = region_of(polygon({{-1e150, 0}, {1e150, 0}, {0, 1}}, 1));
  const auto far = fill_offsets(wide, FillLayout::Square, 0, 0, 1, 0, 0);
  ASSERT_FALSE(far.has_value());
  EXPECT_TRUE(far.error().starts_with("that spacing would place about 4000")) << far.error();
  EXPECT_TRUE(far.error().ends_with("000 copies; use a larger spacing")) << far.error();
  // A far anchor: the lattice range is narrow there, and the call ends.
  EXPECT_TRUE(fill_offsets(r, FillLayout::Square, 1e300, 0, 1, 0, 0).has_value());
  EXPECT_EQ(fill_offsets(r, FillLayout::Square, std::nan(""), 0, 1, 0, 0).error(),
            "that spacing would place about NaN copies; use a larger spacing");
  EXPECT_FALSE(fill_offsets(wide, FillLayout::Rings, 0, 0, 1, 0, 0).has_value());
  EXPECT_EQ(fill_offsets(r, FillLayout::Rings, std::nan(""), 0, 1, 0, 0).error(),
            "that spacing would place about NaN copies; use a larger spacing");
  EXPECT_FALSE(fill_offsets(r, FillLayout::Square, 0, 0, 1e-200, 0, 0).has_value());
  // A region far from the origin with the anchor on it: a lattice range where s + 1 == s still ends.
  const Region distant = region_of(polygon({{1e18, 0}, {1e18 + 256, 0}, {1e18 + 256, 1}, {1e18, 1}}, 1));
  EXPECT_TRUE(fill_offsets(distant, FillLayout::Square, 0, 0, 1, 0, 0).has_value());
}

TEST(FillOffsets, RefusesBadSpacingAndMargin) {
  const Region r = region_of(square(0, 0, 5, 1));
  struct Case {
    double spacing, angle, margin;
    std::string error;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {0, 0, 0, "the fill spacing must be positive, not 0"},
      {-2.5, 0, 0, "the fill spacing must be positive, not -2.5"},
      {inf, 0, 0, "the fill spacing must be positive, not inf"},
      {1, inf, 0, "the fill spacing must be positive, not 1"},
      {1, std::nan(""), 0, "the fill spacing must be positive, not 1"},
      {1, 0, -1, "the fill margin must be zero or more, not -1"},
      {1, 0, std::nan(""), "the fill margin must be zero or more, not NaN"},
      {1e-7, 0, -1, "the fill margin must be zero or more, not -1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fill_offsets(r, FillLayout::Square, 0, 0, c.spacing, c.angle, c.margin).error(), c.error) << c.error;
  EXPECT_TRUE(fill_offsets(r, FillLayout::Square, 0, 0, 2, 0, -0.0).has_value());
}

}  // namespace
}  // namespace ombric_part::region
