// Sorting permutations over doubles in the total order.
#include "ombric_sketch/order.hpp"

#include "base/order.hpp"
#include "base/panic.hpp"

namespace ombric_sketch::order {

std::vector<std::size_t> order_f64(std::span<const double> keys) {
  return sorting_permutation(keys.size(),
                             [&](std::size_t a, std::size_t b) { return base::total_less(keys[a], keys[b]); });
}

std::uint8_t freedom_state(std::size_t rank, std::size_t coordinates) {
  if (rank == 0) return 0;
  return rank < coordinates ? 1 : 2;
}

void index_out_of_range() { base::panic("reorder index is past the end of the list"); }

}  // namespace ombric_sketch::order
