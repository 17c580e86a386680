// Plain words for two face labels side by side, and the instance a face belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombric_part::label {

// Which region of a multi-region feature, or which copy of a pattern, a face belongs to.
struct Instance {
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  bool copy = false;

  // "copy 2 of 4" for a copy, else "2 of 4".
  std::string text() const;
  friend bool operator==(const Instance&, const Instance&) = default;
};

// For two equal labels "Feature: word": "Feature: an edge between two words"; nothing otherwise.
std::optional<std::string> said_once(std::string_view a, std::string_view b);
// `said_once` when it speaks, else "the edge between " a " and " b.
std::string between(std::string_view a, std::string_view b);

}  // namespace ombric_part::label
