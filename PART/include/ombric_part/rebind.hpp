// Which sketch regions a feature uses, by sketch feature id and region key; the keys are borrowed from the
// feature. Rebinding a key that no longer matches lives on the part document (`Part::rebound_regions`).
#pragma once

#include <cstdint>
#include <vector>

#include "ombric_part/region.hpp"

namespace ombric_part::feature {
struct Feature;
}

namespace ombric_part::rebind {

// One region a feature takes from one sketch; `key` points into the feature.
struct RegionUse {
  std::uint64_t sketch = 0;
  const region::RegionKey* key = nullptr;
};

// The feature's region uses in field order; none for kinds that take no region.
std::vector<RegionUse> region_uses(const feature::Feature& feature);

}  // namespace ombric_part::rebind
