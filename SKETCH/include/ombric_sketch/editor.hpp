// The interactive sketch editor.
#pragma once

#include <string>
#include <string_view>

namespace ombric_sketch::editor {

// The text with its first character replaced by its full Unicode lower case, for a capitalised sentence
// placed inside another.
std::string lowercase_first(std::string_view text);

}  // namespace ombric_sketch::editor
