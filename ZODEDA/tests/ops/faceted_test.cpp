// Solids from triangle meshes: refusals in order with their sentences, the cube's merged faces and tags,
// meshes of the landed bodies turned back into solids of the mesh's volume, and closed-form prisms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/bodies.hpp"
#include "support/meshes.hpp"
#include "support/checks.hpp"
#include "cadkernel/ops/faceted.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::support::expect_valid;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::faceted::faceted_solid;
using cadkernel::tess::Mesh;
using cadkernel::tess::Triangle;
using cadkernel::topo::Solid;
namespace fx = cadkernel::support;
namespace prim = cadkernel::ops::primitives;
using cadkernel::math::PI;

// The unit cube: position x + 2y + 4z at (x, y, z), two outward triangles per side (-z, +z, -y, +y, -x, +x).
Mesh cube() {
  // Bit 0 of the index is x, bit 1 is y and bit 2 is z, so position 5 (binary 101) is (1, 0, 1).
  // The tests below rely on this numbering when they damage one corner or triangle.
  Mesh m;
  for (int i = 0; i < 8; ++i) m.positions.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  m.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return m;
}

// Swapping two corners of each triangle reverses its winding. Neighbouring triangles still run
// along their shared edge in opposite directions, so the mesh stays consistent and merely faces
// inward.
Mesh turned_inward(Mesh m) {
  for (Triangle& t : m.triangles) std::swap(t[1], t[2]);
  return m;
}

TEST(FacetedSolid, CubeMergesIntoSixSquares) {
  // Both windings must give the same solid, down to the tags and a volume of +1, so a mesh that
  // consistently faces inward is accepted rather than refused.
  for (const Mesh& m : {cube(), turned_inward(cube())}) {
    const auto s = faceted_solid(m);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->faces.size(), 6u);
    EXPECT_EQ(s->edges.size(), 12u);
    EXPECT_EQ(s->vertices.size(), 8u);
    // A face's tag is one more than the index of the first triangle merged into it. The sides
    // start at triangles 0, 2, 4, 6, 8 and 10, which gives 1, 3, 5, 7, 9 and 11.
    EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{1, 3, 5, 7, 9, 11}));
    // A face with more or fewer than one loop counts as 0 here, so it fails the comparison with 4
    // instead of being judged by its first loop.
    for (const auto& f : s->faces) EXPECT_EQ(f.loops.size() == 1 ? f.loops[0].size() : 0u, 4u);
    expect_valid(*s, "cube");
    EXPECT_NEAR(volume(*s), 1.0, 1e-12);
  }
}

TEST(FacetedSolid, RefusesBrokenMeshesInOrder) {
  struct Case {
    std::string name;
    Mesh mesh;
    std::string text;
  };
  // This tail follows the triangle's number, so it begins with a space.
  const std::string no_area =
      " has no area (its corners lie on one line or meet), so the mesh bounds no clean solid; repair it in a mesh "
      "tool first";
  // The text stops after an open bracket; each case appends its problem count, the quoted edges
  // and the closing bracket.
  const std::string not_closed =
      "invalid input: the mesh isn't closed, or its triangles don't meet edge to edge, so it bounds no solid; repair "
      "it in a mesh tool first (";
  std::vector<Case> cases;
  Mesh m = cube();
  // The eight positions stay, so the refusal comes from the empty triangle list alone.
  m.triangles.clear();
  cases.push_back({"no triangles", m, "invalid input: the mesh has no triangles"});
  // The missing corner is found before the sliver in triangle 0 and the position that is not a number.
  m = cube();
  m.triangles[3] = {1, 8, 5};
  m.triangles[0] = {0, 0, 0};
  m.positions[2].y = NAN;
  cases.push_back({"missing corner", m, "invalid input: triangle 3 names corner 8, which the mesh doesn't have"});
  m = cube();
  m.positions[5].y = NAN;
  // Triangle 1 has no area either, yet the expected text names position 5: positions are checked
  // before areas.
  m.triangles[1] = {0, 0, 0};
  cases.push_back({"position not a number", m,
                   "invalid input: position 5 is not a finite point, so the mesh bounds no clean solid; repair it in "
                   "a mesh tool first"});
  m = cube();
  m.positions[6].z = -INFINITY;
  cases.push_back({"position at infinity", m,
                   "invalid input: position 6 is not a finite point, so the mesh bounds no clean solid; repair it in "
                   "a mesh tool first"});
  m = cube();
  m.positions.push_back({0.5, 0, 0});
  // Position 8 is the midpoint of corners 0 and 1, so the triangle has three distinct corners and
  // still no area. Replacing triangle 4 also opens the mesh, which shows that area is reported
  // before closure.
  m.triangles[4] = {0, 8, 1};
  cases.push_back({"collinear corners", m, "invalid input: triangle 4" + no_area});
  m = cube();
  m.triangles[2] = {3, 3, 5};
  cases.push_back({"corners that meet", m, "invalid input: triangle 2" + no_area});
  // Six edges are used once; three are quoted.
  m = cube();
  m.triangles.pop_back();
  // The removed triangles {1, 7, 5} and {0, 2, 3} share no edge, which leaves 2 × 3 = 6 open
  // edges. The quoted numbers fit counting edges by first use in the remaining list: edge 0 is
  // 0-3, edge 4 is 5-7 and edge 8 is 1-5.
  m.triangles.erase(m.triangles.begin());
  cases.push_back({"two missing triangles", m,
                   not_closed +
                       "6 problems: edge 0: used 1 forward / 0 backward (expected 1/1); edge 4: used 1 forward / 0 "
                       "backward (expected 1/1); edge 8: used 1 forward / 0 backward (expected 1/1))"});
  m = cube();
  // Triangle 0 becomes {0, 3, 2} and now runs along its three edges in the same direction as its
  // neighbours, hence 2 forward and 0 backward. Unlike a mesh turned inward as a whole, this can't
  // be read consistently.
  std::swap(m.triangles[0][1], m.triangles[0][2]);
  cases.push_back({"one triangle wound the other way", m,
                   not_closed +
                       "3 problems: edge 0: used 2 forward / 0 backward (expected 1/1); edge 1: used 2 forward / 0 "
                       "backward (expected 1/1); edge 2: used 2 forward / 0 backward (expected 1/1))"});
  for (const Case& c : cases) {
    const auto s = faceted_solid(c.mesh);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().display(), c.text) << c.name;
  }
}

// Every landed body's mesh closes into a valid solid enclosing the mesh's own volume.
TEST(FacetedSolid, MeshesOfLandedBodiesKeepTheirVolume) {
  auto bodies = fx::named();
  bodies.emplace_back("frustum", prim::make_cone(Frame::new_({1, 2, 3}, {1, 1, 1}, {1, 0, 0}), 2, 1, 3).value());
  bodies.emplace_back("torus primitive", prim::make_torus(Frame{}, 4, 1).value());
  for (const auto& [name, body] : bodies) {
    const Mesh m = cadkernel::tess::tessellate(body, {0.05, 0.4});
    const auto s = faceted_solid(m);
    ASSERT_TRUE(s) << name << ": " << s.error();
    expect_valid(*s, name);
    // The reference is the mesh's volume, not the smooth body's, so the coarseness of the
    // tessellation doesn't enter. The tolerance scales with the volume because the bodies differ
    // in size.
    EXPECT_NEAR(volume(*s), m.volume(), 1e-9 * std::abs(m.volume())) << name;
  }
}

// A 32-sided prism of radius 1 and height 1 with fan caps: 32 sides, two caps.
TEST(FacetedSolid, PrismWithFanCaps) {
  constexpr std::uint32_t N = 32;
  Mesh m;
  // The lower ring takes positions 0 to 31 and the upper ring 32 to 63, so adding N to an index
  // moves straight up.
  for (double z : {0.0, 1.0})
    for (std::uint32_t k = 0; k < N; ++k) m.positions.push_back({std::cos(2 * PI * k / N), std::sin(2 * PI * k / N), z});
  for (std::uint32_t k = 0; k < N; ++k) {
    // The modulo closes the ring: at k = 31, b1 is 0 and t1 is 32.
    const std::uint32_t b0 = k, b1 = (k + 1) % N, t0 = N + k, t1 = N + (k + 1) % N;
    m.triangles.push_back({b0, b1, t1});
    m.triangles.push_back({b0, t1, t0});
  }
  // The bottom fan swaps its last two corners compared with the top fan, so that the caps face
  // down and up, away from the solid.
  for (std::uint32_t k = 1; k + 1 < N; ++k) m.triangles.push_back({0, k + 1, k});
  for (std::uint32_t k = 1; k + 1 < N; ++k) m.triangles.push_back({N, N + k, N + k + 1});
  // 2 × 32 side triangles and 2 × 30 cap triangles make 124.
  ASSERT_EQ(m.triangles.size(), 124u);
  const auto s = faceted_solid(m);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->faces.size(), 34u);
  // 32 edges around each cap and 32 upright ones; the fans' inner edges and the sides' diagonals
  // are gone.
  EXPECT_EQ(s->edges.size(), 96u);
  EXPECT_EQ(s->vertices.size(), 64u);
  std::vector<std::uint64_t> tags;
  for (std::uint64_t k = 0; k < N; ++k) tags.push_back(2 * k + 1);
  // The caps' first triangles are 64 and 64 + 30 = 94, so their tags are 65 and 95.
  tags.push_back(65);
  tags.push_back(95);
  EXPECT_EQ(tags_of(*s), tags);
  expect_valid(*s, "prism");
  // The base is a 32-gon with area 32 / 2 × sin(2π / 32), which is 16 sin(π / 16), not the
  // circle's π.
  EXPECT_NEAR(volume(*s), 16 * std::sin(PI / 16), 1e-12);
}

TEST(FacetedSolid, SphereMeshKeepsEveryTriangle) {
  const Mesh m = fx::uv_sphere(24, 11, 3.0);
  const auto s = faceted_solid(m);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->faces.size(), m.triangles.size());
  // Each triangle has three edges and each edge is shared by two triangles, so an unmerged closed
  // mesh has 3T / 2 edges.
  EXPECT_EQ(s->edges.size(), 3 * m.triangles.size() / 2);
  expect_valid(*s, "sphere mesh");
  EXPECT_NEAR(volume(*s), m.volume(), 1e-9 * m.volume());
}

TEST(FacetedSolid, FinelyGriddedCubeMergesIntoSixSquares) {
  const auto s = faceted_solid(fx::gridded_cube(100, 10.0));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->faces.size(), 6u);
  // Twelve edges means the grid's short collinear pieces along each side of the cube are joined
  // too, not just the coplanar triangles.
  EXPECT_EQ(s->edges.size(), 12u);
  EXPECT_EQ(s->vertices.size(), 8u);
  // Each side holds 100 × 100 × 2 = 20000 triangles, so the first triangles of neighbouring sides,
  // and with them the tags, lie 20000 apart.
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{1, 20001, 40001, 60001, 80001, 100001}));
  expect_valid(*s, "gridded cube");
  EXPECT_NEAR(volume(*s), 1000.0, 1e-9);
}

}  // namespace
