// Persistent references found again in a list of bodies, and the hint point that tells apart faces of one
// name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::feature {
struct FaceRef;
struct EdgeRef;
struct VertexRef;
}  // namespace ombric_part::feature
namespace ombric_sketch::plane {
struct SketchPlane;
}

namespace ombric_part::refs {

// A resolved element: the body's position in the list and the element's index in the body.
struct Found {
  std::size_t body = 0;
  std::size_t index = 0;
  friend bool operator==(const Found&, const Found&) = default;
};

// Which bodies of a list carry each face tag: built once for a list that does not change, so that finding a
// reference again looks only at the bodies holding its faces.
class TagIndex {
 public:
  TagIndex() = default;
  explicit TagIndex(std::span<const cadkernel::topo::Solid> bodies);
  // Positions of the bodies with a face of this tag, ascending.
  std::span<const std::uint32_t> bodies_with(std::uint64_t tag) const;
  std::size_t body_count() const { return bodies_; }

 private:
  std::vector<std::uint64_t> tags_;       // ascending, distinct
  std::vector<std::uint32_t> starts_;     // one per tag and one past the last, into holders_
  std::vector<std::uint32_t> holders_;    // body positions, ascending per tag
  std::size_t bodies_ = 0;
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
// The same answer through the index of these very bodies; an index of another list raises the internal error.
std::expected<Found, std::string> resolve_edge(std::span<const cadkernel::topo::Solid> bodies, const TagIndex& index,
                                               const feature::EdgeRef& ref);

// The face carrying the reference's stamped tag; among several, the one whose hint point is nearest the
// reference's hint (earlier wins ties). Errors read "reference lost: ..." or "reference ambiguous: ...".
std::expected<Found, std::string> resolve_face(std::span<const cadkernel::topo::Solid> bodies,
                                               const feature::FaceRef& ref);

// The vertex whose faces carry all three named tags; among several, the one nearest the hint.
std::expected<Found, std::string> resolve_vertex(std::span<const cadkernel::topo::Solid> bodies,
                                                 const feature::VertexRef& ref);

// The sketch plane of a flat named face, its normal pointing out of the material; "{face} is not planar"
// for any other surface.
std::expected<ombric_sketch::plane::SketchPlane, std::string> face_plane(std::span<const cadkernel::topo::Solid> bodies,
                                                                         const feature::FaceRef& ref);

// Area centroid of the face; the origin for a face without area.
cadkernel::math::Vec3 face_centre(const cadkernel::topo::Solid& body, std::size_t face);

// (min, max) of the face's sampled boundary dotted with direction; (+inf, -inf) for a face without loops.
std::pair<double, double> extent_along(const cadkernel::topo::Solid& body, std::size_t face,
                                       cadkernel::math::Vec3 direction, double chord);

}  // namespace ombric_part::refs
