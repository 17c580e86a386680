// What the schema command sources read alike from a part: a feature by id.
#pragma once

#include <cstdint>

#include "ombric_part/part.hpp"

namespace tarnel_fe::engine::generic::reads {

// The part's feature of the id; null when it has none.
inline const ombric_part::feature::Feature* feature_in(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  return at ? &part.state.features[*at] : nullptr;
}

}  // namespace tarnel_fe::engine::generic::reads
