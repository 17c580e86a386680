// Where closed polygons cross themselves or each other: the test that a face's loops are simple.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::topo::crossings {

// Two polygon edges that cross: edge seg_a of loop_a (from point seg_a to the next, the last closing the loop)
// and edge seg_b of loop_b, with (loop_a, seg_a) < (loop_b, seg_b); at is the crossing point, t its place along
// edge seg_a (0 at its start, 1 at its end).
struct Crossing {
  std::size_t loop_a = 0, seg_a = 0, loop_b = 0, seg_b = 0;
  math::Vec2 at{};
  double t = 0.0;
};

// The crossings of the loops' edges in order of (loop_a, seg_a, loop_b, seg_b), at most most of them (the first
// ones in that order are not promised past most). Two edges cross where the ends of each lie strictly on
// opposite sides of the other's line, unless they touch within eps: the crossing point within eps of an end of
// either (edges meeting at a vertex, a vertex on an edge), or both ends of one within eps of the other's line
// (edges along each other). Edges are binned in a grid of about as many cells as edges, so the time grows with
// the edges and the crossings, not with their pairs.
std::vector<Crossing> find(std::span<const std::vector<math::Vec2>> loops, double eps, std::size_t most);

}  // namespace cadkernel::topo::crossings
