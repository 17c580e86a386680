// One numeric slot of a feature read generically: its name, value (a count as a real) and unit.
#pragma once

#include <string>

#include "ombric_part/feature/named.hpp"

namespace ombric_part::feature {

struct Field {
  std::string name;
  double value = 0.0;
  Unit unit = Unit::Length;
  friend bool operator==(const Field&, const Field&) = default;
};

}  // namespace ombric_part::feature
