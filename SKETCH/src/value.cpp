// Length texts in the display unit.
#include "ombric_sketch/value.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ombric_sketch::value {

int decimals(double unit) { return std::max(static_cast<int>(std::ceil(std::log10(unit) + 2.0 - 1e-9)), 0); }

std::string length_text(double mm, double unit) {
  double shown = mm;
  const char* word = "mm";
  if (std::abs(unit - 10.0) <= 1e-9) {
    shown = mm / 10.0;
    word = "cm";
  } else if (std::abs(unit - 1000.0) <= 1e-9) {
    shown = mm / 1000.0;
    word = "m";
  } else if (std::abs(unit - 25.4) <= 1e-9) {
    shown = mm / 25.4;
    word = "in";
  }
  return fmt::format("{:.{}f} {}", shown, decimals(unit), word);
}

}  // namespace ombric_sketch::value
