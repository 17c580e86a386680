// Persistent references found again in a list of bodies, and the hint point that tells apart faces of one
// name.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::feature {
struct EdgeRef;
}

namespace ombric_part::refs {

// A resolved element: the body's position in the list and the element's index in the body.
struct Found {
  std::size_t body = 0;
  std::size_t index = 0;
  friend bool operator==(const Found&, const Found&) = default;
};

// Mean of 0.25·(p + q) + 0.5·m over the face's coedges (p, q the edge's ends, m its curve's middle); a face
// without edges gives its area centroid, or the origin when it has no area.
cadkernel::math::Vec3 face_hint(const cadkernel::topo::Solid& body, std::size_t face);

// The edge between the two named faces (either order); when they no longer meet and the reference has a
// hint, an edge of the first face with a flat face parallel to the second, where the hint shows it moved.
// Several candidates: the one whose middle is nearest the hint. Errors read "reference lost: ..." or
// "reference ambiguous: ...".
std::expected<Found, std::string> resolve_edge(std::span<const cadkernel::topo::Solid> bodies,
                                               const feature::EdgeRef& ref);

}  // namespace ombric_part::refs
