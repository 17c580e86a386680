// Deterministic ordering: ordered collections instead of hash containers, sorting permutations
// (stable; doubles in IEEE total order) and reordering a list by such a permutation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <ranges>
#include <set>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace ombric_sketch::order {

// An ordered map from (key, value) pairs; a later pair with an equal key replaces the earlier value.
template <std::ranges::input_range R>
auto collect_map(R&& pairs) {
  using Pair = std::ranges::range_value_t<R>;
  using K = std::remove_cvref_t<std::tuple_element_t<0, Pair>>;
  using V = std::remove_cvref_t<std::tuple_element_t<1, Pair>>;
  std::map<K, V> out;
  for (auto&& [k, v] : pairs) out.insert_or_assign(k, v);
  return out;
}

// An ordered set of keys, duplicates merged.
template <std::ranges::input_range R>
auto collect_set(R&& keys) {
  std::set<std::remove_cvref_t<std::ranges::range_value_t<R>>> out;
  for (auto&& k : keys) out.insert(k);
  return out;
}

// The stable permutation of 0..n-1 that sorts the indices by `less`.
template <class Less>
std::vector<std::size_t> sorting_permutation(std::size_t n, Less less) {
  std::vector<std::size_t> perm(n);
  std::iota(perm.begin(), perm.end(), std::size_t{0});
  std::stable_sort(perm.begin(), perm.end(), less);
  return perm;
}

// The stable permutation that sorts the keys ascending in IEEE-754 total order.
std::vector<std::size_t> order_f64(std::span<const double> keys);

// The stable permutation that sorts totally ordered keys ascending.
template <class T>
std::vector<std::size_t> order_ord(std::span<const T> keys) {
  return sorting_permutation(keys.size(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

template <class T>
std::vector<std::size_t> order_ord(const std::vector<T>& keys) {
  return order_ord(std::span<const T>(keys));
}

// The ids without repeats, each kept at its first occurrence.
std::vector<std::uint64_t> first_occurrences(std::span<const std::uint64_t> ids);

// Stops the program: a permutation named an index past the list's end.
[[noreturn]] void index_out_of_range();

// The list rebuilt in permutation order; a repeated index is skipped, unnamed elements are dropped.
template <class T>
std::vector<T> reorder(std::vector<T> list, std::span<const std::size_t> perm) {
  std::vector<bool> taken(list.size(), false);
  std::vector<T> out;
  out.reserve(std::min(list.size(), perm.size()));
  for (const std::size_t i : perm) {
    if (i >= list.size()) index_out_of_range();
    if (taken[i]) continue;
    taken[i] = true;
    out.push_back(std::move(list[i]));
  }
  return out;
}

// Definition state of a group of n coordinates from the rank r of the solved system projected on
// them: 0 when r = 0 (free), 1 when r < n (partly defined), 2 otherwise (fully defined).
std::uint8_t freedom_state(std::size_t rank, std::size_t coordinates);

// Freedom table by id: `items` yields (id, coordinates); `rank` gives the projected rank of a
// coordinate list. Each entry is (rank, state).
template <std::ranges::input_range R, class Rank>
std::map<std::uint64_t, std::pair<std::size_t, std::uint8_t>> freedom_table(R&& items, Rank&& rank) {
  return collect_map(items | std::views::transform([&](const auto& item) {
                       const auto& [id, coordinates] = item;
                       const std::size_t r = rank(coordinates);
                       return std::pair{std::uint64_t{id}, std::pair{r, freedom_state(r, std::size(coordinates))}};
                     }));
}

}  // namespace ombric_sketch::order
