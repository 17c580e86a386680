// Reading numbers written as plain decimal text: whole numbers of records and keys, and the test for a
// number written bare ("12", "-4.5", "1e3") rather than as a formula.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace base {

// Decimal digits with one optional leading "+", nothing else, within T's range.
template <class T>
std::optional<T> parse_whole(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// A decimal number by the usual rules (optional sign, digits with at most one point, optional exponent) and
// nothing around it; values beyond the double range still count as written numbers.
bool is_plain_decimal(std::string_view text);

}  // namespace base
