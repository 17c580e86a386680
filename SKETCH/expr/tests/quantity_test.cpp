// Dimension arithmetic, dimension phrases and the vocabulary tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "ombric_expr/quantity.hpp"

namespace {

using namespace ombric_expr::quantity;

// Checks how a pair of length and angle exponents is raised to a power and put into words, then
// that the vocabulary lookups answer exactly. The first two tests cover the same power function
// from two sides: a table for fractions, NaN, infinity and the limits, and a seeded sweep against
// integer products. The vocabulary tests look words up both as written and in near misses, which
// must give an empty optional. Factors are compared with plain equality, so a rounded constant
// fails. The tests share no state and can run in any order.
TEST(Dim, PowTable) {
  struct Case {
    Dim d;
    double p;
    std::optional<Dim> want;
  };
  // Each exponent is multiplied by the power, and the products must be whole and within ±127. AREA
  // to 1.5 gives 2 × 1.5 = 3, a volume; {2, 1} to 0.5 gives 1 and 0.5, so the angle alone makes it
  // fail. {-64, 0} squared is refused at -128, although an int8 could hold that.
  const Case cases[] = {
      {LENGTH, 0.5, std::nullopt},
      {AREA, 0.5, LENGTH},
      {PLAIN, 0.5, PLAIN},
      {PLAIN, 123.456, PLAIN},
      {{100, 0}, 2, std::nullopt},
      {{127, 0}, 1, Dim{127, 0}},
      {{-127, 0}, 1, Dim{-127, 0}},
      {{64, 0}, 2, std::nullopt},
      {{-64, 0}, 2, std::nullopt},
      {LENGTH, -1, Dim{-1, 0}},
      {{1, 2}, 2, Dim{2, 4}},
      {{2, 1}, 0.5, std::nullopt},
      {AREA, 1.5, VOLUME},
      {LENGTH, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {LENGTH, std::numeric_limits<double>::infinity(), std::nullopt},
      {VOLUME, 1.0 / 3.0, LENGTH},  // 3 × 0.333… rounds to exactly 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.d.length) << "," << int(c.d.angle) << " ^ " << c.p);
    EXPECT_EQ(c.d.pow(c.p), c.want);
  }
}

// Whole-number powers of whole exponents agree with integer arithmetic.
TEST(Dim, PowAgreesWithIntegerArithmetic) {
  std::mt19937 rng(7);
  // Products reach at most 127 × 5 = 635 in size, so they are formed as int and compared with the
  // limit before any narrowing.
  std::uniform_int_distribution<int> e(-127, 127), k(-5, 5);
  for (int i = 0; i < 3000; ++i) {
    const Dim d{static_cast<std::int8_t>(e(rng)), static_cast<std::int8_t>(e(rng))};
    const int p = k(rng);
    const int l = d.length * p, a = d.angle * p;
    const auto got = d.pow(p);
    if (std::abs(l) > 127 || std::abs(a) > 127) {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->length, l);
      EXPECT_EQ(got->angle, a);
    }
  }
}

TEST(Dim, Describe) {
  struct Case {
    int l, a;
    const char* want;
  };
  // An exponent of 1 is left unwritten, as in mm·°, while other non-zero ones follow a caret. The
  // -128 row shows that describe also words an exponent that pow refuses to produce.
  const Case cases[] = {
      {0, 0, "a plain number"},
      {0, 1, "an angle"},
      {1, 0, "a length"},
      {2, 0, "an area (mm²)"},
      {3, 0, "a volume (mm³)"},
      {1, 1, "a value in mm·°"},
      {-1, 0, "a value in mm^-1"},
      {4, 0, "a value in mm^4"},
      {2, 1, "a value in mm^2·°"},
      {0, 2, "a value in °^2"},
      {-1, 1, "a value in mm^-1·°"},
      {0, -128, "a value in °^-128"},
      {127, -1, "a value in mm^127·°^-1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Dim::describe(static_cast<std::int8_t>(c.l), static_cast<std::int8_t>(c.a)), c.want);
}

TEST(Vocabulary, UnitWords) {
  EXPECT_EQ(unit_words().size(), 41u);
  std::set<std::string_view> distinct;
  // The set drops repeats, so a size equal to the table's means no word is listed twice.
  for (const auto& u : unit_words()) distinct.insert(u.word);
  EXPECT_EQ(distinct.size(), 41u);

  struct Case {
    const char* word;
    UnitKind kind;
    double factor;
  };
  // Spellings of one unit must share its factor to the last bit; a radian is 180/π degrees. Foot
  // and inch marks have kinds of their own and a factor of 0, so their size cannot be taken from
  // this table.
  const Case cases[] = {
      {"mm", UnitKind::Length, 1},          {"millimeters", UnitKind::Length, 1},
      {"cm", UnitKind::Length, 10},         {"centimetre", UnitKind::Length, 10},
      {"m", UnitKind::Length, 1000},        {"meters", UnitKind::Length, 1000},
      {"um", UnitKind::Length, 0.001},      {"µm", UnitKind::Length, 0.001},
      {"μm", UnitKind::Length, 0.001},      {"microns", UnitKind::Length, 0.001},
      {"in", UnitKind::Length, 25.4},       {"inches", UnitKind::Length, 25.4},
      {"ft", UnitKind::Length, 304.8},      {"feet", UnitKind::Length, 304.8},
      {"deg", UnitKind::Angle, 1},          {"°", UnitKind::Angle, 1},
      {"rad", UnitKind::Angle, 57.29577951308232}, {"radians", UnitKind::Angle, 57.29577951308232},
      {"'", UnitKind::FootMark, 0},         {"′", UnitKind::FootMark, 0},
      {"\"", UnitKind::InchMark, 0},        {"″", UnitKind::InchMark, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto u = unit(c.word);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->kind, c.kind);
    EXPECT_EQ(u->factor, c.factor);
  }
  EXPECT_NE(std::string_view("µm"), std::string_view("μm"));  // micro sign and Greek mu
  // Lookup neither folds case nor trims: a trailing space, a full stop or a stray plural makes the
  // word unknown.
  for (const char* no : {"MM", "Mm", "", "mm ", "inch.", "degs", "µ"}) EXPECT_FALSE(unit(no)) << no;
  // The result can be dereferenced here because the table above includes rad, and its ASSERT_TRUE
  // would have left the test if the word were missing.
  EXPECT_NE(unit("rad")->factor, 57.3);
}

TEST(Vocabulary, FunctionsConstantsUnitsLabels) {
  const char* functions[] = {"sqrt", "abs",  "min",  "max",  "round", "floor", "ceil", "sin",
                             "cos",  "tan",  "asin", "acos", "atan",  "atan2", "if"};
  // Index and word must agree in both directions, so inserting a function in the middle shifts the
  // later ones and fails here. An empty optional compares unequal to any index.
  for (std::uint8_t i = 0; i < 15; ++i) {
    EXPECT_EQ(function_index(functions[i]), i);
    EXPECT_EQ(function_word(i), functions[i]);
  }
  EXPECT_FALSE(function_index("SIN"));
  EXPECT_FALSE(function_index("log"));

  EXPECT_EQ(constant("pi")->value, 3.141592653589793);
  EXPECT_EQ(constant("yes")->value, 1);
  EXPECT_EQ(constant("no")->value, 0);
  EXPECT_EQ(constant("true")->value, 1);
  EXPECT_EQ(constant("false")->value, 0);
  EXPECT_FALSE(constant("Pi"));

  // Factors are millimetres per unit. The order matters because units are asked for by index: 3
  // must answer in with 25.4.
  const std::pair<const char*, double> units[] = {{"mm", 1}, {"cm", 10}, {"m", 1000}, {"in", 25.4}, {"ft", 304.8}};
  for (std::uint8_t i = 0; i < 5; ++i) {
    EXPECT_EQ(display_unit(i).name, units[i].first);
    EXPECT_EQ(display_unit(i).factor, units[i].second);
  }

  EXPECT_EQ(label(Expect::Length), "a length");
  EXPECT_EQ(label(Expect::Angle), "an angle");
  EXPECT_EQ(label(Expect::Whole), "a whole number");
  EXPECT_EQ(label(Expect::Plain), "a plain number");
  EXPECT_EQ(label(Expect::YesNo), "yes or no");
  // These are 1/60 and 1/3600 of a degree as doubles.
  EXPECT_EQ(ARC_MINUTE_FACTOR, 0.016666666666666666);
  EXPECT_EQ(ARC_SECOND_FACTOR, 0.0002777777777777778);
}

}  // namespace
