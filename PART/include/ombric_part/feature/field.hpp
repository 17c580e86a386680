// One numeric slot of a feature read generically: its name, value (a count as a real) and unit.
#pragma once

#include <string>

#include "ombric_part/feature/named.hpp"

namespace ombric_part::feature {

// 2^53: counts are written through their real value, which holds every whole number below this exactly.
inline constexpr double EXACT_COUNT_LIMIT = 9007199254740992.0;

struct Field {
  std::string name;
  double value = 0.0;
  Unit unit = Unit::Length;
  friend bool operator==(const Field&, const Field&) = default;
};

}  // namespace ombric_part::feature
