/*
 * Checks the number texts in two ways: against tables of expected strings, and by properties over
 * many generated doubles. The tables fix the spelling at the limits between plain and exponent
 * forms, for signed zero and for values that are not finite. The property tests read texts back
 * with strtod and compare bit patterns, or compare an appending function with the one that returns
 * a string. Random values are raw 64-bit patterns from generators with constant seeds, so a
 * failure repeats on the next run.
 */
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <algorithm>

#include <gtest/gtest.h>

#include "base/fixed.hpp"
#include "base/numtext.hpp"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// One value with its expected texts. A null `display` leaves that form unchecked, for values whose
// plain text runs to hundreds of characters.
struct NumtextCase {
  double v;
  const char* display;
  const char* debug;
  const char* exponent;
};

TEST(NumText, Table) {
  // Rows on both sides of the debug limits: 0.0001 is plain and 2.5e-5 is not, 9999999999999998 is
  // plain and 1e16 is not. The display column stays plain throughout.
  const NumtextCase cases[] = {
      {0.0, "0", "0.0", "0e0"},
      {-0.0, "-0", "-0.0", "-0e0"},
      {1.0, "1", "1.0", "1e0"},
      {-2.5, "-2.5", "-2.5", "-2.5e0"},
      {12.5, "12.5", "12.5", "1.25e1"},
      {0.000001, "0.000001", "1e-6", "1e-6"},
      {1e-7, "0.0000001", "1e-7", "1e-7"},
      {0.0001, "0.0001", "0.0001", "1e-4"},
      {2.5e-5, "0.000025", "2.5e-5", "2.5e-5"},
      {100.0, "100", "100.0", "1e2"},
      {1e16, "10000000000000000", "1e16", "1e16"},
      {9999999999999998.0, "9999999999999998", "9999999999999998.0", "9.999999999999998e15"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "3.0000000000000004e-1"},
      {9.999999999999999e-6, "0.000009999999999999999", "9.999999999999999e-6", "9.999999999999999e-6"},
      {1e300, nullptr, "1e300", "1e300"},
      {5e-324, nullptr, "5e-324", "5e-324"},
      {inf, "inf", "inf", "inf"},
      {-inf, "-inf", "-inf", "-inf"},
      {nan, "NaN", "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message by its debug text.
    SCOPED_TRACE(c.debug);
    if (c.display) {
      EXPECT_EQ(base::display(c.v), c.display);
    }
    EXPECT_EQ(base::debug(c.v), c.debug);
    EXPECT_EQ(base::exponent(c.v), c.exponent);
  }
}

TEST(NumText, FloatUsesItsOwnShortestDigits) {
  // Widened to double first, 0.1f would print as 0.10000000149011612.
  EXPECT_EQ(base::display(0.1f), "0.1");
  EXPECT_EQ(base::debug(1.0f), "1.0");
  EXPECT_EQ(base::exponent(0.1f), "1e-1");
}

TEST(NumText, DebugStruct) {
  EXPECT_EQ(base::debug_struct("Vec3", {{"x", 0.0}, {"y", 0.0}, {"z", 5.0}}), "Vec3 { x: 0.0, y: 0.0, z: 5.0 }");
  // An empty list leaves no space between the braces.
  EXPECT_EQ(base::debug_struct("Empty", {}), "Empty {}");
}

// Every form must read back as the same double.
TEST(NumText, RoundTripsRandomBits) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double v = std::bit_cast<double>(rng());
    // Infinities have no digits to test, and the text "NaN" does not keep the payload bits of a
    // random NaN.
    if (!std::isfinite(v)) continue;
    for (const auto& s : {base::display(v), base::debug(v), base::exponent(v)}) {
      double back = std::strtod(s.c_str(), nullptr);
      // Bits are compared because 0.0 == -0.0 would hide a lost sign.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << s;
    }
  }
}

}  // namespace

namespace {

TEST(NumText, AppendedDisplayIsTheSameText) {
  std::mt19937_64 rng(11);
  // Starting with a character shows that appending keeps what the string already holds.
  std::string out = "x";
  std::string expected = "x";
  const double fixed[] = {0.0, -0.0, 1.0, 1e-7, 1e300, 5e-324, -1.5e-310, inf, -inf, nan, 123456789.125};
  for (double v : fixed) {
    base::append_display(out, v);
    expected += base::display(v);
  }
  for (int k = 0; k < 2000; ++k) {
    // Not filtered for finiteness: both sides are texts, so NaN can be compared here.
    const double v = std::bit_cast<double>(rng());
    base::append_display(out, v);
    expected += base::display(v);
    out += ' ';
    expected += ' ';
  }
  EXPECT_EQ(out, expected);
}

}  // namespace

namespace {

// The compact form against its two sources: it is one of them, reads back bit for bit, and is the display
// form whenever that one is at most COMPACT_PLAIN_MOST characters or no longer than the exponent form.
TEST(NumText, CompactIsDisplayUnlessThatIsLongAndExponentShorter) {
  std::mt19937_64 rng(41);
  // Several values lie at the limit of 25 characters: 1e24 and 1e-23 take exactly 25 in display
  // form, 1e25 and 1e-24 take 26.
  std::vector<double> values = {0.0, -0.0, 1.0, 0.001, 1e-7, 1e21, 1e22, 1e24, 1e25, 1e26, 1e300, -1e300, 5e-324,
                                1.2345678901234567e-6, -1.2345678901234567e-6, 1e-23, 1e-24, 123456789.125};
  for (int k = 0; k < 4000; ++k) values.push_back(std::bit_cast<double>(rng()));
  // Walks through the decimal exponents from subnormal values up to 1.5e308, which is still below
  // the largest double, so the change of form is crossed at both ends.
  for (int e = -320; e <= 308; ++e) values.push_back(std::pow(10.0, e) * 1.5);
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    const std::string c = base::compact(v);
    const std::string plain = base::display(v);
    const std::string sci = base::exponent(v);
    // Both sizes include the sign, so comparing them gives the same answer as comparing the
    // unsigned lengths inside compact_t.
    if (plain.size() <= base::COMPACT_PLAIN_MOST || plain.size() <= sci.size())
      EXPECT_EQ(c, plain);
    else
      EXPECT_EQ(c, sci);
    // The compact text may not exceed the display text, unless it is within the plain limit
    // anyway.
    EXPECT_LE(c.size(), std::max(plain.size(), base::COMPACT_PLAIN_MOST));
    const double back = std::strtod(c.c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << c;
    std::string appended = "x";
    base::append_compact(appended, v);
    EXPECT_EQ(appended, "x" + c);
  }
  EXPECT_EQ(base::compact(1e300), "1e300");
  EXPECT_EQ(base::compact(-1e300), "-1e300");
  EXPECT_EQ(base::compact(0.001), "0.001");
  // The exponent form would be shorter, but 22 characters are within the limit and stay plain.
  EXPECT_EQ(base::compact(1e21), "1000000000000000000000");
  EXPECT_EQ(base::compact(std::nan("")), "NaN");
}

}  // namespace

// Written from the double's exact value: ties only where the binary value is one, digits past 17 exact.
TEST(NumText, FixedRoundsTheExactValue) {
  // With `decimals` 0 the text has no point, as in the rows for 2.5 and 3.5, where ties go to the
  // even digit.
  const struct {
    double v;
    std::uint32_t decimals;
    const char* text;
  } cases[] = {
      {2.675, 2, "2.67"},  // 2.67499999…
      {1.005, 2, "1.00"},
      {0.125, 2, "0.12"},  // an exact tie goes to the even digit
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.001, 2, "-0.00"},
      {-0.0, 1, "-0.0"},
      {0.1, 20, "0.10000000000000000555"},
      {1e22, 1, "10000000000000000000000.0"},
      {123456789.125, 2, "123456789.12"},
      {std::numeric_limits<double>::infinity(), 3, "inf"},
      {-std::numeric_limits<double>::infinity(), 0, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::fixed(c.v, c.decimals), c.text) << c.v << " " << c.decimals;
  // The largest double with many decimals: every digit, no cut-off buffer.
  const std::string big = base::fixed(std::numeric_limits<double>::max(), 5);
  // 309 digits before the point, then the point and five decimals.
  EXPECT_EQ(big.size(), 309u + 6u);
  EXPECT_TRUE(big.starts_with("17976931348623157")) << big;
  // The last whole digits are those of the exact binary value; padding after 17 significant digits
  // would leave zeros here.
  EXPECT_TRUE(big.ends_with("858368.00000")) << big;
}
