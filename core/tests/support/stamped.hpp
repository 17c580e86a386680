// The built result of a feature that made the given solids: each face tagged from `first_tag` on and
// stamped with the feature's id, body keys (feature, 0), (feature, 1), ...
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace ombric_core::testing {

inline ombric_part::part::FeatureResult stamped_result(std::uint64_t feature,
                                                       std::vector<cadkernel::topo::Solid> solids,
                                                       std::uint64_t first_tag = 100) {
  ombric_part::part::FeatureResult made;
  made.feature_id = feature;
  std::uint64_t tag = first_tag;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    for (auto& f : solids[i].faces) f.tag = tag++;
    solids[i] = ombric_part::part::stamp_new(feature, {}, std::move(solids[i]), i, made.stamped);
    made.body_keys.push_back({feature, static_cast<std::uint32_t>(i)});
  }
  made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(solids));
  return made;
}

}  // namespace ombric_core::testing
