// Dimension formulas: evaluation against a parameter lookup, the names a formula uses, setting a formula
// on a dimension, and lengths written in the display unit.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "ombric_expr/eval.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "ombric_sketch/value.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch {
namespace {

using testing::must;

using ::support::INF;
using ::support::NOT_A_NUMBER;
using value::DimensionKind;

// Builds a lookup that owns its map, so it stays usable after the caller's temporaries are gone.
// An unknown name gives nullopt, not zero. std::less<> lets find take the string_view without
// making a string from it.
value::ParameterLookup params(std::map<std::string, double, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<double> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Values, Evaluate) {
  // The non-finite entries are present in the map yet must count as unknown, so it is the
  // evaluation that has to turn them away, not the lookup.
  const auto lookup = params({{"a", 10}, {"b", 90}, {"bad", NOT_A_NUMBER}, {"far", INF}});
  EXPECT_EQ(value::evaluate("2*a + 5", DimensionKind::Length, lookup), 25);
  EXPECT_EQ(value::evaluate("b/2", DimensionKind::Angle, lookup), 45) << "parameters read as degrees";
  // 10 is taken as 10 mm and 1 cm adds another 10 mm, which gives 20.
  EXPECT_EQ(value::evaluate("a + 1 cm", DimensionKind::Length, lookup), 20) << "parameters read as millimetres";
  EXPECT_EQ(value::evaluate("a", DimensionKind::Angle, lookup), 10);

  // Missing and non-finite parameters are unknown names, which the sentence names.
  for (const auto& [text, name] : {std::pair{"gap + 1", "gap"}, {"bad", "bad"}, {"far * 2", "far"}}) {
    const auto r = value::evaluate(text, DimensionKind::Length, lookup);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().find(name), std::string::npos) << r.error();
  }
  // An angle where a length is expected is the language's own refusal.
  const auto r = value::evaluate("b * 1 deg", DimensionKind::Length, lookup);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  const auto none = params({});
  EXPECT_EQ(value::evaluate("  12.5  ", DimensionKind::Length, none), 12.5);
}

// A random formula over a, b, numbers, units, arithmetic and a few functions.
std::string formula(std::mt19937_64& rng, int depth) {
  // Gives 0 to n - 1. The remainder keeps these choices the same on every standard library, since
  // the engine's sequence is fixed by the standard while the results of its distributions aren't.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // At depth 0 a leaf is forced, which ends the recursion; above that, about one call in three
  // stops early, so the formulas vary in size.
  if (depth == 0 || pick(3) == 0) {
    switch (pick(6)) {
      case 0: return "a";
      case 1: return "b";
      case 2: return std::to_string(pick(20));
      case 3: return std::to_string(pick(9) + 1) + ".5 mm";
      case 4: return std::to_string(pick(30)) + " deg";
      default: return std::to_string(pick(5)) + " in";
    }
  }
  // Both operands are drawn even where only x is used. No brackets are put round them: x as a + b
  // and y as 2 give a + b*2, which brings operator precedence into the comparison.
  const std::string x = formula(rng, depth - 1), y = formula(rng, depth - 1);
  switch (pick(8)) {
    case 0: return x + " + " + y;
    case 1: return x + " - " + y;
    case 2: return x + "*" + y;
    case 3: return x + " / " + y;
    case 4: return "(" + x + ")";
    case 5: return "-" + x;
    case 6: return "max(" + x + ", " + y + ")";
    default: return "abs(" + x + ")";
  }
}

// The sketch's evaluation agrees with the expression language evaluating over a map of the parameters
// held as values of the dimension's kind: same value or same sentence.
TEST(Values, AgreesWithAMapScope) {
  namespace ex = ombric_expr;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> number(-50, 50);
  int values = 0;
  for (int i = 0; i < 1500; ++i) {
    const DimensionKind kind = i % 2 ? DimensionKind::Angle : DimensionKind::Length;
    const double a = number(rng), b = number(rng);
    const std::string text = formula(rng, 3);
    const ex::quantity::Dim dim = kind == DimensionKind::Angle ? ex::quantity::ANGLE : ex::quantity::LENGTH;
    // The map scope needs each parameter tagged with a dimension, whereas the sketch's lookup
    // returns bare numbers and takes the dimension from the kind. The test shows that both routes
    // lead to the same result.
    const ex::eval::MapScope scope({{"a", {a, dim}}, {"b", {b, dim}}});
    const auto want = ex::eval::evaluate(text, scope,
                                         kind == DimensionKind::Angle ? ex::quantity::Expect::Angle
                                                                      : ex::quantity::Expect::Length,
                                         ex::quantity::Options{});
    const auto got = value::evaluate(text, kind, params({{"a", a}, {"b", b}}));
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      EXPECT_EQ(*got, want->value.value) << text;
      ++values;
    } else {
      EXPECT_EQ(got.error(), want.error().display()) << text;
    }
  }
  // Guards the test itself: if nearly all of the 1500 formulas were refused, little but sentences
  // would be compared.
  EXPECT_GT(values, 300) << "enough formulas evaluate to compare values";
}

TEST(Values, Names) {
  using V = std::vector<std::string>;
  EXPECT_EQ(value::names("width + 2*gap - width"), (V{"width", "gap", "width"}));
  EXPECT_EQ(value::names("max(a, b) + 5 mm"), (V{"a", "b"}));
  EXPECT_EQ(value::names("pi * 2"), V{});
  EXPECT_EQ(value::names("a + (b"), V{}) << "a text that does not parse";
  EXPECT_EQ(value::names(""), V{});
}

TEST(Values, LengthTexts) {
  struct Case {
    // unit is the number of millimetres in one display unit, so 25.4 stands for an inch.
    double mm, unit;
    const char *text, *field, *label;
  };
  // The rows fit ceil(log10(unit)) + 2 decimals: 25.4 gives 2 + 2 = 4, and 1000 gives 3 + 2 = 5.
  // The units 304.8 and 0.1 are written in millimetres without conversion but keep their own
  // decimals. A value that rounds to zero loses its minus sign, and the exact tie 0.125 goes to
  // the even digit, 0.12. Fields and labels drop trailing zeros.
  const Case cases[] = {
      {12.5, 1, "12.50 mm", "12.5", "12.5 mm"},
      {-0.001, 1, "0.00 mm", "0", "0 mm"},
      {50.8, 25.4, "2.0000 in", "2", "2 in"},
      {25.4, 25.4, "1.0000 in", "1", "1 in"},
      {1234.5, 1000, "1.23450 m", "1.2345", "1.2345 m"},
      {123.45, 10, "12.345 cm", "12.345", "12.345 cm"},
      {304.8, 304.8, "304.80000 mm", "304.8", "304.8 mm"},
      {2.5, 0.1, "2.5 mm", "2.5", "2.5 mm"},
      {0.125, 1, "0.12 mm", "0.12", "0.12 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value::length_text(c.mm, c.unit), c.text);
    EXPECT_EQ(value::length_field(c.mm, c.unit), c.field);
    EXPECT_EQ(value::length_label(c.mm, c.unit), c.label);
  }
}

// Units that have no logarithm give no decimals instead of converting NaN or -inf to an integer.
TEST(Values, UnitsWithoutALogarithm) {
  for (const double unit : {NOT_A_NUMBER, 0.0, -0.0, -1.0, -INF}) {
    EXPECT_EQ(value::decimals(unit), 0) << unit;
    EXPECT_EQ(value::length_text(12.5, unit), "12 mm") << unit;
  }
  // By its logarithm this unit would ask for about -298 decimals, so the count is held at 0. The
  // largest double, with a logarithm near 308.3, gives 309 + 2 = 311.
  EXPECT_EQ(value::decimals(1e-300), 0);
  EXPECT_EQ(value::decimals(std::numeric_limits<double>::max()), 311);
  EXPECT_EQ(value::decimals(INF), 311) << "bounded by what a finite unit can ask for";
  EXPECT_EQ(value::length_field(1.5, INF), "1.5");
}

using model::Constraint;
using model::Sketch;

struct Dims {
  Sketch s;
  std::uint64_t length = 0, radius = 0, angle = 0, parallel = 0, driven = 0;
};

Dims dims() {
  Dims d;
  const auto l1 = d.s.add_line(0, 0, 10, 0), l2 = d.s.add_line(0, 0, 0, 10);
  const auto c = d.s.add_circle(0, 0, 5);
  d.length = must(d.s.add_constraint(Constraint::Length{l1, 10}));
  d.radius = must(d.s.add_constraint(Constraint::Radius{c, 5}));
  d.angle = must(d.s.add_constraint(Constraint::Angle{l1, l2, -1.0}));
  // The id kept in parallel is that of a Perpendicular relation; what counts for the tests is that
  // it has no value to set.
  d.parallel = must(d.s.add_constraint(Constraint::Perpendicular{l1, l2}));
  d.driven = must(d.s.add_constraint(Constraint::Length{l2, 10}));
  d.s.driven.insert(d.driven);
  return d;
}

TEST(Formulas, Set) {
  Dims d = dims();
  Sketch& s = d.s;
  const auto lookup = params({{"a", 10}, {"b", 90}});
  ASSERT_TRUE(s.set_expression(d.length, "  2*a + 5 ", lookup));
  EXPECT_EQ(s.constraints[d.length].as<Constraint::Length>()->value, 25);
  EXPECT_EQ(s.expressions[d.length], "2*a + 5") << "stored trimmed";

  // An angle keeps its turning sense when a magnitude is typed.
  ASSERT_TRUE(s.set_expression(d.angle, "b/2", lookup));
  // b/2 is 45 degrees, stored as pi/4 radians with the minus sign of the earlier value, -1.0.
  // Typing -b/2 next gives the same number, because only the magnitude of the result is used.
  EXPECT_EQ(s.constraints[d.angle].as<Constraint::Angle>()->value, -0.7853981633974483);
  ASSERT_TRUE(s.set_expression(d.angle, "-b/2", lookup));
  EXPECT_EQ(s.constraints[d.angle].as<Constraint::Angle>()->value, -0.7853981633974483);
  EXPECT_EQ(s.expressions[d.angle], "-b/2");
  EXPECT_TRUE(s.validate()) << s.validate().error();

  // A new formula replaces the earlier one.
  ASSERT_TRUE(s.set_expression(d.length, "a", lookup));
  EXPECT_EQ(s.expressions[d.length], "a");
  EXPECT_EQ(s.constraints[d.length].as<Constraint::Length>()->value, 10);
}

TEST(Formulas, AnglesStoreRadians) {
  Sketch s;
  const auto l1 = s.add_line(0, 0, 10, 0), l2 = s.add_line(0, 0, 0, 10);
  const auto angle = must(s.add_constraint(Constraint::Angle{l1, l2, 1.0}));
  ASSERT_TRUE(s.set_expression(angle, "b/2", params({{"b", 90}})));
  EXPECT_EQ(s.constraints[angle].as<Constraint::Angle>()->value, 0.7853981633974483);
}

TEST(Formulas, Refusals) {
  Dims d = dims();
  const auto lookup = params({{"a", 10}});
  const std::string long_text = "a" + std::string(127, ' ') + "+1";  // 130 bytes
  struct Case {
    const char* name;
    std::uint64_t id;
    std::string text;
    // Left empty where only the refusal is checked, because the wording belongs to the expression
    // language.
    std::string sentence;
  };
  // The last row shows the order of the checks: the text is too long and the id is missing, and
  // the length is what gets reported. Range is judged on the result, so a - 10 is refused for
  // being 0.
  const Case cases[] = {
      {"a driven dimension", d.driven, "5", fmt::format("Constraint {} is not a driving dimension", d.driven)},
      {"a relation", d.parallel, "5", fmt::format("Constraint {} is not a driving dimension", d.parallel)},
      {"a missing id", 999, "5", "Constraint 999 is not a driving dimension"},
      {"a negative radius", d.radius, "-5", "-5 is out of range for Radius"},
      {"a zero length", d.length, "a - 10", "0 is out of range for Length"},
      {"the language's sentence", d.length, "c", ""},
      {"longer than a stored formula may be", d.length, long_text, "Dimension expression is too long."},
      {"too long even when the dimension is missing", 999, long_text, "Dimension expression is too long."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refusal gets its own copy, compared at the end with the original to show that neither
    // the value nor the formula changed.
    Sketch s = d.s;
    const auto r = s.set_expression(c.id, c.text, lookup);
    ASSERT_FALSE(r);
    if (!c.sentence.empty()) {
      EXPECT_EQ(r.error(), c.sentence);
    }
    EXPECT_EQ(s, d.s);
  }
}

TEST(Formulas, LongestStoredFormula) {
  Dims d = dims();
  const auto lookup = params({{"a", 10}});
  // 1 + 125 + 2 bytes. Only blanks at the ends are trimmed, so the inner ones count towards the
  // limit and are stored.
  const std::string longest = "a" + std::string(125, ' ') + "+1";  // 128 bytes
  ASSERT_TRUE(d.s.set_expression(d.length, longest, lookup));
  EXPECT_EQ(d.s.expressions[d.length], longest);
  EXPECT_TRUE(d.s.validate()) << "the sketch with its formula still passes its checks";
  EXPECT_FALSE(d.s.set_expression(d.length, longest + "0", lookup));
}

TEST(Formulas, EvaluatorSeesTheKindAndItsSentencePassesThrough) {
  Dims d = dims();
  std::vector<std::pair<std::string, DimensionKind>> calls;
  const value::Evaluator spy = [&](std::string_view text, DimensionKind kind) -> std::expected<double, std::string> {
    calls.emplace_back(std::string(text), kind);
    if (text == "fail") return std::unexpected("No such parameter");
    return 30.0;
  };
  const auto updated = d.s.evaluated(d.angle, "x", spy);
  ASSERT_TRUE(updated);
  // 30 degrees become radians by the factor pi/180 and take the minus sign of the stored -1.0.
  EXPECT_EQ(updated->as<Constraint::Angle>()->value, -30 * 0.017453292519943295);
  EXPECT_EQ(d.s.constraints[d.angle].as<Constraint::Angle>()->value, -1.0) << "evaluated changes nothing";
  EXPECT_EQ(d.s.set_expression_with(d.radius, "fail", spy).error(), "No such parameter");
  ASSERT_TRUE(d.s.set_expression_with(d.radius, " r ", spy));
  // The evaluator receives the text untrimmed, as " r " shows, and is asked for a Length when the
  // dimension is a radius.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, DimensionKind>>{
                       {"x", DimensionKind::Angle}, {"fail", DimensionKind::Length}, {" r ", DimensionKind::Length}}));
  EXPECT_EQ(d.s.constraints[d.radius].as<Constraint::Radius>()->value, 30);
}

}  // namespace
}  // namespace ombric_sketch
