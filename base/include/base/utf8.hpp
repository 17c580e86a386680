// UTF-8 checks on byte strings: where the first invalid sequence starts, and lossy conversion.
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

}  // namespace base
