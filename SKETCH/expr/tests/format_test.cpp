// Display texts of quantities: decimals, grouping, signs, the approximation mark, decorations and units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "ombric_expr/eval.hpp"
#include "ombric_expr/format.hpp"

namespace {

using namespace ombric_expr::format;

// Checks display text at several levels: decimal() gives bare digits, parts() adds grouping, sign,
// decoration, unit and approximation flag, and fmt() must equal the display() of those parts.
// dimensioned() extends this to powers of length and angle, and its text goes back through
// eval::evaluate to show that what is displayed can also be typed in. Lengths are passed in
// millimetres and angles in degrees, whatever the display unit. The constants here are the unit
// indices those calls take; BadStylePanics relies on 5 being one past the last.
constexpr std::uint8_t MM = 0, CM = 1, M = 2, IN = 3, FT = 4;

TEST(Format, DecimalTable) {
  struct Case {
    double x;
    std::size_t places;
    bool keep;
    const char* want;
  };
  // Exact ties go to the even digit: 0.125 gives 0.12, 0.375 gives 0.38 and 2.5 gives 2. The
  // stored binary value decides the rest: 1.005 is held slightly below its spelling, so it rounds
  // to 1.00, and without keep the zeros are trimmed to 1. A result made up of zeros loses its
  // minus sign.
  const Case cases[] = {
      {12.5, 2, false, "12.5"},     {12.5, 2, true, "12.50"},     {3.0, 2, false, "3"},
      {0.125, 2, true, "0.12"},     {0.375, 2, true, "0.38"},     {2.5, 0, true, "2"},
      {3.5, 0, false, "4"},         {12.345, 2, false, "12.35"},  {1.005, 2, false, "1"},
      {-0.001, 2, false, "0"},      {-0.001, 2, true, "0.00"},    {-0.0, 0, true, "0"},
      {-3, 2, false, "-3"},         {-2.5, 1, true, "-2.5"},      {100, 0, false, "100"},
      {100, 2, false, "100"},       {0.1, 6, false, "0.1"},       {1e21, 0, false, "1000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal(c.x, c.places, c.keep), c.want) << c.x << " " << c.places;
}

// Rounding agrees with the C library's correctly rounded fixed-point conversion.
TEST(Format, DecimalMatchesPrintf) {
  // The fixed seed repeats the same inputs on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937_64 rng(11);
  // The draw is an exponent of ten, which spreads magnitudes evenly over the decades from 1e-6 to
  // 1e9 instead of crowding them near the top.
  std::uniform_real_distribution<double> mag(-6, 9);
  std::uniform_int_distribution<int> places(0, 7);
  for (int i = 0; i < 3000; ++i) {
    double x = std::pow(10.0, mag(rng)) * ((rng() & 1) ? -1 : 1);
    // For example 1.234 becomes about 1.2345, which at three places sits beside a halfway point,
    // where inexact rounding would show.
    if (i % 5 == 0) x = std::round(x * 1000) / 1000 + 0.0005;  // near ties
    const int p = places(rng);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", p, x);
    std::string want = buf;
    // printf keeps the sign of a value that rounds to zero, as in -0.00, while decimal() drops it.
    // The search finds nothing only when zero is the sole digit, so -0.05 keeps its sign.
    if (want.find_first_not_of("-0.") == std::string::npos && want[0] == '-') want.erase(0, 1);
    EXPECT_EQ(decimal(x, static_cast<std::size_t>(p), true), want) << x;
  }
}

struct PartsCase {
  Kind kind;
  std::uint8_t style;
  std::uint8_t unit;
  double value;
  // Carries the sign, grouping and decoration, such as R3 or 4×, but not the approximation mark,
  // the length unit or the degree sign.
  const char* text;
  const char* shown;  // the display
};

TEST(Format, PartsTable) {
  // Plain numbers group with commas from four integer digits. Lengths group with a narrow no-break
  // space from five, so 1234.5 mm stays whole while 12345.5 mm is split; style 0 leaves lengths
  // ungrouped and counts are not grouped either. A length unit follows a no-break space, the
  // degree sign follows directly, and negatives use the true minus sign rather than a hyphen.
  const PartsCase cases[] = {
      {Kind::Length, 5, MM, 12.3456, "12.35", "≈12.35\u00a0mm"},
      {Kind::Length, 5, MM, 12.5, "12.5", "12.5\u00a0mm"},
      {Kind::Length, 5, IN, 25.4, "1", "1\u00a0in"},
      {Kind::Length, 7, IN, 25.4, "1.000", "1.000\u00a0in"},
      {Kind::Length, 1, IN, 6.35, ".250", ".250"},
      {Kind::Length, 1, FT, 304.8 * 2.5, "2.500", "2.500"},
      {Kind::Length, 1, MM, 6.356, "6.36", "6.36"},
      {Kind::Plain, 5, MM, 1234.5, "1,234.5", "1,234.5"},
      {Kind::Plain, 5, MM, 12345678, "12,345,678", "12,345,678"},
      {Kind::Plain, 5, MM, 123, "123", "123"},
      {Kind::Plain, 0, MM, 1234, "1,234", "1,234"},
      {Kind::Length, 5, MM, 1234.5, "1234.5", "1234.5\u00a0mm"},
      {Kind::Length, 5, MM, 12345.5, "12\u202f345.5", "12\u202f345.5\u00a0mm"},
      {Kind::Length, 5, MM, -12345.5, "−12\u202f345.5", "−12\u202f345.5\u00a0mm"},
      {Kind::Length, 5, MM, 1234567, "1\u202f234\u202f567", "1\u202f234\u202f567\u00a0mm"},
      {Kind::Length, 0, MM, 12345.5, "12345.5", "12345.5"},
      {Kind::Length, 5, MM, -0.001, "0", "≈0\u00a0mm"},
      {Kind::Length, 5, MM, -3, "−3", "−3\u00a0mm"},
      {Kind::Length, 5, CM, 25, "2.5", "2.5\u00a0cm"},
      {Kind::Length, 5, M, 1234, "1.23", "≈1.23\u00a0m"},
      {Kind::Angle, 5, MM, 30, "30", "30°"},
      {Kind::Angle, 0, IN, 30, "30", "30°"},
      {Kind::Angle, 1, MM, 30, "30", "30°"},
      {Kind::Angle, 7, MM, 30, "30.0", "30.0°"},
      {Kind::Angle, 5, MM, 30.26, "30.3", "≈30.3°"},
      {Kind::Angle, 3, MM, 30.26, "30.26", "30.26°"},
      {Kind::Count, 4, MM, 4, "4×", "4×"},
      {Kind::Count, 1, MM, 4, "4X", "4X"},
      {Kind::Count, 5, MM, 12345, "12345×", "12345×"},
      {Kind::Diameter, 4, MM, 6.5, "⌀6.5", "⌀6.5"},
      {Kind::Diameter, 5, MM, 6.5, "⌀6.5", "⌀6.5\u00a0mm"},
      {Kind::Radius, 5, MM, 3, "R3", "R3\u00a0mm"},
      {Kind::SphereDiameter, 2, MM, 10, "S⌀10", "S⌀10\u00a0mm"},
      {Kind::SphereRadius, 6, IN, 25.4, "SR1", "SR1\u00a0in"},
      {Kind::Length, 3, MM, 1.23456789, "1.234568", "1.234568\u00a0mm"},
      {Kind::Length, 3, MM, 12345.5, "12\u202f345.5", "12\u202f345.5\u00a0mm"},
      {Kind::Length, 4, MM, 2.001, "2", "≈2"},
  };
  for (const auto& c : cases) {
    // The casts make style and unit print as numbers; a std::uint8_t would be streamed as a
    // character.
    SCOPED_TRACE(testing::Message() << int(c.kind) << " style " << int(c.style) << " unit " << int(c.unit) << " "
                                    << c.value);
    const Parts p = parts(c.kind, c.style, c.unit, c.value);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.display(), c.shown);
    EXPECT_EQ(fmt(c.kind, c.style, c.unit, c.value), c.shown);
  }
}

TEST(Format, ApproxMarkOnlyWhereTheStyleShowsIt) {
  for (std::uint8_t style = 0; style < 8; ++style) {
    const Parts p = parts(Kind::Length, style, MM, 12.3456);
    // Style 3 has room for six decimals and shows 12.3456 in full. The absence of a mark does not
    // prove exactness: in PartsTable style 1 turns 6.356 into 6.36 unmarked.
    const bool want = style == 2 || style == 4 || style == 5 || style == 6 || style == 7;
    EXPECT_EQ(p.approx, want) << int(style);
  }
  EXPECT_FALSE(parts(Kind::Length, 5, MM, 12.3400000001).approx);  // within 1e-9 relative
}

TEST(Format, UnitsByStyle) {
  for (std::uint8_t style = 0; style < 8; ++style) {
    const Parts p = parts(Kind::Length, style, FT, 304.8);
    const bool want = style != 0 && style != 1 && style != 4;
    EXPECT_EQ(p.unit, want ? std::optional<std::string_view>("ft") : std::nullopt) << int(style);
    EXPECT_FALSE(parts(Kind::Plain, style, MM, 1).unit);
    EXPECT_FALSE(parts(Kind::Count, style, MM, 1).unit);
    EXPECT_EQ(parts(Kind::Angle, style, MM, 1).unit, std::optional<std::string_view>("°"));
  }
}

TEST(Format, Thread) {
  // A missing depth reads THRU, and a count of 0 or 1 gets no prefix. Style 1 writes the count
  // with X but keeps × before the pitch. The unit IN converts nothing here: M3 and the depth 7.5
  // stay as given.
  EXPECT_EQ(thread(4, "6H", 12.0, 4, MM, 6, 1), "4× M6×1-6H ↧12");
  EXPECT_EQ(thread(1, "", std::nullopt, 4, MM, 8, 1.25), "M8×1.25 THRU");
  EXPECT_EQ(thread(2, "6g", std::nullopt, 1, IN, 10, 1.5), "2X M10×1.5-6g THRU");
  EXPECT_EQ(thread(0, "", 7.5, 5, IN, 3, 0.5), "M3×0.5 ↧7.5");
}

TEST(Format, BadStylePanics) {
  EXPECT_ANY_THROW(parts(Kind::Length, 8, MM, 1));
  EXPECT_ANY_THROW(parts(Kind::Length, 5, 5, 1));
}

// A value of any dimension is written with its unit, and the text reads back to the same quantity.
TEST(Format, DimensionedValuesReadBack) {
  namespace q = ombric_expr::quantity;
  struct Case {
    std::uint8_t unit;
    // Exponents of length and angle, in that order, so {0, 2} means square degrees.
    q::Dim dim;
    double value;  // mm and degrees to the powers of dim
    const char* display;
  };
  // The unit's scale applies once per power of length: 1250 mm² in centimetres is 1250 / 100 =
  // 12.5, and 20000 mm to the fourth is 20000 / 10000 = 2. Powers 2 and 3 are written as
  // superscripts, the others here with a caret.
  const Case cases[] = {
      {MM, q::AREA, 100, "100\u00a0mm\u00b2"},
      {CM, q::AREA, 1250, "12.5\u00a0cm\u00b2"},
      {IN, q::AREA, 645.16 * 4, "4\u00a0in\u00b2"},
      {M, q::VOLUME, 2e9, "2\u00a0m\u00b3"},
      {MM, q::VOLUME, 12345678, "12\u202f345\u202f678\u00a0mm\u00b3"},
      {MM, {-1, 0}, 0.5, "0.5\u00a0mm^-1"},
      {CM, {4, 0}, 20000, "2\u00a0cm^4"},
      {MM, {0, 2}, 9, "9\u00a0\u00b0\u00b2"},
      {MM, q::LENGTH, 12.5, "12.5\u00a0mm"},
      {MM, q::ANGLE, 30, "30\u00b0"},
      {MM, q::PLAIN, 3, "3"},
      {MM, q::AREA, -100, "\u2212100\u00a0mm\u00b2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    const std::string text = dimensioned(MESSAGE_STYLE, c.unit, c.dim, c.value).display();
    EXPECT_EQ(text, c.display);
    // Expect::Any imposes no dimension, so the one that comes back stems from the text alone. The
    // parser must accept the no-break spaces, minus sign and superscripts that display() writes.
    const auto back = ombric_expr::eval::evaluate(text, ombric_expr::eval::MapScope{}, q::Expect::Any, {});
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->value.dim, c.dim);
    // The bound is relative because the values run from 0.5 to 2e9 and pass through a unit
    // conversion in both directions.
    EXPECT_NEAR(back->value.value, c.value, 1e-9 * std::abs(c.value));
    EXPECT_TRUE(back->assumptions.empty());
  }
  // Rounded digits carry the mark, as for lengths.
  EXPECT_EQ(dimensioned(MESSAGE_STYLE, MM, q::AREA, 12.3456).display(), "\u224812.35\u00a0mm\u00b2");
  // A bare number stays plain when any value will do; a length stays a length.
  const auto plain = ombric_expr::eval::evaluate("5", ombric_expr::eval::MapScope{}, q::Expect::Any, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->value.dim, q::PLAIN);
  EXPECT_EQ(plain->canonical(), "5");
  EXPECT_EQ(q::label(q::Expect::Any), "a value");
}

}  // namespace
