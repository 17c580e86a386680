// Cutting design text into pieces: at every separator, into words between runs of white space, or the rest
// of a line after some of its spaces.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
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

// Whether the raw line begins with its first k words parted by single spaces, as the writer parts them
// before a free text: other white space there would shift the text taken by rest_after.
inline bool spaced_before_rest(std::string_view raw, std::span<const std::string_view> words, std::size_t k) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < k && i < words.size(); ++i) {
    if (i > 0) {
      if (at >= raw.size() || raw[at] != ' ') return false;
      ++at;
    }
    if (raw.substr(at, words[i].size()) != words[i]) return false;
    at += words[i].size();
  }
  return at == raw.size() || raw[at] == ' ';
}

}  // namespace ombric_part::storage::split
