// An edge blend applied to the part's bodies through persistent edge references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "cadkernel/error.hpp"
#include "ombric_part/part/eval.hpp"

namespace ombric_part::feature {
struct EdgeRef;
struct FaceRef;
}

namespace ombric_part::part {

// A kernel edge operation: (solid, edge indices, size) -> new solid, like a fillet or a chamfer.
using EdgeOp = std::function<cadkernel::Result<cadkernel::topo::Solid>(const cadkernel::topo::Solid&,
                                                                       std::span<const std::size_t>, double)>;

// The references resolved against bodies and grouped per body; each body with edges must be a solid, is
// replaced by op's result and has its new faces stamped (feature id 0, salt 0). The first failure text ends
// it: a lost reference, a body that is not a solid, a kernel error or "no body remains".
std::expected<Eval, std::string> modify_bodies(std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::EdgeRef> edges, const EdgeOp& op, double size);

// A body operation: (solid, that body's picked face or edge indices in pick order) -> new solid, or the
// sentence (a kernel error's text) that ends the feature.
using BodyOp = std::function<std::expected<cadkernel::topo::Solid, std::string>(const cadkernel::topo::Solid&,
                                                                                std::span<const std::size_t>)>;

// The picks resolved against bodies and grouped per body in ascending body order, pick order kept; with no
// picks every body of scope gets an empty group. Each grouped body must be a solid ("this operation needs
// solid bodies, not a ... body"), is replaced at its position by op's result and has its new faces stamped
// with the feature's id (salt 0). The first failure text ends it.
std::expected<Eval, std::string> modify_bodies(std::uint64_t feature, std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::FaceRef> refs,
                                               std::span<const std::size_t> scope, const BodyOp& op);
std::expected<Eval, std::string> modify_bodies(std::uint64_t feature, std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::EdgeRef> refs,
                                               std::span<const std::size_t> scope, const BodyOp& op);

// The line a face of a parting line draft turns about.
struct Hinge {
  cadkernel::math::Vec3 point;
  cadkernel::math::Vec3 direction;
};
using Hinges = std::map<std::size_t, Hinge>;  // by face index

// For each edge, the first face beside it whose centroid lies on the pull side hinges on the edge's line; a
// face's parting edges must be in line. Refuses curved edges and edges with no face on the pull side.
std::expected<Hinges, std::string> parting_hinges(const cadkernel::topo::Solid& body, std::span<const std::size_t> edges,
                                                  cadkernel::math::Vec3 pull);

}  // namespace ombric_part::part
