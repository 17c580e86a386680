// Numbers and readings of sketch values in the current length unit.
#include "tarnel_fe/sketch/readings.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "base/fixed.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_sketch/editor.hpp"

namespace tarnel_fe::sketch {

namespace {

// Indexed by unit_index together with kUnitDecimals, so both tables must keep the same order and
// length.
constexpr std::array<std::string_view, 4> kUnitWords{"mm", "cm", "m", "in"};
// For mm, cm and m the last decimal is the same real size: 0.01 mm, 0.001 cm and 0.00001 m.
constexpr std::array<std::uint32_t, 4> kUnitDecimals{2, 3, 5, 4};
constexpr std::uint32_t kAngleDecimals = 1;
constexpr double kDegreesPerRadian = 57.29577951308232;

std::size_t unit_index() {
  // A setting outside the table falls back to entry 0, mm. A negative one would turn into a huge
  // index here and end there too.
  const auto index = static_cast<std::size_t>(ombric_core::sketch_mode::LENGTH);
  return index < kUnitWords.size() ? index : 0;
}

// The dimension's value and the prefix it reads with ("°" marks an angle); none for relations.
std::optional<std::pair<double, std::string_view>> dimension_value(const ombric_sketch::model::Constraint& c) {
  using C = ombric_sketch::model::Constraint;
  if (!c.is_dimension()) return std::nullopt;
  // A dimension without a value reads as 0 instead of being left out.
  const double value = c.value().value_or(0.0);
  // Angles are held in radians and shown without their sign, so -1.5708 reads as 90 degrees.
  if (c.as<C::Angle>() != nullptr) return std::pair{std::fabs(value) * kDegreesPerRadian, std::string_view("°")};
  if (c.as<C::Radius>() != nullptr) return std::pair{value, std::string_view("R")};
  if (c.as<C::Diameter>() != nullptr) return std::pair{value, std::string_view("⌀")};
  return std::pair{value, std::string_view{}};
}

}  // namespace

std::string_view unit_word() { return kUnitWords[unit_index()]; }

// Formats the value as given, without converting it; the unit only picks the number of decimals.
std::string number(std::string_view unit, double value) {
  const std::uint32_t decimals = unit == "°" ? kAngleDecimals : kUnitDecimals[unit_index()];
  std::string text = base::fixed(value, decimals);
  // Zeros are cut only behind a decimal point, so 12.50 becomes 12.5 and 12.00 becomes 12, but a
  // plain 100 keeps its zeros.
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    while (text.ends_with('.')) text.pop_back();
  }
  // A tiny negative such as -0.001 in mm is trimmed down to "-0", which must not be shown.
  if (text == "-0") text = "0";
  return text;
}

std::string reading(std::string_view unit, double value) {
  if (unit == "°") return number(unit, value) + "°";
  // Here "mm" stands for the current length unit and is swapped for its word. Another unit text is
  // printed as passed.
  const std::string_view word = unit == "mm" ? unit_word() : unit;
  std::string out = number(unit, value);
  out += ' ';
  out += word;
  return out;
}

// Gives "Width 40 mm", "Hole R5 mm" or "Tilt 45°". An unknown id or a relation that is no
// dimension gives nothing.
std::optional<std::string> reading_named(const ombric_sketch::editor::Editor& editor, std::uint64_t relation,
                                         std::string name) {
  const auto* constraint = editor.sketch.constraints.get(relation);
  if (constraint == nullptr) return std::nullopt;
  const auto value = dimension_value(*constraint);
  if (!value) return std::nullopt;
  const auto [amount, prefix] = *value;
  std::string out = std::move(name);
  out += ' ';
  if (prefix == "°") {
    out += reading("°", amount);
  } else {
    out += prefix;
    out += reading("mm", amount);
  }
  return out;
}

}  // namespace tarnel_fe::sketch
