// Wavefront OBJ: every position, then three corner normals per triangle, then the faces with a group line
// wherever the face number changes.
#include "cadkernel/io/obj.hpp"

#include <charconv>

#include "base/numtext.hpp"
#include "cadkernel/tess.hpp"
#include "mesh_check.hpp"

namespace cadkernel::io::obj {
namespace {

void put_uint(std::string& out, std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so the buffer always holds the text and the
  // conversion's error code needs no test.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void put_vec(std::string& out, std::string_view tag, math::Vec3 v) {
  out += tag;
  for (double c : {v.x, v.y, v.z}) {
    out += ' ';
    base::append_display(out, c);
  }
  out += '\n';
}

}  // namespace

std::string to_obj(const tess::Mesh& mesh) {
  check_mesh(mesh, {.normals = true, .faces = true}, "obj");
  std::string out = "# cadkernel OBJ export\n";
  for (const math::Vec3& p : mesh.positions) put_vec(out, "v", p);
  for (const tess::CornerNormals& n : mesh.normals)
    for (const math::Vec3& c : n) put_vec(out, "vn", c);
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    // Face numbers 0, 0, 1, 0 give three group lines: face_0, face_1 and face_0 again. The test
    // for i == 0 must come first, as it keeps face_of[i - 1] inside the array.
    if (i == 0 || mesh.face_of[i] != mesh.face_of[i - 1]) {
      out += "g face_";
      put_uint(out, mesh.face_of[i]);
      out += '\n';
    }
    out += 'f';
    for (std::size_t k = 0; k < 3; ++k) {
      out += ' ';
      put_uint(out, std::uint64_t{mesh.triangles[i][k]} + 1);
      out += "//";
      // Normals went out three per triangle in corner order, and OBJ counts from 1: triangle 2,
      // corner 1 names normal 8.
      put_uint(out, 3 * i + k + 1);
    }
    out += '\n';
  }
  return out;
}

}  // namespace cadkernel::io::obj
