// UTF-8 checks on byte strings: where the first invalid sequence starts, lossy conversion, decoding one
// character and appending one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Byte offset of the first invalid sequence; none when the whole text is valid UTF-8.
std::optional<std::size_t> utf8_error(std::string_view bytes);

// The text with every maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A character decoded from the bytes: its scalar value and the length of its sequence.
struct Utf8Char {
  char32_t cp = 0;
  std::size_t length = 0;
};

// The character whose sequence starts at byte `at`; none when no well-formed sequence starts there.
std::optional<Utf8Char> utf8_decode(std::string_view bytes, std::size_t at);

// Appends the UTF-8 form of a scalar value (surrogates and values past U+10FFFF are not scalar values
// and append U+FFFD).
void utf8_append(std::string& out, char32_t cp);

}  // namespace base
