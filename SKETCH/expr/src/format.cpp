// Formatting of quantities for display, messages and callouts.
#include "ombric_expr/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "ombric_expr/quantity.hpp"
#include "tolerance.hpp"

namespace ombric_expr::format {
namespace {

// Turns a stored value into text: decimal() rounds and trims, parts() picks decimals, grouping,
// sign and unit for a kind and style, and Parts::display() joins the result into one string.
// dimensioned() hands plain, length and angle values straight to parts() and builds the unit
// itself for other dimensions, while thread() composes a callout from fmt() and decimal(). Inside
// parts() the order matters: the rounded digits are compared with the value before separators, the
// typographic minus and symbols go in, since from_chars cannot read those.
constexpr std::string_view NARROW_NBSP = "\u202f";
constexpr std::string_view NBSP = "\u00a0";
constexpr std::string_view MINUS = "\u2212";
constexpr std::size_t PLAIN_GROUP_FROM = 4;  // integer digits from which plain numbers are grouped
constexpr std::size_t UNIT_GROUP_FROM = 5;   // and other kinds
constexpr std::size_t FINE_DECIMALS = 6;    // style 3
constexpr std::size_t MAX_EXACT_DECIMALS = 1100;
constexpr std::uint8_t STYLE_COUNT = 8;

// Depends on the order of Kind: a kind placed between Diameter and SphereRadius is divided by the
// display unit factor like a length.
bool is_length_kind(Kind k) { return k == Kind::Length || (k >= Kind::Diameter && k <= Kind::SphereRadius); }

// Puts `sep` before every integer digit whose count of remaining integer digits is a multiple of 3.
std::string group(const std::string& text, std::string_view sep, std::size_t from) {
  const std::size_t lead = (!text.empty() && text[0] == '-') ? 1 : 0;
  std::size_t stop = text.find('.', lead);
  if (stop == std::string::npos) stop = text.size();
  const std::size_t digits = stop - lead;
  // The threshold counts integer digits without the sign: 1234 becomes 1,234 when grouping starts
  // at 4 digits and stays 1234 when it starts at 5.
  if (digits < from) return text;
  std::string out = text.substr(0, lead);
  for (std::size_t i = lead; i < stop; ++i) {
    const std::size_t remaining = stop - i;
    if (i > lead && remaining % 3 == 0) out += sep;
    out += text[i];
  }
  out.append(text, stop);
  return out;
}

// The allowed error is relative, with 1 as the smallest scale: 1/3 written as 0.33 is off by about
// 0.0033, and that is held against the tolerance. Text such as inf or nan fails.
bool converts_back_to(const std::string& text, double x) {
  double back = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(back)) return false;
  return !(std::fabs(back - x) > std::max(std::fabs(x), 1.0) * EXACT_TOLERANCE);
}

}  // namespace

std::string decimal(double value, std::size_t places, bool keep) {
  // A double has at most 1074 exact decimals; further places are zeros appended below.
  const std::size_t exact = std::min<std::size_t>(places, MAX_EXACT_DECIMALS);
  std::string out(exact + 320, '\0');  // room for 309 integer digits, sign and point
  const auto res = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed,
                                 static_cast<int>(exact));
  out.resize(res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - out.data()) : 0);
  if (keep && places > exact && std::isfinite(value)) out.append(places - exact, '0');
  // Zeros are cut only behind a point, so 100 with no places keeps its zeros, while 12.50 becomes
  // 12.5 and 3.00 becomes 3.
  if (!keep && places > 0 && out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  // A value that rounds to zero loses its minus: -0.001 at two places is -0.00 or, trimmed, -0,
  // and leaves as 0.00 or 0.
  if (out.size() > 1 && out[0] == '-' &&
      out.find_first_not_of("0.", 1) == std::string::npos)
    out.erase(0, 1);
  return out;
}

Parts parts(Kind kind, std::uint8_t style, std::uint8_t unit, double value) {
  if (style >= STYLE_COUNT) base::panic("format style out of range: " + std::to_string(style));
  const auto du = quantity::display_unit(unit);
  // Styles 2 to 7 become h 0 to 5, and styles 0 and 1 share h 6. Below, h 1 writes up to six
  // decimals, h 5 keeps trailing zeros, h 2 and h 6 leave out the length unit, and h 6 also skips
  // the grouping by narrow spaces.
  const int h = style >= 2 ? style - 2 : 6;
  const bool drawing = style == DRAWING_STYLE;
  const bool length = is_length_kind(kind);
  const bool imperial = du.name == "in" || du.name == "ft";  // three decimals
  double x = value;
  if (length) x = x / du.factor;

  Parts p;
  bool check_approx = h != 1 && h != 6;
  if (kind == Kind::Count) {
    p.text = decimal(x, 0, h == 5);
  } else if (h == 1) {
    p.text = decimal(x, FINE_DECIMALS, false);
  } else if (kind == Kind::Angle) {
    p.text = decimal(x, 1, h == 5);
  } else {
    const std::size_t places = imperial ? 3 : 2;
    if (length && drawing) {
      p.text = decimal(x, places, imperial);
      // A quarter inch reads .250 here, not 0.250.
      if (imperial && p.text.starts_with("0.")) p.text.erase(0, 1);
      // Drawing lengths carry no ≈, even where rounding changed them.
      check_approx = false;
    } else {
      p.text = decimal(x, places, h == 5);
    }
  }
  if (check_approx) p.approx = !converts_back_to(p.text, x);

  if (kind == Kind::Plain) {
    p.text = group(p.text, ",", PLAIN_GROUP_FROM);
  } else if (kind != Kind::Count && h != 6) {
    p.text = group(p.text, NARROW_NBSP, UNIT_GROUP_FROM);
  }

  // Sign and decoration go around the digits: "−", "⌀", "R", "S⌀", "SR" before; "×" or "X" after.
  std::string_view sign;
  if (p.text.starts_with('-')) {
    if (p.text.find_first_of("123456789") != std::string::npos) sign = MINUS;
    p.text.erase(0, 1);
  }
  std::string_view before, after;
  switch (kind) {
    case Kind::Count: after = drawing ? "X" : "\u00d7"; break;
    case Kind::Diameter: before = "\u2300"; break;
    case Kind::Radius: before = "R"; break;
    case Kind::SphereDiameter: before = "S\u2300"; break;
    case Kind::SphereRadius: before = "SR"; break;
    default: break;
  }
  std::string decorated;
  decorated.reserve(before.size() + sign.size() + p.text.size() + after.size());
  decorated.append(before).append(sign).append(p.text).append(after);
  p.text = std::move(decorated);

  if (kind == Kind::Angle) {
    p.unit = "\u00b0";
  } else if (length && h != 2 && h != 6) {
    p.unit = du.name;
  }
  return p;
}

std::string Parts::display() const {
  std::string out;
  if (approx) out += "\u2248";
  out += text;
  if (unit) {
    // A degree sign touches the number, other units stand off by a space that does not break the
    // line: 30° but 5 mm.
    if (*unit != "\u00b0") out += NBSP;
    out += *unit;
  }
  return out;
}

std::string fmt(Kind kind, std::uint8_t style, std::uint8_t unit, double value) {
  return parts(kind, style, unit, value).display();
}

namespace {

// "mm²", "in³": the display units squared and cubed, static so that `Parts::unit` can hold them.
constexpr std::string_view SQUARED[quantity::DISPLAY_UNIT_COUNT] = {"mm\u00b2", "cm\u00b2", "m\u00b2", "in\u00b2",
                                                                   "ft\u00b2"};
constexpr std::string_view CUBED[quantity::DISPLAY_UNIT_COUNT] = {"mm\u00b3", "cm\u00b3", "m\u00b3", "in\u00b3",
                                                                 "ft\u00b3"};

// Powers other than 1, 2 and 3 are written with a caret, as in mm^-1.
std::string unit_power(std::string_view unit, int power) {
  std::string out(unit);
  if (power == 2) return out + "\u00b2";
  if (power == 3) return out + "\u00b3";
  if (power != 1) out += "^" + std::to_string(power);
  return out;
}

}  // namespace

Parts dimensioned(std::uint8_t style, std::uint8_t unit, quantity::Dim dim, double value) {
  if (dim.is_plain()) return parts(Kind::Plain, style, unit, value);
  if (dim == quantity::LENGTH) return parts(Kind::Length, style, unit, value);
  if (dim == quantity::ANGLE) return parts(Kind::Angle, style, unit, value);
  // For an area of 500 and a unit factor of 10, parts() is given 500 / 10 = 50 and shows 5.
  // Without a length exponent the power is -1, which multiplies by the factor and so cancels the
  // division in parts().
  const auto du = quantity::display_unit(unit);
  // Written as a length so that decimals and grouping follow the display unit; the length kind divides
  // by the unit once.
  Parts out = parts(Kind::Length, style, unit, value / std::pow(du.factor, dim.length - 1));
  if (dim.angle == 0 && (dim.length == 2 || dim.length == 3)) {
    out.unit = (dim.length == 2 ? SQUARED : CUBED)[unit];
    return out;
  }
  // This unit is put together at run time and Parts::unit only holds a view, which would dangle
  // after the return, so the unit goes into the text instead.
  out.unit.reset();
  std::string pieces;
  if (dim.length != 0) pieces = unit_power(du.name, dim.length);
  if (dim.angle != 0) pieces += (pieces.empty() ? "" : "\u00b7") + unit_power("\u00b0", dim.angle);
  out.text += std::string(NBSP) + pieces;
  return out;
}

// Count 4, major 6, pitch 1, class 6H and depth 12 read 4× M6×1-6H ↧12, with 4X in the drawing
// style. Counts of 0 and 1 get no prefix. The sizes are written as passed, without conversion to
// the display unit.
std::string thread(std::uint32_t count, std::string_view thread_class, std::optional<double> depth,
                   std::uint8_t style, std::uint8_t unit, double major, double pitch) {
  std::string out;
  if (count >= 2) {
    out += fmt(Kind::Count, style, unit, static_cast<double>(count));
    out += ' ';
  }
  out += 'M';
  out += decimal(major, 2, false);
  out += "\u00d7";
  out += decimal(pitch, 2, false);
  if (!thread_class.empty()) {
    out += '-';
    out += thread_class;
  }
  out += ' ';
  if (depth) {
    out += "\u21a7";
    out += decimal(*depth, 2, false);
  } else {
    out += "THRU";
  }
  return out;
}

}  // namespace ombric_expr::format
