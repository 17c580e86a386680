// Deleting faces of a closed solid and closing the gap they leave: capping each gap with a plane, or
// healing it by dropping holes and by extending the neighbours of deleted blends until they meet.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::delete_ {

// Failed "delete face: {reason}", the error of every face-deletion step.
Error fail(std::string_view reason);

// A run of consecutive coedges of a blend face's loop that border one neighbour face.
struct Side {
  std::vector<topo::Coedge> coedges;
  std::size_t face = 0;
};

// A deleted face with four sides in loop order; sides 0 and 2 form pair 0, sides 1 and 3 pair 1.
struct Blend {
  std::size_t face = 0;
  std::array<Side, 4> sides;
};

// The working state of one deletion: which faces go, the input's edge uses, and the input itself.
struct Gap {
  std::vector<bool> deleted;
  std::vector<std::vector<topo::EdgeUse>> adjacency;
  const topo::Solid& solid;

  // The face on the other side of the coedge of face `owner`; owner itself when no other face uses the edge.
  std::size_t neighbour(std::size_t owner, topo::Coedge ce) const;
  // The input's vertices and edges with these faces, compacted and validated.
  Result<topo::Solid> finish(std::vector<topo::Face> faces) const;
  // The body without the blends: each blend's rails (the pair named by its choice) extended until they meet,
  // its ends shrunk to corners. With merge_groups the vertices shrunk to one corner become one vertex.
  Result<topo::Solid> rebuild_blends(std::span<const Blend> blends, std::span<const std::size_t> choices,
                                     bool merge_groups = false) const;
};

// The solid without the listed faces (repeats allowed), every gap capped by a plane face tagged 0 when cap
// is set, else healed.
Result<topo::Solid> delete_faces(const topo::Solid& solid, std::span<const std::size_t> faces, bool cap);

// The solid with the listed blends removed by extending their rails, the patches where they meet (corner
// balls, whatever their sides) shrunk to sharp corners.
Result<topo::Solid> without_blends(const topo::Solid& solid, std::span<const std::size_t> faces);

}  // namespace cadkernel::ops::delete_
