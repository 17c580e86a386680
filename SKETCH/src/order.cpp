// Sorting permutations over doubles in the total order.
#include "ombric_sketch/order.hpp"

#include <algorithm>

#include "base/order.hpp"
#include "base/panic.hpp"

namespace ombric_sketch::order {

// The sort works on indexes and leaves the keys alone.
std::vector<std::size_t> order_f64(std::span<const double> keys) {
  return sorting_permutation(keys.size(),
                             [&](std::size_t a, std::size_t b) { return base::total_less(keys[a], keys[b]); });
}

// A rank of zero gives 0 even when there are no coordinates; reaching the number of coordinates
// gives 2.
std::uint8_t freedom_state(std::size_t rank, std::size_t coordinates) {
  if (rank == 0) return 0;
  return rank < coordinates ? 1 : 2;
}

// Equal ids find the same slot in the sorted copy, so one flag covers them all. For 7, 3, 7 the
// slots are 1, 0, 1, and the result is 7, 3.
std::vector<std::uint64_t> first_occurrences(std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> out;
  out.reserve(ids.size());
  std::vector<std::uint64_t> seen(ids.begin(), ids.end());
  std::ranges::sort(seen);
  std::vector<bool> taken(seen.size(), false);
  for (const std::uint64_t id : ids) {
    const auto at = static_cast<std::size_t>(std::ranges::lower_bound(seen, id) - seen.begin());
    if (taken[at]) continue;
    taken[at] = true;
    out.push_back(id);
  }
  return out;
}

void index_out_of_range() { base::panic("reorder index is past the end of the list"); }

}  // namespace ombric_sketch::order
