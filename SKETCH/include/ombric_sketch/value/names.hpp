// The parameter names a dimension formula reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombric_sketch::value {

// In visiting order, a name used twice listed twice; empty when the formula does not parse.
std::vector<std::string> names(std::string_view text);

}  // namespace ombric_sketch::value
