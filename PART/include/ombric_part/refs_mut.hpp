// Handles to the model references held inside features: feature ids, face, edge and vertex names. The
// walks over placements, axes, connectors, end conditions and feature kinds give them in a fixed order,
// which callers rely on to stop at the first failing reference or to number a pick's references.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "ombric_part/feature/refs.hpp"

namespace ombric_part::feature {
struct Extent;
}

namespace ombric_part::refs_mut {

// One mutable handle; the variant index is the kind code: 0 feature id, 1 face, 2 edge, 3 vertex. It borrows
// the value it was taken from.
struct RefMut {
  using Kind = std::variant<std::uint64_t*, feature::FaceRef*, feature::EdgeRef*, feature::VertexRef*>;
  Kind kind;
  friend bool operator==(const RefMut&, const RefMut&) = default;
};

using RefMuts = std::vector<RefMut>;

// The references of an extrude's end condition.
RefMuts extent_refs(feature::Extent& extent);

// The feature ids the handles name, in order with duplicates: an id itself, a face's feature, an edge's two
// faces' features, a vertex's three.
std::vector<std::uint64_t> features_of(const RefMuts& refs);

}  // namespace ombric_part::refs_mut
