// A form's typed numbers: reading a feature's numbers into texts, writing values and expressions, turning
// a typed text into a value, and a twist into an extrude.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "base/decimal.hpp"
#include "base/numtext.hpp"
#include "base/white_space.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;

// The typed text of a bound angle: "(" text ANGLE_SUFFIX unwrapped; any other expression whole.
std::string_view unwrapped_angle(std::string_view expression) {
  if (expression.starts_with('(') && expression.size() > ANGLE_SUFFIX.size() && expression.ends_with(ANGLE_SUFFIX))
    return expression.substr(1, expression.size() - 1 - ANGLE_SUFFIX.size());
  return expression;
}

// A finite number written plainly, read without its one optional sign.
std::optional<double> finite_plain(std::string_view text) {
  if (!base::is_plain_decimal(text)) return std::nullopt;
  const bool negative = text.front() == '-';
  if (text.front() == '+' || negative) text.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

// One number per field of the kind: its bound expression (an angle's unwrapped), else the value written
// by `write` (angles in degrees).
template <class Write>
std::vector<Number> numbers_with(const fk::FeatureKind& kind, const Bindings* bound, const Write& write) {
  std::vector<Number> numbers;
  for (auto& field : kind.fields()) {
    Number number{std::move(field.name), field.unit, {}};
    const auto binding = bound != nullptr ? bound->find(number.name) : Bindings::const_iterator{};
    if (bound != nullptr && binding != bound->end()) {
      number.text = field.unit == fk::Unit::Radians ? std::string(unwrapped_angle(binding->second)) : binding->second;
    } else {
      number.text = write(field.unit, field.unit == fk::Unit::Radians ? field.value / RADIANS_PER_DEGREE : field.value);
    }
    numbers.push_back(std::move(number));
  }
  return numbers;
}

// The value to the nearest thousandth, halves away from zero, never "-0".
std::string thousandths(double v) {
  double rounded = std::round(v * 1000.0) / 1000.0;
  if (rounded == 0.0) rounded = 0.0;
  return base::display(rounded);
}

}  // namespace

std::vector<Number> Form::numbers_of(const fk::FeatureKind& kind, const Bindings* bound) {
  return numbers_with(kind, bound, [](fk::Unit, double v) { return base::display(v); });
}

bool Form::set_number(std::string_view number_name, double v) {
  for (auto& number : numbers) {
    if (number.name != number_name) continue;
    number.text = base::display(v);
    return true;
  }
  return false;
}

bool Form::set_expr(std::string_view number_name, std::string_view text) {
  for (auto& number : numbers) {
    if (number.name != number_name) continue;
    number.text = text;
    return true;
  }
  return false;
}

std::expected<Evaluated, std::string> value(std::string_view text, const ombric_part::part::Part& part) {
  const std::string_view trimmed = base::trim(text);
  if (const auto plain = finite_plain(trimmed)) return Evaluated{*plain, std::nullopt};
  const auto values = part.param_values();
  const ombric_part::params::Lookup lookup = [&values](std::string_view name) -> ombric_part::params::QuantityResult {
    const auto found = values.find(name);
    if (found == values.end()) return std::unexpected("unknown parameter " + std::string(name));
    if (!found->second) return std::unexpected(found->second.error());
    return ombric_part::params::Quantity{*found->second, std::nullopt};
  };
  // Fields hold lengths in the part's unit: unit words convert into it, plain numbers stay as they are.
  const auto evaluated = ombric_part::params::eval_quantity(trimmed, lookup, fk::mm_per_unit(part.state.meta.units));
  if (!evaluated) return std::unexpected(evaluated.error());
  return Evaluated{evaluated->value, std::string(trimmed)};
}

std::expected<fk::FeatureKind, std::string> Form::twisted(fk::FeatureKind made, const ombric_part::part::Part& part,
                                                          Bindings& bound) const {
  if (!twist) return made;
  auto typed = value(*twist, part);
  if (!typed) return std::unexpected(std::move(typed.error()));
  if (auto refused = made.set_toggle("twisted", true)) return std::unexpected(std::move(*refused));
  if (auto refused = made.set_field("twist", typed->value * RADIANS_PER_DEGREE))
    return std::unexpected(std::move(*refused));
  if (typed->expression) bound.insert_or_assign("twist", "(" + *typed->expression + std::string(ANGLE_SUFFIX));
  return made;
}

}  // namespace ombric_core::form

namespace ombric_core::schema_form {

namespace fk = ombric_part::feature;

std::vector<form::Number> numbers_of(const fk::FeatureKind& kind, const Bindings* bound) {
  // Lengths to the display step of the length unit in front; every other number to three decimals.
  const auto units = static_cast<std::uint8_t>(sketch_mode::LENGTH);
  return form::numbers_with(kind, bound, [units](fk::Unit unit, double v) {
    return unit == fk::Unit::Length ? form::display_length(units, v) : form::thousandths(v);
  });
}

std::vector<form::Number> kept_numbers(const fk::FeatureKind& kind, std::span<const form::Number> old) {
  auto numbers = numbers_of(kind, nullptr);
  for (auto& number : numbers) {
    const auto same = std::ranges::find(old, number.name, &form::Number::name);
    if (same != old.end()) number = *same;
  }
  return numbers;
}

}  // namespace ombric_core::schema_form
