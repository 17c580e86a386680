// Sketch dimension formulas inside a part: the general expression language works in millimetres, the part
// in its own length unit.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ombric_expr/eval.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_part::interface {

struct Units {
  // The formula's number: a length in the part's unit, an angle in degrees, or the sentence why not. Names
  // are read through the lookup as numbers in the part's unit.
  static std::expected<double, std::string> sketch_value(feature::LengthUnit unit, std::string_view text, bool is_angle,
                                                         const ombric_sketch::value::ParameterLookup& lookup);
};

// A scope of plain numbers in a length unit of `factor` millimetres, presented as lengths in millimetres.
class InUnits final : public ombric_expr::eval::Scope {
 public:
  InUnits(const ombric_sketch::value::ParameterLookup& lookup, double factor) : lookup_(lookup), factor_(factor) {}
  ombric_expr::eval::Lookup get(std::string_view name) const override;

 private:
  const ombric_sketch::value::ParameterLookup& lookup_;
  double factor_;
};

}  // namespace ombric_part::interface
