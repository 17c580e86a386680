// Checked and saturating conversions from double to integers (an out-of-range cast is undefined in C++).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace base {

// Saturating cast: truncates toward zero, clamps to the target's range, NaN gives 0.
template <class I>
I saturating_cast(double v) {
  static_assert(std::is_integral_v<I>);
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  // 2^bits as a double: the first value that does not fit.
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// Exact conversion: the value when v is a whole number inside the target's range, else none.
template <class I>
std::optional<I> exact_cast(double v) {
  static_assert(std::is_integral_v<I>);
  if (!std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
  if (v < lo || v >= hi) return std::nullopt;
  return static_cast<I>(v);
}

}  // namespace base
