// Paths as lists of components: a leading "/" is a component of its own, empty and "." components drop out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel_fe::engine::files {

inline std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.push_back("/");
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(at, end - at);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    at = end + 1;
  }
  return out;
}

// A component that names something: not the root, ".." or ".".
inline bool is_name(std::string_view component) {
  return !component.empty() && component != "/" && component != "." && component != "..";
}

inline std::string joined(std::span<const std::string_view> parts) {
  std::string out;
  for (const auto part : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out.empty() ? std::string(".") : out;
}

}  // namespace tarnel_fe::engine::files
