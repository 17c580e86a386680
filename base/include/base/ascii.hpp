// ASCII character classes of the readers of names, formulas and files.
#pragma once

namespace base {

inline constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Letters, digits and '_'.
inline constexpr bool is_word_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

}  // namespace base
