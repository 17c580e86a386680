// Random valid 3D sketches for property tests: every entity and constraint kind, rational splines,
// planes with non-ASCII names, links of every kind and lost keys, with awkward numbers.
#pragma once

#include <cstdint>

#include "ombric_sketch/sketch3d/model.hpp"

namespace support {

// A sketch that validates, built through the document's operations from the seed.
ombric_sketch::sketch3d::model::Sketch3 random_sketch3(std::uint64_t seed);

}  // namespace support
