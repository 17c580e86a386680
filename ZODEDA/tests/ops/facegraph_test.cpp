// Loop tracing and grouping: hand-built half-edge sets on a plane and a cone, and random cell regions
// whose boundary loops are checked against a flood fill of the cells.
#include "cadkernel/ops/facegraph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::facegraph::group_loops;
using cadkernel::ops::facegraph::Loop;
using cadkernel::ops::facegraph::trace_loops;
using cadkernel::topo::Coedge;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using Ring = std::vector<std::size_t>;
using cadkernel::math::PI;

// Straight edges between points of the plane z = 0, made on first use and stored from the smaller index.
struct Graph {
  Solid solid;
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> edge_of;

  explicit Graph(const std::vector<Vec2>& pts) {
    for (Vec2 p : pts) solid.vertices.push_back({p.x, p.y, 0.0});
  }
  Coedge half(std::size_t a, std::size_t b) {
    const auto key = std::minmax(a, b);
    auto it = edge_of.find(key);
    if (it == edge_of.end()) {
      const Vec3 p = solid.vertices[key.first], q = solid.vertices[key.second];
      solid.edges.push_back(Edge{Curve::Line{p, (q - p).unit()}, 0.0, p.distance(q), key.first, key.second});
      it = edge_of.emplace(key, solid.edges.size() - 1).first;
    }
    return {it->second, a < b};
  }
  // The half-edges around the ring, closing back to its first point.
  Loop ring(const Ring& r) {
    Loop out;
    for (std::size_t i = 0; i < r.size(); ++i) out.push_back(half(r[i], r[(i + 1) % r.size()]));
    return out;
  }
  std::size_t start_of(Coedge c) const {
    const Edge& e = solid.edges[c.edge];
    return c.fwd ? e.v0 : e.v1;
  }
  Ring starts(const Loop& l) const {
    Ring out;
    for (Coedge c : l) out.push_back(start_of(c));
    return out;
  }
};

Face plane_face(bool reversed) { return Face{Surface::Plane{Frame{}}, {}, {}, 1, reversed}; }

Loop concat(std::initializer_list<Loop> parts) {
  Loop out;
  for (const Loop& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Points of a 4 × 3 grid: grid_at(x, y) at (x, y).
constexpr std::size_t grid_at(std::size_t x, std::size_t y) { return x + 4 * y; }
std::vector<Vec2> grid_points() {
  std::vector<Vec2> out;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) out.push_back({static_cast<double>(x), static_cast<double>(y)});
  return out;
}

TEST(TraceLoops, CasesOnAPlane) {
  struct Case {
    std::string name;
    std::function<Loop(Graph&)> half_edges;
    bool reversed;
    std::vector<Ring> loops;  // start vertices of each traced loop
  };
  const Ring sq{grid_at(0, 0), grid_at(1, 0), grid_at(1, 1), grid_at(0, 1)};
  const Ring upper{grid_at(0, 1), grid_at(1, 1), grid_at(1, 2), grid_at(0, 2)};
  const Ring cw_a{grid_at(0, 0), grid_at(0, 1), grid_at(1, 1), grid_at(1, 0)},
      cw_b{grid_at(1, 1), grid_at(1, 2), grid_at(2, 2), grid_at(2, 1)};
  const std::vector<Case> cases = {
      {"nothing", [](Graph&) { return Loop{}; }, false, {}},
      {"one edge both ways",
       [](Graph& g) {
         return Loop{g.half(grid_at(0, 0), grid_at(1, 0)), g.half(grid_at(1, 0), grid_at(0, 0))};
       },
       false,
       {}},
      {"chains hanging off a loop",
       [&](Graph& g) {
         return concat({Loop{g.half(grid_at(1, 0), grid_at(2, 0)), g.half(grid_at(2, 0), grid_at(1, 0)),
                             g.half(grid_at(3, 0), grid_at(2, 0)), g.half(grid_at(2, 0), grid_at(3, 0)),
                             g.half(grid_at(1, 1), grid_at(2, 1))},
                        g.ring(sq)});
       },
       false,
       {sq}},
      {"one-way chain into a later loop",
       [&](Graph& g) {
         return concat({Loop{g.half(grid_at(2, 0), grid_at(1, 0))}, g.ring(sq)});
       },
       false,
       {}},
      {"loop before a chain into it",
       [&](Graph& g) {
         return concat({g.ring(sq), Loop{g.half(grid_at(2, 0), grid_at(1, 0))}});
       },
       false,
       {sq}},
      {"figure eight",
       [&](Graph& g) {
         return concat({g.ring(sq), g.ring({grid_at(1, 1), grid_at(2, 1), grid_at(2, 2), grid_at(1, 2)})});
       },
       false,
       {sq, {grid_at(1, 1), grid_at(2, 1), grid_at(2, 2), grid_at(1, 2)}}},
      {"clockwise figure eight seen from behind",
       [&](Graph& g) {
         return concat({g.ring(cw_a), g.ring(cw_b)});
       },
       true,
       {cw_a, cw_b}},
      {"clockwise figure eight walks through the pinch",
       [&](Graph& g) {
         return concat({g.ring(cw_a), g.ring(cw_b)});
       },
       false,
       {{grid_at(0, 0), grid_at(0, 1), grid_at(1, 1), grid_at(1, 2), grid_at(2, 2), grid_at(2, 1), grid_at(1, 1),
         grid_at(1, 0)}}},
      {"walk into an earlier loop",
       [&](Graph& g) {
         return concat({g.ring(upper), g.ring({grid_at(1, 0), grid_at(1, 1), grid_at(2, 1), grid_at(2, 0)})});
       },
       false,
       {upper}},
  };
  for (const Case& c : cases) {
    Graph g(grid_points());
    const Loop in = c.half_edges(g);
    std::vector<Ring> got;
    for (const Loop& l : trace_loops(g.solid, plane_face(c.reversed), in)) got.push_back(g.starts(l));
    EXPECT_EQ(got, c.loops) << c.name;
  }
}

TEST(TraceLoops, ClosedEdgeIsALoopOfItsOwn) {
  Graph g(grid_points());
  const Loop dangling{g.half(grid_at(2, 0), grid_at(3, 0))};
  g.solid.edges.push_back(
      Edge{Curve::Circle{Frame{{2.5, 2.0, 0.0}}, 0.5}, 0.0, 2.0 * PI, grid_at(3, 2), grid_at(3, 2)});
  const Coedge circle{g.solid.edges.size() - 1, true};
  const auto loops = trace_loops(g.solid, plane_face(false), concat({dangling, Loop{circle}}));
  EXPECT_EQ(loops, std::vector<Loop>{Loop{circle}});
}

// Two triangles of a cone meeting only at its apex, where the surface has no normal: the normal is taken
// from the faces around it, and each walk stays on its own triangle.
TEST(TraceLoops, TrianglesMeetingAtAConeApex) {
  Solid s;
  s.vertices = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}, {0, -1, 1}};
  const Frame rim{{0, 0, 1}};
  for (std::size_t k = 0; k < 4; ++k)
    s.edges.push_back(Edge{Curve::Line{{}, s.vertices[k + 1].unit()}, 0.0, std::sqrt(2.0), 0, k + 1});
  for (std::size_t k = 0; k < 4; ++k)
    s.edges.push_back(Edge{Curve::Circle{rim, 1.0}, k * PI / 2, (k + 1) * PI / 2, k + 1, (k + 1) % 4 + 1});
  const Loop t1{{1, true}, {4, false}, {0, false}}, t2{{3, true}, {6, false}, {2, false}};
  const Face cone{Surface::Cone{rim, 1.0, PI / 4}, {}, {}, 1, false};
  EXPECT_EQ(trace_loops(s, cone, concat({t1, t2})), (std::vector<Loop>{t1, t2}));
}

TEST(GroupLoops, OuterLoopsAndTheirHoles) {
  const std::vector<Vec2> pts = {{0, 0},   {6, 0},   {6, 6},  {0, 6},  // big
                                 {1, 1},   {5, 1},   {5, 5},  {1, 5},  // middle
                                 {2, 2},   {4, 2},   {4, 4},  {2, 4},  // small
                                 {8, 8},   {9, 8},   {9, 9},  {8, 9},  // far off
                                 {2.9, 0}, {3.1, 0}, {3, 4.5}};        // notch on the big square's bottom
  const Ring big{0, 1, 2, 3}, middle{4, 5, 6, 7}, small_cw{8, 11, 10, 9}, far_cw{12, 15, 14, 13};
  struct Case {
    std::string name;
    std::vector<Ring> loops;
    bool reversed;
    std::vector<std::vector<std::size_t>> groups;  // input loop numbers
  };
  const std::vector<Case> cases = {
      {"square with a hole", {big, small_cw}, false, {{0, 1}}},
      {"hole goes to the inner of two nested squares", {small_cw, big, middle}, false, {{1}, {2, 0}}},
      {"a hole outside every outer loop is dropped", {big, far_cw}, false, {{0}}},
      {"reversed face swaps outer and hole", {big, small_cw}, true, {{1}}},
      {"a loop sharing an edge with the outer loop is not its hole",
       {{0, 16, 17, 1, 2, 3}, {16, 18, 17}},
       false,
       {{0}}},
  };
  for (const Case& c : cases) {
    Graph g(pts);
    std::vector<Loop> loops;
    for (const Ring& r : c.loops) loops.push_back(g.ring(r));
    std::vector<std::vector<Loop>> want;
    for (const auto& grp : c.groups) {
      want.emplace_back();
      for (std::size_t i : grp) want.back().push_back(loops[i]);
    }
    EXPECT_EQ(group_loops(g.solid, plane_face(c.reversed), loops, 1e-3), want) << c.name;
  }
}

// Random sets of unit cells: the boundary half-edges between filled and empty cells, shuffled, must trace
// into loops using every one of them; grouping must give one group per edge-connected set of cells holding
// exactly its area, and as many holes as there are enclosed corner-connected sets of empty cells.
TEST(TraceAndGroup, CellRegionsMatchAFloodFill) {
  constexpr int W = 9, H = 8;
  std::mt19937_64 rng(20240611);
  std::vector<Vec2> pts;
  for (int y = 0; y <= H; ++y)
    for (int x = 0; x <= W; ++x) pts.push_back({static_cast<double>(x), static_cast<double>(y)});
  const auto pt = [](int x, int y) { return static_cast<std::size_t>(x + (W + 1) * y); };

  for (int round = 0; round < 150; ++round) {
    // Cells padded by one empty ring: cell (x, y) at index (x + 1) + (W + 2)(y + 1).
    std::vector<int> filled((W + 2) * (H + 2), 0);
    const auto at = [&](int x, int y) -> int& { return filled[(x + 1) + (W + 2) * (y + 1)]; };
    const double share = 0.35 + 0.3 * (round % 3);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) at(x, y) = std::uniform_real_distribution<double>(0, 1)(rng) < share;

    // Component labels: filled cells through sides, empty cells through sides and corners.
    std::vector<int> label(filled.size(), -1);
    std::vector<int> sizes;
    int empty_sets = 0;
    for (int y = -1; y <= H; ++y)
      for (int x = -1; x <= W; ++x) {
        const int i = (x + 1) + (W + 2) * (y + 1);
        if (label[i] >= 0) continue;
        const bool full = filled[i];
        const int id = full ? static_cast<int>(sizes.size()) : 1000 + empty_sets;
        if (full)
          sizes.push_back(0);
        else
          ++empty_sets;
        std::vector<std::pair<int, int>> stack{{x, y}};
        label[i] = id;
        while (!stack.empty()) {
          const auto [cx, cy] = stack.back();
          stack.pop_back();
          if (full) ++sizes[id];
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              if ((dx == 0 && dy == 0) || (full && dx != 0 && dy != 0)) continue;
              const int nx = cx + dx, ny = cy + dy;
              if (nx < -1 || ny < -1 || nx > W || ny > H) continue;
              const int j = (nx + 1) + (W + 2) * (ny + 1);
              if (label[j] >= 0 || filled[j] != full) continue;
              label[j] = id;
              stack.push_back({nx, ny});
            }
        }
      }

    Graph g(pts);
    Loop half_edges;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (!at(x, y)) continue;
        const std::size_t c[4] = {pt(x, y), pt(x + 1, y), pt(x + 1, y + 1), pt(x, y + 1)};
        const int nb[4][2] = {{x, y - 1}, {x + 1, y}, {x, y + 1}, {x - 1, y}};
        for (int k = 0; k < 4; ++k)
          if (!at(nb[k][0], nb[k][1])) half_edges.push_back(g.half(c[k], c[(k + 1) % 4]));
      }
    std::shuffle(half_edges.begin(), half_edges.end(), rng);

    const Face face = plane_face(false);
    const auto loops = trace_loops(g.solid, face, half_edges);
    std::size_t traced = 0;
    for (const Loop& l : loops) {
      traced += l.size();
      for (std::size_t i = 0; i < l.size(); ++i) {
        const Coedge a = l[i], b = l[(i + 1) % l.size()];
        const Edge& ea = g.solid.edges[a.edge];
        ASSERT_EQ(a.fwd ? ea.v1 : ea.v0, g.start_of(b)) << "round " << round;
      }
    }
    ASSERT_EQ(traced, half_edges.size()) << "round " << round;

    const auto groups = group_loops(g.solid, face, loops, 1e-3);
    ASSERT_EQ(groups.size(), sizes.size()) << "round " << round;
    const auto area = [&](const Loop& l) {
      double a = 0.0;
      for (Coedge c : l) {
        const Vec3 p = g.solid.vertices[g.start_of(c)];
        const Edge& e = g.solid.edges[c.edge];
        const Vec3 q = g.solid.vertices[c.fwd ? e.v1 : e.v0];
        a += 0.5 * (p.x * q.y - q.x * p.y);
      }
      return a;
    };
    std::size_t holes = 0;
    for (const auto& grp : groups) {
      // The cell left of the outer loop's first half-edge names the component.
      const Coedge c = grp[0][0];
      const Vec3 p = g.solid.vertices[g.start_of(c)];
      const Edge& e = g.solid.edges[c.edge];
      const Vec3 q = g.solid.vertices[c.fwd ? e.v1 : e.v0];
      const Vec3 m = 0.5 * (p + q), d = q - p;
      const int cx = static_cast<int>(std::floor(m.x - 0.5 * d.y)), cy = static_cast<int>(std::floor(m.y + 0.5 * d.x));
      const int comp = label[(cx + 1) + (W + 2) * (cy + 1)];
      double sum = area(grp[0]);
      for (std::size_t h = 1; h < grp.size(); ++h) sum += area(grp[h]);
      EXPECT_EQ(sum, sizes[comp]) << "round " << round;
      holes += grp.size() - 1;
    }
    EXPECT_EQ(holes, static_cast<std::size_t>(empty_sets - 1)) << "round " << round;
  }
}

// One edge walked both ways is pruned and a chain into a later loop makes one open walk of five.
void trace_with_diagnostics() {
  Graph g(grid_points());
  const Ring sq{grid_at(0, 0), grid_at(1, 0), grid_at(1, 1), grid_at(0, 1)};
  const Loop in = concat({Loop{g.half(grid_at(2, 2), grid_at(3, 2)), g.half(grid_at(3, 2), grid_at(2, 2)),
                               g.half(grid_at(2, 0), grid_at(1, 0))},
                          g.ring(sq)});
  EXPECT_TRUE(trace_loops(g.solid, plane_face(false), in).empty());
}

// The switch is read once per process, so the lines are checked in a fresh child that sees the variable.
TEST(TraceLoopsDeathTest, DiagnosticLinesOnlyWithTheSwitch) {
  if (!cadkernel::debug_enabled()) {
    testing::internal::CaptureStderr();
    trace_with_diagnostics();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("CADKERNEL_DEBUG", "1", 1);
  EXPECT_EXIT(
      {
        trace_with_diagnostics();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^   pruned 2 dangling half-edges\n   open walk of 5 half-edges discarded\n$");
  unsetenv("CADKERNEL_DEBUG");
}

}  // namespace
