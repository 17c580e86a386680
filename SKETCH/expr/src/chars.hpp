// UTF-8 decoding that never fails and character counts of entry texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombric_expr::chars {

// One character at a position: its scalar value and byte length; an invalid byte decodes alone.
struct Char {
  char32_t cp;
  std::size_t len;
  bool valid;
};

inline constexpr char32_t REPLACEMENT = 0xFFFD;

Char decode(std::string_view text, std::size_t at);
// Unicode scalar values in the text, each invalid byte counted as one.
std::size_t count(std::string_view text);
// Lower-cases ASCII letters only.
char ascii_lower(char c);

}  // namespace ombric_expr::chars
