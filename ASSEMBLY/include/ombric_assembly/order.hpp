// Stable sorting permutations over u64 keys, and moving a list's items into such an order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ombric_assembly::order {

// Positions p with keys[p[0]] <= keys[p[1]] <= ..., equal keys in input order.
std::vector<std::size_t> order(std::span<const std::uint64_t> keys);

// The items at the listed positions, in the permutation's order: a position out of range or already taken
// is skipped, items not listed are dropped.
template <class T>
void reorder(std::vector<T>& items, std::span<const std::size_t> permutation) {
  std::vector<T> out;
  out.reserve(permutation.size());
  std::vector<bool> taken(items.size(), false);
  for (const auto p : permutation) {
    if (p >= items.size() || taken[p]) continue;
    taken[p] = true;
    out.push_back(std::move(items[p]));
  }
  items = std::move(out);
}

}  // namespace ombric_assembly::order
