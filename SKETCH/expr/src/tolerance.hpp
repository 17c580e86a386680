// Tolerances and limits of the expression language, named once.
#pragma once

#include <cstddef>

namespace ombric_expr {

// Relative tolerance (of max(|values|, 1)) for whole numbers, yes/no values and comparisons in if().
inline constexpr double COMPARE_TOLERANCE = 1e-8;
// Relative tolerance (of max(|x|, 1)) under which shown digits count as exact in formatting.
inline constexpr double EXACT_TOLERANCE = 1e-9;
// Longest entry, in characters (Unicode scalar values).
inline constexpr std::size_t MAX_ENTRY_CHARS = 128;
// Deepest nesting of signs, parentheses, power exponents and argument lists.
inline constexpr std::size_t MAX_DEPTH = 16;
// Longest parameter name, in bytes.
inline constexpr std::size_t MAX_NAME_BYTES = 64;
// Largest edit distance at which a known name is suggested.
inline constexpr std::size_t MAX_SUGGEST_DISTANCE = 2;

}  // namespace ombric_expr
