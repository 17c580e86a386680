// Parameter names: what may be one, which words are reserved, and which known name to suggest.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_expr/error.hpp"

namespace ombric_expr::name {

// ASCII, 1 to 64 bytes: a letter or "_", then letters, digits or "_".
bool is_identifier(std::string_view name);

// "a unit", "a function" or "a constant" when the word is reserved, ignoring ASCII case.
std::optional<std::string_view> reserved(std::string_view name);

// BadName or Reserved when the name can't be a parameter name; the caller sets the span.
std::expected<void, error::ErrorKind> check(std::string_view name);

// The candidate to suggest for an unknown name: a same-length match ignoring case, else the first of the
// closest within two edits (insertions, deletions, substitutions, swaps of neighbours) ignoring case.
std::optional<std::string> nearest(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace ombric_expr::name
