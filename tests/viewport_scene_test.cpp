// The viewport scene: welding, edge kinds and chains of cubes, touching cubes and a cylinder, edge facts and
// centroids, keys that follow triangles and face ids, the 16-entry cache, broken meshes, plane rectangles,
// framing, and CPU picking (edges within 4 points, planes, ties) against a brute-force ray cast.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace scene_test {

namespace vs = tarnel_fe::viewport::scene;
namespace vp = tarnel_fe::viewport::pick;
using tarnel_fe::model::geom::Mesh3;
using vs::F3;

// An axis box as 12 triangles, two per side, each side its own face id from `first_face`, every side with
// its own copies of the corners (welding joins them). Counter-clockwise from outside.
void add_box(Mesh3& m, F3 lo, F3 hi, std::uint32_t first_face) {
  const auto c = [&](int i) { return F3{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]}; };
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int s = 0; s < 6; ++s) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < 4; ++k) m.positions.push_back(c(quads[s][k]));
    m.triangles.push_back({base, base + 1, base + 2});
    m.triangles.push_back({base, base + 2, base + 3});
    m.face_ids.push_back(first_face + s);
    m.face_ids.push_back(first_face + s);
  }
}

Mesh3 box_mesh(F3 lo, F3 hi) {
  Mesh3 m;
  add_box(m, lo, hi, 0);
  return m;
}

// A closed cylinder of n sides about Z: side face 0, top 1, bottom 2.
Mesh3 cylinder(int n, float r, float h) {
  Mesh3 m;
  const auto at = [&](int i, float z) {
    const double a = 2 * std::numbers::pi * i / n;
    return F3{float(r * std::cos(a)), float(r * std::sin(a)), z};
  };
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<std::uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {at(i, 0), at(i + 1, 0), at(i + 1, h), at(i, h)});
    m.triangles.push_back({b, b + 1, b + 2});
    m.triangles.push_back({b, b + 2, b + 3});
    m.face_ids.insert(m.face_ids.end(), {0, 0});
    const auto t = static_cast<std::uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {F3{0, 0, h}, at(i, h), at(i + 1, h), F3{0, 0, 0}, at(i + 1, 0), at(i, 0)});
    m.triangles.push_back({t, t + 1, t + 2});
    m.triangles.push_back({t + 3, t + 4, t + 5});
    m.face_ids.insert(m.face_ids.end(), {1, 2});
  }
  return m;
}

tarnel_fe::model::Model model_of(std::vector<Mesh3> meshes) {
  tarnel_fe::model::Model m;
  for (auto& mesh : meshes) {
    tarnel_fe::model::Part p;
    p.mesh = std::move(mesh);
    m.parts.push_back(std::move(p));
  }
  return m;
}

TEST(ViewportScene, CubeEdgesAndWelding) {
  const vs::PartGeo g = vs::PartGeo::from_mesh(box_mesh({0, 0, 0}, {10, 10, 10}));
  EXPECT_EQ(g.positions.size(), 8u);
  EXPECT_EQ(g.triangles.size(), 12u);
  ASSERT_EQ(g.edges.size(), 12u);
  EXPECT_EQ(g.edge_count, 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const vs::Edge& e = g.edges[i];
    EXPECT_EQ(e.kind, vs::EdgeKind::Sharp);
    EXPECT_EQ(e.triangles.size(), 2u);
    EXPECT_EQ(e.id, std::optional<std::uint32_t>(i));
    EXPECT_LT(e.a, e.b);
    if (i > 0) {
      EXPECT_LT(std::pair(g.edges[i - 1].a, g.edges[i - 1].b), std::pair(e.a, e.b));
    }
    // Each edge runs along an axis: a diagonal would change two coordinates.
    int changed = 0;
    for (int k = 0; k < 3; ++k) changed += g.positions[e.a][k] != g.positions[e.b][k];
    EXPECT_EQ(changed, 1);
  }
  // Corner normals of a box's sides stay the side's normal (neighbours are 90° away).
  for (std::size_t t = 0; t < g.triangles.size(); ++t)
    for (const F3& n : g.corner_normals[t]) EXPECT_EQ(n, g.normals[t]);
  // Welding: 0.0004 apart in one cell joins; across a cell boundary, however close, does not.
  Mesh3 pair;
  pair.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.0004f, 0, 0}, {0.0014f, 0, 0}, {0.0016f, 0, 0}};
  const vs::PartGeo w = vs::PartGeo::from_mesh(pair);
  EXPECT_EQ(w.positions.size(), 5u);
}

TEST(ViewportScene, TouchingCubesAndACylinder) {
  // Two cubes sharing the square x = 10, split along the same diagonal: the back-to-back triangles go.
  Mesh3 two = box_mesh({0, 0, 0}, {10, 10, 10});
  add_box(two, {10, 0, 0}, {20, 10, 10}, 6);
  const vs::PartGeo g = vs::PartGeo::from_mesh(two);
  for (const vs::Edge& e : g.edges) {
    const F3 a = g.positions[e.a], b = g.positions[e.b];
    if (a[0] != 10 || b[0] != 10) continue;
    // On the shared square only its four sides remain, each with the two side triangles, no diagonal.
    EXPECT_NE(a[1] != b[1], a[2] != b[2]);
    EXPECT_EQ(e.triangles.size(), 2u);
    for (const std::uint32_t t : e.triangles) EXPECT_EQ(std::abs(g.normals[t][0]), 0.0f);
  }
  std::size_t on_square = 0;
  for (const vs::Edge& e : g.edges) on_square += g.positions[e.a][0] == 10 && g.positions[e.b][0] == 10;
  EXPECT_EQ(on_square, 4u);

  const int n = 24;
  const vs::PartGeo c = vs::PartGeo::from_mesh(cylinder(n, 5, 8));
  std::set<std::uint32_t> rim_ids;
  for (const vs::Edge& e : c.edges) {
    const F3 a = c.positions[e.a], b = c.positions[e.b];
    if (a[2] != b[2]) {
      // Between two side facets: smooth, kept, no id.
      EXPECT_EQ(e.kind, vs::EdgeKind::Smooth);
      EXPECT_FALSE(e.id);
    } else {
      EXPECT_EQ(e.kind, vs::EdgeKind::Sharp);
      ASSERT_TRUE(e.id);
      rim_ids.insert(*e.id);
    }
  }
  ASSERT_EQ(rim_ids.size(), 2u);
  EXPECT_EQ(c.edge_count, 2u);
  for (const std::uint32_t id : rim_ids) {
    const auto f = c.edge_facts(id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->shape, vs::EdgeShape::Circle);
    EXPECT_NEAR(f->length, n * 2 * 5 * std::sin(std::numbers::pi / n), 1e-4);
  }
  EXPECT_FALSE(c.edge_facts(99));
}

TEST(ViewportScene, EdgeFactsAndCentroids) {
  // Two strips of three unit squares hinged along y = 0: the hinge is one straight chain of three segments.
  Mesh3 m;
  for (int i = 0; i < 3; ++i) {
    const float x = float(i);
    auto b = static_cast<std::uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {F3{x, 0, 0}, F3{x + 1, 0, 0}, F3{x + 1, 1, 0}, F3{x, 1, 0}});
    m.triangles.push_back({b, b + 1, b + 2});
    m.triangles.push_back({b, b + 2, b + 3});
    b = static_cast<std::uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {F3{x, 0, 0}, F3{x, 0, 1}, F3{x + 1, 0, 1}, F3{x + 1, 0, 0}});
    m.triangles.push_back({b, b + 1, b + 2});
    m.triangles.push_back({b, b + 2, b + 3});
    m.face_ids.insert(m.face_ids.end(), {4, 4, 9, 9});
  }
  const vs::PartGeo g = vs::PartGeo::from_mesh(m);
  std::optional<std::uint32_t> hinge;
  for (const vs::Edge& e : g.edges)
    if (e.triangles.size() == 2 && g.faces[e.triangles[0]] != g.faces[e.triangles[1]]) hinge = e.id;
  ASSERT_TRUE(hinge);
  const auto f = g.edge_facts(*hinge);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->shape, vs::EdgeShape::Line);
  EXPECT_FLOAT_EQ(f->length, 3);
  EXPECT_EQ(f->position, (F3{1.5f, 0, 0}));
  // The outline of the flat strip (face 4 alone) is a closed loop, not round.
  std::optional<std::uint32_t> outline;
  for (const vs::Edge& e : g.edges)
    if (e.triangles.size() == 1 && g.faces[e.triangles[0]] == 4 && g.positions[e.a][1] == 1) outline = e.id;
  ASSERT_TRUE(outline);
  EXPECT_NE(outline, hinge);
  const auto centroid = g.face_centroid(4);
  ASSERT_TRUE(centroid);
  EXPECT_FLOAT_EQ((*centroid)[0], 1.5f);
  EXPECT_FLOAT_EQ((*centroid)[1], 0.5f);
  EXPECT_FALSE(g.face_centroid(77));
}

TEST(ViewportScene, BrokenMeshesAreSkipped) {
  Mesh3 m = box_mesh({0, 0, 0}, {1, 1, 1});
  const std::size_t good = m.triangles.size();
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  m.positions.push_back({nan, 0, 0});
  m.positions.push_back({1e30f, 0, 0});
  m.positions.push_back({0, std::numeric_limits<float>::infinity(), 0});
  const auto bad = static_cast<std::uint32_t>(m.positions.size() - 3);
  m.triangles.push_back({0, 1, bad});
  m.triangles.push_back({0, bad + 1, 2});
  m.triangles.push_back({bad + 2, 1, 2});
  m.triangles.push_back({0, 1, 999});
  m.triangles.push_back({4000000000u, 1, 2});
  m.face_ids.resize(m.triangles.size(), 3);
  // A face id list shorter than the triangles bounds them too.
  m.triangles.push_back({0, 1, 2});
  const vs::PartGeo g = vs::PartGeo::from_mesh(m);
  EXPECT_EQ(g.triangles.size(), good);
  EXPECT_EQ(g.positions.size(), 8u);
  EXPECT_EQ(g.edges.size(), 12u);
}

TEST(ViewportScene, KeysFollowTrianglesAndFaceIds) {
  const Mesh3 a = box_mesh({0, 0, 0}, {3, 3, 3});
  Mesh3 flipped = a;
  std::swap(flipped.triangles[0][1], flipped.triangles[0][2]);
  Mesh3 renamed = a;
  renamed.face_ids[0] = 40;
  EXPECT_NE(vs::mesh_key(a), vs::mesh_key(flipped));
  EXPECT_NE(vs::mesh_key(a), vs::mesh_key(renamed));
  EXPECT_NE(vs::geo(a), vs::geo(flipped));
  EXPECT_EQ(vs::geo(a), vs::geo(a));
  const auto m = model_of({a});
  EXPECT_EQ(vs::key(m, true), vs::key(model_of({a}), true));
  EXPECT_NE(vs::key(m, true), vs::key(model_of({flipped}), true));
  EXPECT_NE(vs::key(m, true), vs::key(model_of({renamed}), true));
  EXPECT_NE(vs::key(m, true), vs::key(m, false));
  auto hidden = m;
  hidden.parts[0].shown = false;
  EXPECT_NE(vs::key(m, true), vs::key(hidden, true));
  auto rolled = m;
  rolled.rollback = 1;
  EXPECT_NE(vs::key(m, true), vs::key(rolled, true));
  // The same model builds the same scene twice: edges, ids and key.
  const vs::Scene s1 = vs::Scene::build(model_of({a, cylinder(12, 2, 3)}), true);
  const vs::Scene s2 = vs::Scene::build(model_of({a, cylinder(12, 2, 3)}), true);
  EXPECT_EQ(s1.key, s2.key);
  ASSERT_EQ(s1.edges.size(), s2.edges.size());
  for (std::size_t i = 0; i < s1.edges.size(); ++i) EXPECT_EQ(s1.edges[i].id, s2.edges[i].id);
  EXPECT_EQ(s1.polygon_count, s2.polygon_count);
}

TEST(ViewportScene, CacheOfSixteenEvictsTheFirstInserted) {
  std::vector<Mesh3> meshes;
  for (int i = 0; i < 17; ++i) meshes.push_back(box_mesh({1000.0f + i, 0, 0}, {1001.0f + i, 1, 1}));
  std::vector<std::shared_ptr<const vs::PartGeo>> first;
  for (int i = 0; i < 16; ++i) first.push_back(vs::geo(meshes[i]));
  // A hit keeps the entry's place: the first one still leaves first.
  EXPECT_EQ(vs::geo(meshes[0]), first[0]);
  (void)vs::geo(meshes[16]);
  EXPECT_NE(vs::geo(meshes[0]), first[0]);
  // The geometry lives on with its holders.
  EXPECT_EQ(first[0]->triangles.size(), 12u);
}

TEST(ViewportScene, BoxesAndPlaneRectangles) {
  const auto half = [](const vs::PlaneRect& r) { return std::pair((r.ub - r.ua) / 2, (r.vb - r.va) / 2); };
  const vs::Scene empty = vs::Scene::build(tarnel_fe::model::Model{}, true);
  EXPECT_EQ(empty.bounds, (std::array<float, 6>{-60, -60, -60, 60, 60, 60}));
  ASSERT_EQ(empty.planes.size(), 3u);
  for (const auto& r : empty.planes) EXPECT_EQ(half(r), std::pair(72.0f, 72.0f));
  // The three rectangles cross one another: each is cut where another passes through it.
  EXPECT_GT(empty.polygon_count, 3u);
  EXPECT_TRUE(empty.geos.empty());
  EXPECT_EQ(empty.edges.size(), 12u);
  // A flat 100 × 40 part: half sizes 60, 24 and the least, 10.
  Mesh3 flat;
  flat.positions = {{0, 0, 0}, {100, 0, 0}, {100, 40, 0}, {0, 40, 0}};
  flat.triangles = {{0, 1, 2}, {0, 2, 3}};
  flat.face_ids = {0, 0};
  const vs::Scene s = vs::Scene::build(model_of({flat}), true);
  EXPECT_EQ(half(s.planes[0]), std::pair(60.0f, 24.0f));
  EXPECT_EQ(half(s.planes[1]), std::pair(60.0f, 10.0f));
  EXPECT_EQ(half(s.planes[2]), std::pair(24.0f, 10.0f));
  EXPECT_NEAR(s.planes[0].ua, 50 - 60, 1e-4);
  // Corners in order, mapped by kind; reach holds them.
  const auto near3 = [](F3 a, F3 b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 1e-4;
  };
  EXPECT_TRUE(near3(s.planes[1].corners()[1], {110, 0, -10}));
  EXPECT_TRUE(near3(s.planes[2].corners()[3], {0, -4, 10}));
  const vs::Box r = s.reach();
  EXPECT_NEAR(r.min[0], -10, 1e-4);
  EXPECT_NEAR(r.max[1], 44, 1e-4);
  EXPECT_NEAR(r.min[2], -10, 1e-4);
  // Without planes: no rectangles, the key says so; one polygon per triangle.
  const vs::Scene bare = vs::Scene::build(model_of({flat}), false);
  EXPECT_TRUE(bare.planes.empty());
  EXPECT_NE(bare.key, s.key);
  EXPECT_EQ(bare.polygon_count, 2u);
  EXPECT_EQ(vs::name_of(vs::RefPlane::Front), "Front");
}

TEST(ViewportScene, RollbackAndFraming) {
  auto m = model_of({box_mesh({0, 0, 0}, {1, 1, 1}), box_mesh({5, 5, 5}, {6, 6, 6})});
  m.features.push_back(tarnel_fe::model::Feature::new_({}, "a", {0}));
  m.features.push_back(tarnel_fe::model::Feature::new_({}, "b", {1}));
  m.rollback = 1;
  EXPECT_FALSE(vs::rolled_back(m, 0));
  EXPECT_TRUE(vs::rolled_back(m, 1));
  EXPECT_FALSE(vs::rolled_back(m, 7));
  const vs::Scene s = vs::Scene::build(m, false);
  EXPECT_TRUE(s.geos[0]);
  EXPECT_FALSE(s.geos[1]);
  EXPECT_EQ(s.bounds[3], 1);
  ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Inch;
  const vs::Scene f = vs::Scene::framing(std::nullopt, true);
  ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Millimeter;
  EXPECT_FLOAT_EQ(f.scale, 1 / 25.4f);
  EXPECT_FLOAT_EQ(f.bounds[5], 60 / 25.4f);
  EXPECT_FLOAT_EQ(f.planes[0].ub, 72 / 25.4f);
  EXPECT_EQ(f.key, 0u);
  EXPECT_FALSE(f.tree);
  const vs::Scene small = vs::Scene::framing(vs::Box{{0, 0, 0}, {1, 1, 1}}, true);
  EXPECT_FLOAT_EQ(small.planes[1].ub - small.planes[1].ua, 20);
}

// Front view, orthographic, one model unit a point, the view centre at `target`.
tarnel_fe::viewport::nav::Camera front_view(float h, tarnel_fe::viewport::nav::Vec3f target) {
  tarnel_fe::viewport::nav::Camera c;
  c.target = target;
  c.height = h;
  return c;
}

TEST(ViewportCpuPick, EdgesFacesPlanesAndTheRectangle) {
  const tarnel_fe::layout::Rect rect{0, 0, 800, 600};
  const auto cam = front_view(600, {50, 0, 50});
  const vs::Scene s = vs::Scene::build(model_of({box_mesh({0, 0, 0}, {100, 100, 100})}), false);
  // The front face (y = 0) spans x 350 … 450, y 250 … 350 on screen; its top edge is at y = 250.
  const auto front = vp::pick(s, cam, rect, 400, 300);
  ASSERT_TRUE(std::holds_alternative<vp::Hit::Face>(front.value));
  EXPECT_NEAR(std::get<vp::Hit::Face>(front.value).point[1], 0, 1e-2);
  EXPECT_TRUE(std::holds_alternative<vp::Hit::Edge>(vp::pick(s, cam, rect, 400, 254).value));
  EXPECT_TRUE(std::holds_alternative<vp::Hit::Face>(vp::pick(s, cam, rect, 400, 254.1f).value));
  const auto edge = std::get<vp::Hit::Edge>(vp::pick(s, cam, rect, 380, 252).value);
  EXPECT_NEAR(edge.point[0], 30, 1e-3);
  EXPECT_NEAR(edge.point[2], 100, 1e-3);
  // The rectangle's edges belong to it; past them nothing.
  Mesh3 wall;
  wall.positions = {{-1000, 10, -1000}, {1000, 10, -1000}, {1000, 10, 1000}, {-1000, 10, 1000}};
  wall.triangles = {{0, 1, 2}, {0, 2, 3}};
  wall.face_ids = {0, 0};
  const vs::Scene w = vs::Scene::build(model_of({wall}), false);
  EXPECT_TRUE(std::holds_alternative<vp::Hit::Face>(vp::pick(w, cam, rect, 800, 600).value));
  EXPECT_TRUE(std::holds_alternative<vp::Hit::Nothing>(vp::pick(w, cam, rect, 801, 600).value));
  EXPECT_TRUE(std::holds_alternative<vp::Hit::Nothing>(vp::pick(w, cam, rect, 400, -1).value));
  // The same triangles in two parts: the first part wins the tie.
  const vs::Scene twice = vs::Scene::build(model_of({wall, wall}), false);
  EXPECT_EQ(std::get<vp::Hit::Face>(vp::pick(twice, cam, rect, 400, 300).value).part, 0u);
  // Seen from above with no part, the Top rectangle; then the view axis pivot at the bounds' depth.
  tarnel_fe::viewport::nav::Camera top = front_view(600, {0, 0, 0});
  top.elevation = 90;
  const vs::Scene planes = vs::Scene::build(tarnel_fe::model::Model{}, true);
  const auto plane = vp::pick(planes, top, rect, 420, 310);
  ASSERT_TRUE(std::holds_alternative<vp::Hit::Plane>(plane.value));
  EXPECT_EQ(std::get<vp::Hit::Plane>(plane.value).plane, vs::RefPlane::Top);
  EXPECT_NEAR(std::get<vp::Hit::Plane>(plane.value).point[0], 20, 1e-3);
  EXPECT_NEAR(std::get<vp::Hit::Plane>(plane.value).point[1], -10, 1e-3);
}

TEST(ViewportCpuPick, SmoothAndFlatEdges) {
  const tarnel_fe::layout::Rect rect{0, 0, 800, 600};
  const auto cam = front_view(60, {0, 0, 4});
  // The cylinder's side seams carry no id: never an edge, even right on one.
  const vs::Scene c = vs::Scene::build(model_of({cylinder(24, 5, 8)}), false);
  const auto& g = *c.geos[0];
  for (const vs::Edge& e : g.edges) {
    if (e.id) continue;
    const F3 mid{(g.positions[e.a][0] + g.positions[e.b][0]) / 2, (g.positions[e.a][1] + g.positions[e.b][1]) / 2, 4};
    if (mid[1] > 0) continue;
    const auto at = tarnel_fe::viewport::screen_at(cam, rect, mid);
    EXPECT_FALSE(std::holds_alternative<vp::Hit::Edge>(vp::pick(c, cam, rect, at[0], at[1]).value));
  }
  // Two coplanar squares with their own face ids: the line between them is flat and never picked.
  Mesh3 m;
  m.positions = {{-10, 0, 0}, {0, 0, 0}, {0, 0, 10}, {-10, 0, 10}, {10, 0, 0}, {10, 0, 10}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
  m.face_ids = {0, 0, 1, 1};
  const vs::Scene f = vs::Scene::build(model_of({m}), false);
  const auto at = tarnel_fe::viewport::screen_at(cam, rect, {0, 0, 5});
  EXPECT_TRUE(std::holds_alternative<vp::Hit::Face>(vp::pick(f, cam, rect, at[0], at[1]).value));
  EXPECT_TRUE(vp::edge_near(f, cam, rect, at[0], at[1]).empty());
}

TEST(ViewportCpuPick, NearestFaceAgainstABruteForceCast) {
  std::mt19937 rng(208);
  std::uniform_real_distribution<float> u(-20, 20), px(0, 800), py(0, 600);
  Mesh3 soup;
  for (std::uint32_t i = 0; i < 60; ++i) {
    const auto b = static_cast<std::uint32_t>(soup.positions.size());
    const F3 c{u(rng), u(rng), u(rng)};
    for (int k = 0; k < 3; ++k) soup.positions.push_back({c[0] + u(rng) / 2, c[1] + u(rng) / 2, c[2] + u(rng) / 2});
    soup.triangles.push_back({b, b + 1, b + 2});
    soup.face_ids.push_back(i);
  }
  const vs::Scene s = vs::Scene::build(model_of({soup}), false);
  const tarnel_fe::layout::Rect rect{0, 0, 800, 600};
  for (const bool ortho : {true, false}) {
    tarnel_fe::viewport::nav::Camera cam;
    cam.azimuth = 30;
    cam.elevation = 20;
    cam.height = 70;
    cam.orthographic = ortho;
    int compared = 0;
    for (int n = 0; n < 400; ++n) {
      const float x = px(rng), y = py(rng);
      const auto got = vp::face_at(s, cam, rect, x, y);
      // Brute force in double precision: the plane hit of every triangle, inside by barycentric signs.
      const auto r = cam.ray(x, y, 800, 600, cam.height * 50 + 200);
      const std::array<double, 3> o{r.origin.x, r.origin.y, r.origin.z}, d{r.dir.x, r.dir.y, r.dir.z};
      double best = INFINITY, second = INFINITY;
      std::uint32_t best_face = 0;
      const auto& g = *s.geos[0];
      for (std::size_t t = 0; t < g.triangles.size(); ++t) {
        std::array<std::array<double, 3>, 3> p{};
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < 3; ++j) p[k][j] = g.positions[g.triangles[t][k]][j];
        const auto sub3 = [](auto a, auto b) { return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        const auto cr = [](auto a, auto b) {
          return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        };
        const auto dt = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const auto nrm = cr(sub3(p[1], p[0]), sub3(p[2], p[0]));
        const double den = dt(nrm, d);
        if (std::abs(den) < 1e-12) continue;
        const double t_hit = dt(nrm, sub3(p[0], o)) / den;
        if (!(t_hit > 0)) continue;
        const std::array<double, 3> q{o[0] + d[0] * t_hit, o[1] + d[1] * t_hit, o[2] + d[2] * t_hit};
        const double s0 = dt(cr(sub3(p[1], p[0]), sub3(q, p[0])), nrm),
                     s1 = dt(cr(sub3(p[2], p[1]), sub3(q, p[1])), nrm),
                     s2 = dt(cr(sub3(p[0], p[2]), sub3(q, p[2])), nrm);
        if (!(s0 >= 0 && s1 >= 0 && s2 >= 0)) continue;
        if (t_hit < best) {
          second = best;
          best = t_hit;
          best_face = g.faces[t];
        } else {
          second = std::min(second, t_hit);
        }
      }
      if (best == INFINITY) continue;
      // Skip grazing cases where two hits lie within rounding of each other or the hit is near an edge.
      if (second - best < 1e-2) continue;
      ASSERT_TRUE(got) << x << " " << y;
      EXPECT_EQ(got->face, best_face);
      // The same point of the ray (the two casts start at different distances).
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got->point[k], o[k] + d[k] * best, 1e-2);
      ++compared;
    }
    EXPECT_GT(compared, 20);
  }
}

TEST(ViewportCpuPick, HiddenPointsPivotAndProjection) {
  const tarnel_fe::layout::Rect rect{100, 50, 900, 650};
  tarnel_fe::viewport::nav::Camera cam;
  cam.azimuth = -38;
  cam.elevation = 22;
  cam.height = 80;
  cam.target = {5, 5, 5};
  const vs::Scene s = vs::Scene::build(model_of({box_mesh({0, 0, 0}, {10, 10, 10})}), false);
  // Seen from (−X, −Y, +Z): the corner (10, 10, 0) is behind; points on the near faces are not.
  EXPECT_TRUE(vp::hidden(s, cam, rect, {10, 10, 0}));
  EXPECT_FALSE(vp::hidden(s, cam, rect, {3, 0, 6}));
  EXPECT_FALSE(vp::hidden(s, cam, rect, {0, 4, 7}));
  EXPECT_FALSE(vp::hidden(s, cam, rect, {5, 5, 30}));
  // The pivot: the face point under the pointer; else the previous one while on screen; else the view axis.
  const auto at = tarnel_fe::viewport::screen_at(cam, rect, {3, 0, 6});
  const F3 p = vp::pivot(s, cam, rect, std::nullopt, at[0], at[1]);
  EXPECT_NEAR(p[0], 3, 1e-3);
  EXPECT_NEAR(p[1], 0, 1e-3);
  EXPECT_EQ(vp::pivot(s, cam, rect, F3{1, 2, 3}, 101, 51), (F3{1, 2, 3}));
  const F3 axis = vp::pivot(s, cam, rect, F3{1e4f, 0, 0}, 101, 51);
  EXPECT_NEAR(axis[0], 5, 1e-4);
  EXPECT_NEAR(axis[2], 5, 1e-4);
  // The target lands on the rectangle's centre; a box's screen rectangle holds its corners.
  EXPECT_EQ(tarnel_fe::viewport::screen_at(cam, rect, {5, 5, 5}), (std::array<float, 2>{500, 350}));
  const auto box = tarnel_fe::viewport::projected(cam, 800, 600, {{0, 0, 0}, {10, 10, 10}});
  const auto corner = tarnel_fe::viewport::screen_at(cam, {0, 0, 800, 600}, {0, 0, 10});
  EXPECT_LE(box.x0, corner[0]);
  EXPECT_GE(box.x1, corner[0]);
  EXPECT_LE(box.y0, corner[1]);
  EXPECT_NEAR(box.x0 + box.x1, 800, 1e-3);
  // A ray grazing a degenerate triangle misses it; one starting past a triangle does too.
  EXPECT_FALSE(vp::ray_triangle({0, 0, -1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}));
  EXPECT_FALSE(vp::ray_triangle({0.2f, 0.2f, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(vp::ray_triangle({0.2f, 0.2f, -2}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2.0f);
}

}  // namespace scene_test
