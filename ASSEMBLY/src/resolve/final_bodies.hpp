// The bodies of a build that an occurrence resolves its ends against.
#pragma once

#include <span>

#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::resolve {

// The final bodies of the build; only the named body when the key names one (none when it is gone).
inline std::span<const cadkernel::topo::Solid> final_bodies(const Part& part, const PartKey& key) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  const auto& last = part.results.back();
  const auto& solids = *last.bodies;
  if (!key.body) return solids;
  for (std::size_t i = 0; i < last.body_keys.size() && i < solids.size(); ++i)
    if (last.body_keys[i] == *key.body) return {&solids[i], 1};
  return {};
}

}  // namespace ombric_assembly::resolve
