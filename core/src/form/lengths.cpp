// Lengths for people: starting values of millimetres in the part's units, display lengths rounded to the
// unit's step, and said lengths with fixed decimals, a true minus sign and narrow spaces between thousands.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "base/fixed.hpp"
#include "base/numtext.hpp"
#include "base/white_space.hpp"
#include "internal.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/named.hpp"

namespace ombric_core::form {
namespace {

// Millimetres per unit for units 0 to 3; a byte past 3 reads as inch.
double mm_per_units(std::uint8_t units) {
  using ombric_part::feature::LengthUnit;
  return ombric_part::feature::mm_per_unit(units <= 3 ? static_cast<LengthUnit>(units) : LengthUnit::Inch);
}

// A number in the usual notation (sign, digits, point, exponent; inf, infinity and nan in any case).
std::optional<double> read_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (end != text.data() + text.size()) return std::nullopt;
  // Past the double range strtod gives the overflow's infinity or the underflow's zero; the text is
  // already known to be a whole number, so strtod reads all of it.
  if (ec == std::errc::result_out_of_range)
    v = std::strtod(std::string(text).c_str(), nullptr);
  else if (ec != std::errc{})
    return std::nullopt;
  return negative ? -v : v;
}

constexpr std::string_view MINUS_SIGN = "\u2212";
constexpr std::string_view NARROW_SPACE = "\u202F";

}  // namespace

namespace detail {

double starting_length(double mm, std::uint8_t units) {
  if (units == 0) return mm;
  return sketch_mode::nice_step(mm / mm_per_units(units));
}

}  // namespace detail

std::optional<std::string> starting_text(std::string_view text, std::uint8_t units) {
  const auto mm = read_number(base::trim(text));
  if (!mm) return std::nullopt;
  return base::display(detail::starting_length(*mm, units));
}

std::string display_length(std::uint8_t units, double value) {
  // Steps of 0.001 mm, 0.001 cm, 0.00001 m and 0.0001 in; a byte past 3 reads as inch.
  constexpr std::array<double, 4> PER_UNIT{1000.0, 1000.0, 100000.0, 10000.0};
  const double k = PER_UNIT[units < PER_UNIT.size() ? units : PER_UNIT.size() - 1];
  double rounded = std::round(value * k) / k;
  if (rounded == 0.0) rounded = 0.0;
  return base::display(rounded);
}

Said said_length(std::uint8_t units, double value) {
  constexpr std::array<std::uint32_t, 4> DECIMALS{2, 3, 5, 4};
  std::string s = base::fixed(value, DECIMALS[units % 4]);
  if (s.find('.') != std::string::npos) {
    while (s.ends_with('0')) s.pop_back();
    if (s.ends_with('.')) s.pop_back();
  }
  Said said;
  if (const auto back = read_number(s))
    said.approximate = std::abs(*back - value) > std::max(std::abs(value), 1.0) * 1e-9;

  std::string_view digits = s;
  bool negative = false;
  if (digits.starts_with('-')) {
    digits.remove_prefix(1);
    negative = digits.find_first_of("123456789") != std::string_view::npos;
  }
  const auto point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  if (negative) said.text += MINUS_SIGN;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole.size() >= 5 && i > 0 && (whole.size() - i) % 3 == 0) said.text += NARROW_SPACE;
    said.text += whole[i];
  }
  if (point != std::string_view::npos) said.text += digits.substr(point);
  return said;
}

}  // namespace ombric_core::form
