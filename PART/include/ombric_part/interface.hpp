// What a part design shows the outside: its named connectors, its metadata and fresh part ids.
#pragma once

#include <cstdint>
#include <string>

#include "ombric_part/interface/connector.hpp"
#include "ombric_part/interface/meta.hpp"

namespace ombric_part::interface {

// A fresh part id: the process seed mixed with the real-time clock and an atomic counter, as 16
// lowercase hexadecimal digits.
std::string new_part_id();
// Sets the process seed; the program does it once at start with a value that differs from run to run.
void seed_part_ids(std::uint64_t seed);
// For tests: the seed and the counter back to 0.
void reset_part_ids();
// The id of a seed, a clock reading in nanoseconds since the epoch and a counter value.
std::uint64_t part_id_bits(std::uint64_t seed, std::uint64_t nanos, std::uint64_t counter);
// 16 lowercase hexadecimal digits, zero-padded.
std::string part_id_text(std::uint64_t bits);

}  // namespace ombric_part::interface
