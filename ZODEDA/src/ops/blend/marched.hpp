// Fillets and chamfers of edges between freeform faces, built in place rather than cut by a tool.
#pragma once

#include <cstddef>
#include <span>

#include "cadkernel/error.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

// Whether the edges' blend goes the freeform way: some listed edge's faces, one of them freeform, cut by a plane
// across it give no lines or circles.
bool freeform_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend);

// The listed convex edges rounded (or bevelled) by the blend's size, each ending square on a plane cap at both
// ends: the ball's section at the edge's start (or the bevel between the points at that distance along the faces'
// sections) is swept along the edge, kept only where it stays on both faces, tangent to them (or at that distance
// from the edge), and its face takes the edge's place, the caps' corners cut by its ends. Else the refusal, with
// the reason (also for edges meeting at a corner, and for a listed edge of other faces).
Result<topo::Solid> freeform_blend(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend);

}  // namespace cadkernel::ops::blend
