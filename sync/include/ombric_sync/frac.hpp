// Position keys that keep ordered records in order: strings of lowercase hex digit pairs, each pair one
// base-256 digit of a fraction, so comparing keys as strings compares the fractions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombric_sync::frac {

// Every byte as two lowercase hex digits.
std::string hex(const std::vector<unsigned char>& bytes);

// The key's bytes, read two characters at a time; a group that doesn't read gives 0.
std::vector<unsigned char> unhex(std::string_view key);

// A new key strictly between the two (none: the start or the end of the order).
std::string between(std::optional<std::string_view> lower, std::optional<std::string_view> upper);

}  // namespace ombric_sync::frac
