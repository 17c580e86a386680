// Ear-clipping triangulation of a plane polygon with holes, bounded by a work budget so that
// degenerate input always terminates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::tess::earcut {

// Arena index meaning "no node" in the z-order links.
inline constexpr std::size_t NO_NODE = static_cast<std::size_t>(-1);

struct Node {
  std::size_t index = 0;  // input point
  double x = 0.0;
  double y = 0.0;
  std::size_t prev = 0;
  std::size_t next = 0;
  std::size_t prev_z = NO_NODE;
  std::size_t next_z = NO_NODE;
  std::uint32_t z = 0;
  bool pinned = false;  // a single-point hole: never dropped as a repeat
};

// State of one triangulation; nodes are only unlinked, never freed, during the call.
struct Ctx {
  bool hashed = false;
  double min_x = 0.0;
  double min_y = 0.0;
  double scale = 0.0;
  std::vector<Node> nodes;
  std::uint64_t budget = 0;

  // Ring over points [start, end); outer rings run counter-clockwise, holes clockwise.
  std::size_t linked_list(std::span<const math::Vec2> pts, std::size_t start, std::size_t end, bool outer);
  // Cuts the ring at ear with the given pass (0, 1 or 2), appending corner indices to out.
  void earcut_linked(std::size_t ear, int pass, std::vector<std::size_t>& out);
  // Drops exact repeats between start and end (end defaults to start); returns a node of the ring.
  std::size_t filter_points(std::size_t start, std::size_t end = NO_NODE);
  // Cuts the ring along the diagonal a-b; returns the copy of b on the other ring.
  std::size_t split_polygon(std::size_t a, std::size_t b);
  void remove(std::size_t p);
  double area(std::size_t p, std::size_t q, std::size_t r) const;
  bool locally_inside(std::size_t a, std::size_t b) const;
  bool intersects(std::size_t p1, std::size_t q1, std::size_t p2, std::size_t q2) const;
  bool is_ear(std::size_t ear);
  bool is_ear_hashed(std::size_t ear);

  // Takes one work unit; false once the budget is exhausted (it then stays exhausted).
  bool spend();
  bool exhausted() const { return budget < 2; }
};

// Work units one triangulation of n points may spend: 64·n², at least 2^20 and at most 2^27.
std::uint64_t work_budget(std::size_t n);

// Triangulates the rings (outer ring first, then each hole from its start index); three input point
// indices per triangle, counter-clockwise. Input that cannot be cut yields fewer triangles.
std::vector<std::size_t> earcut(std::span<const math::Vec2> points, std::span<const std::size_t> hole_starts);

}  // namespace cadkernel::tess::earcut
