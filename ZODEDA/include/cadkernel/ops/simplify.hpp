// Face merging after operations that cut faces into pieces: neighbouring faces on one surface that face the
// same way become as few faces as the surface's period allows, then edges continuing one another through a
// vertex nothing else uses are joined.
#pragma once

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::simplify {

// The merged body, compacted; a set of faces that cannot merge safely is kept as it was. Never fails.
topo::Solid simplify(const topo::Solid& solid);

}  // namespace cadkernel::ops::simplify
