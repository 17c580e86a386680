// Offsets of sketch curves: chains of lines and arcs joined end to end, walked in a fixed direction.
#pragma once

#include <cstdint>
#include <vector>

namespace ombric_sketch::offset {

// One entity of a chain; reversed when the chain runs through it from its end to its start.
struct Step {
  std::uint64_t entity = 0;
  bool reversed = false;

  friend bool operator==(const Step&, const Step&) = default;
};

// Steps in chain order; closed when the last step ends where the first starts.
struct Chain {
  std::vector<Step> steps;
  bool closed = false;

  friend bool operator==(const Chain&, const Chain&) = default;
};

}  // namespace ombric_sketch::offset
