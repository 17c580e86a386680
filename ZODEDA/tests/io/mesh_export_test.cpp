// STL and OBJ mesh export: exact layouts on small meshes, admesh and a Python reader as independent checks
// on meshed solids.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/io/obj.hpp"
#include "cadkernel/io/stl.hpp"
#include "cadkernel/tess.hpp"
#include "io/admesh_peer.hpp"
#include "support/bodies.hpp"
#include "support/command.hpp"
#include "support/temp_dir.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::tess::CornerNormals;
using cadkernel::tess::Mesh;
namespace support = cadkernel::support;

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
}
float get_float(const std::vector<std::uint8_t>& b, std::size_t at) { return std::bit_cast<float>(get32(b, at)); }

CornerNormals same(Vec3 n) { return {n, n, n}; }

// Four triangles over five positions on faces 0, 0, 1, 0.
Mesh small_mesh() {
  Mesh m;
  m.positions = {{1.0, 0.5, -0.0}, {0.0, 0.0, 0.0}, {2.0, 0.25, 0.0}, {1e-7, -3.0, 4.0}, {0.1, 0.2, 0.3}};
  m.triangles = {{0, 1, 2}, {2, 1, 3}, {3, 4, 0}, {4, 1, 0}};
  m.face_of = {0, 0, 1, 0};
  m.normals = {same({0.0, 0.0, 1.0}), same({0.0, 0.0, 1.0}), same({1.0, 0.0, 0.0}),
               {{{0.6, 0.8, 0.0}, {0.0, 0.0, 1.0}, {-0.0, 1.0, 0.0}}}};
  return m;
}

Mesh box_mesh() {
  return cadkernel::tess::tessellate(support::box({0.0, 0.0, 0.0}, {10.0, 20.0, 30.0}), {0.01, 0.3});
}

TEST(Stl, LayoutOfEveryFacet) {
  const Mesh m = small_mesh();
  const auto stl = cadkernel::io::stl::to_stl(m);
  ASSERT_EQ(stl.size(), 84u + 50u * 4u);
  EXPECT_EQ(std::string(stl.begin(), stl.begin() + 20), "cadkernel binary STL");
  for (std::size_t i = 20; i < 80; ++i) EXPECT_EQ(stl[i], 0) << i;
  EXPECT_EQ(get32(stl, 80), 4u);
  for (std::size_t t = 0; t < 4; ++t) {
    const std::size_t at = 84 + 50 * t;
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec3 p = m.positions[m.triangles[t][k]];
      const std::size_t c = at + 12 + 12 * k;
      EXPECT_EQ(get_float(stl, c), static_cast<float>(p.x)) << t << " " << k;
      EXPECT_EQ(get_float(stl, c + 4), static_cast<float>(p.y)) << t << " " << k;
      EXPECT_EQ(get_float(stl, c + 8), static_cast<float>(p.z)) << t << " " << k;
    }
    EXPECT_EQ(stl[at + 48], 0);
    EXPECT_EQ(stl[at + 49], 0);
  }
  // Facet 3 runs (0.1, 0.2, 0.3), (0, 0, 0), (1, 0.5, 0): (b - a) x (c - a) = (0.15, -0.3, 0.15), whatever its
  // corner normals say.
  const double len = std::sqrt(0.0225 + 0.09 + 0.0225);
  EXPECT_NEAR(get_float(stl, 84 + 150), 0.15 / len, 1e-7);
  EXPECT_NEAR(get_float(stl, 84 + 154), -0.3 / len, 1e-7);
  EXPECT_NEAR(get_float(stl, 84 + 158), 0.15 / len, 1e-7);
}

// The facet normal is the plane's own, from the corners in order; the corner normals play no part.
TEST(Stl, FacetNormals) {
  struct Case {
    const char* what;
    Vec3 a, b, c;
    Vec3 facet;
  };
  const double h = 1.0 / std::sqrt(2.0);
  const Case cases[] = {
      {"counter-clockwise in xy", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.0, 0.0, 1.0}},
      {"clockwise in xy", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0.0, 0.0, -1.0}},
      {"slanted", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0.0, -h, h}},
      {"far from the origin", {1e6, 2e6, -3e6}, {1e6, 2e6 + 2, -3e6}, {1e6, 2e6, -3e6 + 0.5}, {1.0, 0.0, 0.0}},
      {"tiny", {0, 0, 0}, {0, 0, 1e-60}, {1e-60, 0, 0}, {0.0, 1.0, 0.0}},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0.0, 0.0, 0.0}},
      {"one point", {3, 4, 5}, {3, 4, 5}, {3, 4, 5}, {0.0, 0.0, 0.0}},
      {"below the floor", {0, 0, 0}, {1e-160, 0, 0}, {0, 1e-160, 0}, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    Mesh m;
    m.positions = {c.a, c.b, c.c};
    m.triangles = {{0, 1, 2}};
    m.face_of = {0};
    m.normals = {same({0.6, 0.8, 0.0})};  // deliberately unrelated to the plane
    const auto stl = cadkernel::io::stl::to_stl(m);
    ASSERT_EQ(stl.size(), 134u);
    EXPECT_EQ(get_float(stl, 84), static_cast<float>(c.facet.x)) << c.what;
    EXPECT_EQ(get_float(stl, 88), static_cast<float>(c.facet.y)) << c.what;
    EXPECT_EQ(get_float(stl, 92), static_cast<float>(c.facet.z)) << c.what;
  }
}

// On a meshed sphere off the origin each stored normal is unit, square to the facet's edges as written and points
// out of the ball, whereas the corner normals of a coarse facet lean well away from it.
TEST(Stl, SphereFacetNormalsAreTheirPlanes) {
  const Vec3 centre{40.0, -15.0, 8.0};
  const Mesh m = cadkernel::tess::tessellate(support::moved(support::sphere(25.0), centre), {0.5, 0.6});
  ASSERT_GT(m.triangles.size(), 50u);
  const auto stl = cadkernel::io::stl::to_stl(m);
  ASSERT_EQ(stl.size(), 84u + 50u * m.triangles.size());
  const auto vec_at = [&](std::size_t at) {
    return Vec3{get_float(stl, at), get_float(stl, at + 4), get_float(stl, at + 8)};
  };
  double worst_corner_angle = 0.0;
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    const std::size_t at = 84 + 50 * t;
    const Vec3 n = vec_at(at), a = vec_at(at + 12), b = vec_at(at + 24), c = vec_at(at + 36);
    EXPECT_NEAR(n.length(), 1.0, 1e-6) << t;
    EXPECT_NEAR(n.dot((b - a).unit()), 0.0, 1e-5) << t;
    EXPECT_NEAR(n.dot((c - b).unit()), 0.0, 1e-5) << t;
    EXPECT_GT(n.dot((a + b + c) / 3.0 - centre), 0.0) << t;
    for (const Vec3& corner : m.normals[t]) {
      worst_corner_angle = std::max(worst_corner_angle, std::acos(std::min(1.0, n.dot(corner.unit()))));
    }
  }
  EXPECT_GT(worst_corner_angle, 0.1);  // the case matters: corner normals are not facet normals here
}

TEST(Stl, EmptyMeshIsTheHeadAlone) {
  const auto stl = cadkernel::io::stl::to_stl(Mesh{});
  ASSERT_EQ(stl.size(), 84u);
  EXPECT_EQ(get32(stl, 80), 0u);
}

TEST(Obj, ExactText) {
  const std::string expected =
      "# cadkernel OBJ export\n"
      "v 1 0.5 -0\n"
      "v 0 0 0\n"
      "v 2 0.25 0\n"
      "v 0.0000001 -3 4\n"
      "v 0.1 0.2 0.3\n"
      "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
      "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
      "vn 1 0 0\nvn 1 0 0\nvn 1 0 0\n"
      "vn 0.6 0.8 0\nvn 0 0 1\nvn -0 1 0\n"
      "g face_0\n"
      "f 1//1 2//2 3//3\n"
      "f 3//4 2//5 4//6\n"
      "g face_1\n"
      "f 4//7 5//8 1//9\n"
      "g face_0\n"
      "f 5//10 2//11 1//12\n";
  EXPECT_EQ(cadkernel::io::obj::to_obj(small_mesh()), expected);
  EXPECT_EQ(cadkernel::io::obj::to_obj(Mesh{}), "# cadkernel OBJ export\n");
}

TEST(MeshExport, BrokenMeshIsAnInternalError) {
  Mesh short_normals = small_mesh();
  short_normals.normals.pop_back();
  EXPECT_NO_THROW(cadkernel::io::stl::to_stl(short_normals));  // STL normals come from the corners
  EXPECT_THROW(cadkernel::io::obj::to_obj(short_normals), base::InternalError);
  Mesh short_faces = small_mesh();
  short_faces.face_of.pop_back();
  EXPECT_NO_THROW(cadkernel::io::stl::to_stl(short_faces));  // STL has no use for face numbers
  EXPECT_THROW(cadkernel::io::obj::to_obj(short_faces), base::InternalError);
  Mesh bad_index = small_mesh();
  bad_index.triangles[1][2] = 5;
  EXPECT_THROW(cadkernel::io::stl::to_stl(bad_index), base::InternalError);
  EXPECT_THROW(cadkernel::io::obj::to_obj(bad_index), base::InternalError);
}

// admesh reads a box and a sphere as closed, consistently wound solids of the right volume and finds no stored
// facet normal to fix.
TEST(Stl, AdmeshReadsBoxAndSphere) {
  if (!support::have_tool("admesh")) GTEST_SKIP() << "admesh is not installed";
  struct Case {
    const char* name;
    Mesh mesh;
  };
  const Case cases[] = {
      {"box", box_mesh()},
      {"sphere", cadkernel::tess::tessellate(support::moved(support::sphere(25.0), {5.0, -2.0, 7.0}), {0.05, 0.3})},
  };
  for (const Case& c : cases) {
    const std::string report = cadkernel::admesh_peer::report(cadkernel::io::stl::to_stl(c.mesh));
    const auto number_after = [&](const std::string& label) { return cadkernel::admesh_peer::number(report, label); };
    EXPECT_EQ(number_after("Number of facets"), static_cast<double>(c.mesh.triangles.size())) << c.name << report;
    EXPECT_NEAR(number_after("Volume"), c.mesh.volume(), 1e-5 * c.mesh.volume()) << c.name << report;
    EXPECT_EQ(number_after("Backwards edges"), 0.0) << c.name << report;
    EXPECT_EQ(number_after("Edges fixed"), 0.0) << c.name << report;
    EXPECT_EQ(number_after("Facets reversed"), 0.0) << c.name << report;
    EXPECT_EQ(number_after("Normals fixed"), 0.0) << c.name << report;
  }
}

// A reader of its own: Python parses the "v" and "f" lines and sums the signed volume of the faces.
TEST(Obj, PythonFindsTheVolume) {
  const std::string script =
      "import sys\n"
      "vs, vol = [], 0.0\n"
      "for line in open(sys.argv[1]):\n"
      "    w = line.split()\n"
      "    if w and w[0] == 'v': vs.append([float(x) for x in w[1:]])\n"
      "    if w and w[0] == 'f':\n"
      "        a, b, c = (vs[int(x.split('//')[0]) - 1] for x in w[1:])\n"
      "        vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])\n"
      "                + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6\n"
      "print(repr(vol))\n";
  support::TempDir dir;
  std::ofstream(dir / "volume.py") << script;
  struct Case {
    const char* name;
    Mesh mesh;
    double volume;
    double tol;
  };
  const Case cases[] = {
      {"box", box_mesh(), 6000.0, 1e-9},
      // Away from the origin, so that a wrong vertex index changes the sum.
      {"sphere", cadkernel::tess::tessellate(support::moved(support::sphere(3.0), {5.0, -2.0, 7.0}), {0.01, 0.3}),
       4.0 / 3.0 * M_PI * 27.0, 0.01},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "mesh.obj") << cadkernel::io::obj::to_obj(c.mesh);
    const std::string out = support::command_output("/usr/bin/python3 " + (dir / "volume.py") + " " +
                                                    (dir / "mesh.obj"));
    ASSERT_FALSE(out.empty()) << c.name;
    const double vol = std::stod(out);
    EXPECT_NEAR(vol, c.mesh.volume(), 1e-9 * std::abs(c.volume)) << c.name;
    EXPECT_NEAR(vol, c.volume, c.tol * c.volume) << c.name;
  }
}

}  // namespace
