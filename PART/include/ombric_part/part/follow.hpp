// Which new body continues which earlier body, judged by the naming tags their faces share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/feature/refs.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::part {

// Per new body: the index of the earlier body it continues, or none.
using Correspondence = std::vector<std::optional<std::size_t>>;

struct Followed {
  std::vector<feature::BodyKey> new_keys;      // one per new body
  std::vector<feature::BodyKey> changed_keys;  // earlier keys that continue with other faces
  std::vector<std::pair<feature::BodyKey, feature::BodyKey>> key_origins;  // (new key, key it came from)
};

// Keys before: one per body before. An explicit correspondence (one entry per new body) is used as it is;
// else bodies are matched by shared face tags, and the matching notes are appended.
Followed follow_bodies(std::uint64_t feature_id, std::span<const feature::BodyKey> keys_before,
                       std::span<const cadkernel::topo::Solid> before, std::span<const cadkernel::topo::Solid> after,
                       const std::optional<Correspondence>& explicit_, std::vector<std::string>& notes);

// What `follow_bodies` gives, without matching, when `added` bodies follow the bodies before unchanged and
// no face tag is carried by two bodies (each body before having faces): the bodies before keep their keys,
// the added ones get new keys, each coming from the last body before.
Followed follow_appended(std::uint64_t feature_id, std::span<const feature::BodyKey> keys_before, std::size_t added);

}  // namespace ombric_part::part
