// The persistent key of a sketch region: the sorted, unique (entity, piece) pairs of the sketch curve pieces
// that bound it; and a region of a solved sketch. Both are the profile's types under the part library's
// names.
#pragma once

#include "ombric_sketch/profile.hpp"

namespace ombric_part::region {

using RegionKey = ombric_sketch::profile::RegionKey;
using Region = ombric_sketch::profile::Region;

}  // namespace ombric_part::region
