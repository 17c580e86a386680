// Cutting one curve of a sketch in two where the user picks it.
#pragma once

#include <cstdint>
#include <vector>

namespace ombric_sketch::split {

// What a split did. The first piece runs from the curve's start to the cut under the entity's own id.
struct SplitOutcome {
  std::vector<std::uint64_t> removed;  // relations and dimensions dropped by the clean-up, ascending
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t point = 0;  // the cut point; the first pick's point for a closed curve

  friend bool operator==(const SplitOutcome&, const SplitOutcome&) = default;
};

}  // namespace ombric_sketch::split
