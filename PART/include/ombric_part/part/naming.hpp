// Stamping the faces an operation made with the name of the feature that made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/feature/refs.hpp"

namespace cadkernel::topo {
struct Face;
struct Solid;
struct EdgeUse;
}  // namespace cadkernel::topo

namespace ombric_part::part {

// Every face of body whose tag none of faces_before carries is new: its local tag salted_tag(tag, salt)
// is appended to new_tags and its tag becomes salted_tag(local, feature_id). Carried-over faces keep theirs.
cadkernel::topo::Solid stamp_new(std::uint64_t feature_id, std::span<const cadkernel::topo::Face> faces_before,
                                 cadkernel::topo::Solid body, std::uint64_t salt, std::vector<std::uint64_t>& new_tags);

// Stamped tag -> the face name (feature id, local tag) without hint; the earliest result wins.
using NameMap = std::map<std::uint64_t, feature::FaceRef>;

// The edge's two faces by name and its middle as hint; none unless exactly two coedges use it and both
// faces are named.
std::optional<feature::EdgeRef> edge_ref_of(const NameMap& names, const cadkernel::topo::Solid& body, std::size_t edge,
                                            std::span<const cadkernel::topo::EdgeUse> uses);

// The first three names around the vertex in ascending tag order (the last repeated when fewer) with
// its position as hint; none when a face around it is unnamed.
std::optional<feature::VertexRef> vertex_ref_of(const NameMap& names, std::span<const cadkernel::math::Vec3> vertices,
                                                std::size_t vertex, std::span<const std::uint64_t> tags);

}  // namespace ombric_part::part
