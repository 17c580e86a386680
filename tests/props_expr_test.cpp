// The value language of the fields (decimal commas, every sentence it says, nesting and exponent limits,
// random formulas against Python's arithmetic and against the system's expression language) and the
// number texts (against Python's decimal, and read back through the language), steps and snapping; the
// field widgets' layout jobs, chip line-up and labels, well hints, menu width, scrub display place and painters.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_expr/eval.hpp"
#include "support/command.hpp"
#include "support/painter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/fields.hpp"

namespace tarnel_fe::props::expr {
namespace {

using ombric_part::feature::LengthUnit;

// The thread's document unit for one scope.
struct ExprUnitFor {
  // The initializer runs before the constructor's body, so it keeps the unit of the surrounding
  // scope before the body overwrites it. Nested guards therefore unwind in the right order.
  LengthUnit before = ombric_core::sketch_mode::LENGTH;
  explicit ExprUnitFor(LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  // Restoring in the destructor covers the early returns too: a failed ASSERT leaves the test
  // function at once, and without this the next test on the thread would read its values in the
  // wrong unit.
  ~ExprUnitFor() { ombric_core::sketch_mode::LENGTH = before; }
  // A copy would put the old unit back when it died, while the first guard's scope was still
  // relying on the new one.
  ExprUnitFor(const ExprUnitFor&) = delete;
  ExprUnitFor& operator=(const ExprUnitFor&) = delete;
};

// The tables below are worked out from these four values, so changing one changes the expected
// answers: Width * 2 + A is 20 * 2 + 3 = 43, and Tilt + 1 is 6. The measures matter as well. B is
// a Count and acts as a plain number, so B * A is a length of 6 while B - 1 mm is refused.
std::vector<model::Param> expr_params() {
  const auto param = [](const char* name, model::ParamMeasure measure, double value) {
    model::Param p;
    p.name = name;
    p.measure = measure;
    p.value = value;
    return p;
  };
  return {param("Width", model::ParamMeasure::Length, 20), param("A", model::ParamMeasure::Length, 3),
          param("B", model::ParamMeasure::Count, 2), param("Tilt", model::ParamMeasure::Angle, 5)};
}

// Lines in, one answer line out for each, from Python.
std::vector<std::string> expr_python(const std::string& script, const std::vector<std::string>& lines) {
  cadkernel::support::TempDir dir;
  // The stream is a temporary that dies at the end of this statement, so the script is flushed and
  // closed before Python is started.
  std::ofstream(dir / "oracle.py") << script;
  {
    // The inner block closes the input file before the command runs. If the stream were still
    // open, its last lines could sit in the buffer and Python would answer too few of them.
    std::ofstream in(dir / "in.txt");
    for (const std::string& l : lines) in << l << "\n";
  }
  std::istringstream out(
      cadkernel::support::command_output("/usr/bin/python3 " + (dir / "oracle.py") + " " + (dir / "in.txt")));
  // Answers are matched to the input by position, one for each line. If Python does not run or
  // stops early the list comes out short, so callers compare the two sizes before they index into
  // it.
  std::vector<std::string> got;
  for (std::string line; std::getline(out, line);) got.push_back(line);
  return got;
}

// Reads the number without regard to the locale and to the nearest double, which the bit for bit
// comparison needs. from_chars leaves v alone when it fails, so unreadable text comes back as NaN;
// it also accepts the inf and nan that Python prints.
double expr_read_double(const std::string& text) {
  double v = std::nan("");
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The rows fix when a comma is a decimal one: a digit follows it directly, it stands outside
// brackets, and no name, letter or closing bracket comes right before it. So "1, 5" and "1," stay
// as typed, while ",5" turns into ".5".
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
  // The result is an expected, and it equals the string just when it holds a value with that text,
  // so a refusal fails the row as well.
  for (const auto& c : cases) EXPECT_EQ(decimal_points(c.typed), std::string(c.read)) << c.typed;
}

// One to three digits without a leading zero, then a comma and exactly three digits, can be read
// both ways, as in 1,234. The neighbours in the test above pass: 0,125 has the leading zero,
// 1234,5 and 1,23 have the wrong number of digits after the comma.
TEST(DecimalPoints, AThousandsLookingCommaIsRefusedWithBothReadings) {
  EXPECT_EQ(decimal_points("1,234"),
            std::unexpected(std::string("\u20181,234\u2019 could be 1.234 or 1234 \u00b7 type the one you mean")));
  // The message quotes just the doubtful number, not the whole formula with its factor and unit.
  EXPECT_EQ(decimal_points("2 * 999,000 mm"),
            std::unexpected(std::string("\u2018999,000\u2019 could be 999.000 or 999000 \u00b7 type the one you mean")));
}

// Errors are worded from the converted text, so the quoted part has to be turned back into what
// the user typed. In each row the two texts have the same length, because a comma and a point are
// both one byte: '1.5.2' covers the whole converted text and becomes '1,5.2'.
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


// Every sentence the language says, and the values it reads, in the document unit of each row.
TEST(ValueLanguage, ReadsValuesAndSaysEverySentence) {
  using Want = std::variant<double, const char*>;
  // Some sums behind the rows: 1 m 20 cm 5 mm is 1000 + 200 + 5 = 1205, 5' 3" is 1524 + 76.2 =
  // 1600.2, and 250 cm + 1 in a metre document is 2.5 + 1 = 3.5. The row with abs, round, floor
  // and ceil adds 2 + 3 - 1 + 1 = 5, which needs halves to round away from zero and floor to go
  // down for negative values.
  const struct {
    // Decides what a result is expressed in and what a bare length means, so 5 mm is 0.5 in a
    // centimetre document while 5 stays 5. Parameters are not converted: Width gives 20 there too.
    LengthUnit unit;
    // The kind is checked against the finished result, not against the parts, so (3 mm)^3 / (3
    // mm)^2 passes as a length. Count also rounds, halves away from zero: B * 1.25 is 2.5 and
    // gives 3, and -2.5 gives -3.
    Kind kind;
    // With a name, "x = 5" is accepted when that name is x and gives 5. With another name or none,
    // the same text is refused, and the sentence names the field's own parameter or says "this
    // field".
    const char* own;  // nullptr: the field has no parameter of its own
    // Passed on raw. Stripping blanks, leading '#' signs and one '=' and converting decimal commas
    // is part of what is tested: " ##=5 " reads as 5, but "# = 5" is refused because a blank
    // stands between the two signs.
    const char* text;
    // A number means the text must evaluate to it; a string means it must be refused with exactly
    // that sentence. Both ends of a tie are covered as well: max(2, 2 mm) yields its later
    // argument, a length, and so fails in a Number field, where min yields the first and passes.
    Want want;
  } cases[] = {
      // Units in the document's unit; bare numbers take the field's.
      {LengthUnit::Centimeter, Kind::Length, nullptr, "5 mm", 0.5},
      {LengthUnit::Centimeter, Kind::Length, nullptr, "5", 5.0},
      {LengthUnit::Centimeter, Kind::Length, nullptr, "1 in", 2.54},
      {LengthUnit::Inch, Kind::Length, nullptr, "1 ft", 12.0},
      {LengthUnit::Meter, Kind::Length, nullptr, "250 cm + 1", 3.5},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1 m 20 cm 5 mm", 1205.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5' 3\"", 1600.2},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "1 rad", 57.29577951308232},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "90 deg", 90.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "10\u00b0 30'", "Can't add an angle and a length"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 mm + 2\u00b0", "Can't add a length and an angle"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "B - 1 mm", "Can't add a plain number and a length"},
      // Stripped and empty texts.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "", "Type a number or a formula"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "   ", "Type a number or a formula"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "=", "Type a number or a formula"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "#", "Type a number or a formula"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "=5", 5.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, " ##=5 ", 5.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "# = 5", "Unexpected '='. Type a number or a name"},
      // Decimal commas.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1,5", 1.5},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "0,125", 0.125},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "12,50", 12.5},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1,234",
       "\u20181,234\u2019 could be 1.234 or 1234 \u00b7 type the one you mean"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "12,500",
       "\u201812,500\u2019 could be 12.500 or 12500 \u00b7 type the one you mean"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1,5,3", "'1,5,3' isn't a number"},
      // Lexing.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1.2.3", "'1.2.3' isn't a number"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1e5", "'e5' isn't a unit. Try mm, cm, m, in or ft"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "%", "'%' can't go in a value. Use + \u2212 \u00d7 \u00f7 ( ) and names"},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "\u22125", -5.0},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "5\u00d72", 10.0},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "6\u00f74", 1.5},
      // Definitions.
      {LengthUnit::Millimeter, Kind::Length, "x", "x = 5", 5.0},
      {LengthUnit::Millimeter, Kind::Length, "y", "x = 5", "A field can't make a new parameter \u00b7 type a value for y"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "x = 5",
       "A field can't make a new parameter \u00b7 type a value for this field"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "A =", "Unexpected '='. Finish the formula, or remove it"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "x =", "No parameter named 'x'. Did you mean A?"},
      // Grammar.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 7", "Unexpected '7'. Finish the formula, or remove it"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 * )", "Unexpected ')'. Type a number or a name"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 +", "The formula stops early. Finish it, or remove the last operator"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "(5", "Close the bracket: a ')' is missing"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "min(1 2)", "Separate the values with ',' and close the bracket"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "max(1,", "The formula stops early. Finish it, or remove the last operator"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 x", "'x' isn't a unit. Try mm, cm, m, in or ft"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "2 pi", "'pi' isn't a unit. Try mm, cm, m, in or ft"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 sqrt(4)", "Put an operator between 5 and sqrt"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "2.5 Width", "Put an operator between 2.5 and Width"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "-2^2", -4.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "2^3^2", 512.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "2^-1", 0.5},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "+-+-3", 3.0},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "2 * pi", 6.283185307179586},
      // Parameters.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "Width * 2 + A", 43.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "B * A", 6.0},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "Tilt + 1", 6.0},
      {LengthUnit::Centimeter, Kind::Length, nullptr, "Width", 20.0},  // used as stored
      {LengthUnit::Millimeter, Kind::Number, nullptr, "B", 2.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "B", "That's a ratio, not a length. Multiply it by a length"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "widht", "No parameter named 'widht'. Did you mean Width?"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "WIDTH", "No parameter named 'WIDTH'. Did you mean Width?"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "wxyz", "No parameter named 'wxyz'. Type a number, or a parameter's name"},
      // Functions.
      {LengthUnit::Millimeter, Kind::Number, nullptr, "sin(30)", 0.49999999999999994},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "sin(1 rad)", 0.8414709848078965},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "cos(Tilt) - cos(5)", 0.0},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "atan2(1, 1)", 45.0},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "atan2(1 mm, 1)", 45.0},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "asin(0.5)", 30.000000000000004},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "sqrt(100 mm * 1 mm)", 10.0},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "2^0.5", 1.4142135623730951},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "abs(-2 mm) + round(2.5) + floor(-0.5) + ceil(0.2)", 5.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "round(-2.5 mm)", -3.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "max(2, 2 mm)", 2.0},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "max(2, 2 mm)", "That's a length. Type a number"},  // the later one
      {LengthUnit::Millimeter, Kind::Number, nullptr, "min(2, 2 mm)", 2.0},                                // the first one
      {LengthUnit::Millimeter, Kind::Length, nullptr, "min(3 mm, 1 cm, 2)", 2.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "min()", "min() needs values"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "max()", "max() needs values"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "min(1 mm, 2\u00b0)", "min() needs values of one kind"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "abs(1, 2)", "abs() takes one value"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "sqrt()", "sqrt() takes one value"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "sin(1 mm)", "sin() takes an angle"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "acos(1 mm)", "acos() takes a plain number"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "atan2(1 mm, 1\u00b0)", "atan2() takes two values of one kind"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "atan2(1)", "atan2() takes two values of one kind"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "sqrt(5 mm)", "sqrt() of that has no unit. Take it of an area"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "foo(1)", "No function named 'foo'. Try sqrt, min, max, round, sin or cos"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "pi()", "No function named 'pi'. Try sqrt, min, max, round, sin or cos"},
      // Powers.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "2^(1 mm)", "A power must be a plain number"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "(2 mm)^0.5", "Raise a length only to a whole power"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "(2\u00b0)^1.5", "Raise a length only to a whole power"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "(3 mm)^3 / (3 mm)^2", 3.0},
      // The kind's check.
      {LengthUnit::Millimeter, Kind::Length, nullptr, "2 * 3 mm", 6.0},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 mm * 2 mm", "That's an area, not a length"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "5 mm / 5 mm", "That's a ratio, not a length. Multiply it by a length"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "1 mm / 1\u00b0", "That's a mixed quantity, not a length"},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "5 mm", "That's a length, not an angle. Add \u00b0 to a number"},
      {LengthUnit::Millimeter, Kind::Count, nullptr, "2.5", 3.0},
      {LengthUnit::Millimeter, Kind::Count, nullptr, "\u22122.5", -3.0},
      {LengthUnit::Millimeter, Kind::Count, nullptr, "B * 1.25", 3.0},
      {LengthUnit::Millimeter, Kind::Count, nullptr, "3 mm", "That's a length. Type a whole number"},
      {LengthUnit::Millimeter, Kind::Number, nullptr, "2 mm * 3 mm * 4 mm", "That's a volume. Type a number"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "10/0", "That divides by zero"},
      {LengthUnit::Millimeter, Kind::Length, nullptr, "sqrt(-1)", "That divides by zero"},
      {LengthUnit::Millimeter, Kind::Angle, nullptr, "asin(2)", "That divides by zero"},
  };
  const auto params = expr_params();
  for (const auto& c : cases) {
    // The unit is not an argument of eval, which takes it from the thread's setting, so the guard
    // has to exist before the call. It lives for one row.
    const ExprUnitFor unit(c.unit);
    // Building a string_view from a null pointer is undefined, so a row without a name has to
    // become an empty optional first.
    const auto got = eval(c.text, c.kind, params, c.own ? std::optional<std::string_view>(c.own) : std::nullopt);
    if (const double* v = std::get_if<double>(&c.want)) {
      // This must be an ASSERT, since the next line reads the value, which an expected holding an
      // error does not have. The text after << is evaluated just on failure, so error() is not
      // touched when there is a value.
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      // Allows four units in the last place, because results such as asin(0.5) in degrees carry
      // rounding. Around zero that is practically exact, so cos(Tilt) - cos(5) shows that the bare
      // 5 is read in degrees like the parameter.
      EXPECT_DOUBLE_EQ(got->value, *v) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text << " read as " << got->value;
      EXPECT_EQ(got.error(), std::get<const char*>(c.want)) << c.text;
    }
  }
}

// A number counts as plain when its unit is the document's or is left out. 12.5 in is a formula in
// a millimetre document because it has to be converted, and 1,5 is one because of its comma.
TEST(ValueLanguage, FormulaFlagIsSetForAnythingButAPlainNumber) {
  const ExprUnitFor unit(LengthUnit::Millimeter);
  const struct {
    const char* text;
    Kind kind;
    bool formula;
  } cases[] = {
      {"12.5 mm", Kind::Length, false}, {"12.5", Kind::Length, false}, {"\u221212.5", Kind::Length, false},
      {"45\u00b0", Kind::Angle, false}, {"2*3", Kind::Length, true},    {"12.5 in", Kind::Length, true},
      {"1,5", Kind::Length, true},      {"=7", Kind::Count, false},     {"5 mm", Kind::Angle, true},
  };
  for (const auto& c : cases) {
    const auto got = eval(c.text, c.kind, {});
    // 5 mm in an angle field does not evaluate at all, so an angle row may fail here; for that row
    // the check of plain below is what counts.
    ASSERT_TRUE(got.has_value() || c.kind == Kind::Angle) << c.text << ": " << got.error();
    if (got) {
      EXPECT_EQ(got->formula, c.formula) << c.text;
    }
    // The test reads the text as given: a leading "=" is stripped only by `eval`.
    EXPECT_EQ(plain(c.text, c.kind), !c.formula && std::string_view(c.text) != "=7") << c.text;
  }
}

TEST(ValueLanguage, NamesUsedAndTheRespacedFormula) {
  const auto params = expr_params();
  // Names come back in reading order and repeated as often as they occur, so a caller that wants a
  // set has to remove duplicates itself.
  EXPECT_EQ(refs("A + A*B", params), (std::vector<std::string>{"A", "A", "B"}));
  // Functions, units and names that match no parameter are left out: sqrt, mm and wxyz do not
  // appear in the result.
  EXPECT_EQ(refs("= Width - sqrt(Tilt) + wxyz + 3 mm", params), (std::vector<std::string>{"Width", "Tilt"}));
  // A text that cannot be split into tokens names nothing, even though A and B are both
  // parameters.
  EXPECT_TRUE(refs("A % B", params).empty());

  // Binary operators get a blank on both sides while a sign stays attached to its operand, so "-
  // -5mm" ends in an operator followed by a signed number. Both kinds of minus are shown as
  // U+2212. Numbers are written with at most six decimals, which turns 0.1234567 into 0.123457, so
  // the result is meant for reading and not for keeping the exact value.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"2\u00d7(3+4) - -5mm", "2 * (3 + 4) \u2212 \u22125 mm"},
      {"=max(a,b)/2", "max(a, b) / 2"},
      {"-x^-2", "\u2212x ^ \u22122"},
      {"5'3\"+10\u00b0", "5' 3\" + 10\u00b0"},
      {"(-1)*+2", "(\u22121) * +2"},
      {"1,5+0.1234567", "1.5 + 0.123457"},
      {" # 2 % 3 ", "2 % 3"},  // does not lex: left as typed
  };
  for (const auto& c : cases) EXPECT_EQ(pretty(c.text), c.shown) << c.text;
}

// Pasted formulas thousands deep end with a sentence, not with the stack.
TEST(ValueLanguage, DeepNestingStopsWithASentence) {
  // Repeats the opening and closing parts n times around the inner text: n = 2 with "(", "1" and
  // ")" gives "((1))". An empty closing part suits the prefix forms such as signs and powers.
  const auto nested = [](std::size_t n, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += open;
    s += inner;
    for (std::size_t i = 0; i < n; ++i) s += close;
    return s;
  };
  // Together with the 255 levels accepted below, this pins the limit to within one step: 257 must
  // fail, and 256 itself is not tested. The 20000 case would show a parser that recurses before it
  // checks the depth.
  for (const std::size_t n : {257u, 300u, 20000u}) {
    // Brackets, signs, right-hand powers and function calls can each recurse, so each must count
    // towards the depth. The last text has neither content nor closing brackets, and still the
    // depth has to be reported rather than the early end.
    for (const std::string& text : {nested(n, "(", "1", ")"), nested(n, "-", "1", ""), nested(n, "2^", "1", ""),
                                    nested(n, "abs(", "1", ")"), nested(n, "(", "", "")}) {
      const auto got = eval(text, Kind::Number, {});
      ASSERT_FALSE(got.has_value()) << n;
      // The sentence must match for each shape; the output is cut to eight characters because the
      // text itself can run to many thousands.
      EXPECT_EQ(got.error(), "That formula nests too deeply") << n << " " << text.substr(0, 8);
    }
  }
  EXPECT_EQ(eval(nested(255, "(", "1", ")"), Kind::Number, {}), (Evaluated{1, true}));
  // The number of signs is odd, so the value is -1. An even count would give 1 and could not show
  // that the signs were applied.
  EXPECT_EQ(eval(nested(255, "-", "1", ""), Kind::Number, {}), (Evaluated{-1, true}));
  EXPECT_EQ(eval(nested(200, "1^", "1", ""), Kind::Number, {}), (Evaluated{1, true}));
}

// Exponents of length and angle never wrap, and a huge power is clamped before it becomes a whole number.
TEST(ValueLanguage, ExponentsOutOfRangeStayAMixedQuantity) {
  const ExprUnitFor unit(LengthUnit::Millimeter);
  // The first row adds up to 100 + 100 + 56 = 256, which an eight bit exponent would wrap to 0 and
  // pass as a plain number. In the last row the two exponents are equal, so ordinary subtraction
  // would leave a length of 1; once out of range, a quantity must stay mixed. An infinite power
  // behaves like a huge one, but 0/0 is not a whole number and gets the other sentence.
  const struct {
    const char* text;
    Kind kind;
    const char* sentence;
  } cases[] = {
      {"(2 mm)^100*(2 mm)^100*(2 mm)^56", Kind::Number, "That's a mixed quantity. Type a number"},
      {"(1 mm)^1e300", Kind::Length, "'e300' isn't a unit. Try mm, cm, m, in or ft"},
      {"(1 mm)^(10^300)", Kind::Length, "That's a mixed quantity, not a length"},
      {"(1 mm)^(-10^300)", Kind::Length, "That's a mixed quantity, not a length"},
      {"(1 mm)^(1/0)", Kind::Length, "That's a mixed quantity, not a length"},
      {"(1 mm)^(0/0)", Kind::Length, "Raise a length only to a whole power"},
      // Far past any int: 127^12 stays out of range however it is divided again.
      {"((((((((((((1 mm)^127)^127)^127)^127)^127)^127)^127)^127)^127)^127)^127)^127 / "
       "((((((((((((1 mm)^127)^127)^127)^127)^127)^127)^127)^127)^127)^127)^127)^127 * 1 mm",
       Kind::Length, "That's a mixed quantity, not a length"},
  };
  for (const auto& c : cases) {
    const auto got = eval(c.text, c.kind, {});
    ASSERT_FALSE(got.has_value()) << c.text << " read as " << got->value;
    EXPECT_EQ(got.error(), c.sentence) << c.text;
  }
  // A power of 0 leaves a plain number, even of a wild exponent.
  EXPECT_EQ(eval("(((((1 mm)^127)^127)^127)^127)^0", Kind::Number, {}), (Evaluated{1, true}));
  // The exponents cancel, 3 - 3 = 0, so quantities within the range do come back to a plain
  // number.
  EXPECT_EQ(eval("(2 mm)^3 / (2 mm)^3", Kind::Number, {}), (Evaluated{1, true}));
}

// Random formulas of numbers, + − × ÷ ^, signs and brackets agree bit for bit with Python's floats, which
// share the precedence: ^ above signs, right to left.
TEST(ValueLanguage, RandomArithmeticAgreesWithPython) {
  // The fixed seed makes a failure repeatable with the same standard library. How a distribution
  // turns the generator's output into numbers is left to each library, so another one may produce
  // other formulas.
  std::mt19937 rng(20261228);
  // Gives 0 to n - 1, so n must be at least 1.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  struct Pair {
    std::string ours, python;
  };
  const auto number = [&]() -> Pair {
    const int whole = pick(1000);
    const int decimals = pick(4);
    const int fraction = decimals == 0 ? 0 : pick(static_cast<int>(std::pow(10, decimals)));
    std::string digits = std::to_string(whole);
    if (decimals > 0) {
      std::string f = std::to_string(fraction);
      // Pads the fraction to its full width: 7 with three decimals becomes ".007". Without the
      // zeros it would read as ".7".
      digits += "." + std::string(static_cast<std::size_t>(decimals) - f.size(), '0') + f;
    }
    // Python must see a float. With "12" it would use exact integers of any size, and large
    // products would then differ from double arithmetic.
    return {digits, digits.find('.') == std::string::npos ? digits + ".0" : digits};
  };
  // The function calls itself, which a lambda held by auto cannot do by name, hence std::function.
  // Both spellings are built side by side from the same draws, so they describe the same formula.
  std::function<Pair(int)> formula = [&](int depth) -> Pair {
    // Depth 0 ends the recursion, and one draw in four ends it earlier, which mixes short branches
    // with long ones.
    if (depth == 0 || pick(4) == 0) return number();
    switch (pick(7)) {
      case 0:
        return [&] {
          const Pair a = formula(depth - 1);
          return Pair{"(" + a.ours + ")", "(" + a.python + ")"};
        }();
      case 1:
        return [&] {
          const Pair a = formula(depth - 1);
          // The sign is put in front without brackets, so with 2^2 behind it the formula reads
          // -2^2, and both sides must take the power first and give -4.
          return Pair{(pick(2) ? "\u2212" : "-") + a.ours, "-" + a.python};
        }();
      case 2:
        return [&] {
          const Pair a = number();
          // Exponents run from -3 to 3. A base of 0 with a negative one makes Python raise an
          // error, which the script reports as "fails".
          const int e = pick(7) - 3;
          return Pair{a.ours + "^" + std::to_string(e), a.python + "**" + std::to_string(e) + ".0"};
        }();
      default: {
        // The halves are joined without brackets, so the result depends on precedence and on
        // working from left to right. Draws 3 to 6 of the seven come here.
        const Pair a = formula(depth - 1), b = formula(depth - 1);
        // The two arrays are read with the same index and must stay in step and at seven entries,
        // to match pick(7). The last three are the typographic signs, which Python knows just as
        // *, / and -.
        static const char* const OURS[] = {"+", "-", "*", "/", "\u00d7", "\u00f7", "\u2212"};
        static const char* const PYTHON[] = {"+", "-", "*", "/", "*", "/", "-"};
        const int op = pick(7);
        const std::string space = pick(2) ? " " : "";
        return Pair{a.ours + space + OURS[op] + space + b.ours, a.python + " " + PYTHON[op] + " " + b.python};
      }
    }
  };
  std::vector<Pair> formulas;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    formulas.push_back(formula(1 + pick(6)));
    lines.push_back(formulas.back().python);
  }
  // repr writes the shortest digits that read back as the same double, so nothing is lost on the
  // way through text. Caught errors still print a line, which keeps the answers aligned with the
  // formulas.
  const auto answers = expr_python(R"(import sys
for line in open(sys.argv[1]):
    try:
        v = eval(line)
        print(repr(float(v)))
    except (ZeroDivisionError, OverflowError):
        print("fails")
)",
                                   lines);
  ASSERT_EQ(answers.size(), formulas.size()) << "python3 gave no answer";
  std::size_t compared = 0;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const auto got = eval(formulas[i].ours, Kind::Number, {});
    // Python stops at an inner division by zero where a float's infinity may still come back finite.
    if (answers[i] == "fails") continue;
    const double want = expr_read_double(answers[i]);
    // Python lets a float product overflow to infinity without an error, so such answers do arrive
    // here, and the language must refuse them instead of returning a value.
    if (!std::isfinite(want)) {
      EXPECT_FALSE(got.has_value()) << formulas[i].ours;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << formulas[i].ours << ": " << got.error();
    // Compares exactly, with no tolerance. Regrouping or reordering the operations would show up
    // here as a difference in the last bit.
    EXPECT_EQ(got->value, want) << formulas[i].ours << " vs " << formulas[i].python;
    ++compared;
  }
  // Guards against a run in which most formulas were skipped as "fails" or not finite and the
  // comparison proved little.
  EXPECT_GT(compared, 2500u);
}

// Lengths with units, brackets and the functions both languages share read the same in the system's
// expression language (which works in millimetres) and here, in millimetre and inch documents.
TEST(ValueLanguage, RandomLengthsAgreeWithTheExpressionLanguage) {
  // The draws inside one sum of strings run in an order the language leaves open, so texts may
  // differ between compilers. The messages below print the whole text for that reason.
  std::mt19937 rng(1228);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // The whole part is at least 1, so the number is never zero and can serve as a divisor in the
  // multiply and divide form below.
  const auto digits = [&] { return std::to_string(1 + pick(400)) + (pick(2) ? "." + std::to_string(pick(100)) : ""); };
  const auto length_atom = [&] {
    static const char* const UNITS[] = {"mm", "cm", "m", "in", "ft"};
    return digits() + " " + UNITS[pick(5)];
  };
  // Each form gives a length again, so forms can be nested in any combination and the result
  // always suits a length field.
  std::function<std::string(int)> length = [&](int depth) -> std::string {
    if (depth == 0) return length_atom();
    switch (pick(9)) {
      case 0:
        return "(" + length(depth - 1) + ")";
      case 1:
        return "abs(" + length(depth - 1) + " - " + length(depth - 1) + ")";
      case 2:
        return "min(" + length(depth - 1) + ", " + length(depth - 1) + ")";
      case 3:
        return "max(" + length(depth - 1) + ", " + length(depth - 1) + ", " + length(depth - 1) + ")";
      case 4:
        // The product of two lengths is an area, and its root is a length once more. abs is needed
        // because the inner terms can be negative, and the root of a negative value would be
        // refused.
        return "sqrt(abs((" + length(depth - 1) + ") * (" + length(depth - 1) + ")))";
      case 5:
        return length(depth - 1) + " * " + digits() + " / " + digits();
      case 6:
        // The degree sign is written out so that both languages read the angle in the same unit.
        return length(depth - 1) + " * sin(" + digits() + "\u00b0) + " + length(depth - 1) + " * cos(" + digits() +
               "\u00b0)";
      case 7:
        return "-" + length(depth - 1) + " + " + length(depth - 1);
      default:
        return length(depth - 1) + " + " + length(depth - 1) + " - " + length(depth - 1);
    }
  };
  const ombric_expr::eval::MapScope scope;
  int compared = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string text = length(pick(4));
    if (text.size() > 128) continue;  // the expression language's longest entry
    const auto theirs =
        ombric_expr::eval::evaluate(text, scope, ombric_expr::quantity::Expect::Length, ombric_expr::quantity::Options{});
    ASSERT_TRUE(theirs.has_value()) << text << ": " << theirs.error().display();
    const double mm = theirs->value.value;
    // The second number is how many millimetres one document unit holds. Our result is in document
    // units, so for inches it is multiplied by 25.4 before it is compared.
    for (const auto& [unit, per] : {std::pair{LengthUnit::Millimeter, 1.0}, std::pair{LengthUnit::Inch, 25.4}}) {
      const ExprUnitFor in(unit);
      const auto ours = eval(text, Kind::Length, {});
      ASSERT_TRUE(ours.has_value()) << text << ": " << ours.error();
      // The two languages convert units at different moments and so round differently, which rules
      // out an exact match. The tolerance is relative, but never smaller than 1e-9 mm for lengths
      // below 1 mm.
      EXPECT_NEAR(ours->value * per, mm, 1e-9 * std::max(1.0, std::abs(mm))) << text;
    }
    ++compared;
  }
  // Texts over the length limit are skipped, so this makes sure that more than half of the 1500
  // were really compared.
  EXPECT_GT(compared, 800);
}

// ---- number texts ----

TEST(NumberTexts, TrimmedAndGroupedAgreeWithPythonDecimal) {
  std::mt19937_64 rng(7);
  // Hand-picked decimals and values at the awkward places. 1.005 and 2.675 lie just below the tie
  // in binary and round down, whereas 0.125 and 2.5 are exact ties and go to the even digit, 0.12
  // and 2. -0.4 without decimals must give 0 and not a signed zero, and 999.999 carries into a new
  // group.
  std::vector<std::pair<std::uint32_t, double>> cases = {
      {2, 1.005}, {2, 2.675}, {2, 0.125}, {0, 2.5}, {0, -0.4}, {0, 3.5}, {2, -0.001}, {2, 999.999},
      {0, 1234567}, {2, -1234.5}, {3, -1.25}, {2, 10}, {0, 0.5}, {0, -0.5}, {6, 1e-6}, {12, 1e-20}, {2, 1e21},
      {4, -0.0}, {1, 0.05}, {1, 0.15}, {1, 0.25}, {5, 123456.000005},
  };
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t d = static_cast<std::uint32_t>(rng() % 13);
    double x = 0;
    switch (rng() % 4) {
      case 0:  // exact binary ties at the last shown digit and around it
        // The cast to a signed type has to come before the subtraction, which would wrap around on
        // the generator's unsigned numbers. Eighths are exact in binary: 20 / 8 = 2.5 is a true
        // tie at no decimals.
        x = static_cast<double>(static_cast<std::int64_t>(rng() % 200000) - 100000) / 8.0 / std::pow(10.0, d % 4);
        break;
      case 1:
        // A whole number of up to 53 bits scaled by 2^-70 to 2^9, which is exact, so long binary
        // fractions are covered as well.
        x = std::ldexp(static_cast<double>(rng() % (1ull << 53)), static_cast<int>(rng() % 80) - 70);
        break;
      case 2:
        x = static_cast<double>(static_cast<std::int64_t>(rng() % 20000001) - 10000000) / std::pow(10.0, rng() % 8);
        break;
      default:
        // Keeps the 52 random fraction bits, clears the sign and the exponent, and sets an
        // exponent from 2^-30 to 2^29. Plain random bits could also form infinities or NaN, which
        // have no decimal text to compare.
        x = std::bit_cast<double>((rng() & ~(0xfffull << 52)) | (static_cast<std::uint64_t>(1023 + rng() % 60 - 30) << 52));
    }
    cases.emplace_back(d, rng() % 2 ? -x : x);
  }
  std::vector<std::string> lines;
  // Python has to rebuild the identical double from this text, so the value must be written with
  // enough digits to read back exactly.
  for (const auto& [d, x] : cases) lines.push_back(std::to_string(d) + " " + base::display(x));
  // Decimal(x) takes the exact binary value, and the high precision keeps quantize from rounding
  // twice or failing. The grouped text drops its minus when just zeros are left, so -0.001 at two
  // decimals is 0. The output is set to UTF-8 because the minus printed is U+2212.
  const auto answers = expr_python(R"(import sys
from decimal import Decimal, getcontext, ROUND_HALF_EVEN
getcontext().prec = 2000
sys.stdout.reconfigure(encoding="utf-8")
def trimmed(d, x):
    t = format(Decimal(x).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_EVEN), "f")
    if "." in t:
        t = t.rstrip("0").rstrip(".")
    return "0" if t == "-0" else t
for line in open(sys.argv[1]):
    d, x = line.split()
    d, x = int(d), float(x)
    t = trimmed(d, x)
    whole, _, frac = trimmed(d, abs(x)).partition(".")
    g = format(int(whole), ",") + ("." + frac if frac else "")
    if x < 0 and g.strip("0,."):
        g = "-" + g
    print(t.replace("-", "−"), g.replace("-", "−"))
)",
                                   lines);
  ASSERT_EQ(answers.size(), cases.size()) << "python3 gave no answer";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [d, x] = cases[i];
    // Both functions are checked in one comparison, joined by a blank just as the script prints
    // them.
    EXPECT_EQ(trimmed(d, x) + " " + grouped(d, x), answers[i]) << d << " " << base::display(x);
  }
}

TEST(NumberTexts, ValuesWithTheirUnit) {
  // A value that would show as zero is widened to two significant digits: 0.00001234 in has four
  // decimals at first and becomes 0.000012 in. The cap of 12 decimals stops this, so 1e-20 shows
  // as 0 mm.
  const struct {
    LengthUnit unit;
    Kind kind;
    double value;
    const char* text;
  } cases[] = {
      {LengthUnit::Millimeter, Kind::Length, 0, "0 mm"},
      {LengthUnit::Millimeter, Kind::Length, 12.5, "12.5 mm"},
      {LengthUnit::Millimeter, Kind::Length, 0.001, "0.001 mm"},  // widened from 2 to 4 decimals
      {LengthUnit::Millimeter, Kind::Length, 1e-20, "0 mm"},      // never past 12
      {LengthUnit::Millimeter, Kind::Length, -0.004, "\u22120.004 mm"},
      {LengthUnit::Millimeter, Kind::Length, 0.005, "0.01 mm"},   // shows as non-zero: not widened
      {LengthUnit::Centimeter, Kind::Length, 1.23456, "1.235 cm"},
      {LengthUnit::Meter, Kind::Length, 1.2, "1.2 m"},
      {LengthUnit::Inch, Kind::Length, 0.35, "0.35 in"},
      {LengthUnit::Inch, Kind::Length, 0.00001234, "0.000012 in"},
      {LengthUnit::Millimeter, Kind::Angle, 45, "45\u00b0"},
      {LengthUnit::Millimeter, Kind::Angle, 12.5, "12.5\u00b0"},
      {LengthUnit::Millimeter, Kind::Angle, -0.04, "\u22120.04\u00b0"},
      {LengthUnit::Millimeter, Kind::Count, 12, "12"},
      {LengthUnit::Millimeter, Kind::Count, 0.3, "0.3"},
      {LengthUnit::Millimeter, Kind::Number, 1.0 / 3, "0.3333"},
      {LengthUnit::Millimeter, Kind::Number, 0.00001, "0.00001"},
  };
  for (const auto& c : cases) {
    const ExprUnitFor unit(c.unit);
    EXPECT_EQ(with_unit(c.kind, c.value), c.text) << c.value;
  }
}

// A value with its unit reads back as a plain number of its kind, within the precision shown.
TEST(NumberTexts, ValuesWithTheirUnitReadBack) {
  std::mt19937_64 rng(36110);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  const struct {
    LengthUnit unit;
    Kind kind;
    // Decimals shown for a value of ordinary size in this unit and kind; the allowed error below
    // is derived from it.
    int decimals;
  } rows[] = {
      {LengthUnit::Millimeter, Kind::Length, 2}, {LengthUnit::Centimeter, Kind::Length, 3},
      {LengthUnit::Meter, Kind::Length, 5},      {LengthUnit::Inch, Kind::Length, 4},
      {LengthUnit::Millimeter, Kind::Angle, 1},  {LengthUnit::Millimeter, Kind::Number, 4},
      {LengthUnit::Inch, Kind::Count, 0},
  };
  for (const auto& row : rows) {
    const ExprUnitFor unit(row.unit);
    for (int i = 0; i < 2000; ++i) {
      // Powers from 10^-12 to 10^7 reach both the fixed decimals and the widened texts for small
      // values.
      double x = mantissa(rng) * std::pow(10.0, static_cast<double>(rng() % 20) - 12);
      // Counts are rounded when they are read, so a fraction would not come back; they are made
      // whole first.
      if (row.kind == Kind::Count) x = std::round(x * 1e6);
      const std::string text = with_unit(row.kind, x);
      const auto back = eval(text, row.kind, {});
      ASSERT_TRUE(back.has_value()) << text << ": " << back.error();
      // The text must count as a plain number, minus sign and unit included. Otherwise showing a
      // value and reading it again would turn it into a formula.
      EXPECT_FALSE(back->formula) << text;
      // The unit's decimals, or two significant digits of a small value, at most 12 decimals.
      const double shown = std::abs(x) * std::pow(10.0, row.decimals) >= 0.5
                               ? 0.5 * std::pow(10.0, -row.decimals)
                               : std::max(0.05 * std::abs(x), 0.5e-12);
      // The error may be half of the last digit shown: 0.005 for millimetres with two decimals.
      // For a small value two digits remain, and half of the second is at most 5 % of it. The tiny
      // factor leaves room for the rounding of doubles.
      EXPECT_LE(std::abs(back->value - x), shown * (1 + 1e-9)) << text << " for " << base::display(x);
    }
  }
}

// The largest length is the same everywhere, 1000 m, and is just converted: 1000000 mm, or 1000000
// / 25.4 = 39370.0787 in. The groups are split by a narrow no-break space, U+202F.
TEST(NumberTexts, TooLongNamesTheLargestLengthInTheUnit) {
  const struct {
    LengthUnit unit;
    const char* largest;
  } cases[] = {
      {LengthUnit::Meter, "1000 m"},
      {LengthUnit::Millimeter, "1\u202f000\u202f000 mm"},
      {LengthUnit::Inch, "39\u202f370.0787 in"},
  };
  for (const auto& c : cases) {
    const ExprUnitFor unit(c.unit);
    // The function words the sentence without judging the number, since 1001 mm is well below the
    // limit and still gets it. The typed text is used with its outer blanks and line break
    // removed.
    EXPECT_EQ(too_long(" 1001 \n"),
              std::string("1001 is longer than OMBRIC can model at its 0.000001 mm accuracy; the largest is ") + c.largest);
  }
}

TEST(NumberTexts, StepsAndTheirHint) {
  const struct {
    LengthUnit unit;
    Kind kind;
    double normal, large, fine;
    const char* line;
  } cases[] = {
      {LengthUnit::Millimeter, Kind::Length, 1, 10, 0.1, "\u00b11 mm \u00b7 \u21e7 \u00b110 \u00b7 \u2325 \u00b10.1"},
      {LengthUnit::Inch, Kind::Length, 0.05, 0.5, 0.005, "\u00b10.05 in \u00b7 \u21e7 \u00b10.5 \u00b7 \u2325 \u00b10.005"},
      {LengthUnit::Meter, Kind::Length, 0.001, 0.01, 0.0001,
       "\u00b10.001 m \u00b7 \u21e7 \u00b10.01 \u00b7 \u2325 \u00b10.0001"},
      {LengthUnit::Centimeter, Kind::Length, 0.1, 1, 0.01, "\u00b10.1 cm \u00b7 \u21e7 \u00b11 \u00b7 \u2325 \u00b10.01"},
      {LengthUnit::Millimeter, Kind::Angle, 1, 15, 0.1, "\u00b11\u00b0 \u00b7 \u21e7 \u00b115 \u00b7 \u2325 \u00b10.1"},
      {LengthUnit::Millimeter, Kind::Count, 1, 10, 1, "\u00b11 \u00b7 \u21e7 \u00b110"},
      {LengthUnit::Millimeter, Kind::Number, 0.1, 1, 0.01, "\u00b10.1 \u00b7 \u21e7 \u00b11 \u00b7 \u2325 \u00b10.01"},
  };
  for (const auto& c : cases) {
    const ExprUnitFor unit(c.unit);
    EXPECT_EQ(step(c.kind, false, false), c.normal);
    EXPECT_EQ(step(c.kind, true, false), c.large);
    EXPECT_EQ(step(c.kind, false, true), c.fine);
    // With both keys held the large step is used, so the order in which the keys are tested
    // matters.
    EXPECT_EQ(step(c.kind, true, true), c.large) << "shift wins";
    // The unit stands just after the first step. A fine step equal to the normal one is left out,
    // as for Count, where both are 1.
    EXPECT_EQ(step_line(c.kind), c.line);
    // Snapping goes to a whole number of the fine step.
    const double x = 12.345 * c.normal;
    const fields::Snapped s = fields::snap(c.kind, x);
    EXPECT_EQ(s.step, c.fine);
    // In millimetres 12.345 / 0.1 is 123.45, which rounds to 123 steps or 12.3. Products of 0.1
    // are not exact in binary, hence the small tolerance.
    EXPECT_NEAR(s.value / c.fine, std::round(x / c.fine), 1e-9);
  }
  EXPECT_EQ(fields::snap(Kind::Angle, 12.345), (fields::Snapped{12.3, 0.1}));
  // Halves move away from zero on both sides, in line with how a Count field rounds what is typed.
  EXPECT_EQ(fields::snap(Kind::Count, 2.5), (fields::Snapped{3, 1}));
  EXPECT_EQ(fields::snap(Kind::Count, -2.5), (fields::Snapped{-3, 1}));
}

TEST(NumberTexts, MateTextIsPlainAscii) {
  EXPECT_EQ(fields::mate_text("=5\u00d72\u22121"), "5*2-1");
  // The outer blanks go first and the '=' after them, so the blank behind the sign survives.
  EXPECT_EQ(fields::mate_text("= 5"), " 5");
  EXPECT_EQ(fields::mate_text("  ==8\u00f72 mm  "), "8/2 mm");
  // Just the operator signs are replaced; other characters outside ASCII pass through unchanged.
  EXPECT_EQ(fields::mate_text("\u00e9\u2212"), "\u00e9-");
}

}  // namespace
}  // namespace tarnel_fe::props::expr

// ---- field widgets: layout jobs and measured pieces, through a painter measuring 7 points a byte ----

namespace tarnel_fe::props::fields {
namespace {

using FieldsPainter = viewport::painter_testing::RecordingPainter;

// Three different colours, so that a swapped argument shows up as a wrong colour in the sections.
constexpr Rgba8 FIELDS_MAIN{10, 20, 30, 255}, FIELDS_SECOND{40, 50, 60, 255}, FIELDS_TINT{70, 80, 90, 255};

TEST(FieldTextLayout, FormulaNamesAreSetApartAsWholeWords) {
  const theme::TypeStyle style = theme::NUM_13_16_400;
  // Reduces a job to pairs of text and "set apart as a name", and checks colours and styles on the
  // way. A background is what marks a name.
  const auto sections = [&](std::string_view text, std::vector<std::string> names) {
    std::vector<std::pair<std::string, bool>> out;
    const Job job = text_job(text, style, FIELDS_MAIN, names, FIELDS_TINT);
    for (const Section& s : job.sections) {
      out.emplace_back(s.text, s.background.has_value());
      EXPECT_EQ(s.colour, FIELDS_MAIN);
      EXPECT_EQ(s.style, s.background ? (theme::TypeStyle{12, 16, 400, theme::Face::Ident}) : style);
      if (s.background) {
        EXPECT_EQ(*s.background, FIELDS_TINT);
      }
    }
    // The sections joined together must give back the input, so no character is lost or repeated
    // at the cuts.
    EXPECT_EQ(job.text(), text);
    return out;
  };
  using Runs = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(sections("", {"a"}), (Runs{{"", false}}));  // keeps the line's height
  EXPECT_EQ(sections("wd*2", {}), (Runs{{"wd*2", false}}));
  EXPECT_EQ(sections("wd*2", {"w"}), (Runs{{"wd*2", false}}));
  EXPECT_EQ(sections("wd*2", {"wd"}), (Runs{{"wd", true}, {"*2", false}}));
  // A name that begins another must not split it: "ab" stays one word although "a" is in the list
  // too. The next row has them the other way round, so the result cannot depend on which comes
  // first in the text.
  EXPECT_EQ(sections("a+ab", {"a", "ab"}), (Runs{{"a", true}, {"+", false}, {"ab", true}}));
  EXPECT_EQ(sections("ab+a", {"a", "ab"}), (Runs{{"ab", true}, {"+", false}, {"a", true}}));
  EXPECT_EQ(sections("2*(d + d)", {"d"}), (Runs{{"2*(", false}, {"d", true}, {" + ", false}, {"d", true}, {")", false}}));
  // A first appearance inside a longer word hides the name on that pass.
  EXPECT_EQ(sections("dd+d", {"d"}), (Runs{{"dd+d", false}}));
  EXPECT_EQ(sections("d+\u00e9d", {"d"}), (Runs{{"d", true}, {"+\u00e9d", false}}));  // a letter outside ASCII
  // Digits and the underscore belong to a word, so d_1 is not the name d followed by something
  // else.
  EXPECT_EQ(sections("d_1+d", {"d"}), (Runs{{"d_1+d", false}}));
}

TEST(FieldTextLayout, ValuesCarryTheirUnitInTheSecondColour) {
  // Restored by hand at the end of the test. The loop uses EXPECT and not ASSERT, because an
  // ASSERT would return early and leave the last row's unit set for later tests.
  const auto before = ombric_core::sketch_mode::LENGTH;
  const struct {
    ombric_part::feature::LengthUnit unit;
    expr::Kind kind;
    double value;
    std::vector<std::string> texts;
    std::vector<Rgba8> colours;
  } cases[] = {
      {ombric_part::feature::LengthUnit::Millimeter, expr::Kind::Length, 0.001, {"0.001", "\u00a0mm"}, {FIELDS_MAIN, FIELDS_SECOND}},
      {ombric_part::feature::LengthUnit::Inch, expr::Kind::Length, -1.23456, {"\u22121.2346", "\u00a0in"}, {FIELDS_MAIN, FIELDS_SECOND}},
      {ombric_part::feature::LengthUnit::Millimeter, expr::Kind::Angle, 90, {"90", "\u00b0"}, {FIELDS_MAIN, FIELDS_MAIN}},
      {ombric_part::feature::LengthUnit::Millimeter, expr::Kind::Count, 12, {"12"}, {FIELDS_MAIN}},
      {ombric_part::feature::LengthUnit::Millimeter, expr::Kind::Number, 1.0 / 3, {"0.3333"}, {FIELDS_MAIN}},
  };
  for (const auto& c : cases) {
    ombric_core::sketch_mode::LENGTH = c.unit;
    const Job job = value_job(c.kind, FIELDS_MAIN, FIELDS_SECOND, c.value);
    std::vector<std::string> texts;
    std::vector<Rgba8> colours;
    for (const Section& s : job.sections) {
      texts.push_back(s.text);
      colours.push_back(s.colour);
      EXPECT_EQ(s.style, theme::NUM_13_16_400);
    }
    EXPECT_EQ(texts, c.texts) << c.value;
    EXPECT_EQ(colours, c.colours) << c.value;
    // No width is set, so the value is not wrapped and the unit stays on the line of its number.
    EXPECT_FALSE(job.width.has_value());
    // The same digits as the value with its unit.
    std::string shown = expr::with_unit(c.kind, c.value);
    // The job separates number and unit by a no-break space where with_unit has an ordinary one.
    // The last blank is replaced, because that is the one before the unit.
    EXPECT_EQ(job.text(), c.kind == expr::Kind::Length ? shown.replace(shown.rfind(' '), 1, "\u00a0") : shown);
  }
  ombric_core::sketch_mode::LENGTH = before;
}

TEST(FieldTextLayout, ClippedEndsInAnEllipsisWithinTheWidth) {
  FieldsPainter painter;
  const auto text = [&](std::string_view t, float width) {
    return clipped(painter, t, theme::SANS_12_15_400, FIELDS_MAIN, width).text;
  };
  EXPECT_EQ(text("Depth", 35), "Depth");
  // The painter measures 7 points a byte: the ellipsis is 21.
  EXPECT_EQ(text("Dimension", 63), "Dimension");
  // 62 - 21 leaves 41 points, enough for five letters at 35. One point more, in the row above, and
  // all nine letters fit with no ellipsis at all.
  EXPECT_EQ(text("Dimension", 62), "Dimen\u2026");
  EXPECT_EQ(text("Dimension", 41), "Di\u2026");
  // Even with no room at all the ellipsis remains, so the result can be wider than asked for.
  EXPECT_EQ(text("Dimension", -5), "\u2026");
  // "Tiefe " takes six bytes and the u with its dots two, so 8 * 7 + 21 = 77 just fits. One point
  // less would cut between those two bytes, and the whole letter goes.
  EXPECT_EQ(text("Tiefe \u00fcberall", 77), "Tiefe \u00fc\u2026");
  EXPECT_EQ(text("Tiefe \u00fcberall", 76), "Tiefe \u2026");  // never half a character
  EXPECT_EQ(text("one\ntwo", 100), "one");  // one row
}

TEST(FieldTextLayout, PaintAtAlignsTheTextInTheRectangle) {
  FieldsPainter painter;
  const theme::Galley text = theme::galley(painter, "abcd", theme::SANS_13_16_400, FIELDS_SECOND);  // 28 × 16
  const layout::Rect box{10, 20, 110, 60};
  EXPECT_EQ(paint_at(painter, text, box, 0x0000, FIELDS_MAIN), (layout::Rect{10, 20, 38, 36}));
  // The low byte places the text across and the high byte down; 0 is the start, 1 the middle and,
  // across, 2 the end. The box is 100 by 40 and the text 28 by 16, so the middle starts at 10 + 72
  // / 2 = 46, and in the next row the text starts at 110 - 28 = 82 and 20 + 24 / 2 = 32.
  EXPECT_EQ(paint_at(painter, text, box, 0x0001, FIELDS_MAIN), (layout::Rect{46, 20, 74, 36}));
  EXPECT_EQ(paint_at(painter, text, box, 0x0102, FIELDS_MAIN), (layout::Rect{82, 32, 110, 48}));
  EXPECT_EQ(painter.texts, (std::vector<std::string>{"abcd", "abcd", "abcd"}));
}

TEST(FieldWidgets, ChipsLineUpInTheWell) {
  FieldsPainter painter;
  const auto chips = [](std::vector<std::pair<std::string, bool>> rows) {
    std::vector<WellChip> out;
    for (auto& [label, removable] : rows) out.push_back({label, removable, false});
    return out;
  };
  // Widths 7 × letters + 23 (+ 19 removable), 4 apart, lines of at most width − 6.
  EXPECT_EQ(chip_lines(painter, chips({{"aa", false}, {"bbb", true}, {"c", false}}), 200),
            (std::vector<ChipPlace>{{0, 0, 37}, {41, 0, 63}, {108, 0, 30}}));
  EXPECT_EQ(chip_lines(painter, chips({{"aa", false}, {"bbb", true}, {"c", false}}), 110),
            (std::vector<ChipPlace>{{0, 0, 37}, {41, 0, 63}, {0, 1, 30}}));
  // Exactly width − 6 fits; an over-wide chip is cut and stands alone on its line.
  EXPECT_EQ(chip_lines(painter, chips({{"aa", false}, {"c", false}}), 77),
            (std::vector<ChipPlace>{{0, 0, 37}, {41, 0, 30}}));
  // Forty letters would need 303 points and are cut to 100 - 6 = 94. The last chip moves on to a
  // line of its own, because nothing fits beside a full one.
  EXPECT_EQ(chip_lines(painter, chips({{"c", false}, {std::string(40, 'x'), false}, {"c", false}}), 100),
            (std::vector<ChipPlace>{{0, 0, 30}, {0, 1, 94}, {0, 2, 30}}));
  EXPECT_TRUE(chip_lines(painter, {}, 100).empty());
}

TEST(FieldWidgets, LostChipsKeepTheirMarkAndWellsTheHintThatFits) {
  FieldsPainter painter;
  // The label takes 15 bytes, since the middle dot counts as two, and so measures 105 points.
  const WellChip lost{"Face 12 \u00b7 lost", false, true};
  const float whole = painter.text_size(lost.label, {})[0];
  EXPECT_EQ(chip_label(painter, lost, whole), lost.label);
  // The longest name that fits with "… · lost" after it (7 points a byte here).
  EXPECT_EQ(chip_label(painter, lost, whole - 1), "Fac\u2026 \u00b7 lost");
  // Checks the exact edge: one letter and the ending fit in 84 points. With one point less, in the
  // next row, the name goes entirely and the mark alone stays.
  EXPECT_EQ(chip_label(painter, lost, painter.text_size("F\u2026 \u00b7 lost", {})[0]), "F\u2026 \u00b7 lost");
  EXPECT_EQ(chip_label(painter, lost, painter.text_size("F\u2026 \u00b7 lost", {})[0] - 1), "lost");
  // A chip that is not lost is clipped in the ordinary way: 30 - 21 leaves 9 points, room for one
  // letter.
  EXPECT_EQ(chip_label(painter, {"Edge 4", false, false}, 30), "E\u2026");

  // The hints are ordered from long to short, and the first that fits is taken. They measure 39 *
  // 7 = 273 and 17 * 7 = 119 points, which is why 400 picks the first and 150 the second.
  const std::vector<std::string> hints{"Click the flat face the holes run up to", "Click a flat face"};
  EXPECT_EQ(well_hint(painter, hints, 400), hints[0]);
  EXPECT_EQ(well_hint(painter, hints, 150), hints[1]);
  EXPECT_EQ(well_hint(painter, hints, 20), hints[1]);  // none fits: the last
}

TEST(FieldWidgets, MenuWidthAndScrubDisplayPlace) {
  FieldsPainter painter;
  const auto options = [](std::size_t widest) { return std::vector<std::string>{"ab", std::string(widest / 7, 'x')}; };
  // The widest option here is 14 letters, 98 points, and with the 36 of padding still below the
  // minimum of 200, which therefore wins.
  EXPECT_EQ(menu_width(painter, options(100), 200), 200);
  EXPECT_EQ(menu_width(painter, options(301), 200), 301 + 36);
  EXPECT_EQ(menu_width(painter, {}, 0), 36);
  // Without a left x the display ends 8 left of the reference; its top never above the minimum.
  EXPECT_EQ(hud_place(std::nullopt, 120, 500, 300, 40), (theme::V2{372, 280}));
  // With a left x the display starts 8 to its right, 50 + 8 = 58. Its top would be 20 above the
  // reference, at 10, and is lowered to the minimum of 40.
  EXPECT_EQ(hud_place(50.0f, 120, 500, 30, 40), (theme::V2{58, 40}));
}

TEST(FieldPainters, StarChevronsAndCaptionRoom) {
  const auto star = star_points(20, 30);
  EXPECT_FLOAT_EQ(star[0][0], 20);
  EXPECT_FLOAT_EQ(star[0][1], 25.5f);  // straight up from (x, y + 0.5)
  for (std::size_t i = 0; i < star.size(); ++i) {
    // Even points lie on the outer circle of radius 5, odd ones on the inner circle of 2.25, both
    // around (20, 30.5). A point added or dropped inside the list would break this alternation.
    EXPECT_NEAR(std::hypot(star[i][0] - 20, star[i][1] - 30.5f), i % 2 == 0 ? 5 : 2.25, 1e-5) << i;
  }
  FieldsPainter painter;
  star_mark(painter, FIELDS_MAIN, 20, 30);
  EXPECT_GT(painter.mesh_vertices, 10u);

  // One stroke for each of the two chevrons. The painter keeps counting across calls, so the total
  // must still be 2 after the calls that draw nothing.
  updown(painter, {0, 0, 24, 24}, FIELDS_MAIN);
  EXPECT_EQ(painter.strokes, 2u);
  updown(painter, {0, 0, 0, 24}, FIELDS_MAIN);
  updown(painter, {0, 0, 24, 24}, {0, 0, 0, 0});
  EXPECT_EQ(painter.strokes, 2u);  // no line without width or colour

  EXPECT_GE(caption_room(painter), 14);
  // The room is tied to the caption style's line height, two lines of it, so a change of the style
  // carries over.
  EXPECT_EQ(caption_room(painter), 2 * theme::SANS_11_14_400.line);
}

}  // namespace
}  // namespace tarnel_fe::props::fields
