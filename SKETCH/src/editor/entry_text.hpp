// The typed dimension text both sketch editors take: its byte limit, the sentence refusing more, and
// Backspace on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombric_sketch::editor {

inline constexpr std::size_t TYPED_ENTRY_LIMIT = 128;  // bytes
inline constexpr std::string_view TYPED_ENTRY_TOO_LONG = "Dimension expression is too long.";

// Whether a text of `have` bytes takes `adding` more within the limit.
constexpr bool typed_entry_fits(std::size_t have, std::size_t adding) {
  return adding <= TYPED_ENTRY_LIMIT && have <= TYPED_ENTRY_LIMIT - adding;
}

// Drops the last whole UTF-8 character of a typed text (Backspace and Delete).
inline void pop_typed_character(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0U) == 0x80U) text.pop_back();
  if (!text.empty()) text.pop_back();
}

}  // namespace ombric_sketch::editor
