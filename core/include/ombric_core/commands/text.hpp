// Commands written as one line: the command id, then name=value arguments; a value may be double-quoted
// with backslash escapes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ombric_core/commands/invoke.hpp"

namespace ombric_core::commands::text {

// The invocation the line writes, or the sentence refusing it at its first fault. The id is not looked
// up; the actor is left empty.
std::expected<invoke::Invocation, std::string> parse(std::string_view line);

}  // namespace ombric_core::commands::text
