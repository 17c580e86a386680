// Sketch dimension formulas evaluated in a part's length unit.
#include "ombric_part/interface/units.hpp"

#include <cmath>

namespace ombric_part::interface {

// Evaluates a dimension formula and returns it in the part's own unit. Angles and millimetre parts
// go straight to the sketch evaluator; other units are worked out in millimetres, with InUnits
// multiplying the parameters and the result divided back: at a factor of 25.4, a parameter of 2
// enters as 50.8 and returns as 2.
std::expected<double, std::string> Units::sketch_value(feature::LengthUnit unit, std::string_view text, bool is_angle,
                                                       const ombric_sketch::value::ParameterLookup& lookup) {
  namespace sv = ombric_sketch::value;
  if (unit == feature::LengthUnit::Millimeter || is_angle)
    return sv::evaluate(text, is_angle ? sv::DimensionKind::Angle : sv::DimensionKind::Length, lookup);
  const double factor = feature::mm_per_unit(unit);
  const InUnits scope(lookup, factor);
  ombric_expr::quantity::Options options;
  options.decimal_comma = false;
  auto result = ombric_expr::eval::evaluate(text, scope, ombric_expr::quantity::Expect::Length, options);
  if (!result) return std::unexpected(result.error().display());
  return result->value.value / factor;
}

// Missing and non-finite values both read as unknown, so neither reaches the arithmetic.
ombric_expr::eval::Lookup InUnits::get(std::string_view name) const {
  const auto v = lookup_(name);
  if (!v || !std::isfinite(*v)) return ombric_expr::eval::Unknown{};
  return ombric_expr::quantity::Quantity{*v * factor_, ombric_expr::quantity::LENGTH};
}

}  // namespace ombric_part::interface
