// Joining curve ends: points within the tolerance are united in (later, earlier) index order, the
// later group's root going under the earlier's; every group must then be tight. Close pairs are found
// through a grid of cells twice the tolerance wide, sorted by cell, so only neighbouring cells are read.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

// Cell numbers are clamped here: a point beyond shares the border cell, which keeps neighbours adjacent.
constexpr double max_cell = 4611686018427387904.0;  // 2^62

struct Cell {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::size_t index = 0;

  friend auto operator<=>(const Cell&, const Cell&) = default;
};

std::int64_t cell_of(double v, double size) {
  return static_cast<std::int64_t>(std::clamp(std::floor(v / size), -max_cell, max_cell));
}

// Path halving keeps chains short; it never changes which index is a root.
std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

std::expected<std::vector<std::size_t>, ProfileError> join_ends(std::span<const Vec2> points, double tolerance) {
  const std::size_t n = points.size();
  // Points that are not finite are never within any distance of another point and stay out of the grid.
  // With no positive tolerance only equal points join, and they share a cell of any size.
  const double size = tolerance > 0.0 ? 2.0 * tolerance : 1.0;
  const auto cell = [&](std::size_t i) { return Cell{cell_of(points[i].x, size), cell_of(points[i].y, size), i}; };
  std::vector<Cell> grid;
  grid.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (points[i].is_finite()) grid.push_back(cell(i));
  }
  std::sort(grid.begin(), grid.end());

  std::vector<std::size_t> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  std::vector<std::size_t> close;
  for (std::size_t i = 1; i < n; ++i) {
    if (!points[i].is_finite()) continue;
    close.clear();
    const Cell own = cell(i);
    // Cells (x, y − 1), (x, y) and (x, y + 1) of one column lie next to each other in the grid.
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      const std::int64_t column = own.x + dx;
      for (auto it = std::lower_bound(grid.begin(), grid.end(), Cell{column, own.y - 1, 0});
           it != grid.end() && it->x == column && it->y <= own.y + 1; ++it) {
        if (it->index < i && points[i].distance(points[it->index]) <= tolerance) close.push_back(it->index);
      }
    }
    std::sort(close.begin(), close.end());
    for (const std::size_t j : close) parent[root(parent, i)] = root(parent, j);
  }

  for (std::size_t i = 0; i < n; ++i) parent[i] = root(parent, i);
  const std::vector<std::size_t>& rep = parent;

  // Tightness in (i, j) order: the first later point with an earlier member of its group too far away.
  // Members are listed group by group in index order; each group gives its first such point.
  std::vector<std::size_t> by_group(n);
  for (std::size_t i = 0; i < n; ++i) by_group[i] = i;
  std::sort(by_group.begin(), by_group.end(), [&](std::size_t a, std::size_t b) {
    return rep[a] != rep[b] ? rep[a] < rep[b] : a < b;
  });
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
