// Typed dimension values: formulas evaluated as lengths or angles against the caller's parameters,
// the names a formula uses, and lengths written for people in the display unit.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_expr/eval.hpp"

namespace ombric_sketch::value {

// Angle for the Angle dimension, Length for every other one.
enum class DimensionKind : std::uint8_t { Length, Angle };

// A parameter's value by name: mm for a length formula, degrees for an angle formula.
using ParameterLookup = std::function<std::optional<double>(std::string_view)>;
// A formula's value (mm or degrees) for a dimension of the kind, or the sentence why not.
using Evaluator = std::function<std::expected<double, std::string>(std::string_view, DimensionKind)>;

// The scope a formula is evaluated in: every finite parameter counts as the kind being evaluated.
class Resolver final : public ombric_expr::eval::Scope {
 public:
  Resolver(const ParameterLookup& lookup, DimensionKind kind) : lookup_(lookup), kind_(kind) {}
  ombric_expr::eval::Lookup get(std::string_view name) const override;

 private:
  const ParameterLookup& lookup_;
  DimensionKind kind_;
};

// The formula's value in mm or degrees, or the expression language's sentence.
std::expected<double, std::string> evaluate(std::string_view text, DimensionKind kind,
                                            const ParameterLookup& lookup);
// The same with bare lengths read in the display unit (mm per unit) that `length_field` writes in.
std::expected<double, std::string> evaluate_in(std::string_view text, DimensionKind kind,
                                               const ParameterLookup& lookup, double unit);

// The parameter names the formula uses, in order with repeats; empty when it does not parse.
std::vector<std::string> names(std::string_view text);

// The unit is mm per display unit; 10, 1000 and 25.4 show cm, m and in (the number converted), any
// other unit mm. Decimals: max(ceil(log10(unit) + 2), 0), e.g. "12.50 mm", "1.0000 in".
std::string length_text(double mm, double unit);
// The number alone with trailing zeros and point dropped: "12.5", "0".
std::string length_field(double mm, double unit);
// `length_field` with the unit word: "2 in".
std::string length_label(double mm, double unit);
// The word of the display unit: "cm", "m" or "in" for 10, 1000 or 25.4 mm per unit, otherwise "mm".
std::string_view unit_word(double unit);

// Decimals of coordinates and lengths shown in this unit.
int decimals(double unit);

}  // namespace ombric_sketch::value
