// An edge operation on the part's bodies: references resolved and grouped per body, each changed body
// replaced in place with its new faces stamped.
#include "ombric_part/part/modify.hpp"

#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

std::expected<Eval, std::string> modify_bodies(std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::EdgeRef> edges, const EdgeOp& op, double size) {
  std::vector<std::vector<std::size_t>> per_body(bodies.size());
  for (const auto& ref : edges) {
    const auto found = refs::resolve_edge(bodies, ref);
    if (!found) return std::unexpected(found.error());
    per_body[found->body].push_back(found->index);
  }
  std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> new_tags;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (per_body[i].empty()) continue;
    if (auto solid = require_solid(bodies[i], "this operation"); !solid) return std::unexpected(solid.error());
    auto made = op(bodies[i], per_body[i], size);
    if (!made) return std::unexpected(made.error().display());
    out[i] = stamp_new(0, bodies[i].faces, std::move(*made), 0, new_tags);
  }
  return Eval::modified(std::move(out), std::move(new_tags));
}

}  // namespace ombric_part::part
