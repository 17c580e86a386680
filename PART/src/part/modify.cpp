// An edge operation on the part's bodies: references resolved and grouped per body, each changed body
// replaced in place with its new faces stamped.
#include "ombric_part/part/modify.hpp"

#include <map>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

// Every reference is resolved before any body is worked on, so one that cannot be found fails the
// whole call. `op` then runs once per touched body with all of that body's edges together.
// Untouched bodies are handed on as copies in their old places, so an index means the same body
// before and after.
std::expected<Eval, std::string> modify_bodies(std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::EdgeRef> edges, const EdgeOp& op, double size) {
  // Slot i holds the picked edge indices of bodies[i], in pick order. Picks on bodies 2, 0, 2 with
  // edges 5, 1, 7 give {1}, {}, {5, 7}. Two references to one edge put its index in twice.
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
    // The comparison is with the input body's own faces, so a face that kept its tag keeps its
    // name, and tags new to that body are collected over all bodies in `new_tags`.
    out[i] = stamp_new(0, bodies[i].faces, std::move(*made), 0, new_tags);
  }
  return Eval::modified(std::move(out), std::move(new_tags));
}

namespace {

template <class Ref, class Resolve>
std::expected<Eval, std::string> modify_grouped(std::uint64_t feature, std::span<const cadkernel::topo::Solid> bodies,
                                                std::span<const Ref> picks, std::span<const std::size_t> scope,
                                                const BodyOp& op, Resolve resolve) {
  // The ordered map makes the bodies run in index order whatever the order of the picks, which
  // also fixes the order of `new_tags`.
  std::map<std::size_t, std::vector<std::size_t>> groups;
  if (picks.empty()) {
    // Without picks the scope chooses the bodies, and `op` gets an empty index list for each. A
    // body listed twice is still worked once.
    for (const std::size_t i : scope) groups.try_emplace(i);
  } else {
    for (const auto& ref : picks) {
      const auto found = resolve(bodies, ref);
      if (!found) return std::unexpected(found.error());
      groups[found->body].push_back(found->index);
    }
  }
  std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> new_tags;
  for (const auto& [i, indices] : groups) {
    // A scope index can lie past the end of the list; it is passed over, not refused.
    if (i >= bodies.size()) continue;
    if (auto solid = require_solid(bodies[i], "this operation"); !solid) return std::unexpected(solid.error());
    auto made = op(bodies[i], indices);
    if (!made) return std::unexpected(std::move(made.error()));
    out[i] = stamp_new(feature, bodies[i].faces, std::move(*made), 0, new_tags);
  }
  return Eval::modified(std::move(out), std::move(new_tags));
}

}  // namespace

std::expected<Eval, std::string> modify_bodies(std::uint64_t feature, std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::FaceRef> refs,
                                               std::span<const std::size_t> scope, const BodyOp& op) {
  return modify_grouped(feature, bodies, refs, scope, op,
                        [](auto b, const feature::FaceRef& r) { return refs::resolve_face(b, r); });
}

std::expected<Eval, std::string> modify_bodies(std::uint64_t feature, std::span<const cadkernel::topo::Solid> bodies,
                                               std::span<const feature::EdgeRef> refs,
                                               std::span<const std::size_t> scope, const BodyOp& op) {
  return modify_grouped(feature, bodies, refs, scope, op,
                        [](auto b, const feature::EdgeRef& r) { return refs::resolve_edge(b, r); });
}

}  // namespace ombric_part::part
