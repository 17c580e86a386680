// Tool bodies combined with the part's bodies by mode, and the helpers that decide which bodies a tool meets,
// join box-disjoint tools and split a new body into its pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/refs.hpp"

namespace ombric_part::part {

// The bodies after the feature's tools are combined with bodies (keys parallel to them) within scope (empty:
// the whole part). Tool faces are restamped with the feature's id; the result carries no keys.
std::expected<std::vector<cadkernel::topo::Solid>, std::string> combine(
    std::uint64_t feature_id, std::span<const cadkernel::topo::Solid> bodies, std::span<const feature::BodyKey> keys,
    std::span<const feature::BodyKey> scope, std::span<const std::pair<cadkernel::topo::Solid, feature::Mode>> tools,
    const cadkernel::control::Control& control);

// What `combine` appends to `count` bodies when every tool makes a new body, without copying the bodies:
// the tools' pieces with their faces restamped, or the same refusal.
std::expected<std::vector<cadkernel::topo::Solid>, std::string> combine_new_bodies(
    std::uint64_t feature_id, std::size_t count, std::span<const feature::BodyKey> keys,
    std::span<const feature::BodyKey> scope, std::span<const std::pair<cadkernel::topo::Solid, feature::Mode>> tools,
    const cadkernel::control::Control& control);

// Ascending indices of the bodies the tool meets in that mode; keys name bodies in messages.
std::expected<std::vector<std::size_t>, std::string> acted_on(const cadkernel::topo::Solid& tool, feature::Mode mode,
                                                              std::span<const cadkernel::topo::Solid> bodies,
                                                              std::span<const std::optional<feature::BodyKey>> keys,
                                                              const cadkernel::control::Control& control);

// One body holding all the solids, joined by balanced halving without booleans.
std::expected<cadkernel::topo::Solid, std::string> merge_all(std::span<const cadkernel::topo::Solid> solids,
                                                             const cadkernel::control::Control& control);

// The separate closed pieces of a new body; the body alone when it is open, one piece, or holds a void.
std::vector<cadkernel::topo::Solid> apart(const cadkernel::topo::Solid& body);

// Picked faces resolved on one body: that body's index and the face indices of each list, in pick order.
template <std::size_t N>
struct FaceSets {
  std::size_t body = 0;
  std::array<std::vector<std::size_t>, N> faces;
};

// Nothing when any list is empty; "the faces must all be on one body" when they spread over several.
std::expected<std::optional<FaceSets<2>>, std::string> face_sets(
    std::span<const cadkernel::topo::Solid> bodies, const std::array<std::vector<feature::FaceRef>, 2>& refs);
std::expected<std::optional<FaceSets<3>>, std::string> face_sets(
    std::span<const cadkernel::topo::Solid> bodies, const std::array<std::vector<feature::FaceRef>, 3>& refs);

}  // namespace ombric_part::part
