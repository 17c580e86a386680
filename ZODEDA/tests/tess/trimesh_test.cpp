// The planar triangle mesh: side map against an ordered map, construction, flips, splits and defects,
// and a global Delaunay check of legalized random grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>

#include "base/panic.hpp"
#include "cadkernel/tess/trimesh.hpp"

namespace {

using cadkernel::math::Vec2;
using namespace cadkernel::tess::trimesh;

// Sides shared in opposite directions cancel in the sum, so it depends on the outline alone. Flips
// and interior splits must leave it unchanged, while a lost or doubled triangle shifts it. An
// inverted triangle can go unnoticed here, so the tests pair this with defects().
double signed_area(const TriMesh& m) {
  double s = 0;
  for (const auto& t : m.tris) s += (m.points[t[1]] - m.points[t[0]]).cross(m.points[t[2]] - m.points[t[0]]) / 2;
  return s;
}

TEST(SideMap, MatchesOrderedMapUnderRandomEdits) {
  std::mt19937_64 rng(7);
  SideMap map;
  std::map<Side, std::size_t> ref;
  // With 60 indices there are 3600 possible keys, so 20000 steps hit the same keys often and mix
  // overwrites, erases of absent keys and insertions after erases.
  for (int step = 0; step < 20000; ++step) {
    const std::size_t a = rng() % 60, b = rng() % 60, t = rng() % 5;
    // One step in seven erases; a third of the rest (two in seven) erases conditionally, and the
    // remaining four in seven put.
    if (rng() % 7 == 0) {
      map.erase(a, b);
      ref.erase({a, b});
    } else if (rng() % 3 == 0) {
      // Removes the entry only if it stores t. With five possible values, most calls on a present
      // key must leave it in place.
      map.erase_if_names(a, b, t);
      auto it = ref.find({a, b});
      if (it != ref.end() && it->second == t) ref.erase(it);
    } else {
      map.put(a, b, t);
      ref[{a, b}] = t;
    }
    ASSERT_EQ(map.size(), ref.size());
  }
  // Walks the whole key range rather than the reference's entries, so a key that should be gone is
  // checked as well as one that should be there.
  for (std::size_t a = 0; a < 60; ++a)
    for (std::size_t b = 0; b < 60; ++b) {
      auto it = ref.find({a, b});
      const auto got = map.get(a, b);
      ASSERT_EQ(got.has_value(), it != ref.end());
      if (got) {
        EXPECT_EQ(*got, it->second);
      }
    }
  // The order of keys() is not relied on, so it is sorted to match the ascending order in which
  // std::map iterates.
  auto keys = map.keys();
  std::sort(keys.begin(), keys.end());
  std::vector<Side> want;
  for (const auto& [k, v] : ref) want.push_back(k);
  EXPECT_EQ(keys, want);
}

// Reserving rehashes in the middle of edits; wide point indices spread keys over the whole hash range.
TEST(SideMap, KeepsEveryEntryAcrossReserves) {
  std::mt19937_64 rng(13);
  // A spread of 40 allows 1600 sides, so puts often overwrite. The wide spread gives indices up to
  // 0xfffffffd, where repeats are rare and nearly every put inserts.
  for (const std::size_t spread : {std::size_t{40}, std::size_t{0xfffffffeull}}) {
    SideMap map;
    std::map<Side, std::size_t> ref;
    std::vector<Side> used;
    for (int step = 0; step < 6000; ++step) {
      const std::size_t r = rng() % 10;
      if (r == 0) {
        // Asks for up to 2999 entries beyond the current size, so the request can be trivial or
        // far larger than what is held.
        map.reserve(map.size() + rng() % 3000);
      } else if (r < 3 && !used.empty()) {
        // The list is never pruned, so a side drawn here may already have been erased, and erasing
        // an absent key must change nothing.
        const Side e = used[rng() % used.size()];
        map.erase(e.first, e.second);
        ref.erase(e);
      } else {
        const Side e{rng() % spread, rng() % spread};
        const std::size_t t = rng() % 1000;
        // put returns true only for a new key. The reference has to be asked before the next line
        // stores the side there, or it would always report the key as present.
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
  // A unit square cut along 0-2. Triangle 0 runs 0-1-2 and holds the directed side 2-0; triangle 1
  // runs 0-2-3 and holds 0-2.
  const TriMesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  EXPECT_EQ(m.tris.size(), 2u);
  EXPECT_EQ(m.side_count(), 6u);
  // The shared side counts twice among the six directed sides but is listed once as an interior
  // edge, smaller index first.
  EXPECT_EQ(m.interior_edges(), (std::vector<Side>{{0, 2}}));
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(m.tri_of(0, 2), 1u);
  EXPECT_EQ(m.tri_of(2, 0), 0u);
  EXPECT_EQ(m.third(1, 0, 2), 3u);
  // Four indices do not make whole triangles, and in the next check index 2 does not exist among
  // two points; both must be refused at construction.
  EXPECT_THROW(TriMesh({{0, 0}, {1, 0}, {1, 1}}, std::vector<std::size_t>{0, 1, 2, 0}), base::InternalError);
  EXPECT_THROW(TriMesh({{0, 0}, {1, 0}}, std::vector<std::size_t>{0, 1, 2}), base::InternalError);
}

TEST(TriMesh, SetDropsOnlyEntriesNamingTheTriangle) {
  TriMesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 1, 2});
  // Triangle 1 overwrote triangle 0's sides; replacing 0 must not remove them.
  m.set(0, {0, 2, 3});
  EXPECT_EQ(m.tri_of(0, 1), 1u);
  EXPECT_EQ(m.tri_of(2, 3), 0u);
  // Three sides still name triangle 1 and three new ones name triangle 0. Had the old sides been
  // dropped by key alone, only three would remain.
  EXPECT_EQ(m.side_count(), 6u);
}

TEST(TriMesh, LegalizeFlipsLongDiagonalOfRhombus) {
  // Rhombus with its long diagonal 0-2.
  TriMesh m({{-2, 0}, {0, -1}, {2, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  // legalize takes its work list by reference and uses it up, hence the named variable and the
  // check below that it ends empty.
  auto sides = m.interior_edges();
  m.legalize(sides);
  EXPECT_TRUE(sides.empty());
  // The circle through points 0, 1 and 2 has its centre at (0, 1.5) and radius 2.5. Point 3 at (0,
  // 1) is 0.5 from the centre, well inside, so 0-2 must give way to 1-3.
  EXPECT_EQ(m.interior_edges(), (std::vector<Side>{{1, 3}}));
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  // The diagonals measure 4 and 2, so the area is 4 * 2 / 2 = 4 whichever of them is used.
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
  // In the flat case the circle has centre (1, 0) and radius 1, and d is about 0.71 from the
  // centre. The in-circle test alone would therefore ask for a flip, and only the check on the
  // resulting triangles prevents it.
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
  // Each of these sides has a triangle on one side only, so there is no second triangle to flip
  // with.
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
  // The two triangles on the diagonal become four around the new point, and the four spokes are
  // the only interior sides.
  EXPECT_EQ(m.interior_edges().size(), 4u);
  // Side 0-1 has a triangle on one side only, and splitting such a side is refused with an error.
  EXPECT_THROW(m.split_edge_at(0, 1, 0.5, 0), base::InternalError);
}

TEST(TriMesh, DefectsCountRepeatsAndFlatTriangles) {
  const TriMesh twice({{0, 0}, {1, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 1, 2});
  // The first number counts repeated directed sides: the second copy of the triangle names all
  // three again.
  EXPECT_EQ(twice.defects(), (std::pair<std::size_t, std::size_t>{3, 0}));
  TriMesh flat({{0, 0}, {1, 0}, {2, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 1});
  // Points 0, 1 and 2 lie on one line, so both triangles have zero area. They run in opposite
  // directions, use six different directed sides and so repeat none.
  EXPECT_EQ(flat.defects(), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(TriMesh().defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// No point of the mesh lies clearly inside any triangle's circumcircle.
void expect_delaunay(const TriMesh& m) {
  for (const auto& t : m.tris) {
    const Vec2 a = m.points[t[0]], b = m.points[t[1]], c = m.points[t[2]];
    // Four times the triangle's signed area, and the divisor of the circumcentre below. For (0,0),
    // (1,0), (0,1) it is 2 and the centre comes out as (0.5, 0.5). A flat triangle would divide by
    // zero.
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const Vec2 o{(a.dot(a) * (b.y - c.y) + b.dot(b) * (c.y - a.y) + c.dot(c) * (a.y - b.y)) / d,
                 (a.dot(a) * (c.x - b.x) + b.dot(b) * (a.x - c.x) + c.dot(c) * (b.x - a.x)) / d};
    const double r = (a - o).length();
    for (std::size_t k = 0; k < m.points.size(); ++k) {
      if (k == t[0] || k == t[1] || k == t[2]) continue;
      // The relative slack lets nearly cocircular points pass, since either diagonal is right for
      // them and rounding decides which side of the circle they fall on.
      ASSERT_GE((m.points[k] - o).length(), r * (1 - 1e-7)) << "point " << k;
    }
  }
}

TEST(TriMesh, LegalizedJitteredGridsAreDelaunay) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> jitter(-0.25, 0.25);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = 4 + trial % 6;
    // The two scales agree only for odd trials that are not multiples of three. The others stretch
    // the grid by a factor of 1000 or a million.
    const double sx = trial % 2 ? 1.0 : 1000.0, sy = trial % 3 ? 1.0 : 0.001;
    std::vector<Vec2> pts;
    for (std::size_t j = 0; j <= n; ++j)
      for (std::size_t i = 0; i <= n; ++i) {
        // Only inner points move. The outline stays an exact rectangle, so the expected area and
        // the number of boundary sides are known.
        const bool inner = i > 0 && i < n && j > 0 && j < n;
        pts.push_back({(i + (inner ? jitter(rng) : 0.0)) * sx, (j + (inner ? jitter(rng) : 0.0)) * sy});
      }
    std::vector<std::size_t> corners;
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) {
        // The lower left corner of the cell, with n + 1 points to a row. For n = 4 the first cell
        // gives the triangles 0, 1, 6 and 0, 6, 5.
        const std::size_t p = j * (n + 1) + i;
        corners.insert(corners.end(), {p, p + 1, p + n + 2, p, p + n + 2, p + n + 1});
      }
    TriMesh m(pts, corners);
    // Only evenly scaled grids get the global Delaunay check; stretched ones must still keep their
    // area, their side count and a mesh free of defects.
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
    // 2n² triangles have 6n² directed sides, of which 4n lie on the boundary. The rest pair up
    // into 3n² - 2n edges, 40 for n = 4, and flips do not change that number.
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
  std::vector<SideAt> entered;
  // The mesh writes to a vector owned by the test, which clears it before each edit so that it
  // lists the sides of that edit alone.
  m.entered = &entered;
  for (int step = 0; step < 200; ++step) {
    // The binary search further down needs this list in ascending order.
    const auto before = m.interior_edges();
    entered.clear();
    const Side e = before[rng() % before.size()];
    const double s = along(rng);
    const Vec2 q = m.points[e.first] + (m.points[e.second] - m.points[e.first]) * s;
    m.split_edge_at(e.first, e.second, q.x, q.y);

    // Rebuilt from the triangles alone, so it does not depend on any bookkeeping of the mesh.
    std::map<Side, std::size_t> want;
    for (std::size_t t = 0; t < m.tris.size(); ++t)
      for (int k = 0; k < 3; ++k) want[{m.tris[t][k], m.tris[t][(k + 1) % 3]}] = t;
    // Equal sizes together with a correct answer for every expected side rule out stale extra
    // entries.
    ASSERT_EQ(m.side_count(), want.size()) << "step " << step;
    for (const auto& [side, t] : want) ASSERT_EQ(m.tri_of(side.first, side.second), t) << "step " << step;

    std::vector<Side> listed;
    for (const SideAt& x : entered) listed.emplace_back(x.a, x.b);
    std::sort(listed.begin(), listed.end());
    // Checked in one direction only: a listed side may have been flipped away again within the
    // same edit. The search also needs listed sides to be written smaller index first, as
    // interior_edges() gives them.
    for (const Side& x : m.interior_edges()) {
      if (!std::binary_search(before.begin(), before.end(), x)) {
        ASSERT_TRUE(std::binary_search(listed.begin(), listed.end(), x))
            << "step " << step << ": side " << x.first << "-" << x.second << " not listed";
      }
    }
  }
  m.entered = nullptr;
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  // Splits touch interior sides only, so the 6 by 6 outline and its area of 36 remain.
  EXPECT_NEAR(signed_area(m), double(n * n), 1e-9);
}

}  // namespace

namespace linked_vs_map {

// The same edits on a linked mesh and on one that keeps the side map from the start must give the same triangles,
// the same answers to every side lookup and the same new sides, also on defective meshes (repeated sides, a
// point with two fans, two triangles on the same corners, corners far out of place) where the linked one has to
// turn to the map on the way.
struct Start {
  const char* name;
  std::vector<Vec2> pts;
  // Point indices in one flat list, three to a triangle.
  std::vector<std::size_t> corners;
};

// Called anew for each trial with the running generator, so the two grids differ from trial to
// trial while the small meshes stay the same.
std::vector<Start> starts(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), anywhere(0.0, 6.0);
  const std::size_t n = 6;
  std::vector<Vec2> grid, scrambled;
  for (std::size_t j = 0; j <= n; ++j)
    for (std::size_t i = 0; i <= n; ++i) {
      const bool inner = i > 0 && i < n && j > 0 && j < n;
      grid.push_back({i + (inner ? jitter(rng) : 0.0), j + (inner ? jitter(rng) : 0.0)});
      // Keeps the connectivity of the grid but places the corners at random in the same 6 by 6
      // square, so triangles overlap and many are inverted.
      scrambled.push_back({anywhere(rng), anywhere(rng)});
    }
  std::vector<std::size_t> cells;
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = j * (n + 1) + i;
      cells.insert(cells.end(), {p, p + 1, p + n + 2, p, p + n + 2, p + n + 1});
    }
  std::vector<std::size_t> repeated = cells;
  // Adds the first triangle of the second cell, 1, 2, 9, once more, so its three directed sides
  // each have two owners.
  repeated.insert(repeated.end(), {cells[6], cells[7], cells[8]});
  // Two squares meeting at point 2 only.
  const std::vector<Vec2> bow{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {1, 2}};
  const std::vector<std::size_t> bow_corners{0, 1, 2, 0, 2, 3, 2, 4, 5, 2, 5, 6};
  // Two triangles on the same corners, facing both ways, beside a third.
  const std::vector<Vec2> pillow{{0, 0}, {2, 0}, {1, 1}, {1, -1}};
  // The first two triangles share all three edges in opposite directions. The third runs 1-3-0 and
  // so names the directed side 0-1 a second time.
  const std::vector<std::size_t> pillow_corners{0, 1, 2, 1, 0, 2, 1, 3, 0};
  return {{"grid", grid, cells},
          {"scrambled grid", scrambled, cells},
          {"repeated triangle", grid, repeated},
          {"bow tie", bow, bow_corners},
          {"pillow", pillow, pillow_corners}};
}

// A flip filter that depends only on the triangles.
bool picky(void*, const Tri&, const Tri&, const Tri& n1, const Tri& n2) {
  // Refuses about one flip in five. With n1 starting 1, 3 and n2 ending in 0 the sum is 1 + 9 + 0
  // = 10, which is refused. Without any state of its own, it decides alike for both meshes.
  return (n1[0] + 3 * n1[1] + 7 * n2[2]) % 5 != 0;
}

// Drops hints, order and repeats, so two meshes may record the same sides in different sequences
// and still compare equal.
std::vector<Side> listed(const std::vector<SideAt>& e) {
  std::vector<Side> out;
  for (const SideAt& s : e) out.emplace_back(s.a, s.b);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void expect_same(const TriMesh& linked, const TriMesh& map, const std::string& at) {
  // Compared first, because the lookups below use triangle numbers and corners of one mesh on
  // both.
  ASSERT_EQ(linked.tris, map.tris) << at;
  ASSERT_EQ(linked.points.size(), map.points.size()) << at;
  ASSERT_EQ(linked.side_count(), map.side_count()) << at;
  ASSERT_EQ(linked.interior_edges(), map.interior_edges()) << at;
  for (std::size_t t = 0; t < map.tris.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = map.tris[t][k], b = map.tris[t][(k + 1) % 3];
      ASSERT_EQ(linked.tri_of(a, b), map.tri_of(a, b)) << at << ": side " << a << "-" << b;
      // The reverse side may have no triangle; then both meshes must answer with no value.
      ASSERT_EQ(linked.tri_of(b, a), map.tri_of(b, a)) << at << ": side " << b << "-" << a;
      // Triangle t has this side but need not be the one the map names when the side is repeated.
      // The hint must not change the answer.
      ASSERT_EQ(linked.tri_of(a, b, t), map.tri_of(a, b)) << at;
      ASSERT_EQ(linked.across(t, k), map.across(t, k)) << at;
    }
}

TEST(TriMesh, LinkedMeshAnswersAsTheSideMapUnderRandomEditsAndDefects) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> along(0.2, 0.8), unit(0.0, 1.0);
  std::size_t turned = 0, stayed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    for (const Start& s : starts(rng)) {
      // The third argument makes the second mesh use the side map from the start, as the next line
      // confirms.
      TriMesh linked(s.pts, s.corners), map(s.pts, s.corners, false);
      ASSERT_FALSE(map.linked());
      if (trial % 2) linked.accept_flip = map.accept_flip = picky;
      // Some starts are defective enough to be unlinked from the beginning; they must not count as
      // having turned on the way.
      const bool was_linked = linked.linked();
      std::vector<SideAt> in_linked, in_map;
      for (int step = 0; step < 60; ++step) {
        const std::string at = std::string(s.name) + ", trial " + std::to_string(trial) + ", step " + std::to_string(step);
        // Attached again at every step because the direct flips and triangle replacements below
        // detach both lists.
        linked.entered = &in_linked, map.entered = &in_map;
        in_linked.clear(), in_map.clear();
        const double r = unit(rng);
        // Taken from the map mesh only; the comparison after the previous step has shown that the
        // linked mesh has the same edges.
        const auto inner = map.interior_edges();
        // Both meshes take the same edit; an edit that fails must fail alike on both, and ends the trial.
        std::function<void(TriMesh&)> edit;
        // Shares of the steps: 35% edge splits, 25% triangle splits, 8% plain and 7% hinted
        // legalizing, 20% direct flips, 5% triangle replacement. Without interior edges the first
        // share falls through to triangle splits.
        if (r < 0.35 && !inner.empty()) {
          const Side e = inner[rng() % inner.size()];
          const double f = along(rng);
          const Vec2 q = map.points[e.first] + (map.points[e.second] - map.points[e.first]) * f;
          // Captures by value, so the random choices are fixed once and both runs of the edit get
          // identical input.
          edit = [=](TriMesh& m) { m.split_edge_at(e.first, e.second, q.x, q.y); };
        } else if (r < 0.6) {
          const std::size_t t = rng() % map.tris.size();
          const Tri p = map.tris[t];
          const Vec2 g = (map.points[p[0]] + map.points[p[1]] + map.points[p[2]]) / 3;
          edit = [=](TriMesh& m) { m.split_triangle_at(t, g.x, g.y); };
        } else if (r < 0.68) {
          edit = [=](TriMesh& m) {
            // A fresh copy for each run, since the first mesh uses up its list and would leave the
            // second nothing to do.
            auto sides = inner;
            m.legalize(sides);
          };
        } else if (r < 0.75) {
          // Hints are only tried: any triangle, even one out of range, must give the same flips.
          std::vector<SideAt> hinted;
          for (const Side& e : inner)
            hinted.push_back({static_cast<std::uint32_t>(e.first), static_cast<std::uint32_t>(e.second),
                              static_cast<std::uint32_t>(rng() % (map.tris.size() + 2))});
          edit = [=](TriMesh& m) {
            auto sides = hinted;
            m.legalize(sides);
          };
        } else if (r < 0.95 && !inner.empty()) {
          linked.entered = map.entered = nullptr;
          const Side e = inner[rng() % inner.size()];
          const std::size_t t = *map.tri_of(e.first, e.second), n = *map.tri_of(e.second, e.first);
          const Tri& pt = map.tris[t];
          const Tri& pn = map.tris[n];
          // The corner opposite the edge is the sum of the three corners less the two ends: for
          // triangle 4, 9, 2 and edge 4-9, 15 - 13 = 2.
          const std::size_t c = pt[0] + pt[1] + pt[2] - e.first - e.second, d = pn[0] + pn[1] + pn[2] - e.first - e.second;
          if (c >= map.points.size() || d >= map.points.size()) continue;
          // Replaces the edge by c-d whatever the shape. For the square with edge 0-2, c is 3 and
          // d is 1, giving 3, 0, 1 and 1, 2, 3. On other shapes the result may be folded, which is
          // welcome here.
          edit = [=](TriMesh& m) { m.flip_pair(t, n, {c, e.first, d}, {d, e.second, c}); };
        } else {
          linked.entered = map.entered = nullptr;
          const std::size_t t = rng() % map.tris.size();
          // The corners may repeat or lie far apart, which breaks the pairing of sides and pushes
          // a linked mesh to the map.
          const Tri p{rng() % map.points.size(), rng() % map.points.size(), rng() % map.points.size()};
          edit = [=](TriMesh& m) { m.set(t, p); };
        }
        if (!edit) continue;
        // Turns the outcome into a string, empty for success, so that one comparison covers both
        // whether an edit failed and with which message.
        auto fails = [&](TriMesh& m) -> std::string {
          try {
            edit(m);
          } catch (const base::InternalError& e) {
            return e.what();
          }
          return "";
        };
        const auto before = map.tris;
        std::vector<std::uint64_t> touched_linked, touched_map;
        linked.touched = &touched_linked, map.touched = &touched_map;
        const std::string failed = fails(linked);
        ASSERT_EQ(failed, fails(map)) << at;
        linked.touched = map.touched = nullptr;
        if (!failed.empty()) break;
        // Every triangle written with other corners, or added, is marked as touched.
        for (std::size_t t = 0; t < map.tris.size(); ++t) {
          // The size test comes first because triangles added by the edit have no earlier state to
          // compare with.
          if (t < before.size() && before[t] == map.tris[t]) continue;
          // One bit per triangle in 64-bit words: triangle 70 is bit 6 of word 1. The vector may
          // end early, so its size is checked before the word is read. Extra marks are allowed.
          for (const auto* touched : {&touched_linked, &touched_map})
            ASSERT_TRUE(t / 64 < touched->size() && ((*touched)[t / 64] >> (t % 64) & 1)) << at << ": triangle " << t;
        }
        expect_same(linked, map, at);
        ASSERT_EQ(listed(in_linked), listed(in_map)) << at;
        // A fatal failure inside expect_same leaves only that helper, so the test itself has to
        // stop here.
        if (HasFatalFailure()) return;
      }
      if (was_linked) (linked.linked() ? stayed : turned) += 1;
    }
  }
  // Both ways were taken: some meshes kept their links to the end, others turned to the map on the way.
  EXPECT_GT(stayed, 0u);
  EXPECT_GT(turned, 0u);
}

// A clean mesh keeps its links through splits and flips.
TEST(TriMesh, CleanMeshesStayLinked) {
  TriMesh m({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
  EXPECT_TRUE(m.linked());
  m.split_edge_at(0, 2, 0.5, 0.5);
  m.split_triangle_at(0, 0.6, 0.3);
  auto sides = m.interior_edges();
  m.legalize(sides);
  EXPECT_TRUE(m.linked());
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  // Two copies of one triangle repeat every directed side, so this mesh cannot be linked even at
  // construction.
  EXPECT_FALSE(TriMesh({{0, 0}, {1, 0}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 1, 2}).linked());
}

}  // namespace linked_vs_map

namespace side_sorting {

// Sorting listed sides against a plain sort: every distinct side once, ascending, with the hint of one of its copies.
TEST(SortSides, DistinctSidesAscendingAgainstAPlainSort) {
  std::mt19937_64 rng(23);
  // Kept across trials on purpose: the next call gets a vector filled for another number of points
  // and must not be misled by what is left in it.
  std::vector<std::uint32_t> start;
  for (int trial = 0; trial < 200; ++trial) {
    // With a single point every side is dropped below as a == b, so empty input is covered too.
    const std::size_t points = 1 + rng() % 40, count = rng() % 120;
    std::vector<SideAt> in;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t a = static_cast<std::uint32_t>(rng() % points), b = static_cast<std::uint32_t>(rng() % points);
      if (a == b) continue;
      // Sides go in with the smaller index first, so both directions of an edge count as the same
      // side.
      if (a > b) std::swap(a, b);
      in.push_back({a, b, static_cast<std::uint32_t>(rng() % 1000)});
    }
    std::vector<Side> want;
    for (const SideAt& s : in) want.emplace_back(s.a, s.b);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    // The unsorted original is needed later to look up hints, whatever the sort does to the list
    // it is given.
    auto copy = in;
    std::vector<SideAt> out;
    cadkernel::tess::trimesh::sort_sides(copy, points, out, start);
    std::vector<Side> got;
    for (const SideAt& s : out) {
      got.emplace_back(s.a, s.b);
      // The hint must come from a copy of the same side; which copy is left open.
      const bool listed = std::any_of(in.begin(), in.end(), [&](const SideAt& x) { return x.a == s.a && x.b == s.b && x.t == s.t; });
      EXPECT_TRUE(listed) << "trial " << trial << ": hint " << s.t << " of " << s.a << "-" << s.b;
    }
    EXPECT_EQ(got, want) << "trial " << trial;
  }
}

}  // namespace side_sorting

namespace in_circle_bits {

// The in-circle terms, worked two lanes at a time, have the bits of the plain formula, order of sums included,
// on points of every scale and offset, cocircular ones, repeated ones, and infinities and NaNs.
TEST(InCircle, TermsHaveTheBitsOfThePlainFormula) {
  auto plain = [](Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    // Moves d to the origin, so the determinant needs only differences and the squared lengths of
    // three vectors.
    const Vec2 ad = a - d, bd = b - d, cd = c - d;
    const double la = ad.x * ad.x + ad.y * ad.y, lb = bd.x * bd.x + bd.y * bd.y, lc = cd.x * cd.x + cd.y * cd.y;
    const double x = bd.x * cd.y - bd.y * cd.x, y = cd.x * ad.y - cd.y * ad.x, z = ad.x * bd.y - ad.y * bd.x;
    double w2 = la;
    // The form of these comparisons matters for NaN: a NaN in la stays, since nothing compares
    // greater, while a NaN in lb or lc is passed over. A max with other NaN rules would give other
    // bits.
    if (w2 < lb) w2 = lb;
    if (w2 < lc) w2 = lc;
    // Summed from left to right. Floating-point addition is not associative, so another grouping
    // could change the last bits.
    return cadkernel::tess::trimesh::InCircle{la * x + lb * y + lc * z, w2};
  };
  // Comparing bits tells 0.0 from -0.0, which == would not. All NaNs count as equal, whatever
  // their payload.
  auto same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || (x != x && y != y); };
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-30.0, 30.0), angle(0.0, 6.283185307179586);
  // Includes a subnormal number, and 1e300, whose square overflows to infinity.
  const double odd[] = {0.0, -0.0, 1e-310, INFINITY, -INFINITY, NAN, 1e300};
  for (int trial = 0; trial < 200000; ++trial) {
    std::array<Vec2, 4> p;
    // Scale and shift are drawn independently from 2^-30 to 2^30, so the points may be tiny
    // against their offset and lose most of their digits in the differences.
    const double scale = std::exp2(exponent(rng)), shift = std::exp2(exponent(rng)) * unit(rng);
    const int kind = trial % 4;
    for (int i = 0; i < 4; ++i) {
      if (kind == 0) {
        p[i] = {shift + scale * unit(rng), shift + scale * unit(rng)};
      } else if (kind == 1) {
        // On one circle: the determinant is rounding noise about zero.
        const double t = angle(rng);
        p[i] = {shift + scale * std::cos(t), shift + scale * std::sin(t)};
      } else if (kind == 2) {
        // Small integers: exact, with repeated and cocircular points often.
        p[i] = {double(rng() % 4), double(rng() % 4)};
      } else {
        // Each coordinate has one chance in three of being a special value, so ordinary and
        // special numbers meet in the same product.
        p[i] = {rng() % 3 == 0 ? odd[rng() % 7] : unit(rng), rng() % 3 == 0 ? odd[rng() % 7] : unit(rng)};
      }
    }
    const auto got = cadkernel::tess::trimesh::in_circle_terms(p[0], p[1], p[2], p[3]);
    const auto want = plain(p[0], p[1], p[2], p[3]);
    ASSERT_TRUE(same(got.det, want.det) && same(got.w2, want.w2))
        << "trial " << trial << ": det " << got.det << " against " << want.det << ", w2 " << got.w2 << " against " << want.w2;
  }
}

}  // namespace in_circle_bits
