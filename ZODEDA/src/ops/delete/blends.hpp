// Shared by the steps of face deletion: coedge ends and the blend removal that healing falls back on.
#pragma once

#include <cstddef>
#include <string>

#include "base/panic.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/ops/delete.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::delete_ {

// The vertex a coedge leaves from; a broken body (a vertex index out of range) is an internal error.
inline std::size_t start_of(const topo::Solid& s, topo::Coedge ce) {
  const topo::Edge& e = s.edge(ce.edge);
  const std::size_t v = ce.fwd ? e.v0 : e.v1;
  if (v >= s.vertices.size()) base::panic("delete face: edge " + std::to_string(ce.edge) + " names a missing vertex");
  return v;
}

// The vertex a coedge arrives at.
inline std::size_t end_of(const topo::Solid& s, topo::Coedge ce) { return start_of(s, {ce.edge, !ce.fwd}); }

// Healing beyond holes: every deleted face must be a blend; the blends are removed by extending their rails.
// With `corners`, a deleted face whose neighbours are all deleted (the patch where blends meet) may be any
// shape: it shrinks to the corner where their rails meet.
Result<topo::Solid> remove_blends(const Gap& gap, bool corners);

}  // namespace cadkernel::ops::delete_
