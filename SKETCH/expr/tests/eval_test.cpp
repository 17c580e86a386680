// Evaluation against a scope: units and dimensions, expected kinds, functions, conditions, errors and
// the canonical text with assumed units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "ombric_expr/eval.hpp"
#include "ombric_expr/parse.hpp"
#include "support.hpp"

namespace {

using namespace ombric_expr;
using eval::MapScope;
using quantity::Dim;
using quantity::Expect;
using quantity::Options;
using quantity::Quantity;

// Positions in the display unit table of quantity.cpp, where 0 is mm.
constexpr std::uint8_t UNIT_CM = 1, UNIT_IN = 3;

// The values serve particular rows: a and b are equal so that a-b is exactly 0 with a length's
// dimension, width is the target of the spelling suggestions, and big is infinite to show that a
// scope's value is checked when it is read.
MapScope scope() {
  MapScope s;
  s.values["a"] = {2, quantity::LENGTH};
  s.values["b"] = {2, quantity::LENGTH};
  s.values["n"] = {3, quantity::PLAIN};
  s.values["t"] = {45, quantity::ANGLE};
  s.values["width"] = {10, quantity::LENGTH};
  s.values["big"] = {std::numeric_limits<double>::infinity(), quantity::PLAIN};
  return s;
}

struct ValueCase {
  const char* text;
  Expect expect;
  // Index of the display unit that bare numbers are assumed to be in.
  std::uint8_t unit;
  // Held in millimetres or degrees whatever the display unit, so "5" in inches expects 127.
  double value;
  Dim dim;
  // The entry with its assumed units written out.
  const char* canonical;
};

TEST(Eval, ValuesAndCanonicalText) {
  const MapScope s = scope();
  // A lone number takes the unit directly, "10 mm", and so do a call and a parenthesised group.
  // Other expressions are wrapped first, "(2*3) mm", since a bare "2*3 mm" would attach the unit
  // to the 3. When a sum already holds a length, only the bare operand gets a unit. Marks follow
  // their leading unit: 5' 3 1/2″ is 5 * 304.8 + 3.5 * 25.4 = 1612.9, while 30° 15′ 36″ is 30 +
  // 15/60 + 36/3600 = 30.26.
  const ValueCase cases[] = {
      {"10", Expect::Length, 0, 10, quantity::LENGTH, "10 mm"},
      {"5", Expect::Length, UNIT_IN, 127, quantity::LENGTH, "5 in"},
      {"2*3", Expect::Length, 0, 6, quantity::LENGTH, "(2*3) mm"},
      {"2*3", Expect::Length, UNIT_IN, 6 * 25.4, quantity::LENGTH, "(2*3) in"},
      {"=10", Expect::Length, 0, 10, quantity::LENGTH, "10 mm"},
      {"# 10", Expect::Length, 0, 10, quantity::LENGTH, "10 mm"},
      {"  10  ", Expect::Length, 0, 10, quantity::LENGTH, "10 mm"},
      {"w = 10", Expect::Length, 0, 10, quantity::LENGTH, "w = 10 mm"},
      {"w = 2*3", Expect::Length, 0, 6, quantity::LENGTH, "w = (2*3) mm"},
      {"30", Expect::Angle, 0, 30, quantity::ANGLE, "30°"},
      {"30 + 1°", Expect::Angle, 0, 31, quantity::ANGLE, "30° + 1°"},
      {"a + 5", Expect::Length, 0, 7, quantity::LENGTH, "a + 5 mm"},
      {"5 + a", Expect::Length, UNIT_CM, 52, quantity::LENGTH, "5 cm + a"},
      {"-5", Expect::Length, 0, -5, quantity::LENGTH, "-5 mm"},
      {"-(5)", Expect::Length, 0, -5, quantity::LENGTH, "(-(5)) mm"},
      {"pi", Expect::Length, 0, 3.141592653589793, quantity::LENGTH, "(pi) mm"},
      {"n", Expect::Length, 0, 3, quantity::LENGTH, "(n) mm"},
      {"(1+2)", Expect::Length, 0, 3, quantity::LENGTH, "(1+2) mm"},
      {"sqrt(16)", Expect::Length, 0, 4, quantity::LENGTH, "sqrt(16) mm"},
      {"max(1, 2 mm)", Expect::Length, 0, 2, quantity::LENGTH, "max(1 mm, 2 mm)"},
      {"min(1 mm, 2)", Expect::Length, UNIT_CM, 1, quantity::LENGTH, "min(1 mm, 2 cm)"},
      {"2*(3 + a)", Expect::Length, 0, 10, quantity::LENGTH, "2*(3 mm + a)"},
      {"if(a > 1, 2, 3)", Expect::Length, 0, 2, quantity::LENGTH, "if(a > 1 mm, 2, 3) mm"},
      {"if(a > 0, 1, 0)", Expect::YesNo, 0, 1, quantity::PLAIN, "if(a > 0 mm, 1, 0)"},
      {"1 mm + 2", Expect::Length, 0, 3, quantity::LENGTH, "1 mm + 2 mm"},
      {"t + 15", Expect::Angle, 0, 60, quantity::ANGLE, "t + 15°"},
      {"5' 3 1/2″", Expect::Length, 0, 1612.9, quantity::LENGTH, "5' 3 1/2″"},
      {"1 m 3 mm", Expect::Length, 0, 1003, quantity::LENGTH, "1 m 3 mm"},
      {"30° 15′ 36″", Expect::Angle, 0, 30.26, quantity::ANGLE, "30° 15′ 36″"},
      {"(3 mm) mm", Expect::Plain, 0, 0, quantity::AREA, ""},  // checked below: an area
      {"(1 + 1) in", Expect::Length, 0, 50.8, quantity::LENGTH, "(1 + 1) in"},
      {"(1)'", Expect::Length, 0, 304.8, quantity::LENGTH, "(1)'"},
      {"(30)″", Expect::Length, 0, 762, quantity::LENGTH, "(30)″"},
      {"(2) rad", Expect::Angle, 0, 2 * 57.29577951308232, quantity::ANGLE, "(2) rad"},
      {"3.000000001", Expect::Whole, 0, 3, quantity::PLAIN, "3.000000001"},
      {"-2.9999999999", Expect::Whole, 0, -3, quantity::PLAIN, "-2.9999999999"},
      {"1", Expect::YesNo, 0, 1, quantity::PLAIN, "1"},
      {"0", Expect::YesNo, 0, 0, quantity::PLAIN, "0"},
      {"yes", Expect::YesNo, 0, 1, quantity::PLAIN, "yes"},
      {"false", Expect::YesNo, 0, 0, quantity::PLAIN, "false"},
      {"0.999999999", Expect::YesNo, 0, 1, quantity::PLAIN, "0.999999999"},
      {"2.5", Expect::Plain, 0, 2.5, quantity::PLAIN, "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = eval::evaluate(c.text, s, c.expect, Options{false, c.unit});
    // AREA marks the one row that is meant to fail. Its value and canonical text are placeholders,
    // and the loop must move on before r is read as a success.
    if (c.dim == quantity::AREA) {
      EXPECT_EQ(expr_test::eval_message(c.text, Expect::Plain), "That’s an area (mm²). This needs a plain number.");
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    // The tolerance grows with the expected value but never drops below 1e-9, so an expected 0 can
    // still match.
    EXPECT_NEAR(r->value.value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value)));
    EXPECT_EQ(r->value.dim, c.dim);
    EXPECT_EQ(r->canonical(), c.canonical);
    // The result keeps the entry as typed, spaces and leading "=" included. Only canonical()
    // tidies it.
    EXPECT_EQ(r->text, c.text);
  }
}

// Equality is exact where the result should carry no rounding at all; the rows that go through
// inexact trigonometry allow a tiny difference.
TEST(Eval, ExactValues) {
  const MapScope s;
  // The result is unwrapped without a check, so this helper suits only texts that evaluate. The
  // scope is empty, so they cannot use parameters either.
  const auto value = [&](const char* text, Expect e = Expect::Length) {
    return eval::evaluate(text, s, e, {})->value.value;
  };
  EXPECT_EQ(value("1 m 3 mm"), 1003);
  EXPECT_EQ(value("atan2(1, 1)", Expect::Angle), 45);
  EXPECT_EQ(value("asin(1)", Expect::Angle), 90);
  EXPECT_NEAR(value("sin(30)", Expect::Plain), 0.5, 1e-15);
  EXPECT_NEAR(value("sin(30°)", Expect::Plain), 0.5, 1e-15);
  // A bare argument counts as degrees even when it is pi, so the result is the sine of 3.14159
  // degrees, about 0.0548, and not 0.
  EXPECT_EQ(value("sin(pi)", Expect::Plain), std::sin(3.141592653589793 * 0.017453292519943295));
  EXPECT_NEAR(value("cos(60)", Expect::Plain), 0.5, 1e-15);
  EXPECT_NEAR(value("tan(45°)", Expect::Plain), 1, 1e-15);
  EXPECT_NEAR(value("acos(0)", Expect::Angle), 90, 1e-13);
  EXPECT_NEAR(value("atan(1)", Expect::Angle), 45, 1e-13);
  // Halves round away from zero, giving -3 where rounding upwards would give -2. Lengths are
  // rounded in millimetres.
  EXPECT_EQ(value("round(-2.5)", Expect::Plain), -3);
  EXPECT_EQ(value("round(2.5 mm)"), 3);
  EXPECT_EQ(value("floor(-2.5)", Expect::Plain), -3);
  EXPECT_EQ(value("ceil(2.1 mm)"), 3);
  EXPECT_EQ(value("abs(-2 mm)"), 2);
  // The branch not taken may have another dimension without causing an error.
  EXPECT_EQ(value("if(3 > 2, 10 mm, 5°)"), 10);
  // Only the chosen branch can fail the entry: the division by zero sits in the other one, here
  // and in the mirrored row below.
  EXPECT_EQ(value("if(1 > 2, 1/0, 5)", Expect::Plain), 5);
  EXPECT_EQ(value("if(1 < 2, 7, 1/0)", Expect::Plain), 7);
  EXPECT_EQ(value("if(1.000000001 == 1, 1, 0)", Expect::Plain), 1);
  // The root halves the exponents, so an area of 4 mm² becomes a length of 2 mm.
  EXPECT_EQ(value("sqrt(4 mm * 1 mm)"), 2);
  // Powers group from the right: 3^2 is 9 and 2^9 is 512, where grouping from the left would give
  // 64.
  EXPECT_EQ(value("2^3^2", Expect::Plain), 512);
  // The sign binds tighter than the power, so this is (-2)^2 = 4, unlike the usual convention in
  // mathematics.
  EXPECT_EQ(value("-2^2", Expect::Plain), 4);
  EXPECT_EQ(value("2^-1", Expect::Plain), 0.5);
  EXPECT_EQ(value("min(3, 1, 2)", Expect::Plain), 1);
  EXPECT_EQ(value("max(3 mm, 1 cm, 2 mm)"), 10);
  EXPECT_EQ(value("(2 mm)^2 / 4 mm"), 1);
  EXPECT_EQ(value("yes + true + no", Expect::Plain), 2);
}

TEST(Eval, Comparisons) {
  const MapScope s;
  struct Case {
    const char* cmp;
    double a, b;
    bool want;
  };
  // Values closer than 1e-8 times the larger magnitude, or times 1 if that is greater, count as
  // equal, and this also makes strict comparisons false. At 1e12 the margin is 1e4: a gap of 100
  // is still equal, while a gap of 1e5 is a real difference.
  const Case cases[] = {
      {"==", 1, 1.000000001, true}, {"==", 1, 1.1, false},        {"!=", 1, 1.000000001, false},
      {"≠", 1, 2, true},            {"<", 1, 1.000000001, false}, {"<", 1, 2, true},
      {"<=", 1.000000001, 1, true}, {"≤", 2, 1, false},           {">", 2, 1, true},
      {">", 1.000000001, 1, false}, {">=", 1, 1.000000001, true}, {"≥", 0, 1, false},
      {"==", 1e12, 1e12 + 1, true}, {"<", 1e12, 1e12 + 100, false}, {"<", 1e12, 1e12 + 1e5, true},
  };
  for (const auto& c : cases) {
    const std::string text = "if(" + base::display(c.a) + " " + c.cmp + " " + base::display(c.b) + ", 1, 0)";
    auto r = eval::evaluate(text, s, Expect::Plain, {});
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->value.value, c.want ? 1 : 0) << text;
  }
}

struct ErrorCase {
  const char* text;
  Expect expect;
  const char* message;
  // Byte offsets into the entry, with end one past the last byte. The degree sign takes two bytes
  // in UTF-8, so "5°" ends at 3.
  std::size_t start, end;
};

TEST(Eval, Errors) {
  const MapScope s = scope();
  // The span marks the part at fault, not the whole entry: in 10/( a - b ) it covers the divisor
  // with its parentheses, 3 to 12, while the message quotes just "a - b". The last rows test the
  // exponent limits. 100 + 100 exceeds 127, as does 127 + 1. In the nested quotient the inner
  // exponent reaches -128, which still fits, and the outer division would need +128, so the error
  // covers the whole entry.
  const ErrorCase cases[] = {
      {"1 mm + 30°", Expect::Length, "Can’t add a length and an angle (1 mm + 30°).", 0, 11},
      {"1 mm - 30°", Expect::Length, "Can’t combine a length and an angle (1 mm - 30°).", 0, 11},
      {"2 mm * 3 mm + 4", Expect::Length, "Can’t add an area (mm²) and a plain number (2 mm * 3 mm + 4).", 0, 15},
      {"4 + 2 mm * 3 mm", Expect::Length, "Can’t add a plain number and an area (mm²) (4 + 2 mm * 3 mm).", 0, 15},
      {"2 mm * 3 mm", Expect::Length, "That’s an area (mm²). This needs a length.", 0, 11},
      {"5 mm", Expect::Plain, "That’s a length. This needs a plain number.", 0, 4},
      {"5°", Expect::Length, "That’s an angle. This needs a length.", 0, 3},
      {"5 mm", Expect::Angle, "That’s a length. This needs an angle.", 0, 4},
      {"5 mm", Expect::Whole, "That’s a length. This needs a whole number.", 0, 4},
      {"5 mm", Expect::YesNo, "That’s a length. This needs yes or no.", 0, 4},
      {"10/0", Expect::Plain, "Division by zero (0 is 0).", 3, 4},
      {"10/(a-b)", Expect::Length, "Division by zero (a-b is 0).", 3, 8},
      {"10/( a - b )", Expect::Length, "Division by zero (a - b is 0).", 3, 12},
      {"10/-0", Expect::Plain, "Division by zero (-0 is 0).", 3, 5},
      {"(2 mm)^0.5", Expect::Length, "Can’t raise a length to the power 0.5.", 0, 10},
      {"2^(1 mm)", Expect::Plain, "A power must be a plain number, not a length.", 2, 8},
      {"2.5", Expect::Whole, "A count must be a whole number (2.5). Use round(…)?", 0, 3},
      {"0.5", Expect::YesNo, "This needs yes or no, not 0.5.", 0, 3},
      {"2", Expect::YesNo, "This needs yes or no, not 2.", 0, 1},
      {"sqrt(-1)", Expect::Plain, "sqrt(-1) has no value.", 0, 8},
      {"asin(2)", Expect::Angle, "asin(2) has no value.", 0, 7},
      {"1e308 * 10", Expect::Plain, "1e308 * 10 has no value.", 0, 10},
      {"big", Expect::Plain, "big has no value.", 0, 3},
      {"2 * (big - 1)", Expect::Plain, "big has no value.", 5, 8},
      {"sin(1 mm)", Expect::Plain, "sin(…) can’t take a length.", 4, 8},
      {"sqrt(2 mm)", Expect::Length, "sqrt(…) can’t take a length.", 5, 9},
      {"asin(30°)", Expect::Angle, "asin(…) can’t take an angle.", 5, 9},
      {"max(1 mm, 30°)", Expect::Length, "Can’t combine a length and an angle (max(1 mm, 30°)).", 0, 15},
      {"atan2(1 mm, 1)", Expect::Angle, "ok", 0, 0},
      {"atan2(1 mm, 1°)", Expect::Angle, "Can’t combine a length and an angle (atan2(1 mm, 1°)).", 0, 16},
      {"if(a > 1°, 1, 2)", Expect::Plain, "Can’t combine a length and an angle (a > 1°).", 3, 10},
      {"Width", Expect::Length, "No parameter named ‘Width’. Did you mean width?", 0, 5},
      {"widht * 2", Expect::Length, "No parameter named ‘widht’. Did you mean width?", 0, 5},
      {"zzz", Expect::Length, "No parameter named ‘zzz’.", 0, 3},
      {"mm = 5", Expect::Length, "‘mm’ is a unit, so it can’t be a parameter name.", 0, 2},
      {"PI = 5", Expect::Length, "‘PI’ is a constant, so it can’t be a parameter name.", 0, 2},
      {"Sin = 5", Expect::Length, "‘Sin’ is a function, so it can’t be a parameter name.", 0, 3},
      {"w = zzz", Expect::Length, "No parameter named ‘zzz’.", 4, 7},
      {"(1 mm)^100 * (1 mm)^100", Expect::Plain, "(1 mm)^100 * (1 mm)^100 has no value.", 0, 23},
      {"1 / (1 / (1 mm)^127 / (1 mm))", Expect::Plain, "1 / (1 / (1 mm)^127 / (1 mm)) has no value.", 0, 29},
      {"((1 mm)^127) mm", Expect::Plain, "((1 mm)^127) mm has no value.", 0, 15},
      {"min(n, 2 mm, 3°)", Expect::Length, "Can’t combine a plain number and a length (min(n, 2 mm, 3°)).", 0, 17},
      {"2 mm + 3 mm * 1 mm", Expect::Length, "Can’t add a length and an area (mm²) (2 mm + 3 mm * 1 mm).", 0, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = eval::evaluate(c.text, s, c.expect, {});
    // This row sits among the errors to show the contrast with the next one: the bare 1 takes on
    // the length's unit and is accepted, whereas 1° cannot be.
    if (std::string_view(c.message) == "ok") {
      EXPECT_TRUE(r);
      continue;
    }
    // Stops the test before error() is read from a successful result.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.message);
    EXPECT_EQ(r.error().start, c.start);
    EXPECT_EQ(r.error().end, c.end);
  }
}

// A scope that reports its own errors and offers names.
class CyclicScope final : public eval::Scope {
 public:
  // Shows the three answers a lookup can give: an error of the scope's own, a value, or Unknown,
  // which the evaluator turns into the "No parameter named" message.
  eval::Lookup get(std::string_view name) const override {
    if (name == "a") return error::ErrorKind::Cycle{{"a"}};
    if (name == "one") return Quantity{1, quantity::LENGTH};
    return eval::Unknown{};
  }
};

TEST(Eval, ScopeErrorsAndSuggestions) {
  const CyclicScope cyclic;
  auto r = eval::evaluate("one + a", cyclic, Expect::Length, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "a depends on itself.");
  // The scope returned only a kind, so the evaluator itself supplies the position of the name that
  // was looked up.
  EXPECT_EQ(r.error().start, 6u);
  EXPECT_EQ(r.error().end, 7u);
  // The default name list is empty: no suggestion.
  EXPECT_EQ(expr_test::eval_message("onw", Expect::Length, {}, &cyclic), "No parameter named ‘onw’.");
  // A name that would fail does no harm while the entry does not mention it.
  EXPECT_EQ(expr_test::eval_message("one * 2", Expect::Length, {}, &cyclic), "ok");
}

TEST(Eval, AssumptionsRecordSpansAndPlaces) {
  const MapScope s = scope();
  auto r = eval::evaluate("min(1 mm, 2)", s, Expect::Length, {false, UNIT_CM});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value.value, 1);
  ASSERT_EQ(r->assumptions.size(), 1u);
  // The assumption covers just the 2 at byte 10. It is recorded even though min() picks the other
  // argument, because the canonical text still has to show its unit.
  EXPECT_EQ(r->assumptions[0], (eval::Assumption{10, 11, "cm", false, false}));

  auto inner = eval::evaluate("w = a * 0 + 2 * 3", s, Expect::Length, {});
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->value.value, 6);
  // a * 0 is a length of 0, so the other operand of the sum must be a length too, and the unit
  // goes to the whole product at 12 to 17. The last flag goes with the parentheses that appear in
  // the canonical text.
  EXPECT_EQ(inner->assumptions, (std::vector<eval::Assumption>{{12, 17, "mm", false, true}}));
  EXPECT_EQ(inner->canonical(), "w = a * 0 + (2 * 3) mm");
  auto plain = eval::evaluate("w = n + 2", s, Expect::Length, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->start, 0u);
  ASSERT_EQ(plain->assumptions.size(), 1u);
  // No operand is a length here, so the unit applies to the complete expression after "w = ",
  // which the first flag records. The operands themselves stay plain.
  EXPECT_EQ(plain->assumptions[0], (eval::Assumption{4, 9, "mm", true, true}));
  EXPECT_EQ(plain->canonical(), "w = (n + 2) mm");

  auto eq = eval::evaluate(" = 4", s, Expect::Length, {});
  // Canonical text begins at start. A leading "=" and the spaces around it are skipped, but in "w
  // = n + 2" the name belongs to the text and start is 0.
  EXPECT_EQ(eq->start, 3u);
  EXPECT_EQ(eq->canonical(), "4 mm");
}

TEST(Eval, ParsedEntryEvaluatesTheSame) {
  const MapScope s = scope();
  const char* text = "a * n + 1";
  auto e = parse::Expr::parse(text, {});
  ASSERT_TRUE(e);
  // The tree is passed along with the text it was parsed from, which the result needs for its
  // canonical form.
  auto once = eval::evaluate(*e, text, s, Expect::Length, {});
  auto direct = eval::evaluate(text, s, Expect::Length, {});
  ASSERT_TRUE(once && direct);
  EXPECT_EQ(once->value, direct->value);
  EXPECT_EQ(once->canonical(), "a * n + 1 mm");
  // A tree without nodes is a caller's fault, reported as an internal error rather than read out of bounds.
  EXPECT_THROW((void)eval::evaluate(parse::Expr{}, "", s, Expect::Plain, {}), base::InternalError);
}

// A bare number that the assumed unit's factor takes past the largest double has no value, wherever the
// assumption is made: at the top, inside min() and max(), in an if() comparison, next to a length in a sum.
TEST(Eval, AssumedUnitsNeverOverflow) {
  struct Case {
    const char* text;
    Expect expect;
    const char* message;
    std::size_t start, end;
  };
  // 1e308 and the product 2e307 * 5 are finite as typed and overflow only when multiplied by the
  // unit's factor; even the smallest one here, 10, gives 1e309. In the min() row the infinity
  // would lose to 1 mm and vanish from the result, so the check has to happen where the unit is
  // assumed.
  const Case cases[] = {
      {"1e308", Expect::Length, "1e308 has no value.", 0, 5},
      {"w = 1e308", Expect::Length, "1e308 has no value.", 4, 9},
      {"min(1e308, 1 mm)", Expect::Length, "1e308 has no value.", 4, 9},
      {"max(2 mm, -1e308)", Expect::Length, "-1e308 has no value.", 10, 16},
      {"if(1e308 > 1 mm, 1 mm, 2 mm)", Expect::Length, "1e308 has no value.", 3, 8},
      {"1 mm + 2e307 * 5", Expect::Length, "2e307 * 5 has no value.", 7, 16},
  };
  // Starts at 1 because millimetres have the factor 1 and cannot overflow; 5 is the number of rows
  // in the display unit table.
  for (std::uint8_t unit = 1; unit < 5; ++unit) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " with display unit " + std::to_string(unit));
      const auto r = eval::evaluate(c.text, eval::MapScope{}, c.expect, Options{false, unit});
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().display(), c.message);
      EXPECT_EQ(r.error().start, c.start);
      EXPECT_EQ(r.error().end, c.end);
    }
  }
  // In millimetres the same numbers fit; the largest double in metres does not.
  EXPECT_EQ(eval::evaluate("min(1e308, 1 mm)", eval::MapScope{}, Expect::Length, {}).value().value.value, 1.0);
  // Unit 2 is metres, so the largest double would be multiplied by 1000.
  EXPECT_EQ(expr_test::eval_message("1.7976931348623157e308", Expect::Length, Options{false, 2}),
            "1.7976931348623157e308 has no value.");
}

}  // namespace
