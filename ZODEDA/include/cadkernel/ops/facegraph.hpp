// Loops of new faces from loose oriented edge uses on one surface: closed walks through the uses, then
// outer loops with the holes they contain.
#pragma once

#include <span>
#include <vector>

#include "cadkernel/topo.hpp"

namespace cadkernel::ops::facegraph {

using Loop = std::vector<topo::Coedge>;

// The closed loops through the half-edges after dangling ones are pruned, each starting at its first
// half-edge in input order; walks take the sharpest left turn about the face's outward side, and walks that
// do not close are dropped. Reads only the solid's vertices and edges and the face's surface and side.
std::vector<Loop> trace_loops(const topo::Solid& solid, const topo::Face& face,
                              std::span<const topo::Coedge> half_edges);

// One group per loop of positive area on the face's outward side, in input order: that loop, then the
// other loops it is the smallest container of. tol is the sampling tolerance of the loop polygons; loops
// that no outer loop contains are dropped.
std::vector<std::vector<Loop>> group_loops(const topo::Solid& solid, const topo::Face& face, std::vector<Loop> loops,
                                           double tol);

}  // namespace cadkernel::ops::facegraph
