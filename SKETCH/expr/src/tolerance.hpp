// Tolerances and limits of the expression language, named once.
#pragma once

#include <cstddef>

namespace ombric_expr {

// Relative tolerance (of max(|values|, 1)) for whole numbers, yes/no values and comparisons in if().
inline constexpr double kCompareTolerance = 1e-8;
// Relative tolerance (of max(|x|, 1)) under which shown digits count as exact in formatting.
inline constexpr double kExactTolerance = 1e-9;
// Longest entry, in characters (Unicode scalar values).
inline constexpr std::size_t kMaxEntryChars = 128;
// Deepest nesting of signs, parentheses, power exponents and argument lists.
inline constexpr std::size_t kMaxDepth = 16;
// Longest parameter name, in bytes.
inline constexpr std::size_t kMaxNameBytes = 64;
// Largest edit distance at which a known name is suggested.
inline constexpr std::size_t kMaxSuggestDistance = 2;

}  // namespace ombric_expr
