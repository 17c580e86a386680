// The partition tree: coplanar polygons in one node, touching and cut polygons with their segments, the
// splitter candidates, painting back to front from random eyes against a brute-force occlusion test, the
// partition bound, a 100,000-step staircase; and the far cap of previews.
#include <gtest/gtest.h>

#include <random>

#include "ombric_core/scene.hpp"
#include "tarnel_fe/viewport/bsp.hpp"
#include "tarnel_fe/viewport/cap.hpp"

namespace bsp_test {

namespace bsp = tarnel_fe::viewport::bsp;
using bsp::P3;
using BspPoly = bsp::Poly<int>;
using BspNode = bsp::Node<int>;

P3 bsp_sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 bsp_cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double bsp_dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A polygon of the points with the plane through its first three, tag `tag`.
BspPoly poly_of(std::vector<P3> pts, int tag = 0) {
  BspPoly p;
  p.points = std::move(pts);
  p.attrs.assign(p.points.size(), {0, 0, 0});
  P3 n = bsp_cross(bsp_sub(p.points[1], p.points[0]), bsp_sub(p.points[2], p.points[0]));
  const double l = std::sqrt(bsp_dot(n, n));
  n = {n[0] / l, n[1] / l, n[2] / l};
  p.normal = n;
  p.d = bsp_dot(n, p.points[0]);
  p.tag = tag;
  return p;
}

// A horizontal square at height z.
BspPoly flat_at(double z, int tag) { return poly_of({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, tag); }

void each_node(const BspNode* n, const auto& f) {
  std::vector<const BspNode*> stack{n};
  while (!stack.empty()) {
    const BspNode* x = stack.back();
    stack.pop_back();
    if (x == nullptr) continue;
    f(*x);
    stack.push_back(x->front.get());
    stack.push_back(x->back.get());
  }
}

TEST(Bsp, CoplanarTouchingAndCutPolygons) {
  std::uint64_t count = 5;
  EXPECT_EQ(bsp::build<int>({}, count), nullptr);
  EXPECT_EQ(count, 5u);
  // One plane, facing both ways: one node.
  BspPoly up = poly_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
  BspPoly down = poly_of({{2, 2, 0}, {2, 3, 0}, {3, 2, 0}}, 2);
  count = 0;
  auto both = bsp::build<int>({up, down}, count);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->polys.size(), 2u);
  EXPECT_FALSE(both->front || both->back);
  EXPECT_EQ(count, 2u);
  // Touching the plane at one corner and otherwise in front: whole, in front.
  const BspPoly touch = poly_of({{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}, 3);
  count = 0;
  auto t = bsp::build<int>({up, touch}, count);
  ASSERT_TRUE(t->front);
  EXPECT_EQ(t->front->polys[0], touch);
  EXPECT_FALSE(t->back);
  // A square cut through two corners by the plane x = y: two triangles that keep them, segments shared out.
  const BspPoly wall = poly_of({{0, 0, -5}, {1, 1, -5}, {0, 0, -6}}, 4);
  BspPoly square = poly_of({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 5);
  square.segments = {{{-1, -1, 0}, {1, -1, 0}, 7}, {{1, -1, 0}, {1, 1, 0}, 8}, {{-1, 1, 0}, {1, -1, 0}, 9}};
  count = 0;
  auto c = bsp::build<int>({wall, square}, count);
  ASSERT_TRUE(c->front && c->back);
  EXPECT_EQ(count, 3u);
  for (const BspNode* piece : {c->front.get(), c->back.get()}) {
    ASSERT_EQ(piece->polys.size(), 1u);
    const BspPoly& q = piece->polys[0];
    EXPECT_EQ(q.points.size(), 3u);
    EXPECT_EQ(q.tag, 5);
    EXPECT_EQ(q.normal, square.normal);
    EXPECT_NE(std::find(q.points.begin(), q.points.end(), P3{-1, -1, 0}), q.points.end());
    EXPECT_NE(std::find(q.points.begin(), q.points.end(), P3{1, 1, 0}), q.points.end());
  }
  // The wall faces (−1, 1, 0): (1, −1) lies behind, so both its sides go back; the diagonal is cut at (0, 0),
  // its half from (−1, 1) going front.
  const auto& fs = c->front->polys[0].segments;
  const auto& bs = c->back->polys[0].segments;
  EXPECT_EQ(bs.size(), 3u);
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_EQ(fs[0].id, 9u);
  EXPECT_EQ(fs[0].a, (P3{-1, 1, 0}));
  EXPECT_NEAR(fs[0].b[0], 0, 1e-12);
  EXPECT_NEAR(fs[0].b[1], 0, 1e-12);
  // A two-point polygon crossing the plane: two three-point pieces, the crossing twice in each.
  BspPoly stick;
  stick.points = {{-1, 0, 0}, {1, 0, 0}};
  stick.attrs = {{0, 0, 0}, {2, 4, 6}};
  const BspPoly yz = poly_of({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 6);
  count = 0;
  auto s = bsp::build<int>({yz, stick}, count);
  ASSERT_TRUE(s->front && s->back);
  for (const BspNode* piece : {s->front.get(), s->back.get()}) {
    ASSERT_EQ(piece->polys[0].points.size(), 3u);
    int at_zero = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      if (piece->polys[0].points[i] == P3{0, 0, 0}) {
        ++at_zero;
        EXPECT_EQ(piece->polys[0].attrs[i], (bsp::A3{1, 2, 3}));
      }
    }
    EXPECT_EQ(at_zero, 2);
  }
}

TEST(Bsp, SplitterCandidates) {
  // Horizontal squares at the heights given per index; the splitter is the root's plane.
  const auto root_height = [](const std::vector<double>& heights) {
    std::vector<BspPoly> list;
    for (std::size_t i = 0; i < heights.size(); ++i) list.push_back(flat_at(heights[i], int(i)));
    std::uint64_t count = 0;
    auto root = bsp::build(std::move(list), count);
    EXPECT_EQ(count, heights.size());
    return root->d;
  };
  // Far from the middle everywhere but at `good` (second best) and `best` (the middle itself).
  const auto layout = [](std::size_t n, std::size_t good, std::size_t best) {
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) h[i] = i % 2 ? 1000.0 + i : -1000.0 - double(i);
    h[best] = 0.0;
    h[good] = 0.5;
    return h;
  };
  // 24 polygons: candidates 0, 2, …, 22; index 14 is one, 13 is not.
  EXPECT_EQ(root_height(layout(24, 14, 13)), 0.5);
  // 40 polygons: 0, 3, …, 33; 36 is past the twelfth candidate.
  EXPECT_EQ(root_height(layout(40, 33, 36)), 0.5);
  EXPECT_EQ(root_height(layout(40, 30, 31)), 0.5);
  // 20 polygons: the first twelve.
  EXPECT_EQ(root_height(layout(20, 11, 12)), 0.5);
  EXPECT_EQ(root_height(layout(20, 12, 11)), 0.0);
  // Ties keep the earlier candidate; two polygons take the first.
  EXPECT_EQ(root_height({1, 2, 3, 4}), 2);
  EXPECT_EQ(root_height({9, 1}), 9);
}

// Is x inside the convex polygon p, at least `margin` from its sides?
bool bsp_inside(const BspPoly& p, const P3& x, double margin) {
  const std::size_t k = p.points.size();
  for (std::size_t i = 0; i < k; ++i) {
    const P3 e = bsp_sub(p.points[(i + 1) % k], p.points[i]);
    const P3 c = bsp_cross(e, bsp_sub(x, p.points[i]));
    const double len = std::sqrt(bsp_dot(e, e));
    if (bsp_dot(c, p.normal) / len < margin) return false;
  }
  return true;
}

// The pieces in back-to-front order for the eye.
std::vector<const BspPoly*> painted(const BspNode* root, const P3& eye) {
  std::vector<const BspPoly*> out;
  struct Visit {
    const BspNode* node;
    bool draw;
  };
  std::vector<Visit> stack{{root, false}};
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    if (v.node == nullptr) continue;
    if (v.draw) {
      for (const BspPoly& p : v.node->polys) out.push_back(&p);
      continue;
    }
    const bool in_front = bsp_dot(v.node->normal, eye) - v.node->d > 0;
    const BspNode* near = in_front ? v.node->front.get() : v.node->back.get();
    const BspNode* far = in_front ? v.node->back.get() : v.node->front.get();
    stack.push_back({near, false});
    stack.push_back({v.node, true});
    stack.push_back({far, false});
  }
  return out;
}

TEST(Bsp, PaintingBackToFrontNeverDrawsOverANearerPolygon) {
  std::mt19937 rng(121);
  std::uniform_real_distribution<double> u(-10, 10);
  std::normal_distribution<double> g;
  for (int round = 0; round < 8; ++round) {
    std::vector<BspPoly> list;
    // Counter-clockwise seen from either side does not matter: the test only uses planes and interiors.
    while (list.size() < 24) {
      const P3 a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)}, c{u(rng), u(rng), u(rng)};
      const P3 n = bsp_cross(bsp_sub(b, a), bsp_sub(c, a));
      if (bsp_dot(n, n) < 1.0) continue;
      list.push_back(poly_of({a, b, c}, int(list.size())));
    }
    std::uint64_t count = 0;
    const auto root = bsp::build(list, count);
    // The partition bound holds at every node.
    each_node(root.get(), [&](const BspNode& n) {
      each_node(n.front.get(), [&](const BspNode& m) {
        for (const auto& p : m.polys)
          for (const auto& q : p.points) ASSERT_GE(bsp_dot(n.normal, q) - n.d, -1e-4);
      });
      each_node(n.back.get(), [&](const BspNode& m) {
        for (const auto& p : m.polys)
          for (const auto& q : p.points) ASSERT_LE(bsp_dot(n.normal, q) - n.d, 1e-4);
      });
    });
    std::uint64_t stored = 0;
    each_node(root.get(), [&](const BspNode& n) { stored += n.polys.size(); });
    EXPECT_EQ(stored, count);
    for (int e = 0; e < 12; ++e) {
      P3 eye{g(rng), g(rng), g(rng)};
      const double l = std::sqrt(bsp_dot(eye, eye));
      eye = {eye[0] * 40 / l, eye[1] * 40 / l, eye[2] * 40 / l};
      const auto order = painted(root.get(), eye);
      ASSERT_EQ(order.size(), count);
      // A later piece must not lie behind an earlier one along any ray through its interior.
      for (std::size_t j = 0; j < order.size(); ++j) {
        const BspPoly& later = *order[j];
        P3 centre{0, 0, 0};
        for (const P3& q : later.points)
          for (int k = 0; k < 3; ++k) centre[k] += q[k] / double(later.points.size());
        std::vector<P3> samples{centre};
        for (const P3& q : later.points)
          samples.push_back({centre[0] + (q[0] - centre[0]) * 0.8, centre[1] + (q[1] - centre[1]) * 0.8,
                             centre[2] + (q[2] - centre[2]) * 0.8});
        for (std::size_t i = 0; i < j; ++i) {
          const BspPoly& earlier = *order[i];
          for (const P3& q : samples) {
            const P3 dir = bsp_sub(q, eye);
            const double den = bsp_dot(earlier.normal, dir);
            if (std::abs(den) < 1e-12) continue;
            const double t = (earlier.d - bsp_dot(earlier.normal, eye)) / den;
            if (!(t > 0 && t < 1 - 1e-6)) continue;
            const P3 hit{eye[0] + dir[0] * t, eye[1] + dir[1] * t, eye[2] + dir[2] * t};
            EXPECT_FALSE(
                bsp_inside(earlier, hit, 1e-6) ||
                bsp_inside(poly_of(std::vector<P3>(earlier.points.rbegin(), earlier.points.rend())), hit, 1e-6))
                << "round " << round << " eye " << e << ": piece " << j << " drawn after nearer piece " << i;
          }
        }
      }
    }
  }
}

TEST(Bsp, DeepStaircaseBuildsAndFreesWithoutRecursion) {
  // 50,000 treads and 50,000 risers climbing along x; neighbours touch along their shared edges.
  std::vector<BspPoly> steps;
  constexpr int STEPS = 50'000;
  steps.reserve(2 * STEPS);
  for (int i = 0; i < STEPS; ++i) {
    const double x = i, z = i;
    steps.push_back(poly_of({{x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z}, {x, 1, z}}, 2 * i));
    steps.push_back(poly_of({{x + 1, 0, z}, {x + 1, 0, z + 1}, {x + 1, 1, z + 1}, {x + 1, 1, z}}, 2 * i + 1));
  }
  std::uint64_t count = 0;
  auto root = bsp::build(std::move(steps), count);
  ASSERT_TRUE(root);
  EXPECT_EQ(count, 2u * STEPS);
  // A chain a million nodes deep frees one node at a time.
  auto chain = std::make_unique<BspNode>();
  BspNode* tip = chain.get();
  for (int i = 0; i < 1'000'000; ++i) {
    tip->back = std::make_unique<BspNode>();
    tip = tip->back.get();
  }
  chain.reset();
  root.reset();
}

ombric_core::scene::Scene triangles_scene(const std::vector<std::array<float, 3>>& corners,
                                          cadkernel::math::Vec3 origin) {
  ombric_core::scene::Scene s;
  s.corner_positions = corners;
  s.origin = origin;
  return s;
}

TEST(FarCap, TopOfABoxAndTwoDisjointTops) {
  using cadkernel::math::Vec3;
  // The box (0,0,0)-(4,2,6) as 12 triangles about the origin (1, 1, 1).
  std::vector<std::array<float, 3>> box;
  const float lo[3] = {-1, -1, -1}, hi[3] = {3, 1, 5};
  const auto corner = [&](int i) {
    return std::array<float, 3>{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
  };
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads)
    for (const int k : {0, 1, 2, 0, 2, 3}) box.push_back(corner(q[k]));
  const auto top = tarnel_fe::viewport::cap::far_cap(triangles_scene(box, {1, 1, 1}), {}, {0, 0, 1});
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->x, 2, 1e-9);
  EXPECT_NEAR(top->y, 1, 1e-9);
  EXPECT_NEAR(top->z, 6, 1e-9);
  // An unnormalised direction, and the second scene when the first has no triangle.
  const auto side = tarnel_fe::viewport::cap::far_cap({}, triangles_scene(box, {1, 1, 1}), {-3, 0, 0});
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->x, 0, 1e-9);
  EXPECT_NEAR(side->z, 3, 1e-9);
  // Two tops at one height, apart: their weighted centre lies on neither, so the larger triangle's centroid.
  const std::vector<std::array<float, 3>> two{{0, 0, 5},  {2, 0, 5}, {0, 2, 5}, {10, 0, 5}, {13, 0, 5},
                                              {10, 3, 5}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
  const auto apart = tarnel_fe::viewport::cap::far_cap(triangles_scene(two, {}), {}, {0, 0, 1});
  ASSERT_TRUE(apart);
  EXPECT_NEAR(apart->x, 11, 1e-6);
  EXPECT_NEAR(apart->y, 1, 1e-6);
  EXPECT_NEAR(apart->z, 5, 1e-6);
  EXPECT_FALSE(tarnel_fe::viewport::cap::far_cap({}, {}, {0, 0, 1}));
}

}  // namespace bsp_test
