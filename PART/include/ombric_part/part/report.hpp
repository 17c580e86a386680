// What the last completed rebuild did, as lists of feature ids in feature order.
#pragma once

#include <cstdint>
#include <vector>

namespace ombric_part::part {

struct RebuildReport {
  std::vector<std::uint64_t> rebuilt;       // every result produced, memo hits included
  std::vector<std::uint64_t> newly_failed;  // failing now, not before
  std::vector<std::uint64_t> works_again;   // failing before, not now
  std::vector<std::uint64_t> failing;
  std::vector<std::uint64_t> found_again;  // whose sketch profile was found again

  friend bool operator==(const RebuildReport&, const RebuildReport&) = default;
};

}  // namespace ombric_part::part
