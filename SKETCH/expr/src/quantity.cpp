// Dimension arithmetic and the vocabulary tables of the expression language.
#include "ombric_expr/quantity.hpp"

#include <array>
#include <cmath>
#include <string>

#include "base/panic.hpp"

namespace ombric_expr::quantity {
namespace {

// The largest int8_t, applied to both signs, so a scaled exponent of -128 is refused too and the
// narrowing cast in scaled_exponent stays in range.
constexpr int MAX_POW_EXPONENT = 127;

// Factors lead to millimetres or degrees, so 5 in is 5 * 25.4 = 127. Foot and inch marks carry 0
// because they have no fixed size: they measure lengths after feet but minutes and seconds after
// degrees. Code must look at the kind before it multiplies by the factor. The two micro signs look
// alike but are different code points, so both spellings need a row.
constexpr std::array<UnitWord, 41> UNIT_WORDS{{
    {"mm", UnitKind::Length, 1},
    {"millimetre", UnitKind::Length, 1},
    {"millimetres", UnitKind::Length, 1},
    {"millimeter", UnitKind::Length, 1},
    {"millimeters", UnitKind::Length, 1},
    {"cm", UnitKind::Length, 10},
    {"centimetre", UnitKind::Length, 10},
    {"centimetres", UnitKind::Length, 10},
    {"centimeter", UnitKind::Length, 10},
    {"centimeters", UnitKind::Length, 10},
    {"m", UnitKind::Length, 1000},
    {"metre", UnitKind::Length, 1000},
    {"metres", UnitKind::Length, 1000},
    {"meter", UnitKind::Length, 1000},
    {"meters", UnitKind::Length, 1000},
    {"um", UnitKind::Length, 0.001},
    {"\u00b5m", UnitKind::Length, 0.001},
    {"\u03bcm", UnitKind::Length, 0.001},
    {"micrometre", UnitKind::Length, 0.001},
    {"micrometres", UnitKind::Length, 0.001},
    {"micrometer", UnitKind::Length, 0.001},
    {"micrometers", UnitKind::Length, 0.001},
    {"micron", UnitKind::Length, 0.001},
    {"microns", UnitKind::Length, 0.001},
    {"in", UnitKind::Length, 25.4},
    {"inch", UnitKind::Length, 25.4},
    {"inches", UnitKind::Length, 25.4},
    {"ft", UnitKind::Length, 304.8},
    {"foot", UnitKind::Length, 304.8},
    {"feet", UnitKind::Length, 304.8},
    {"deg", UnitKind::Angle, 1},
    {"degree", UnitKind::Angle, 1},
    {"degrees", UnitKind::Angle, 1},
    {"\u00b0", UnitKind::Angle, 1},
    {"rad", UnitKind::Angle, DEGREES_PER_RADIAN},
    {"radian", UnitKind::Angle, DEGREES_PER_RADIAN},
    {"radians", UnitKind::Angle, DEGREES_PER_RADIAN},
    {"'", UnitKind::FootMark, 0},
    {"\u2032", UnitKind::FootMark, 0},
    {"\"", UnitKind::InchMark, 0},
    {"\u2033", UnitKind::InchMark, 0},
}};

// A word's position is its function index, shared by function_index and function_word, so
// reordering the words renumbers the functions.
constexpr std::array<std::string_view, FUNCTION_COUNT> FUNCTION_WORDS{
    "sqrt", "abs", "min", "max", "round", "floor", "ceil", "sin",
    "cos",  "tan", "asin", "acos", "atan", "atan2", "if",
};

constexpr std::array<ConstWord, 5> CONST_WORDS{{
    {"pi", 3.141592653589793},
    {"yes", 1},
    {"no", 0},
    {"true", 1},
    {"false", 0},
}};

// Rows are selected by position, as in Options, where 1 means cm and 3 means in. The factors have
// to agree with UNIT_WORDS, or an assumed unit would differ from the same unit typed out.
constexpr std::array<DisplayUnit, DISPLAY_UNIT_COUNT> DISPLAY_UNITS{{
    {"mm", 1.0},
    {"cm", 10.0},
    {"m", 1000.0},
    {"in", 25.4},
    {"ft", 304.8},
}};

// p times an exponent, when that is a whole number within the allowed range.
std::optional<std::int8_t> scaled_exponent(double p, std::int8_t e) {
  const double x = p * static_cast<double>(e);
  // The test is exact: 0.5 * 2 gives 1 and passes, 0.5 * 1 is refused. Infinity and NaN fail as
  // well, since their difference from the truncated value is NaN, which is unequal to 0. Checking
  // first matters because casting an out-of-range double is undefined.
  if (x - std::trunc(x) != 0 || std::fabs(x) > MAX_POW_EXPONENT) return std::nullopt;
  return static_cast<std::int8_t>(x);
}

std::string piece(std::string_view unit, std::int8_t e) {
  std::string out(unit);
  if (e != 1) {
    out += '^';
    out += std::to_string(static_cast<int>(e));
  }
  return out;
}

}  // namespace

// Both exponents must survive the scaling, so a length has no power 0.5 while an area gives a
// length. A plain number stays plain under any finite power.
std::optional<Dim> Dim::pow(double p) const {
  const auto l = scaled_exponent(p, length);
  if (!l) return std::nullopt;
  const auto a = scaled_exponent(p, angle);
  if (!a) return std::nullopt;
  return Dim{*l, *a};
}

std::string Dim::describe(std::int8_t length, std::int8_t angle) {
  const Dim d{length, angle};
  if (d == PLAIN) return "a plain number";
  if (d == ANGLE) return "an angle";
  if (d == LENGTH) return "a length";
  if (d == AREA) return "an area (mm\u00b2)";
  if (d == VOLUME) return "a volume (mm\u00b3)";
  std::string inner;
  if (length != 0) inner = piece("mm", length);
  if (angle != 0) {
    if (!inner.empty()) inner += "\u00b7";
    inner += piece("\u00b0", angle);
  }
  // The plain case returned earlier, so at least one exponent is nonzero and inner is never empty
  // here. Exponents 1 and 1 give "mm·°", and -1 and 0 give "mm^-1".
  return "a value in " + inner;
}

std::span<const UnitWord> unit_words() { return UNIT_WORDS; }

// Matching is exact and case-sensitive, so "MM" finds nothing. Callers that want to ignore case
// have to do so themselves.
std::optional<UnitWord> unit(std::string_view word) {
  for (const auto& u : UNIT_WORDS)
    if (u.word == word) return u;
  return std::nullopt;
}

std::optional<std::uint8_t> function_index(std::string_view word) {
  for (std::size_t i = 0; i < FUNCTION_WORDS.size(); ++i)
    if (FUNCTION_WORDS[i] == word) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

std::string_view function_word(std::uint8_t index) {
  // An index that did not come from function_index may lie past the table, where operator[] would
  // be undefined.
  if (index >= FUNCTION_WORDS.size()) base::panic("function index out of range: " + std::to_string(index));
  return FUNCTION_WORDS[index];
}

std::span<const std::string_view> function_words() { return FUNCTION_WORDS; }

std::span<const ConstWord> constant_words() { return CONST_WORDS; }

std::optional<ConstWord> constant(std::string_view word) {
  for (const auto& c : CONST_WORDS)
    if (c.word == word) return c;
  return std::nullopt;
}

DisplayUnit display_unit(std::uint8_t index) {
  if (index >= DISPLAY_UNITS.size()) base::panic("display unit out of range: " + std::to_string(index));
  return DISPLAY_UNITS[index];
}

// The phrases complete sentences such as "This needs a length.", so each keeps its article and has
// no full stop.
std::string_view label(Expect expect) {
  switch (expect) {
    case Expect::Length: return "a length";
    case Expect::Angle: return "an angle";
    case Expect::Whole: return "a whole number";
    case Expect::Plain: return "a plain number";
    case Expect::YesNo: return "yes or no";
    case Expect::Any: return "a value";
  }
  base::unreachable("expect kind out of range");
}

}  // namespace ombric_expr::quantity
