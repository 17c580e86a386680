// Small text tests shared by the document's checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/quote.hpp"
#include "base/white_space.hpp"

namespace ombric_part::part {

// Without the Unicode white space at both ends.
using base::trim;

inline bool has_line_break(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// The refusal of a text that a one-line record of the design text holds, when it breaks the line.
inline std::optional<std::string> multi_line(std::string_view text) {
  if (!has_line_break(text)) return std::nullopt;
  return base::debug_quoted(text) + " must be a single line";
}

}  // namespace ombric_part::part
