// An edge blend applied to the part's bodies through persistent edge references.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "cadkernel/error.hpp"
#include "ombric_part/part/eval.hpp"

namespace ombric_part::feature {
struct EdgeRef;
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

}  // namespace ombric_part::part
