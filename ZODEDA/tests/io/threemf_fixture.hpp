// Small meshes and packages for the 3MF tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"

namespace cadkernel::threemf_fixture {

using Bytes = std::vector<std::uint8_t>;
namespace tm = cadkernel::io::threemf;

inline constexpr tm::Rgb RED{0xFF, 0, 0}, GREEN{0, 0xFF, 0}, BLUE{0, 0, 0xFF};

// A tetrahedron with corners at p, p + (a, 0, 0), p + (0, a, 0), p + (0, 0, a), wound outward.
inline tess::Mesh tetra(math::Vec3 p = {}, double a = 1.0) {
  tess::Mesh m;
  m.positions = {p, p + math::Vec3{a, 0, 0}, p + math::Vec3{0, a, 0}, p + math::Vec3{0, 0, a}};
  m.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  m.face_of = {0, 0, 0, 0};
  return m;
}

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A package holding only the given model text under the given name.
inline Bytes package(std::string_view model, std::string_view name = "3D/3dmodel.model") {
  const Bytes data = bytes_of(model);
  const io::zip::WriteEntry e[] = {{name, data}};
  return io::zip::zip(e).value();
}

inline std::string message_of(const Result<tm::Read3mf>& r) {
  return r ? std::string("<no error>") : r.error().message();
}

}  // namespace cadkernel::threemf_fixture
