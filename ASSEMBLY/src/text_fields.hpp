// Cutting a line of the assembly text into fields at runs of Unicode white space, and the text after
// some of its single spaces.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ombric_assembly::text {

// The fields of the line, into `out` (cleared first).
void split_fields(std::string_view line, std::vector<std::string_view>& out);
inline std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  split_fields(line, out);
  return out;
}

// The raw line after its k-th single space; nothing when it has fewer.
std::optional<std::string_view> rest_after(std::string_view line, std::size_t k);

}  // namespace ombric_assembly::text
