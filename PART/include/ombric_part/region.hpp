// The persistent key of a sketch region: the sorted, unique (entity, piece) pairs of the sketch curve pieces
// that bound it. It is the profile's region key under the part library's name.
#pragma once

#include "ombric_sketch/profile.hpp"

namespace ombric_part::region {

using RegionKey = ombric_sketch::profile::RegionKey;

}  // namespace ombric_part::region
