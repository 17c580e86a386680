// UTF-8 decoding and character counts for entry texts.
#include "chars.hpp"

namespace ombric_expr::chars {

// Walks UTF-8 text one character at a time: decode takes the length and the smallest allowed value
// from the lead byte, then folds in six bits per continuation byte, and count steps by the length
// it returns. A malformed sequence has length 1, so the walk still advances. The position must lie
// inside the text.
Char decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {REPLACEMENT, 1, false};
  }
  if (at + len > text.size()) return {REPLACEMENT, 1, false};
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(at + i);
    if ((b & 0xC0) != 0x80) return {REPLACEMENT, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms and surrogates: E0 80 80 folds to 0, below the three-byte minimum
  // 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {REPLACEMENT, 1, false};
  return {cp, len, true};
}

std::size_t count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += decode(text, i).len) ++n;
  return n;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace ombric_expr::chars
