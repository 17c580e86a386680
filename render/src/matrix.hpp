// Column-major 4×4 products in doubles, shared by the instance slots and the frame's scissor.
#pragma once

#include <array>

namespace ombric_render::matrix {

using M4 = std::array<double, 16>;

inline M4 multiply(const M4& a, const M4& b) {
  M4 m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      m[c * 4 + r] = s;
    }
  }
  return m;
}

}  // namespace ombric_render::matrix
