// The byte scan shared by the readers of Design.Parameter references.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/ascii.hpp"

namespace ombric_assembly::params::scan {

inline bool starts_word(char c) { return base::is_ascii_letter(c) || c == '_'; }

// A reference may not start right after a word, a feature value's "#" or a dot.
inline bool blocks_ref(char c) { return base::is_word_char(c) || c == '#' || c == '.'; }

inline std::size_t word_end(std::string_view text, std::size_t i) {
  while (i < text.size() && base::is_word_char(text[i])) ++i;
  return i;
}

// The first design name written with a dot but no parameter after it ("Plate." or "Plate. + 2").
std::optional<std::string_view> dangling_design(std::string_view text);

}  // namespace ombric_assembly::params::scan
