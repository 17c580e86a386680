// Fillets of edges between freeform faces, built in place rather than cut by a tool.
#pragma once

#include <cstddef>
#include <span>

#include "cadkernel/error.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

// Whether the edges' blend goes the freeform way: a fillet, and some listed edge's faces, one of them freeform,
// cut by a plane across it give no lines or circles.
bool freeform_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend);

// The listed convex edges rounded by r, each ending square on a plane cap at both ends: the ball's section at the
// edge's start is swept along the edge, kept only where it stays on both faces and tangent to them, and its round
// face takes the edge's place, the caps' corners rounded by its end arcs. Else the refusal, with the reason (also
// for edges meeting at a corner, and for a listed edge of other faces).
Result<topo::Solid> freeform_fillet(const topo::Solid& solid, std::span<const std::size_t> edges, double r);

}  // namespace cadkernel::ops::blend
