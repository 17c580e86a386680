// Decimal commas read as points, the comma that could be read two ways, and sentences quoting what was typed.
#include <gtest/gtest.h>

#include <string>

#include "tarnel_fe/inspector/expr.hpp"

namespace tarnel_fe::inspector::expr {
namespace {

TEST(DecimalPoints, CommasBecomePointsOutsideBracketsAndOutsideWords) {
  struct {
    const char* typed;
    const char* read;
  } const cases[] = {
      {"1,5", "1.5"},
      {"0,125", "0.125"},
      {"1234,5", "1234.5"},
      {",5", ".5"},
      {"1,5 mm + 2,25 mm", "1.5 mm + 2.25 mm"},
      {"max(1,234)", "max(1,234)"},  // an argument separator
      {"max(1,5; 2)", "max(1,5; 2)"},
      {"f(x),5", "f(x),5"},  // after a bracket: a separator
      {"a,5", "a,5"},        // after a name
      {"\u00e9,5", "\u00e9,5"},  // after a letter outside ASCII
      {"1,", "1,"},
      {"1, 5", "1, 5"},
      {"01,234", "01.234"},  // a leading zero is never a thousands group
      {"1,2345", "1.2345"},
      {"1,23", "1.23"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_points(c.typed), std::string(c.read)) << c.typed;
}

TEST(DecimalPoints, AThousandsLookingCommaIsRefusedWithBothReadings) {
  EXPECT_EQ(decimal_points("1,234"),
            std::unexpected(std::string("\u20181,234\u2019 could be 1.234 or 1234 \u00b7 type the one you mean")));
  EXPECT_EQ(decimal_points("2 * 999,000 mm"),
            std::unexpected(std::string("\u2018999,000\u2019 could be 999.000 or 999000 \u00b7 type the one you mean")));
}

TEST(AsTyped, QuotedFragmentsShowTheTypedText) {
  struct {
    const char* sentence;
    const char* typed;
    const char* converted;
    const char* shown;
  } const cases[] = {
      {"'1.5.2' isn't a number", "1,5.2", "1.5.2", "'1,5.2' isn't a number"},
      {"\u20181.5 qq\u2019 has no unit", "1,5 qq", "1.5 qq", "\u20181,5 qq\u2019 has no unit"},
      // Apostrophes inside words quote nothing.
      {"That isn't the parameter's value", "1,5", "1.5", "That isn't the parameter's value"},
      // A fragment not in the converted text stays.
      {"'zz' isn't a unit", "1,5 zz", "1.5 yy", "'zz' isn't a unit"},
      // Every occurrence is replaced.
      {"'2.5' and '2.5' again", "2,5", "2.5", "'2,5' and '2,5' again"},
      // Equal texts: unchanged.
      {"'1.5' isn't", "1.5", "1.5", "'1.5' isn't"},
  };
  for (const auto& c : cases) EXPECT_EQ(as_typed(c.sentence, c.typed, c.converted), c.shown) << c.sentence;
}

}  // namespace
}  // namespace tarnel_fe::inspector::expr
