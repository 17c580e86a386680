/*
 * Computes the indices that visit the keys in ascending order, leaving the keys themselves in
 * place; equal keys keep their input order, so {30, 10, 30} gives {1, 0, 2}.
 */
#include "ombric_assembly/order.hpp"

#include <algorithm>
#include <numeric>

namespace ombric_assembly::order {

std::vector<std::size_t> order(std::span<const std::uint64_t> keys) {
  std::vector<std::size_t> positions(keys.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  std::ranges::stable_sort(positions, [keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return positions;
}

}  // namespace ombric_assembly::order
