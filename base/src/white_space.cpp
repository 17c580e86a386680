// Unicode White_Space and trimming by it.
#include "base/white_space.hpp"

#include "base/utf8.hpp"

namespace base {
namespace {

// Length of the white-space character at `at`, or 0.
std::size_t space_at(std::string_view text, std::size_t at) {
  if (at < text.size()) {
    // One byte below 0x80 is its own character: no decoding needed.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return is_white_space(byte) ? 1 : 0;
  }
  const auto c = utf8_decode(text, at);
  return c && is_white_space(c->cp) ? c->length : 0;
}

}  // namespace

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool has_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return true;
      ++at;
      continue;
    }
    const std::size_t n = space_at(text, at);
    if (n != 0) return true;
    ++at;  // continuation bytes of other characters are passed one by one
  }
  return false;
}

std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  return text.substr(begin);
}

std::string_view trim_end(std::string_view text) {
  // Scanned forward, so that every character is decoded from its first byte.
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = space_at(text, at);
    if (n != 0) {
      at += n;
      continue;
    }
    const auto c = utf8_decode(text, at);
    at += c ? c->length : 1;
    end = at;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace base
