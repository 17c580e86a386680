// Full Unicode case mapping of a text's first character or of all of it (one character may map to up to
// three).
#pragma once

#include <string>
#include <string_view>

namespace base {

// The text with its first character replaced by its full upper-case mapping ("ß" by "SS"); the rest,
// an empty text, and a text that does not start with well-formed UTF-8 are copied unchanged.
std::string upper_first(std::string_view text);

// The same with the full lower-case mapping ("İ" by "i̇").
std::string lower_first(std::string_view text);

// Every character replaced by its full lower-case mapping, each on its own (a capital sigma is always "σ");
// bytes that are not well-formed UTF-8 are copied unchanged.
std::string lower(std::string_view text);

// Every character replaced by its full upper-case mapping ("ß" by "SS"); bytes that are not well-formed UTF-8
// are copied unchanged.
std::string upper(std::string_view text);

}  // namespace base
