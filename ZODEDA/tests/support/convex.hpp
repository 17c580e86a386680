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
  // A candidate no nearer than the best so far cannot change it: its half-spaces go unchecked.
  const auto consider = [&](Vec3 q) {
    const double d = q.distance(p);
    if (d < best && inside(q)) best = d;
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

// The corners of the convex body of the half-spaces n·x ≤ c: the meets of three planes lying in every
// half-space, those nearer than on to one taken as one.
inline std::vector<math::Vec3> convex_corners(const std::vector<std::pair<math::Vec3, double>>& halves, double on) {
  using math::Vec3;
  const std::size_t k = halves.size();
  std::vector<Vec3> corners;
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j)
      for (std::size_t l = j + 1; l < k; ++l) {
        const auto& [ni, ci] = halves[i];
        const auto& [nj, cj] = halves[j];
        const auto& [nl, cl] = halves[l];
        const double vol = ni.cross(nj).dot(nl);
        if (std::abs(vol) < 1e-12) continue;
        const Vec3 q = (nj.cross(nl) * ci + nl.cross(ni) * cj + ni.cross(nj) * cl) / vol;
        bool in = true;
        for (const auto& [n, c] : halves) in = in && n.dot(q) <= c + on;
        bool known = false;
        for (const Vec3 o : corners) known = known || o.distance(q) < on;
        if (in && !known) corners.push_back(q);
      }
  return corners;
}

// The volume of the bounded convex body of the half-spaces n·x ≤ c (unit n): its corners are the meets of three
// planes lying in every half-space; each face's polygon (its corners in turn about their centre) makes a pyramid
// with the centre of all corners. 0 when the body is flat or empty.
inline double convex_volume(const std::vector<std::pair<math::Vec3, double>>& halves) {
  using math::Vec3;
  constexpr double ON = 1e-9;
  const std::vector<Vec3> corners = convex_corners(halves, ON);
  if (corners.size() < 4) return 0;
  Vec3 centre{0, 0, 0};
  for (const Vec3 q : corners) centre = centre + q;
  centre = centre / static_cast<double>(corners.size());
  double volume = 0;
  for (const auto& [n, c] : halves) {
    std::vector<Vec3> face;
    for (const Vec3 q : corners)
      if (std::abs(n.dot(q) - c) < ON) face.push_back(q);
    if (face.size() < 3) continue;
    Vec3 mid{0, 0, 0};
    for (const Vec3 q : face) mid = mid + q;
    mid = mid / static_cast<double>(face.size());
    const Vec3 u = n.any_perp().unit(), w = n.cross(u);
    std::sort(face.begin(), face.end(), [&](Vec3 a, Vec3 b) {
      return std::atan2((a - mid).dot(w), (a - mid).dot(u)) < std::atan2((b - mid).dot(w), (b - mid).dot(u));
    });
    double area = 0;
    for (std::size_t i = 0; i < face.size(); ++i)
      area += (face[i] - mid).cross(face[(i + 1) % face.size()] - mid).dot(n) / 2;
    volume += std::abs(area) * (c - n.dot(centre)) / 3;
  }
  return volume;
}

}  // namespace cadkernel::support
