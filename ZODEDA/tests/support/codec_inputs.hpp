// Inputs of the compression benchmarks, shared with the tests that pin the compressor's output.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cadkernel::support {

// Binary-STL-like records of a tessellated wavy sheet: a normal and three corners as floats, then two
// attribute bytes; neighbouring triangles share corners, as meshes do. Zero-padded to exactly `size` bytes.
inline std::vector<std::uint8_t> mesh_like_bytes(std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  const int n = 400;
  const auto z = [](int i, int j) { return static_cast<float>(3.0 * std::sin(i * 0.05) * std::cos(j * 0.07)); };
  const auto push = [&](float f) {
    std::uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  };
  for (int k = 0; out.size() + 50 <= size; ++k) {
    const int i = (k / 2) % n;
    const int j = (k / 2 / n) % n;
    const int c[3][2] = {{i, j}, {i + 1, j + (k & 1)}, {i + (k & 1 ? 0 : 1), j + 1}};
    push(0.0f), push(0.0f), push(1.0f);
    for (const auto& p : c) push(static_cast<float>(p[0]) * 0.5f), push(static_cast<float>(p[1]) * 0.5f), push(z(p[0], p[1]));
    out.push_back(0), out.push_back(0);
  }
  out.resize(size, 0);
  return out;
}

}  // namespace cadkernel::support
