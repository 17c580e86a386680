// Plain decimal texts: whole numbers with an optional "+", and bare numbers told from formulas.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/decimal.hpp"

namespace {

TEST(Decimal, WholeNumbers) {
  struct WholeCase {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // Covers the largest 64-bit value and the one after it, which must give none instead of
  // wrapping. A minus, a second plus, spaces and a fraction are refused as well.
  for (const auto& c : {WholeCase{"0", 0}, WholeCase{"+5", 5}, WholeCase{"18446744073709551615", UINT64_MAX},
                        WholeCase{"18446744073709551616", std::nullopt}, WholeCase{"", std::nullopt},
                        WholeCase{"+", std::nullopt}, WholeCase{"++5", std::nullopt}, WholeCase{"-5", std::nullopt},
                        WholeCase{" 5", std::nullopt}, WholeCase{"5 ", std::nullopt}, WholeCase{"5.0", std::nullopt}}) {
    EXPECT_EQ(base::parse_whole<std::uint64_t>(c.text), c.value) << c.text;
  }
  // The limit follows the type argument: this value fits 64 bits but is one past the 32-bit
  // maximum.
  EXPECT_EQ(base::parse_whole<std::uint32_t>("4294967296"), std::nullopt);
  EXPECT_EQ(base::parse_whole<std::uint32_t>("4294967295"), 4294967295u);
}

TEST(Decimal, BareNumbers) {
  // "1e999" overflows a double and still counts as a number.
  for (const char* yes : {"12", "-4.5", "+.5", "1e3", "2.", "1e999"}) EXPECT_TRUE(base::is_plain_decimal(yes)) << yes;
  // "1e" and "0x10" begin with a readable number, "1" and "0", but leave characters unread.
  for (const char* no : {"", "-", "e3", "12 mm", "w*2", "1e", "0x10", "inf", "nan", " 1"}) {
    EXPECT_FALSE(base::is_plain_decimal(no)) << no;
  }
}

}  // namespace
