// Unicode White_Space: the test for one character and the trimming of UTF-8 texts by it.
#pragma once

#include <string_view>

namespace base {

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);

// Whether any character of the text is white space; bytes that are not well-formed UTF-8 are not.
bool has_white_space(std::string_view text);

// The text without white space at both ends, at the start or at the end. Bytes that are not well-formed
// UTF-8 are not white space.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

}  // namespace base
