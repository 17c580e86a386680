// Reading of the unsigned whole numbers written in part texts (body keys, region keys, curve counts).
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace ombric_part::feature {

// Plain decimal digits with an optional leading "+", within T's range.
template <class T>
std::optional<T> whole(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace ombric_part::feature
