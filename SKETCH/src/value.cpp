// Dimension formulas through the expression language, and length texts in the display unit.
#include "ombric_sketch/value.hpp"

#include <algorithm>
#include <cmath>

#include "base/convert.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_expr/parse.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::value {

namespace ex = ombric_expr;

ex::eval::Lookup Resolver::get(std::string_view name) const {
  const std::optional<double> v = lookup_(name);
  if (!v || !std::isfinite(*v)) return ex::eval::Unknown{};
  return ex::quantity::Quantity{*v, kind_ == DimensionKind::Angle ? ex::quantity::ANGLE : ex::quantity::LENGTH};
}

namespace {

std::expected<double, std::string> evaluate_with(std::string_view text, DimensionKind kind,
                                                 const ParameterLookup& lookup, ex::quantity::Options options) {
  const Resolver scope(lookup, kind);
  const auto expect = kind == DimensionKind::Angle ? ex::quantity::Expect::Angle : ex::quantity::Expect::Length;
  auto result = ex::eval::evaluate(text, scope, expect, options);
  if (!result) return std::unexpected(result.error().display());
  return result->value.value;
}

}  // namespace

std::expected<double, std::string> evaluate(std::string_view text, DimensionKind kind,
                                            const ParameterLookup& lookup) {
  return evaluate_with(text, kind, lookup, ex::quantity::Options{});
}

namespace {

// The most decimals a finite unit asks for (log10 of the largest double is below 309).
constexpr int MAX_DECIMALS = 311;

struct UnitWord {
  double per;  // mm per shown unit
  const char* word;
};

UnitWord unit_of(double unit) {
  if (std::abs(unit - 10.0) <= tolerance::UNIT_MATCH) return {10.0, "cm"};
  if (std::abs(unit - 1000.0) <= tolerance::UNIT_MATCH) return {1000.0, "m"};
  if (std::abs(unit - 25.4) <= tolerance::UNIT_MATCH) return {25.4, "in"};
  return {1.0, "mm"};
}

}  // namespace

// A NaN, zero or negative unit gives no decimals rather than an undefined conversion.
int decimals(double unit) {
  const int d = base::saturating_cast<int>(std::ceil(std::log10(unit) + 2.0 - tolerance::DECADE_ROUNDING));
  return std::clamp(d, 0, MAX_DECIMALS);
}

std::string length_text(double mm, double unit) {
  const UnitWord u = unit_of(unit);
  return ex::format::decimal(mm / u.per, static_cast<std::size_t>(decimals(unit)), true) + " " + u.word;
}

std::string length_field(double mm, double unit) {
  return ex::format::decimal(mm / unit_of(unit).per, static_cast<std::size_t>(decimals(unit)), false);
}

std::string length_label(double mm, double unit) { return length_field(mm, unit) + " " + unit_of(unit).word; }

std::string_view unit_word(double unit) { return unit_of(unit).word; }

std::expected<double, std::string> evaluate_in(std::string_view text, DimensionKind kind,
                                               const ParameterLookup& lookup, double unit) {
  // The expression language's display unit named like the one `length_field` writes in.
  ex::quantity::Options options;
  const std::string_view word = unit_of(unit).word;
  for (std::uint8_t i = 0; i < ex::quantity::DISPLAY_UNIT_COUNT; ++i)
    if (ex::quantity::display_unit(i).name == word) options.length_unit = i;
  return evaluate_with(text, kind, lookup, options);
}

}  // namespace ombric_sketch::value
