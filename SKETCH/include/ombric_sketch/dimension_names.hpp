// Names of sketch dimensions: the rule a name must follow.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ombric_sketch::dimension_names {

// Longest name, in bytes.
inline constexpr std::size_t max_name_length = 64;

// An ASCII letter or "_", then letters, digits or "_", at most max_name_length bytes, and no unit
// word (m, mm, cm, in, ft, deg, rad) in any case.
std::expected<void, std::string> check_name(std::string_view name);

// The name with ASCII letters lowered: names compare equal without regard to case when these are.
std::string fold_case(std::string_view name);

}  // namespace ombric_sketch::dimension_names
