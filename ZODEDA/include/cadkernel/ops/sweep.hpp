// Straight sweeps of planar profiles into closed solids, and the cutting of profile loops into
// pieces that sweep into faces with two distinct end vertices.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/profile.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::sweep {

using TaggedPiece = std::pair<profile::Seg2, std::uint64_t>;

// One list per loop (outer first): every segment cut at a sweep of π, each piece with its segment's tag.
std::vector<std::vector<TaggedPiece>> split_loops(const profile::Profile& profile);

// The profile swept by a signed distance along its frame's z axis: side faces tagged by segment,
// the lower cap tagged start_cap_tag and the upper end_cap_tag.
Result<topo::Solid> extrude(const profile::Profile& profile, double distance);

// Every profile extruded by d (the first failure returned as it came), then the extrusions united.
Result<topo::Solid> extrude_regions(std::span<const profile::Profile> profiles, double d);

}  // namespace cadkernel::ops::sweep
