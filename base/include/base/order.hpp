// Total order of doubles (NaN-safe sorting) and helpers that sort by it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>

namespace base {

// IEEE 754 totalOrder key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
inline std::int64_t total_key(double v) {
  auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Three-way total-order comparison: negative, zero or positive.
inline int total_cmp(double a, double b) {
  const auto ka = total_key(a), kb = total_key(b);
  return (ka > kb) - (ka < kb);
}

// Strict-weak "less" in the total order, safe for std::sort with NaN keys.
inline bool total_less(double a, double b) { return total_key(a) < total_key(b); }

struct TotalLess {
  bool operator()(double a, double b) const { return total_less(a, b); }
};

// Lexicographic (value, index) order: ties broken by the smaller index.
inline bool total_less_then_index(double a, std::size_t ia, double b, std::size_t ib) {
  const int c = total_cmp(a, b);
  return c != 0 ? c < 0 : ia < ib;
}

// The order of std::stable_sort; a range of up to SHORT_SORT elements is sorted by insertion, which allocates no
// buffer (a stable sort's result is the same whichever way it is made).
inline constexpr std::ptrdiff_t SHORT_SORT = 32;
template <class It, class Less>
void stable_sort_short(It first, It last, Less less) {
  if (last - first > SHORT_SORT) {
    std::stable_sort(first, last, less);
    return;
  }
  for (It i = first; i != last; ++i) {
    auto x = std::move(*i);
    It j = i;
    for (; j != first && less(x, *std::prev(j)); --j) *j = std::move(*std::prev(j));
    *j = std::move(x);
  }
}

}  // namespace base
