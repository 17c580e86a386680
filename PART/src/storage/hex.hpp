// A whole number written in hexadecimal, as the design text stores content hashes.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace ombric_part::storage::hex {

// 1 to 16 hexadecimal digits, either case, and nothing else.
inline std::optional<std::uint64_t> digits(std::string_view word) {
  if (word.empty() || word.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value, 16);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace ombric_part::storage::hex
