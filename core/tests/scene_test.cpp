// Display scenes: buffers built from hand-made meshes, scenes of kernel primitives, seams, body filtering
// and ray picks checked against closed forms (slabs of a box, chords of a sphere).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "base/panic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/scene.hpp"

namespace {

using ombric_core::scene::F3;
using ombric_core::scene::Hit;
using ombric_core::scene::Range;
using ombric_core::scene::Scene;
using ombric_part::display::DisplayMesh;
using ombric_part::display::DisplayVertex;
using ombric_part::display::EdgeLine;
using ombric_part::display::FacePatch;
using Vec3 = cadkernel::math::Vec3;
using BBox = cadkernel::math::BBox;
using Frame = cadkernel::math::Frame;
using Solid = cadkernel::topo::Solid;
namespace prim = cadkernel::ops::primitives;

// Widens the stored floats to doubles so they can be compared with mesh positions.
Vec3 v3(const F3& f) { return {f[0], f[1], f[2]}; }

// Unit square at height z split along its diagonal into two triangles, face body 0, normals +z.
DisplayMesh square(double z) {
  DisplayMesh m;
  m.positions = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  // Normals are held per triangle corner, not per point, so each triangle needs three of them even
  // when the face is flat.
  const std::array<Vec3, 3> up{Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}};
  m.normals = {up, up};
  // The face covers triangles 0 up to but not including 2.
  m.faces = {FacePatch{{}, 0, 0, 0, 2, {}}};
  return m;
}

TEST(Scene, BuffersOfAHandMadeMesh) {
  DisplayMesh m;
  // The points span 100 to 102 in x, 0 to 4 in y and 0 to 6 in z. Being off centre, they show
  // whether the origin is really subtracted.
  m.positions = {{100, 0, 0}, {102, 0, 0}, {102, 4, 0}, {100, 4, 6}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
  m.normals = {{Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}},
               {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}},
               {Vec3{0, 0, -1}, Vec3{0, 0, -1}, Vec3{0, 0, -1}}};
  // Face 0 takes triangles 0 and 1, face 1 takes triangle 2 and has its own colour, and face 2 has
  // an empty range, which must still get an entry in the scene.
  m.faces = {FacePatch{{}, 0, 0, 0, 2, {}}, FacePatch{{}, 0, 1, 2, 3, ombric_part::part::Rgb{255, 0, 128}},
             FacePatch{{}, 0, 2, 3, 3, {}}};
  // The lines have three points, one point, none and two, so both drawable and degenerate lines
  // are covered.
  m.edges = {EdgeLine{{}, {0, 1, 2}, 0, 0}, EdgeLine{{}, {3}, 0, 1}, EdgeLine{{}, {}, 0, 2},
             EdgeLine{{}, {2, 3}, 0, 3}};
  const Scene s = Scene::from_mesh_at(m, std::nullopt);

  // Without a given origin the centre of the box is taken: (101, 2, 3). The radius is half the
  // diagonal of the 2 × 4 × 6 box, about 3.74.
  EXPECT_EQ(s.origin, (Vec3{101, 2, 3}));
  EXPECT_DOUBLE_EQ(s.radius, std::sqrt(4.0 + 16.0 + 36.0) / 2.0);
  // Ranges count corners, three to a triangle: two triangles give 0 to 6, the next one 6 to 9, and
  // the empty face 9 to 9.
  EXPECT_EQ(s.face_ranges, (std::vector<Range>{{0, 6}, {6, 9}, {9, 9}}));
  // A line of n points becomes n - 1 separate segments with two points each. Three points give 4
  // entries, one point or none gives an empty range, and two points give 2.
  EXPECT_EQ(s.edge_ranges, (std::vector<Range>{{0, 4}, {4, 4}, {4, 4}, {4, 6}}));
  ASSERT_EQ(s.corner_positions.size(), 9u);
  const std::vector<std::uint32_t> corners{0, 1, 2, 0, 2, 3, 1, 2, 3};
  for (std::size_t k = 0; k < 9; ++k) {
    // Corners are stored relative to the origin. Adding it back gives the mesh position exactly
    // here because these small whole numbers lose nothing as floats.
    EXPECT_EQ(v3(s.corner_positions[k]) + s.origin, m.positions[corners[k]]) << k;
    EXPECT_EQ(v3(s.corner_normals[k]), m.normals[k / 3][k % 3]) << k;
  }
  // Faces without a colour of their own: sRGB (180, 185, 190) as linear values.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(s.corner_colours[k], (F3{0.45641103f, 0.48514995f, 0.5149177f}));
  // Corners 6 to 8 belong to the face with its own colour. Its channels are converted to linear
  // values, where 255 becomes 1 and 0 stays 0.
  for (std::size_t k = 6; k < 9; ++k) {
    EXPECT_EQ(s.corner_colours[k][0], 1.0f);
    EXPECT_EQ(s.corner_colours[k][1], 0.0f);
    EXPECT_NEAR(s.corner_colours[k][2], 0.2158605, 1e-6);  // sRGB 128
  }
  // The middle point of the three-point line appears twice, once as the end of the first segment
  // and once as the start of the second.
  const std::vector<std::uint32_t> edge_corners{0, 1, 1, 2, 2, 3};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(v3(s.edge_points[k]) + s.origin, m.positions[edge_corners[k]]) << k;
  EXPECT_EQ(s.mesh, m);
  EXPECT_FALSE(s.aux);

  // A given origin replaces the centre and shifts the stored corners: (100, 0, 0) - (1, 2, 3) =
  // (99, -2, -3). The radius and the box, which is in model space, do not depend on it.
  const Scene at = Scene::from_mesh_at(m, Vec3{1, 2, 3});
  EXPECT_EQ(at.origin, (Vec3{1, 2, 3}));
  EXPECT_EQ(v3(at.corner_positions[0]), (Vec3{99, -2, -3}));
  EXPECT_EQ(at.radius, s.radius);
  EXPECT_EQ(at.bbox(), (BBox{{100, 0, 0}, {102, 4, 6}}));
}

TEST(Scene, EmptyMesh) {
  // With nothing to measure, the origin falls back to zero and the radius to 50, so a scene
  // without geometry still has a usable size. An explicit origin is kept.
  const Scene s = Scene::from_mesh_at({}, std::nullopt);
  EXPECT_EQ(s.origin, (Vec3{0, 0, 0}));
  EXPECT_EQ(s.radius, 50.0);
  EXPECT_FALSE(s.bbox());
  EXPECT_TRUE(s.hits_along({0, 0, -5}, {0, 0, 1}).empty());
  EXPECT_EQ(Scene::from_mesh_at({}, Vec3{1, 2, 3}).origin, (Vec3{1, 2, 3}));
  // Faces with empty ranges have no box either.
  DisplayMesh m = square(0);
  // The four points are still in the mesh, so this shows that the box is taken from the triangles
  // of the faces and not from the list of positions.
  m.faces[0].end = 0;
  EXPECT_FALSE(Scene::from_mesh_at(m, std::nullopt).bbox());
}

TEST(Scene, MeshIndicesOutOfRangeAreProgramFaults) {
  // Each entry breaks one thing in a valid square, which has points 0 to 3, two triangles and two
  // sets of normals. Index 4 and face end 3 are each just one too far.
  const std::vector<std::pair<const char*, std::function<void(DisplayMesh&)>>> breaks{
      {"triangle corner", [](DisplayMesh& m) { m.triangles[1][2] = 4; }},
      {"face past the triangles", [](DisplayMesh& m) { m.faces[0].end = 3; }},
      {"edge point",
       [](DisplayMesh& m) {
         m.edges.push_back(EdgeLine{{}, {0, 9}, 0, 0});
       }},
      {"missing normals", [](DisplayMesh& m) { m.normals.pop_back(); }},
  };
  for (const auto& [name, brk] : breaks) {
    // A fresh mesh for each case keeps one break from causing the failure expected of another.
    DisplayMesh m = square(0);
    brk(m);
    EXPECT_THROW(Scene::from_mesh_at(m, std::nullopt), base::InternalError) << name;
  }
  Scene s = Scene::from_mesh_at(square(0), std::nullopt);
  // The mesh can still be changed after the scene is built, so bbox and only_bodies have to check
  // the indices again when they read it.
  s.mesh.triangles[0][0] = 17;
  EXPECT_THROW(s.bbox(), base::InternalError);
  EXPECT_THROW(s.only_bodies(std::vector<std::size_t>{0}), base::InternalError);
}

// Expected counts of edge lines and of hidden ones among them. Zero edges means the count is not
// fixed; the test then requires that there are edge lines and that all of them are hidden.
struct Primitive {
  const char* name;
  Solid solid;
  std::size_t edges;
  std::size_t hidden;
};

TEST(Scene, ScenesOfPrimitives) {
  const std::vector<Primitive> cases{
      {"box", prim::make_box({0, 0, 0}, {10, 20, 30}).value(), 12, 0},
      {"cylinder", prim::make_cylinder(Frame{}, 5, 10).value(), 6, 2},
      {"sphere", prim::make_sphere({1, 2, 3}, 10).value(), 0, 0},
      {"torus", prim::make_torus(Frame{}, 10, 3).value(), 0, 0},
  };
  for (const auto& c : cases) {
    // The explicit origin is not the centre of these solids, so an origin computed from the
    // geometry would fail the next check.
    const Scene s = Scene::from_solids(std::span(&c.solid, 1), Vec3{1, 1, 1});
    EXPECT_EQ(s.origin, (Vec3{1, 1, 1})) << c.name;
    ASSERT_EQ(s.face_ranges.size(), s.mesh.faces.size()) << c.name;
    for (std::size_t f = 0; f < s.mesh.faces.size(); ++f) {
      const FacePatch& p = s.mesh.faces[f];
      // Three corners per triangle hold for each face, so corner and triangle ranges stay in step.
      EXPECT_EQ(s.face_ranges[f].end - s.face_ranges[f].first, 3 * (p.end - p.first)) << c.name;
      EXPECT_FALSE(p.color);
      if (f > 0) {
        EXPECT_LT(s.mesh.faces[f - 1].index, p.index) << c.name;  // grouped by ascending face
      }
    }
    EXPECT_EQ(s.mesh.faces.size(), c.solid.faces.size()) << c.name;
    // Checks a sample of the corners. As 97 leaves remainder 1 when divided by 3, successive
    // samples land on different corners of their triangles.
    for (std::size_t k = 0; k < s.corner_positions.size(); k += 97) {
      const std::size_t t = k / 3;
      const Vec3 want = s.mesh.positions[s.mesh.triangles[t][k % 3]] - s.origin;
      // The tolerance allows for storing the shifted corners as floats.
      EXPECT_LT(v3(s.corner_positions[k]).distance(want), 1e-5) << c.name;
    }
    std::size_t hidden = 0;
    // A hidden edge line keeps its entry but has an empty range, so counting ranges where first
    // equals end counts the seams.
    for (const Range r : s.edge_ranges) hidden += r.first == r.end;
    if (c.edges > 0) {
      EXPECT_EQ(s.edge_ranges.size(), c.edges) << c.name;
      EXPECT_EQ(hidden, c.hidden) << c.name;
    } else {
      EXPECT_EQ(hidden, s.edge_ranges.size()) << c.name << ": every edge is a seam";
      EXPECT_GT(hidden, 0u) << c.name;
    }
    if (std::string(c.name) == "box") {
      // Six faces × two triangles × three corners = 36.
      EXPECT_EQ(s.corner_positions.size(), 36u);
      for (const Range r : s.edge_ranges) EXPECT_EQ(r.end - r.first, 2u) << "one segment";
    }
  }
}

TEST(Scene, RayHitsOnABoxMatchItsSlabs) {
  const Solid box = prim::make_box({0, 0, 0}, {10, 20, 30}).value();
  const Scene s = Scene::from_solids(std::span(&box, 1), Vec3{5, 10, 15});
  // The ray starts at y = -100, enters at y = 0 after 100 and leaves at y = 20 after 120.
  const auto hits = s.hits_along({5, -100, 15}, {0, 1, 0});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_NEAR(hits[0].distance, 100, 1e-9);
  EXPECT_NEAR(hits[1].distance, 120, 1e-9);
  EXPECT_TRUE(s.hits_along({5, -100, 15}, {0, -1, 0}).empty());  // pointing away
  EXPECT_TRUE(s.hits_along({50, -100, 15}, {0, 1, 0}).empty());  // passing beside

  // Independent answer: entry and exit of a ray through an interior point, by the slab method; each hit
  // face holds the hit point.
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> n;
  for (int i = 0; i < 300; ++i) {
    // Keeping the point at least 0.5 from each wall means the line through it enters and leaves
    // the box at clearly separate places.
    const Vec3 inner{0.5 + 9 * u(rng), 0.5 + 19 * u(rng), 0.5 + 29 * u(rng)};
    const Vec3 dir = Vec3{n(rng), n(rng), n(rng)}.unit();
    // The box diagonal is about 37.4, so going back 80 from an inner point puts the start outside
    // and both hits in front.
    const Vec3 from = inner - dir * 80.0;
    double t0 = -1e300, t1 = 1e300;
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 20, 30}, o[3] = {from.x, from.y, from.z}, d[3] = {dir.x, dir.y, dir.z};
    for (int k = 0; k < 3; ++k) {
      const double a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
      // The ray is inside the box once it has entered the last slab and until it leaves the first
      // one, hence the largest entry and the smallest exit.
      t0 = std::max(t0, std::min(a, b));
      t1 = std::min(t1, std::max(a, b));
    }
    const auto h = s.hits_along(from, dir);
    ASSERT_EQ(h.size(), 2u) << i;
    EXPECT_NEAR(h[0].distance, t0, 1e-4);
    EXPECT_NEAR(h[1].distance, t1, 1e-4);
    for (const Hit& hit : h) {
      const Vec3 p = from + hit.distance * dir;
      const FacePatch& f = s.mesh.faces[hit.face];
      // Faces of the box are flat, so the first triangle gives the plane of the whole face. The
      // hit point's distance from that plane must be nearly zero.
      const auto& tri = s.mesh.triangles[f.first];
      const Vec3 a = s.mesh.positions[tri[0]];
      const Vec3 nrm = (s.mesh.positions[tri[1]] - a).cross(s.mesh.positions[tri[2]] - a).unit();
      EXPECT_NEAR(nrm.dot(p - a), 0.0, 1e-4);
    }
  }
}

TEST(Scene, RayHitsOnASphereWithinItsChord) {
  const Vec3 c{3, -4, 5};
  const Solid ball = prim::make_sphere(c, 10).value();
  const Scene s = Scene::from_solids(std::span(&ball, 1), c);
  std::mt19937_64 rng(23);
  std::normal_distribution<double> n;
  for (int i = 0; i < 200; ++i) {
    const Vec3 dir = Vec3{n(rng), n(rng), n(rng)}.unit();
    // Starting 50 from the centre and aiming at it, the ray meets the true sphere at 40 and 60.
    const auto h = s.hits_along(c - 50.0 * dir, dir);
    // More than two hits are allowed. The first and last are compared, which relies on hits being
    // ordered by distance.
    ASSERT_GE(h.size(), 2u);
    // The mesh lies inside the sphere by at most the chord tolerance 0.001 × 20.
    EXPECT_GE(h.front().distance, 40.0 - 1e-5);
    // A flat triangle can sit up to 0.02 inside the sphere, so the entry may come that much late
    // and the exit that much early, but neither may lie outside the sphere beyond rounding.
    EXPECT_LE(h.front().distance, 40.02);
    EXPECT_LE(h.back().distance, 60.0 + 1e-5);
    EXPECT_GE(h.back().distance, 59.98);
  }
}

TEST(Scene, HitsAlongSharedEdgesTiesAndScale) {
  DisplayMesh m = square(2);
  // Face 1: a copy of the square at the same height; face 2 lower, listed last.
  const DisplayMesh same = square(2), low = square(-3);
  for (const DisplayMesh* extra : {&same, &low}) {
    // Has to be read before the points are appended. It is the number of points already there, and
    // adding it to the copied indices makes them refer to the new points.
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), extra->positions.begin(), extra->positions.end());
    for (auto t : extra->triangles) m.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    m.normals.insert(m.normals.end(), extra->normals.begin(), extra->normals.end());
    // The face takes the two triangles just appended, and its index is the number of faces before
    // it is added.
    m.faces.push_back(FacePatch{{}, 0, m.faces.size(), m.triangles.size() - 2, m.triangles.size(), {}});
  }
  const Scene s = Scene::from_mesh_at(m, Vec3{0.25, 0.5, 0});
  // Through the diagonal both triangles of a face are hit; each face is listed once, ties in face order.
  const auto h = s.hits_along({0.5, 0.5, 10}, {0, 0, -1});
  // From z = 10 the squares at z = 2 are 8 away and the one at z = -3 is 13 away.
  EXPECT_EQ(h, (std::vector<Hit>{{8, 0}, {8, 1}, {13, 2}}));
  // A direction of length 2 halves the distances; origins between faces see only what lies ahead.
  EXPECT_EQ(s.hits_along({0.5, 0.5, 10}, {0, 0, -2}), (std::vector<Hit>{{4, 0}, {4, 1}, {6.5, 2}}));
  // From z = 0 looking down, the squares at z = 2 are behind the start, leaving the one 3 below.
  EXPECT_EQ(s.hits_along({0.5, 0.5, 0}, {0, 0, -1}), (std::vector<Hit>{{3, 2}}));
  // Parallel to the faces: nothing.
  EXPECT_TRUE(s.hits_along({-1, 0.5, 2}, {1, 0, 0}).empty());
}

// A body of faces and edges only (no geometry is read but the face surfaces):
// e0 between two faces on one plane, e1 between faces on one plane turned over, e2 between different
// planes, e3 used once, e4 used twice by one face, e5 used three times.
Solid seam_fixture() {
  using cadkernel::geom::surface::Surface;
  using cadkernel::topo::Coedge;
  using cadkernel::topo::Face;
  Solid s;
  s.vertices = {{0, 0, 0}, {1, 0, 0}};
  // All six edges share one line and the same vertices, because seams depend on which faces use an
  // edge and on their surfaces.
  for (int e = 0; e < 6; ++e) {
    s.edges.push_back(
        {cadkernel::geom::curve::Curve(cadkernel::geom::curve::Curve::Line{{0, 0, 0}, {1, 0, 0}}), 0.0, 1.0, 0, 1});
  }
  // The x axis may be any perpendicular, since turning a plane's frame about its normal does not
  // change the plane.
  const auto plane = [](Vec3 o, Vec3 z) { return Surface(Surface::Plane{Frame::new_(o, z, z.any_perp())}); };
  const auto face = [](Surface surf, std::vector<Coedge> loop) { return Face{surf, {std::move(loop)}, {}, 0, false}; };
  s.faces.push_back(face(plane({0, 0, 0}, {0, 0, 1}), {{0, true}, {1, true}, {2, true}, {5, true}}));
  // The frame origin differs from face 0 but both planes are z = 0, so e0 must count as a seam
  // although the frames are not equal.
  s.faces.push_back(face(plane({3, 4, 0}, {0, 0, 1}), {{0, false}, {3, true}, {5, false}}));
  // The normal is reversed, so e1 tests that a plane turned over is still the same plane. With
  // this third use, e5 stops being a seam even though its faces share a plane.
  s.faces.push_back(face(plane({0, 0, 0}, {0, 0, -1}), {{1, false}, {5, true}}));
  s.faces.push_back(face(plane({0, 0, 0}, {1, 0, 0}), {{2, false}, {4, true}, {4, false}}));
  return s;
}

TEST(Scene, SeamsAndHidingThem) {
  const Solid s = seam_fixture();
  // In edge order: same plane, turned plane, different planes, used once, twice by one face, used
  // three times.
  EXPECT_EQ(ombric_core::scene::seams(s), (std::vector<bool>{true, true, false, false, true, false}));

  // Edge lines of body 0 hide where their edge is a seam; lines of a body without a solid, or naming an edge
  // the solid does not have, stay.
  DisplayMesh m = square(0);
  // By edge these are a seam, an ordinary edge, a seam, an edge of body 1 and an edge number the
  // solid lacks. One solid is passed, so body 1 has none.
  m.edges = {EdgeLine{{}, {0, 1}, 0, 0}, EdgeLine{{}, {1, 2}, 0, 2}, EdgeLine{{}, {2, 3}, 0, 4},
             EdgeLine{{}, {3, 0}, 1, 0}, EdgeLine{{}, {0, 2}, 0, 99}};
  Scene scene = Scene::from_mesh_at(m, std::nullopt);
  scene.hide_seams(std::span(&s, 1));
  // A hidden line's end is pulled back to its first entry, as in 0 to 2 becoming 0 to 0. The other
  // ranges keep their offsets, which stay valid because no point is removed.
  EXPECT_EQ(scene.edge_ranges, (std::vector<Range>{{0, 0}, {2, 4}, {4, 4}, {6, 8}, {8, 10}}));
  EXPECT_EQ(scene.edge_points.size(), 10u);  // points stay; only the ranges hide them
}

TEST(Scene, OnlyBodies) {
  const std::vector<Solid> boxes{prim::make_box({0, 0, 0}, {1, 1, 1}).value(),
                                 prim::make_box({100, 0, 0}, {101, 1, 1}).value(),
                                 prim::make_box({-5, -6, -7}, {-4, -4, -4}).value()};
  Scene all = Scene::from_solids(boxes, Vec3{0, 0, 0});
  // One display vertex is added by hand for each body, so the filter has vertices to drop.
  for (std::size_t b = 0; b < 3; ++b) all.mesh.vertices.push_back(DisplayVertex{{}, b, 0, {}});
  // Set here so the check below can show that a filtered scene does not carry it over.
  all.aux = 7;

  // The bodies to keep are listed out of order and skip the middle one.
  const std::vector<std::size_t> keep{2, 0};
  const Scene two = all.only_bodies(keep);
  // Each box has 6 faces and 12 edges, so two boxes give 12 and 24.
  EXPECT_EQ(two.mesh.faces.size(), 12u);
  EXPECT_EQ(two.mesh.edges.size(), 24u);
  EXPECT_EQ(two.mesh.vertices.size(), 2u);
  for (const auto& f : two.mesh.faces) EXPECT_NE(f.body, 1u);
  for (const auto& e : two.mesh.edges) EXPECT_NE(e.body, 1u);
  for (const auto& v : two.mesh.vertices) EXPECT_NE(v.body, 1u);
  // The box now spans the two remaining bodies, without the one at x = 100. The scene is centred
  // anew at (-2, -2.5, -3) instead of keeping the origin it was filtered from.
  const BBox want{{-5, -6, -7}, {1, 1, 1}};
  EXPECT_EQ(two.bbox(), want);
  EXPECT_EQ(two.origin, (want.min + want.max) / 2.0);
  EXPECT_DOUBLE_EQ(two.radius, (want.max - want.min).length() / 2.0);
  EXPECT_EQ(two.mesh.positions.size(), all.mesh.positions.size());  // dropped bodies' points remain
  EXPECT_EQ(two.corner_positions.size(), 72u);
  for (std::size_t i = 0; i < two.mesh.faces.size(); ++i) {
    const Range r = two.face_ranges[i];
    for (std::size_t k = r.first; k < r.end; ++k) {
      // Corner k belongs to triangle (k - r.first) / 3 of its face, counted from the face's first
      // triangle in the filtered mesh. This fails if triangles were dropped without renumbering
      // the face ranges.
      const auto& tri = two.mesh.triangles[two.mesh.faces[i].first + (k - r.first) / 3];
      const Vec3 want_p = two.mesh.positions[tri[(k - r.first) % 3]];
      EXPECT_LT((v3(two.corner_positions[k]) + two.origin).distance(want_p), 1e-5);
    }
  }
  EXPECT_FALSE(two.aux);

  // With no body left there is nothing to centre on, so the origin of the source scene is kept and
  // the radius falls back to 50.
  const Scene none = all.only_bodies({});
  EXPECT_EQ(none.origin, all.origin);
  EXPECT_EQ(none.radius, 50.0);
  EXPECT_FALSE(none.bbox());
  const std::vector<std::size_t> every{0, 1, 2};
  // Keeping each body must change nothing in the mesh, including its order.
  EXPECT_EQ(all.only_bodies(every).mesh, all.mesh);
}

}  // namespace
