// The distance from a point to a convex body given by its half-spaces, for tests that place points against
// bodies of planes without the kernel's own queries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::support {

// The nearest distance from p to the convex body of the half-spaces n·x ≤ c (unit n): the projection of p on the
// meet of one, two or three of their planes, the least of those that lie in every half-space (0 inside).
inline double distance_to_convex(math::Vec3 p, const std::vector<std::pair<math::Vec3, double>>& halves) {
  using math::Vec3;
  const auto inside = [&](Vec3 q) {
    for (const auto& [n, c] : halves)
      if (n.dot(q) > c + 1e-12) return false;
    return true;
  };
  if (inside(p)) return 0;
  double best = INFINITY;
  const std::size_t k = halves.size();
  const auto consider = [&](Vec3 q) {
    if (inside(q)) best = std::min(best, q.distance(p));
  };
  for (std::size_t i = 0; i < k; ++i) {
    const auto& [ni, ci] = halves[i];
    consider(p - ni * (ni.dot(p) - ci));
    for (std::size_t j = i + 1; j < k; ++j) {
      const auto& [nj, cj] = halves[j];
      const Vec3 u = ni.cross(nj);
      if (u.length() < 1e-12) continue;
      // The point of both planes nearest p: p plus a combination of the normals, then along their line.
      const double g = ni.dot(nj), det = 1 - g * g;
      const double ri = ci - ni.dot(p), rj = cj - nj.dot(p);
      const double a = (ri - g * rj) / det, b = (rj - g * ri) / det;
      consider(p + ni * a + nj * b);
      for (std::size_t l = j + 1; l < k; ++l) {
        const auto& [nl, cl] = halves[l];
        const double vol = u.dot(nl);
        if (std::abs(vol) < 1e-12) continue;
        consider((nj.cross(nl) * ci + nl.cross(ni) * cj + u * cl) / vol);
      }
    }
  }
  return best;
}

}  // namespace cadkernel::support
