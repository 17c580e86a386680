// The "SKETCH 1" text form's shared pieces: the text-field codec, line tokens and relation words.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/model/constraint.hpp"

namespace ombric_sketch::storage {

// Longest sketch text read, in bytes.
inline constexpr std::size_t MAX_TEXT_BYTES = 2000000;

// Each byte as two lowercase hex digits; the empty text is "-".
std::string hex(std::string_view bytes);
// "-" is the empty text; otherwise an even count of hex digits (either case) that decode to valid UTF-8.
std::optional<std::string> unhex(std::string_view field);

// The line's tokens, split at runs of ASCII whitespace, written over `out`.
void split_tokens(std::string_view line, std::vector<std::string_view>& out);

// "min" or "max", exactly.
std::optional<model::ArcCondition> arc_condition(std::string_view word);

// The keyword and the fields of the constraint, joined by single spaces.
std::string constraint_words(const model::Constraint& constraint);
// Appends the same words to `out`.
void append_constraint_words(std::string& out, const model::Constraint& constraint);

// One constraint read from the front of the tokens, with the number of tokens it used; nothing for an
// unknown keyword, a missing field, a bad id, count or number, or a condition other than "min" or "max".
std::optional<std::pair<model::Constraint, std::size_t>> parse_constraint(std::span<const std::string_view> tokens);

}  // namespace ombric_sketch::storage
