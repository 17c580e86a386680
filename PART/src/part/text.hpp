// Small text tests shared by the document's checks.
#pragma once

#include <string_view>

#include "base/white_space.hpp"

namespace ombric_part::part {

// Without the Unicode white space at both ends.
using base::trim;

inline bool has_line_break(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

}  // namespace ombric_part::part
