// What a part design shows the outside: its named connectors, its metadata, fresh part ids, and the solids
// of an imported assembly tree placed into one list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

#include "ombric_part/interface/connector.hpp"
#include "ombric_part/interface/meta.hpp"

namespace cadkernel::io::step {
struct StepAssembly;
}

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

// A solid of an imported tree with the name of its node when the node holds only it.
struct PlacedSolid {
  std::optional<std::string> name;
  cadkernel::topo::Solid solid;
};

// The most solids (and visited nodes) one placing may give.
inline constexpr std::size_t MAX_PLACED = 1000000;

// Appends the node's solids moved by the transform, then, while the depth lasts, those of its children in
// link order, each child's placement applied first. A node outside the tree adds nothing. Walks without
// recursion; past MAX_PLACED solids or visited nodes it appends nothing and gives the sentence saying so.
std::expected<void, std::string> place(const cadkernel::io::step::StepAssembly& tree, std::size_t node, const cadkernel::math::Transform& transform,
           std::size_t depth, std::vector<PlacedSolid>& out);

}  // namespace ombric_part::interface
