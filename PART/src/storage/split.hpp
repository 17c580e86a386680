// Cutting design text into pieces: at every separator, or into words between runs of white space.
#pragma once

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

}  // namespace ombric_part::storage::split
