// The plain numbers of the agent's sketch arguments, and the refusal every sketch line answers with.
#pragma once

#include <charconv>
#include <cmath>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/white_space.hpp"

namespace tarnel_fe::engine::agent_sketch::detail {

// A finite decimal number written plainly ("+" allowed), white space around it allowed.
inline std::optional<double> finite(std::string_view text) {
  text = base::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A sketch line's refusal.
inline std::unexpected<std::string> no(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace tarnel_fe::engine::agent_sketch::detail
