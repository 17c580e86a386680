// Position keys: the table of awkward neighbours, hex reading, and keys made between keys made earlier.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sync/frac.hpp"

namespace {

using ombric_sync::frac::between;
using ombric_sync::frac::hex;
using ombric_sync::frac::unhex;

TEST(FracBetween, TableOfNeighbours) {
  struct Case {
    std::optional<std::string_view> lower, upper;
    const char* want;
  };
  const std::optional<std::string_view> none;
  const Case cases[] = {
      {none, none, "80"},           {"80", none, "c0"},
      {"c0", none, "e0"},           {"ff", none, "ff80"},
      {"ffff", none, "ffff80"},     {none, "80", "40"},
      {none, "01", "0080"},         {"40", "80", "60"},
      {"40", "41", "4080"},         {"4080", "41", "40c0"},
      {"7f", "80", "7f80"},         {"01", "0102", "0101"},
      {"01", "0101", "010080"},     {"80", "8001", "800080"},
      {"80", "40", "c0"},           {"80", "80", "80000000000080"},
      {none, "00", "000000000080"}, {"zz", none, "80"},
      {"8", "9", "0880"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(between(c.lower, c.upper), c.want)
        << (c.lower ? *c.lower : "none") << " .. " << (c.upper ? *c.upper : "none");
}

TEST(FracHex, BothWays) {
  EXPECT_EQ(hex({0x00, 0x0A, 0xFF}), "000aff");
  EXPECT_EQ(hex({}), "");
  EXPECT_EQ(unhex("000AfF"), (std::vector<unsigned char>{0x00, 0x0A, 0xFF}));
  EXPECT_EQ(unhex("+f"), (std::vector<unsigned char>{0x0F}));
  // Unreadable groups give 0; a last odd character is a group of its own with its digit's value.
  EXPECT_EQ(unhex("+-zz-1"), (std::vector<unsigned char>{0, 0, 0}));
  EXPECT_EQ(unhex("ab8"), (std::vector<unsigned char>{0xAB, 0x08}));
  EXPECT_EQ(unhex("\xc3\xa9" "a"), (std::vector<unsigned char>{0, 0x0A}));
}

// Random insertions anywhere in a growing list: every new key sorts strictly between its neighbours
// and never ends in the byte 00, so the whole list stays strictly ascending.
TEST(FracBetween, RandomInsertionsStayStrictlyOrdered) {
  std::mt19937_64 rng(265);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> keys;
    for (int n = 0; n < 300; ++n) {
      std::size_t gap = std::uniform_int_distribution<std::size_t>(0, keys.size())(rng);
      // Crowd one place now and then, so that gaps run out and keys grow.
      if (round % 2 == 1 && !keys.empty()) gap = keys.size() / 2;
      std::optional<std::string_view> lo, hi;
      if (gap > 0) lo = keys[gap - 1];
      if (gap < keys.size()) hi = keys[gap];
      std::string k = between(lo, hi);
      ASSERT_FALSE(k.empty());
      ASSERT_EQ(k.size() % 2, 0u);
      ASSERT_NE(k.substr(k.size() - 2), "00") << k;
      if (lo) {
        ASSERT_LT(std::string(*lo), k);
      }
      if (hi) {
        ASSERT_LT(k, std::string(*hi));
      }
      keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(gap), k);
    }
    for (std::size_t i = 1; i < keys.size(); ++i) ASSERT_LT(keys[i - 1], keys[i]);
  }
}

TEST(FracBetween, RepeatedInsertionGrowsSlowly) {
  std::string last = "41";
  for (int i = 0; i < 64; ++i) {
    std::string k = between("40", last);
    ASSERT_LT(std::string("40"), k);
    ASSERT_LT(k, last);
    last = k;
  }
  EXPECT_EQ(last.size(), 18u);
}

}  // namespace
