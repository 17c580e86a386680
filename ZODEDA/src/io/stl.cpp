// Binary STL: little-endian 32-bit floats, facets in mesh order.
#include "cadkernel/io/stl.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "cadkernel/tess.hpp"
#include "mesh_check.hpp"

namespace cadkernel::io::stl {
namespace {

constexpr std::string_view HEADER = "cadkernel binary STL";
constexpr std::size_t HEADER_LEN = 80;
constexpr std::size_t HEAD_LEN = HEADER_LEN + 4;
constexpr std::size_t FACET_LEN = 50;
// A corner cross product at most this long has no direction.
constexpr double MIN_NORMAL_LENGTH = 1e-300;  // the divisor floor

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint8_t* put_vec(std::uint8_t* p, math::Vec3 v) {
  put32(p, std::bit_cast<std::uint32_t>(static_cast<float>(v.x)));
  put32(p + 4, std::bit_cast<std::uint32_t>(static_cast<float>(v.y)));
  put32(p + 8, std::bit_cast<std::uint32_t>(static_cast<float>(v.z)));
  return p + 12;
}

// The plane's own unit normal, (b - a) x (c - a) normalised; (0, 0, 0) for a triangle without area.
math::Vec3 facet_normal(math::Vec3 a, math::Vec3 b, math::Vec3 c) {
  const math::Vec3 n = (b - a).cross(c - a);
  const double len = n.length();
  if (!(len > MIN_NORMAL_LENGTH)) return {};
  return n / len;
}

}  // namespace

std::vector<std::uint8_t> to_stl(const tess::Mesh& mesh) {
  check_mesh(mesh, {}, "stl");
  const std::size_t n = mesh.triangles.size();
  std::vector<std::uint8_t> out(HEAD_LEN + FACET_LEN * n, 0);
  std::memcpy(out.data(), HEADER.data(), HEADER.size());
  put32(out.data() + HEADER_LEN, static_cast<std::uint32_t>(n));
  std::uint8_t* p = out.data() + HEAD_LEN;
  for (std::size_t i = 0; i < n; ++i) {
    const tess::Triangle& t = mesh.triangles[i];
    p = put_vec(p, facet_normal(mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]));
    for (std::uint32_t v : t) p = put_vec(p, mesh.positions[v]);
    p += 2;  // attribute word 0
  }
  return out;
}

}  // namespace cadkernel::io::stl
