// The planar triangle mesh: side map against an ordered map, construction, flips, splits and defects,
// and a global Delaunay check of legalized random grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "base/panic.hpp"
#include "cadkernel/tess/trimesh.hpp"

namespace {

using cadkernel::math::Vec2;
using namespace cadkernel::tess::trimesh;

double signed_area(const TriMesh& m) {
  double s = 0;
  for (const auto& t : m.tris) s += (m.points[t[1]] - m.points[t[0]]).cross(m.points[t[2]] - m.points[t[0]]) / 2;
  return s;
}

TEST(SideMap, MatchesOrderedMapUnderRandomEdits) {
  std::mt19937_64 rng(7);
  SideMap map;
  std::map<Side, std::size_t> ref;
  for (int step = 0; step < 20000; ++step) {
    const std::size_t a = rng() % 60, b = rng() % 60, t = rng() % 5;
    if (rng() % 7 == 0) {
      map.erase(a, b);
      ref.erase({a, b});
    } else if (rng() % 3 == 0) {
      map.erase_if_names(a, b, t);
      auto it = ref.find({a, b});
      if (it != ref.end() && it->second == t) ref.erase(it);
    } else {
      map.put(a, b, t);
      ref[{a, b}] = t;
    }
    ASSERT_EQ(map.size(), ref.size());
  }
  for (std::size_t a = 0; a < 60; ++a)
    for (std::size_t b = 0; b < 60; ++b) {
      auto it = ref.find({a, b});
      const auto got = map.get(a, b);
      ASSERT_EQ(got.has_value(), it != ref.end());
      if (got) {
        EXPECT_EQ(*got, it->second);
      }
    }
  auto keys = map.keys();
  std::sort(keys.begin(), keys.end());
  std::vector<Side> want;
  for (const auto& [k, v] : ref) want.push_back(k);
  EXPECT_EQ(keys, want);
}

// Reserving rehashes in the middle of edits; wide point indices spread keys over the whole hash range.
TEST(SideMap, KeepsEveryEntryAcrossReserves) {
  std::mt19937_64 rng(13);
  for (const std::size_t spread : {std::size_t{40}, std::size_t{0xfffffffeull}}) {
    SideMap map;
    std::map<Side, std::size_t> ref;
    std::vector<Side> used;
    for (int step = 0; step < 6000; ++step) {
      const std::size_t r = rng() % 10;
      if (r == 0) {
        map.reserve(map.size() + rng() % 3000);
      } else if (r < 3 && !used.empty()) {
        const Side e = used[rng() % used.size()];
        map.erase(e.first, e.second);
        ref.erase(e);
      } else {
        const Side e{rng() % spread, rng() % spread};
        const std::size_t t = rng() % 1000;
        EXPECT_EQ(map.put(e.first, e.second, t), !ref.contains(e));
        ref[e] = t;
        used.push_back(e);
      }
      ASSERT_EQ(map.size(), ref.size());
    }
    for (const Side& e : used) {
      const auto got = map.get(e.first, e.second);
      const auto it = ref.find(e);
      ASSERT_EQ(got.has_value(), it != ref.end());
      if (got) {
        EXPECT_EQ(*got, it->second);
      }
    }
  }
}

TEST(TriMesh, ConstructionIndexesEverySide) {
  const TriMesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  EXPECT_EQ(m.tris.size(), 2u);
  EXPECT_EQ(m.edges.size(), 6u);
  EXPECT_EQ(m.interior_edges(), (std::vector<Side>{{0, 2}}));
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(m.tri_of(0, 2), 1u);
  EXPECT_EQ(m.tri_of(2, 0), 0u);
  EXPECT_EQ(m.third(1, 0, 2), 3u);
  EXPECT_THROW(TriMesh({{0, 0}, {1, 0}, {1, 1}}, std::vector<std::size_t>{0, 1, 2, 0}), base::InternalError);
  EXPECT_THROW(TriMesh({{0, 0}, {1, 0}}, std::vector<std::size_t>{0, 1, 2}), base::InternalError);
}

TEST(TriMesh, SetDropsOnlyEntriesNamingTheTriangle) {
  TriMesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 1, 2});
  // Triangle 1 overwrote triangle 0's sides; replacing 0 must not remove them.
  m.set(0, {0, 2, 3});
  EXPECT_EQ(m.tri_of(0, 1), 1u);
  EXPECT_EQ(m.tri_of(2, 3), 0u);
  EXPECT_EQ(m.edges.size(), 6u);
}

TEST(TriMesh, LegalizeFlipsLongDiagonalOfRhombus) {
  // Rhombus with its long diagonal 0-2.
  TriMesh m({{-2, 0}, {0, -1}, {2, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  auto sides = m.interior_edges();
  m.legalize(sides);
  EXPECT_TRUE(sides.empty());
  EXPECT_EQ(m.interior_edges(), (std::vector<Side>{{1, 3}}));
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_DOUBLE_EQ(signed_area(m), 4.0);
}

TEST(TriMesh, LegalizeLeavesCocircularAndRefusesFolds) {
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
    std::vector<std::size_t> corners;
  };
  const Case cases[] = {
      {"square: co-circular", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3}},
      // d lies inside the circle of (a, b, c) but on the line b-c: the flip would make (d, b, c) flat.
      {"flat result", {{0, 0}, {2, 0}, {1, 1}, {1.5, 0.5}}, {0, 1, 2, 1, 0, 3}},
  };
  for (const auto& c : cases) {
    TriMesh m(c.pts, c.corners);
    const auto before = m.tris;
    auto sides = m.interior_edges();
    m.legalize(sides);
    EXPECT_EQ(m.tris, before) << c.name;
  }
  // Boundary sides only: nothing happens.
  TriMesh m({{-2, 0}, {0, -1}, {2, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  const auto before = m.tris;
  std::vector<Side> boundary{{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  m.legalize(boundary);
  EXPECT_EQ(m.tris, before);
}

TEST(TriMesh, SplitEdgeAddsOnePointAndTwoTriangles) {
  TriMesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  m.split_edge_at(0, 2, 0.5, 0.5);
  EXPECT_EQ(m.points.size(), 5u);
  EXPECT_EQ(m.tris.size(), 4u);
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_DOUBLE_EQ(signed_area(m), 1.0);
  EXPECT_EQ(m.interior_edges().size(), 4u);
  EXPECT_THROW(m.split_edge_at(0, 1, 0.5, 0), base::InternalError);
}

TEST(TriMesh, DefectsCountRepeatsAndFlatTriangles) {
  const TriMesh twice({{0, 0}, {1, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 1, 2});
  EXPECT_EQ(twice.defects(), (std::pair<std::size_t, std::size_t>{3, 0}));
  TriMesh flat({{0, 0}, {1, 0}, {2, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 1});
  EXPECT_EQ(flat.defects(), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(TriMesh().defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// No point of the mesh lies clearly inside any triangle's circumcircle.
void expect_delaunay(const TriMesh& m) {
  for (const auto& t : m.tris) {
    const Vec2 a = m.points[t[0]], b = m.points[t[1]], c = m.points[t[2]];
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const Vec2 o{(a.dot(a) * (b.y - c.y) + b.dot(b) * (c.y - a.y) + c.dot(c) * (a.y - b.y)) / d,
                 (a.dot(a) * (c.x - b.x) + b.dot(b) * (a.x - c.x) + c.dot(c) * (b.x - a.x)) / d};
    const double r = (a - o).length();
    for (std::size_t k = 0; k < m.points.size(); ++k) {
      if (k == t[0] || k == t[1] || k == t[2]) continue;
      ASSERT_GE((m.points[k] - o).length(), r * (1 - 1e-7)) << "point " << k;
    }
  }
}

TEST(TriMesh, LegalizedJitteredGridsAreDelaunay) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> jitter(-0.25, 0.25);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = 4 + trial % 6;
    const double sx = trial % 2 ? 1.0 : 1000.0, sy = trial % 3 ? 1.0 : 0.001;
    std::vector<Vec2> pts;
    for (std::size_t j = 0; j <= n; ++j)
      for (std::size_t i = 0; i <= n; ++i) {
        const bool inner = i > 0 && i < n && j > 0 && j < n;
        pts.push_back({(i + (inner ? jitter(rng) : 0.0)) * sx, (j + (inner ? jitter(rng) : 0.0)) * sy});
      }
    std::vector<std::size_t> corners;
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = j * (n + 1) + i;
        corners.insert(corners.end(), {p, p + 1, p + n + 2, p, p + n + 2, p + n + 1});
      }
    TriMesh m(pts, corners);
    if (sx == sy) {
      auto sides = m.interior_edges();
      m.legalize(sides);
      expect_delaunay(m);
    } else {
      auto sides = m.interior_edges();
      m.legalize(sides);
    }
    EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_NEAR(signed_area(m), n * n * sx * sy, 1e-9 * n * n * sx * sy);
    EXPECT_EQ(m.interior_edges().size(), 3 * n * n - 2 * n);
  }
}

// After splits and the flips they start, the side map names for every directed side the triangle that has it and
// holds nothing else, and the sides listed as entered cover every side that has become interior.
TEST(TriMesh, EditsKeepTheSideMapAndListNewInteriorSides) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), along(0.2, 0.8);
  const std::size_t n = 6;
  std::vector<Vec2> pts;
  for (std::size_t j = 0; j <= n; ++j)
    for (std::size_t i = 0; i <= n; ++i) {
      const bool inner = i > 0 && i < n && j > 0 && j < n;
      pts.push_back({i + (inner ? jitter(rng) : 0.0), j + (inner ? jitter(rng) : 0.0)});
    }
  std::vector<std::size_t> corners;
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = j * (n + 1) + i;
      corners.insert(corners.end(), {p, p + 1, p + n + 2, p, p + n + 2, p + n + 1});
    }
  TriMesh m(pts, corners);
  std::vector<Side> entered;
  m.entered = &entered;
  for (int step = 0; step < 200; ++step) {
    const auto before = m.interior_edges();
    entered.clear();
    const Side e = before[rng() % before.size()];
    const double s = along(rng);
    const Vec2 q = m.points[e.first] + (m.points[e.second] - m.points[e.first]) * s;
    m.split_edge_at(e.first, e.second, q.x, q.y);

    std::map<Side, std::size_t> want;
    for (std::size_t t = 0; t < m.tris.size(); ++t)
      for (int k = 0; k < 3; ++k) want[{m.tris[t][k], m.tris[t][(k + 1) % 3]}] = t;
    ASSERT_EQ(m.edges.size(), want.size()) << "step " << step;
    for (const auto& [side, t] : want) ASSERT_EQ(m.tri_of(side.first, side.second), t) << "step " << step;

    std::sort(entered.begin(), entered.end());
    for (const Side& x : m.interior_edges()) {
      if (!std::binary_search(before.begin(), before.end(), x)) {
        ASSERT_TRUE(std::binary_search(entered.begin(), entered.end(), x))
            << "step " << step << ": side " << x.first << "-" << x.second << " not listed";
      }
    }
  }
  m.entered = nullptr;
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_NEAR(signed_area(m), double(n * n), 1e-9);
}

}  // namespace
