// Relation words: reading the documented forms, refusals, and writing then reading every kind back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/storage.hpp"

namespace ombric_sketch::storage {
namespace {

using model::ArcCondition;
using model::Constraint;
using C = Constraint;

// The returned views point into s, so the string must outlive them.
std::vector<std::string_view> split(const std::string& s) {
  std::vector<std::string_view> t;
  split_tokens(s, t);
  return t;
}

// Gives the constraint and the number of tokens it used, or nothing when the words are refused.
// The views made by split last long enough because s lives through the whole call.
std::optional<std::pair<Constraint, std::size_t>> parse(const std::string& s) { return parse_constraint(split(s)); }

TEST(RelationWords, ReadsDocumentedForms) {
  struct Case {
    std::string text;
    Constraint expected;
    // Includes the keyword, so "horizontal 7" uses 2. A caller reading several relations from one
    // line can move on by this number.
    std::size_t used;
  };
  // An offset says how many pairs follow: in "offset 2.5 2 1 2 3 4 rest", the keyword, the
  // distance, the count 2 and four ids make 7 tokens, and "rest" stays unread. Numbers may start
  // with a plus sign, and ids reach up to 2^63 - 1.
  const std::vector<Case> cases = {
      {"horizontal 7", C::Horizontal{7}, 2},
      {"horizontal 7 8", C::Horizontal{7}, 2},  // the 8 is left to the caller
      {"point_round_distance 3 4 max 12.5", C::PointRoundDistance{3, 4, 12.5, ArcCondition::Max}, 5},
      {"round_round_distance 3 4 max min 2", C::RoundRoundDistance{3, 4, 2.0, ArcCondition::Max, ArcCondition::Min},
       6},
      {"offset 2.5 0", C::Offset{2.5, {}}, 3},
      {"offset 2.5 2 1 2 3 4 rest", C::Offset{2.5, {{1, 2}, {3, 4}}}, 7},
      {"distance 1 2 1e3", C::Distance{1, 2, 1000.0}, 4},
      {"distance +1 2 +.5", C::Distance{1, 2, 0.5}, 4},
      {"angle 1 2 -0.25", C::Angle{1, 2, -0.25}, 4},
      {"rigid 1 2 3 -0 4", C::Rigid{1, 2, 3, -0.0, 4.0}, 6},
      {"fixed 9223372036854775807 0 0", C::Fixed{9223372036854775807ULL, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    const auto got = parse(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->first, c.expected) << c.text;
    EXPECT_EQ(got->second, c.used) << c.text;
  }
  // Needs a check of its own because -0.0 == 0.0 holds for doubles, so comparing values cannot
  // tell whether the sign was read.
  const auto neg = parse("angle 1 2 -0");
  ASSERT_TRUE(neg);
  EXPECT_TRUE(std::signbit(neg->first.as<C::Angle>()->value));
}

TEST(RelationWords, RefusesMalformedWords) {
  // Keywords and condition words must match in full and in lower case. The offset count 2^63 - 1
  // would need 3 + 2k = 2^64 + 1 tokens, which wraps to 1 in 64 bits, so comparing that sum with
  // the tokens at hand would let it through. 1e309 is beyond the largest double, and
  // 9223372036854775808 is one past the largest id.
  for (const std::string text : {
           "",
           "point_round_distance 3 4 MAX 12.5",
           "point_round_distance 3 4 near 12.5",
           "offset 2.5 2 1 2 3",
           "offset 2.5 9223372036854775807 1 2",
           "offset 2.5 -1",
           "distance 1 2 inf",
           "distance 1 2 nan",
           "distance 1 2 1e309",
           "distance 1 2 0x1p3",
           "distance 1 2 1.5x",
           "distance 1 2",
           "distance 1 9223372036854775808 3",
           "distance 1 -2 3",
           "Horizontal 7",
           "HORIZONTAL 7",
           "horizontally 7",
           "tang 1 2",
           "horizontal",
           "horizontal x",
       })
    EXPECT_FALSE(parse(text)) << text;
}

TEST(RelationWords, ArcConditionWords) {
  EXPECT_EQ(arc_condition("min"), ArcCondition::Min);
  EXPECT_EQ(arc_condition("max"), ArcCondition::Max);
  // A shortened word, a longer one and one with a leading space are tried as well as other casing,
  // so neither a prefix match nor trimming would pass.
  for (const std::string_view w : {"MIN", "Max", "mi", "maxi", "", " min"}) EXPECT_FALSE(arc_condition(w)) << w;
}

TEST(RelationWords, WritesKeywordsAndFields) {
  EXPECT_EQ(constraint_words(C::PointRoundDistance{3, 4, 12.5, ArcCondition::Max}), "point_round_distance 3 4 max 12.5");
  // The pair count 2 is written between the distance and the ids, where the reader expects it. The
  // distance is written as 0.1, without the extra digits of its binary value.
  EXPECT_EQ(constraint_words(C::Offset{0.1, {{5, 6}, {7, 8}}}), "offset 0.1 2 5 6 7 8");
  EXPECT_EQ(constraint_words(C::Offset{2, {}}), "offset 2 0");
  // The sign of negative zero is kept, and 1e21 is written out in digits without an exponent.
  EXPECT_EQ(constraint_words(C::Fixed{1, -0.0, 1e21}), "fixed 1 -0 1000000000000000000000");
  EXPECT_EQ(constraint_words(C::Rotated{1, 2, 0, -1.5}), "rotated 1 2 0 -1.5");
}

template <std::size_t... I>
Constraint blank_of(std::size_t tag, std::index_sequence<I...>) {
  using Make = Constraint (*)();
  // The lambdas capture nothing, so they convert to plain function pointers and fit in one
  // constexpr array.
  constexpr std::array<Make, sizeof...(I)> make = {
      [] { return Constraint{std::variant_alternative_t<I, C::Kind>{}}; }...};
  // The index is not checked, so the tag must be below the number of kinds.
  return make[tag]();
}

// The kind with the given tag, every field zero.
Constraint blank(std::size_t tag) { return blank_of(tag, std::make_index_sequence<std::variant_size_v<C::Kind>>{}); }

// A constraint of the given kind tag with random fields.
Constraint random_constraint(std::size_t tag, std::mt19937_64& rng) {
  // The upper bound 2^63 - 1 is the largest id the reader accepts; a larger one would make the
  // round trip fail.
  std::uniform_int_distribution<std::uint64_t> id(0, (std::uint64_t{1} << 63) - 1);
  // Values that are hard to write and read back exactly: negative zero, a fraction with no exact
  // binary form, the smallest subnormal and the largest finite double among them.
  const std::array<double, 8> special = {-0.0, 0.1, 1e-7, 1e21, 5e-324, 1.7976931348623157e308, -2.5, 3.0};
  auto number = [&] {
    // About half of the numbers come from the special list, so the edge values turn up often in 20
    // rounds.
    if (rng() % 2 == 0) return special[rng() % special.size()];
    return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
  };
  auto cond = [&] { return rng() % 2 == 0 ? ArcCondition::Min : ArcCondition::Max; };
  Constraint made = blank(tag);
  std::visit(
      [&](auto& k) {
        using K = std::remove_cvref_t<decltype(k)>;
        // Offset has its own branch because it holds a list of pairs. Its length runs from 0 to 3,
        // so the empty list is tried too.
        if constexpr (std::same_as<K, C::Offset>) {
          k.value = number();
          const std::size_t n = rng() % 4;
          for (std::size_t i = 0; i < n; ++i) k.pairs.emplace_back(id(rng), id(rng));
        } else {
          // Each test asks at compile time whether this kind has a field of that name, so one
          // visitor serves all the other kinds. A field whose name is not listed here stays zero
          // and its round trip proves little, so a new field name needs a line of its own.
          if constexpr (requires { k.a; }) k.a = id(rng);
          if constexpr (requires { k.b; }) k.b = id(rng);
          if constexpr (requires { k.c; }) k.c = id(rng);
          if constexpr (requires { k.line; }) k.line = id(rng);
          if constexpr (requires { k.point; }) k.point = id(rng);
          if constexpr (requires { k.round; }) k.round = id(rng);
          if constexpr (requires { k.entity; }) k.entity = id(rng);
          if constexpr (requires { k.arc; }) k.arc = id(rng);
          if constexpr (requires { k.curve; }) k.curve = id(rng);
          if constexpr (requires { k.spline; }) k.spline = id(rng);
          if constexpr (requires { k.center; }) k.center = id(rng);
          if constexpr (requires { k.value; }) k.value = number();
          if constexpr (requires { k.angle; }) k.angle = number();
          if constexpr (requires { k.x; }) k.x = number();
          if constexpr (requires { k.y; }) k.y = number();
          if constexpr (requires { k.far; }) k.far = cond();
          if constexpr (requires { k.far_a; }) k.far_a = cond();
          if constexpr (requires { k.far_b; }) k.far_b = cond();
        }
      },
      made.kind);
  return made;
}

TEST(RelationWords, EveryKindRoundTripsWithItsTokenCount) {
  // Token counts of the word table, kind by kind ("offset" is 3 + 2k).
  constexpr std::array<std::size_t, 37> TOKENS = {3, 2, 2, 4, 4, 4, 4, 4, 5, 5, 6, 0, 3, 3, 3, 3, 4, 3, 3,
                                                  3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 3, 3, 4, 4, 5, 6};
  std::mt19937_64 rng(43);
  for (std::size_t tag = 0; tag < TOKENS.size(); ++tag) {
    for (int round = 0; round < 20; ++round) {
      const Constraint c = random_constraint(tag, rng);
      // Confirms that the maker array and the variant number the kinds alike; otherwise the token
      // count would be looked up for the wrong kind.
      ASSERT_EQ(c.tag(), tag);
      const std::string words = constraint_words(c);
      EXPECT_EQ(words.find("  "), std::string::npos) << words;
      EXPECT_NE(words.back(), ' ') << words;
      // The position of the first blank is the length of the keyword: 5 for "angle", 20 for
      // "point_round_distance". Words without any blank would fail the upper bound, since npos is
      // the largest value.
      EXPECT_GE(words.find(' '), 5u);
      EXPECT_LE(words.find(' '), 20u);
      // Tag 11 is Offset, whose entry in the table is not used. With three pairs it takes 3 + 2 *
      // 3 = 9 tokens.
      const std::size_t expected = tag == 11 ? 3 + 2 * c.as<C::Offset>()->pairs.size() : TOKENS[tag];
      // A trailing token from the next relation is left alone.
      const auto got = parse(words + " coincident 1 2");
      ASSERT_TRUE(got) << words;
      EXPECT_EQ(got->first, c) << words;
      EXPECT_EQ(got->second, expected) << words;
      // Writing the result again also catches a lost sign of zero, which the comparison of values
      // above does not see.
      EXPECT_EQ(constraint_words(got->first), words);
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::storage
