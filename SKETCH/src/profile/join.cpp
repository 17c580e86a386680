// Joining curve ends: points within the tolerance are united in (later, earlier) index order, the
// later group's root going under the earlier's; every group must then be tight. Close pairs are found
// through a grid of cells twice the tolerance wide, sorted by cell, so only neighbouring cells are read.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ombric_sketch/profile.hpp"
#include "steps.hpp"

namespace ombric_sketch::profile {

std::expected<std::vector<std::size_t>, ProfileError> join_ends(std::span<const Vec2> points, double tolerance) {
  const std::size_t n = points.size();
  // Points that are not finite are never within any distance of another point and stay out of the grid.
  const steps::PointGrid grid(points, tolerance);
  std::vector<std::size_t> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  std::vector<std::size_t> near, close;
  for (std::size_t i = 1; i < n; ++i) {
    grid.near(points[i], near);
    close.clear();
    for (const std::size_t j : near) {
      if (j < i && points[i].distance(points[j]) <= tolerance) close.push_back(j);
    }
    std::sort(close.begin(), close.end());
    for (const std::size_t j : close) parent[steps::root(parent, i)] = steps::root(parent, j);
  }

  for (std::size_t i = 0; i < n; ++i) parent[i] = steps::root(parent, i);
  const std::vector<std::size_t>& rep = parent;

  // Tightness in (i, j) order: the first later point with an earlier member of its group too far away.
  // Members are listed group by group in index order; each group gives its first such point.
  // Counting sort by representative keeps index order within each group.
  std::vector<std::size_t> first(n + 1, 0), by_group(n);
  for (std::size_t i = 0; i < n; ++i) ++first[rep[i] + 1];
  for (std::size_t r = 0; r < n; ++r) first[r + 1] += first[r];
  for (std::size_t i = 0; i < n; ++i) by_group[first[rep[i]]++] = i;
  std::size_t first_loose = n;
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && rep[by_group[end]] == rep[by_group[start]]) ++end;
    for (std::size_t k = start + 1; k < end && by_group[k] < first_loose; ++k) {
      const Vec2 p = points[by_group[k]];
      const bool loose = std::any_of(by_group.begin() + static_cast<std::ptrdiff_t>(start),
                                     by_group.begin() + static_cast<std::ptrdiff_t>(k),
                                     [&](std::size_t j) { return !(p.distance(points[j]) <= tolerance); });
      if (loose) first_loose = by_group[k];
    }
    start = end;
  }
  if (first_loose < n) return std::unexpected(ProfileError::AmbiguousVertex{points[first_loose]});
  return parent;
}

}  // namespace ombric_sketch::profile
