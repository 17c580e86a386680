// STL and OBJ mesh export: exact layouts on small meshes, admesh and a Python reader as independent checks
// on meshed solids.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/io/obj.hpp"
#include "cadkernel/io/stl.hpp"
#include "cadkernel/tess.hpp"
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
  // Facet 3: (0.6, 0.8, 0) + (0, 0, 1) + (0, 1, 0) = (0.6, 1.8, 1), normalised.
  const double len = std::sqrt(0.36 + 3.24 + 1.0);
  EXPECT_EQ(get_float(stl, 84 + 150), static_cast<float>(0.6 / len));
  EXPECT_EQ(get_float(stl, 84 + 154), static_cast<float>(1.8 / len));
  EXPECT_EQ(get_float(stl, 84 + 158), static_cast<float>(1.0 / len));
}

TEST(Stl, FacetNormals) {
  struct Case {
    const char* what;
    CornerNormals corners;
    Vec3 facet;
  };
  const double h = 1.0 / std::sqrt(2.0);
  const Case cases[] = {
      {"equal corners", same({0.0, -1.0, 0.0}), {0.0, -1.0, 0.0}},
      {"two directions", {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {h, h, 0.0}}}, {h, h, 0.0}},
      {"corners cancel", {{{1.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}}, {0.0, 0.0, 0.0}},
      {"all zero", same({0.0, 0.0, 0.0}), {0.0, 0.0, 0.0}},
      {"short but not zero", same({0.0, 0.0, 1e-100}), {0.0, 0.0, 1.0}},
      {"below the floor", same({0.0, 0.0, 1e-301}), {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}};
    m.face_of = {0};
    m.normals = {c.corners};
    const auto stl = cadkernel::io::stl::to_stl(m);
    ASSERT_EQ(stl.size(), 134u);
    EXPECT_EQ(get_float(stl, 84), static_cast<float>(c.facet.x)) << c.what;
    EXPECT_EQ(get_float(stl, 88), static_cast<float>(c.facet.y)) << c.what;
    EXPECT_EQ(get_float(stl, 92), static_cast<float>(c.facet.z)) << c.what;
  }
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
  EXPECT_THROW(cadkernel::io::stl::to_stl(short_normals), base::InternalError);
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

// admesh reads the box as a closed, consistently wound solid of the right volume.
TEST(Stl, AdmeshReadsABox) {
  if (!support::have_tool("admesh")) GTEST_SKIP() << "admesh is not installed";
  const Mesh m = box_mesh();
  ASSERT_EQ(m.triangles.size(), 12u);
  support::TempDir dir;
  support::spill(dir / "box.stl", cadkernel::io::stl::to_stl(m));
  const std::string report = support::command_output("admesh " + (dir / "box.stl") + " 2>&1");
  const auto number_after = [&](const std::string& label) {
    const auto at = report.find(label);
    if (at == std::string::npos) return std::nan("");
    const auto colon = report.find(':', at);
    return std::stod(report.substr(colon + 1));
  };
  EXPECT_EQ(number_after("Number of facets"), 12.0) << report;
  EXPECT_NEAR(number_after("Volume"), 6000.0, 1e-3) << report;
  EXPECT_EQ(number_after("Backwards edges"), 0.0) << report;
  EXPECT_EQ(number_after("Edges fixed"), 0.0) << report;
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
