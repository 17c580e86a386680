// Random valid sketches for round-trip tests: every entity kind, every relation kind, every side table,
// every group kind and pictures, with awkward numbers.
#pragma once

#include <cstdint>
#include <random>

#include "ombric_sketch/model.hpp"

namespace support {

// A sketch that validates, built through the document's operations from the seed.
ombric_sketch::model::Sketch random_sketch(std::uint64_t seed);

}  // namespace support
