// Lookups of items by id over the lists of a state: each id with the first list position that holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace ombric_assembly::assembly::ids {

inline constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

class IdIndex {
 public:
  IdIndex() = default;
  // The ids of the items, by the member pointer.
  template <class T>
  static IdIndex of(const std::vector<T>& items, std::uint64_t T::* id) {
    IdIndex out;
    out.entries_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) out.entries_.emplace_back(items[i].*id, i);
    out.finish();
    return out;
  }
  // Adds the ids of another list, positions counted from `base`; call finish() afterwards.
  template <class T>
  void add(const std::vector<T>& items, std::uint64_t T::* id, std::size_t base) {
    for (std::size_t i = 0; i < items.size(); ++i) entries_.emplace_back(items[i].*id, base + i);
  }
  // Sorts by id, equal ids by position, so find() answers the first position.
  void finish() { std::ranges::sort(entries_); }

  // The first position holding the id, or NONE.
  std::size_t find(std::uint64_t id) const {
    const auto it = std::ranges::lower_bound(entries_, id, {}, &std::pair<std::uint64_t, std::size_t>::first);
    return it != entries_.end() && it->first == id ? it->second : NONE;
  }
  bool contains(std::uint64_t id) const { return find(id) != NONE; }
  // Every position holding the id, in list order.
  std::span<const std::pair<std::uint64_t, std::size_t>> all(std::uint64_t id) const {
    const auto [lo, hi] = std::ranges::equal_range(entries_, id, {}, &std::pair<std::uint64_t, std::size_t>::first);
    return {lo, hi};
  }

 private:
  std::vector<std::pair<std::uint64_t, std::size_t>> entries_;
};

}  // namespace ombric_assembly::assembly::ids
