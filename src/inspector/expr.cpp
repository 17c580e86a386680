// Value kinds and the value texts of the inspector.
#include "tarnel_fe/inspector/expr.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "ombric_core/sketch_mode.hpp"

namespace tarnel_fe::inspector::expr {

namespace {

struct LengthUnit {
  std::uint32_t decimals;
  std::string_view suffix;
};
constexpr LengthUnit kLengthUnits[4] = {{2, "mm"}, {3, "cm"}, {5, "m"}, {4, "in"}};

// Widens the decimals so that a small non-zero value shows two significant digits, at most 12.
std::uint32_t widened(std::uint32_t decimals, double x) {
  if (x == 0 || !std::isfinite(x)) return decimals;
  if (std::abs(x) * std::pow(10.0, decimals) >= 0.5) return decimals;
  const double wanted = 1 - std::floor(std::log10(std::abs(x)));
  return std::max(decimals, static_cast<std::uint32_t>(std::min(12.0, wanted)));
}

}  // namespace

Kind of_name(std::string_view name) {
  if (name.starts_with("Count")) return Kind::Count;
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("angle") != std::string::npos) return Kind::Angle;
  return Kind::Length;
}

std::string trimmed(std::uint32_t decimals, double value) {
  std::string text = fmt::format("{:.{}f}", value, std::min<std::uint32_t>(decimals, 65535));
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  if (text == "-0") return "0";
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '-') {
      out += "\u2212";
    } else {
      out += c;
    }
  }
  return out;
}

std::string with_unit(Kind kind, double value) {
  const auto unit = static_cast<std::uint8_t>(ombric_core::sketch_mode::LENGTH);
  switch (kind) {
    case Kind::Length: {
      const LengthUnit& u = kLengthUnits[std::min<std::uint8_t>(unit, 3)];
      return trimmed(widened(u.decimals, value), value) + " " + std::string(u.suffix);
    }
    case Kind::Angle:
      return trimmed(widened(1, value), value) + "\u00b0";
    case Kind::Count:
      return trimmed(widened(0, value), value);
    case Kind::Number:
      break;
  }
  return trimmed(widened(4, value), value);
}

}  // namespace tarnel_fe::inspector::expr
