// Cutting design text into pieces: at every separator, into words between runs of white space, or the rest
// of a line after some of its spaces.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/white_space.hpp"

namespace ombric_part::storage::split {

// Every part between separators, empty ones included; one piece for a text without a separator.
inline std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

// The words between runs of Unicode white space.
inline std::vector<std::string_view> spaced(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    text = base::trim_start(text);
    if (text.empty()) return out;
    std::size_t end = 0;
    while (end < text.size() && base::trim_start(text.substr(end)).size() == text.size() - end) ++end;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

// The raw line after its k-th single space; nothing when the line has fewer.
inline std::optional<std::string_view> rest_after(std::string_view raw, std::size_t k) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const auto space = raw.find(' ', at);
    if (space == std::string_view::npos) return std::nullopt;
    at = space + 1;
  }
  return raw.substr(at);
}

}  // namespace ombric_part::storage::split
