// Steps of splitting, arranging and region extraction that a plain reading would do over all pairs,
// done through grids and box sweeps with the same results; and the union-find root they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::arrange {
struct SplitPieces;
}

namespace ombric_sketch::profile::steps {

// Root of i, halving the path on the way (which never changes which index is a root).
inline std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Points binned in square cells at least `reach` wide: every point within `reach` of a position lies in
// the 3 × 3 cells around it. Cells are found through an open-addressing table, so a look-up costs the
// same however many points there are. Points that are not finite are left out.
class PointGrid {
 public:
  PointGrid(std::span<const Vec2> points, double reach);

  // Indices of the points in the cells around the position (a superset of those within reach); nothing
  // for a position that is not finite.
  void near(Vec2 position, std::vector<std::size_t>& out) const;

 private:
  struct Cell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t index = 0;

    friend auto operator<=>(const Cell&, const Cell&) = default;
  };
  // A run of equal cells in `cells_`.
  struct Run {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  Cell cell(Vec2 p, std::size_t index) const;
  std::size_t slot(std::int64_t x, std::int64_t y) const;

  double size_ = 1.0;
  std::vector<Cell> cells_;
  std::vector<Run> runs_;
  // Run number + 1 per slot, 0 for an empty slot; the size is a power of two.
  std::vector<std::size_t> table_;
  int shift_ = 64;
};

// The union of the boxes of the wire's edges.
Box wire_box(const ClosedWire& wire);

// The box grown by the tolerance and by a margin far above the rounding of sines, square roots and
// interpolations, so that a point outside it lies on no curve inside it and inside no loop within it.
Box grown(const Box& box, double tolerance);

// For each box, the indices of the points inside it (bounds included), ascending.
std::vector<std::vector<std::size_t>> points_in_boxes(std::span<const Box> boxes, std::span<const Vec2> points);

// Per edge: whether its start, or else its end, has three or more curve ends (its own included) within the
// tolerance. Full circles have no ends and are never marked.
std::vector<bool> branched(std::span<const ProfileEdge> edges, double tolerance);

// Edges grouped by ends within the tolerance: from the lowest ungrouped edge, breadth first, each edge's
// ungrouped neighbours added in ascending order. A full circle is a group by itself.
std::vector<std::vector<std::size_t>> end_groups(std::span<const ProfileEdge> edges, double tolerance);

// Marks dead, until none is left, every alive edge with an end whose vertex has degree one among the alive
// edges. Edge i has the slots 2i (start) and 2i + 1 (end); `vertex` names the vertex of every slot.
void prune(std::span<const std::size_t> vertex, std::vector<bool>& alive);

// Per wire, the indices of the points that may lie inside its loop (a superset: the wire's box grown and
// open to the left), ascending.
std::vector<std::vector<std::size_t>> points_maybe_inside(std::span<const ClosedWire> wires,
                                                          std::span<const Vec2> points, double tolerance);

// Per wire: among the wires of larger |area| whose loop contains its first point, the one of smallest
// |area|, the earlier on equal areas.
std::vector<std::optional<std::size_t>> nesting_parents(std::span<const ClosedWire> wires,
                                                        std::span<const double> areas, double tolerance);

// `regions_of_edges` of edges already sorted by `arrange::split_pieces`.
std::expected<RegionExtraction, ProfileError> regions_of_split(arrange::SplitPieces split, double tolerance);

}  // namespace ombric_sketch::profile::steps
