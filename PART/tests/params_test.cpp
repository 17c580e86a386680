// Part parameter expressions: values and dimensions of texts, every error sentence, parameter sets with
// memo, cycles and depth limits, and the name helpers.
#include "ombric_part/params.hpp"

#include <gtest/gtest.h>

#include "ombric_expr/quantity.hpp"

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace ombric_part::params {
namespace {

constexpr double PI = std::numbers::pi;
// A number with no dimension of its own, which takes on that of its partner: "3 + 1 mm" is a
// length of 4. This differs from PLAIN, the result of dividing a length by a length, which stays a
// pure number: "6 mm / 2 mm + 1 mm" is refused.
constexpr std::optional<Dim> FREE = std::nullopt;
constexpr Dim PLAIN{0, 0};
// The first number is the power of length and the second the power of angle, so an area is {2, 0}.
constexpr Dim LEN{1, 0};
constexpr Dim ANG{0, 1};
constexpr Dim AREA{2, 0};

// Names read as w = 4 mm, n = 3 (free), a = 30 deg; anything else unknown.
QuantityResult fixture(std::string_view n) {
  if (n == "w") return Quantity{4, LEN};
  if (n == "n") return Quantity{3, FREE};
  if (n == "a") return Quantity{PI / 6, ANG};
  if (n == "#3.depth") return Quantity{7, LEN};
  return std::unexpected("unknown parameter " + std::string(n));
}

TEST(Params, ValuesAndDimensions) {
  struct Case {
    std::string_view text;
    double unit;
    double value;
    std::optional<Dim> dim;
  };
  // The unit column is the number of millimetres in one unit of the result. "1 m + 1 ft" with 10
  // gives 1000 / 10 + 304.8 / 10 = 130.48. Angles ignore it and come out in radians. A unit word
  // after a bracket multiplies what is inside, so "(2 mm) mm" is an area, and round takes halves
  // away from zero: -2.5 becomes -3.
  const Case cases[] = {
      {"3 + 1 mm", 1, 4, LEN},
      {"1 mm + 3", 1, 4, LEN},
      {"1 in", 25.4, 1.0, LEN},
      {"25.4 mm", 25.4, 0.9999999999999999, LEN},
      {"90 deg", 25.4, 1.5707963267948966, ANG},
      {"2", 25.4, 2, FREE},
      {"2 cm", 1, 20, LEN},
      {"1 m + 1 ft", 10, 130.48, LEN},
      {"2 rad", 1, 2, ANG},
      {"2 * pi", 1, 2 * PI, FREE},
      {"-(2 mm)", 1, -2, LEN},
      {"--5", 1, 5, FREE},
      {"(2 mm) mm", 1, 2, AREA},
      {"2 mm * 3 mm * 1 mm", 1, 6, Dim{3, 0}},
      {"6 mm / 2 mm", 1, 3, PLAIN},
      {"1 / (2 mm)", 1, 0.5, Dim{-1, 0}},
      {"(6 mm) / 2", 1, 3, LEN},
      {"sqrt((4 mm) * (4 mm))", 1, 4, LEN},
      {"sqrt(16)", 1, 4, FREE},
      {"round(2.5)", 1, 3, FREE},
      {"round(-2.5)", 1, -3, FREE},
      {"floor(-1.5) + ceil(1.2) + abs(-3)", 1, 3, FREE},
      {"sin(30 deg)", 1, std::sin(30 * 0.017453292519943295), FREE},
      {"sin(30)", 1, std::sin(30.0), FREE},
      {"atan(1)", 1, PI / 4, ANG},
      {"acos(6 mm / 6 mm)", 1, 0, ANG},
      {"min(3 mm, 2)", 1, 2, LEN},
      {"max(2, 3) mm", 1, 3, LEN},
      {"w / 2 + 3 mm", 1, 5, LEN},
      {"n * w", 1, 12, LEN},
      {"a * 2", 1, PI / 3, ANG},
      {"#3.depth + 1", 1, 8, LEN},
      {"\t1 +\t2 ", 1, 3, FREE},
      {".5 + 5. + 1e3 + 2E-3", 1, 1005.502, FREE},
      {"1e999 - 1e999 + 1e-999", 1, NAN, FREE},  // refused below: not finite
  };
  for (const auto& c : cases) {
    const auto q = eval_quantity(c.text, fixture, c.unit);
    // NaN in the value column marks a text that must be refused. Infinity minus infinity is NaN,
    // which no tolerance check could match, so the case ends here.
    if (std::isnan(c.value)) {
      EXPECT_FALSE(q) << c.text;
      continue;
    }
    ASSERT_TRUE(q) << c.text << ": " << q.error();
    // The tolerance is relative above 1 and absolute below it, so expected values at or near 0
    // still have some room.
    EXPECT_NEAR(q->value, c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.text;
    EXPECT_EQ(q->dim, c.dim) << c.text;
  }
  // Exact: the factor is divided by the unit first.
  EXPECT_EQ(eval_quantity("25.4 mm", fixture, 25.4)->value, 0.9999999999999999);
  EXPECT_EQ(eval_quantity("90 deg", fixture, 25.4)->value, 1.5707963267948966);
}

// A whole power written after a unit word raises that unit alone, as the expression language reads it.
TEST(Params, PowersOfUnitWords) {
  struct Case {
    std::string_view text;
    double unit;
    double value;
    Dim dim;
  };
  // The power applies to the unit and not to the number before it: "100 mm^2" is 100 and not
  // 10000, and "180 deg^2" is 180 * (pi / 180)^2 = pi^2 / 180. The conversion is raised as well,
  // so "1 in^2" is 25.4 * 25.4 = 645.16.
  const Case cases[] = {
      {"100 mm^2", 1, 100, AREA},        {"3 in^2", 25.4, 3, AREA},          {"1 cm^3", 1, 1000, Dim{3, 0}},
      {"1 in^2", 1, 645.16, AREA},       {"2 mm^-1", 1, 2, Dim{-1, 0}},       {"3 cm^2 + w * w", 1, 316, AREA},
      {"(2 + 1) mm^2", 1, 3, AREA},      {"180 deg^2", 1, PI * PI / 180, Dim{0, 2}},
  };
  for (const auto& c : cases) {
    const auto q = eval_quantity(c.text, fixture, c.unit);
    ASSERT_TRUE(q) << c.text << ": " << q.error();
    EXPECT_NEAR(q->value, c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.text;
    EXPECT_EQ(q->dim, c.dim) << c.text;
  }
  // Two different refusals: after a unit word the ^ is understood but needs a whole number, while
  // after a parameter name or a bracket the ^ itself is unexpected.
  const std::pair<std::string_view, std::string> refused[] = {
      {"2 mm^x", "\u20182 mm^x\u2019: a unit's power must be a whole number, as in mm^2"},
      {"2 mm^0.5", "\u20182 mm^0.5\u2019: a unit's power must be a whole number, as in mm^2"},
      {"2 mm^", "\u20182 mm^\u2019: a unit's power must be a whole number, as in mm^2"},
      {"w^2", "unexpected \u2018^\u2019"},
      {"(2 mm)^2", "unexpected \u2018^\u2019"},
  };
  for (const auto& [text, sentence] : refused) {
    const auto q = eval_quantity(text, fixture, 1);
    ASSERT_FALSE(q) << text;
    EXPECT_EQ(q.error(), sentence) << text;
  }
}

TEST(Params, ErrorSentences) {
  // Some of these mark the edges of the grammar. A leading minus is allowed but a leading plus is
  // not; brackets side by side do not multiply; a unit may follow a number or a bracket but not
  // pi. In "2e+" the sign belongs to the number only if a digit follows, so the quoted part is
  // "2e".
  const std::pair<std::string_view, std::string> cases[] = {
      {"6 mm / 2 mm + 1 mm", "cannot add a plain number and a length; give both the same unit"},
      {"1 mm - 1 deg", "cannot subtract a length and an angle; give both the same unit"},
      {"min(1 mm, 1 deg)", "cannot compare a length and an angle; give both the same unit"},
      {"(1 mm)(1 mm)(1 mm) + 1 mm", "unexpected trailing input in \u2018(1 mm)(1 mm)(1 mm) + 1 mm\u2019"},
      {"1 mm * 1 mm * 1 mm * 1 mm + 1 mm", "cannot add length^4\u00b7angle^0 and a length; give both the same unit"},
      {"1 / 1 mm + 1 deg", "cannot add length^-1\u00b7angle^0 and an angle; give both the same unit"},
      {"pi mm", "unexpected trailing input in \u2018pi mm\u2019"},
      {"pi(2)", "unknown function \u2018pi\u2019"},
      {"w(2)", "unknown function \u2018w\u2019"},
      {"+5", "unexpected \u2018+\u2019"},
      {"min(1)", "min takes 2 arguments, not 1"},
      {"sin(1, 2)", "sin takes 1 argument, not 2"},
      {"sin()", "unexpected \u2018)\u2019"},
      {"sin(1", "missing \u2018)\u2019"},
      {"(1 + 2", "missing \u2018)\u2019"},
      {"sin(1 mm)", "sin takes an angle, not a length"},
      {"asin(1 deg)", "asin takes a plain number, not an angle"},
      {"sqrt(2 mm)", "sqrt of a length has no unit"},
      {"sqrt(-1)", "\u2018sqrt(-1)\u2019 is not finite"},
      {"1/0", "\u20181/0\u2019 is not finite"},
      {"asin(2)", "\u2018asin(2)\u2019 is not finite"},
      {"2 x", "unexpected trailing input in \u20182 x\u2019"},
      {"2 ^ 3", "unexpected \u2018^\u2019"},
      {"1 +\n2", "unexpected \u2018\n\u2019"},
      {"1 + \u00e9", "unexpected \u2018\u00e9\u2019"},
      {"1.2.3", "bad number \u20181.2.3\u2019"},
      {".", "bad number \u2018.\u2019"},
      {"2e", "bad number \u20182e\u2019"},
      {"2e+", "bad number \u20182e\u2019"},
      {"#12", "\u2018#12\u2019 is not a feature's value; write it as #<feature id>.<field>, e.g. #12.distance"},
      {"#x.y + 1", "\u2018#x.y\u2019 is not a feature's value; write it as #<feature id>.<field>, e.g. #12.distance"},
      {"", "unexpected end of expression"},
      {"  ", "unexpected end of expression"},
      {"1 +", "unexpected end of expression"},
      {"q + 1", "unknown parameter q"},
      // A bad character anywhere stops evaluation before any name is read.
      {"q + $", "unexpected \u2018$\u2019"},
  };
  for (const auto& [text, sentence] : cases) {
    const auto q = eval_quantity(text, fixture, 1);
    // Needed before error() is read: a text that evaluates after all has no error to compare.
    ASSERT_FALSE(q) << text;
    EXPECT_EQ(q.error(), sentence) << text;
  }
}

TEST(Params, DeepNestingAndHugeExponentsAreRefused) {
  // Far deeper than a recursive reader could follow without risking the call stack, so the refusal
  // has to come from a depth count and not from running out of room.
  const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(check(parens), "\u2018" + parens + "\u2019 is nested too deeply");
  const std::string minus = std::string(100000, '-') + "1";
  EXPECT_EQ(check(minus), "\u2018" + minus + "\u2019 is nested too deeply");
  std::string calls;
  // Function calls count as levels just as brackets and minus signs do; 300 is past the limit of
  // 256.
  for (int i = 0; i < 300; ++i) calls += "abs(";
  calls += "1" + std::string(300, ')');
  EXPECT_EQ(check(calls), "\u2018" + calls + "\u2019 is nested too deeply");
  // 256 levels are fine.
  EXPECT_EQ(check(std::string(256, '(') + "1" + std::string(256, ')')), std::nullopt);
  EXPECT_EQ(check(std::string(256, '-') + "1"), std::nullopt);
  // One sign more than the accepted text above, which fixes the limit at exactly 256.
  EXPECT_EQ(check(std::string(257, '-') + "1"), "\u2018" + std::string(257, '-') + "1\u2019 is nested too deeply");

  // "(...((2 mm) mm) ... mm)": an exponent past 127 would wrap into a wrong dimension.
  const auto powers = [](int n) {
    std::string t = std::string(n - 1, '(') + "2 mm";
    for (int i = 1; i < n; ++i) t += ") mm";
    return t;
  };
  const auto at_127 = eval_quantity(powers(127), fixture, 1);
  ASSERT_TRUE(at_127) << at_127.error();
  EXPECT_EQ(at_127->dim, (Dim{127, 0}));
  // With a unit of 1 each mm is a factor of 1, so only the dimension grows and the value stays 2.
  EXPECT_EQ(at_127->value, 2);
  const auto units = powers(128);
  EXPECT_EQ(eval_quantity(units, fixture, 1).error(), "\u2018" + units + "\u2019 raises a unit to a power beyond 127");
  // The first deg already counts as one, and the 127 rad after it bring the power of angle to 128.
  // Both words add to the same power.
  std::string angles = std::string(127, '(') + "1 deg";
  for (int i = 0; i < 127; ++i) angles += ") rad";
  EXPECT_EQ(check(angles), "\u2018" + angles + "\u2019 raises a unit to a power beyond 127");
  std::string product = "1 mm";
  for (int i = 0; i < 127; ++i) product += " * 1 mm";
  EXPECT_EQ(check(product), "\u2018" + product + "\u2019 raises a unit to a power beyond 127");
  // The limit holds below zero too: 128 divisions by a length would give a power of -128.
  std::string quotient = "1";
  for (int i = 0; i < 128; ++i) quotient += " / 1 mm";
  EXPECT_EQ(check(quotient), "\u2018" + quotient + "\u2019 raises a unit to a power beyond 127");
}

TEST(Params, ParameterSets) {
  const Params params = {{"a", "b + 1"},        {"b", "a * 2"}, {"self", "self"},        {"w", "20 mm"},
                         {"h", "w / 2 + 1 in"}, {"bad", "2 +"}, {"uses_bad", "bad + 1"}, {"f", "#3.depth"},
                         {"g", "zz"},           {"k", "h * 2"}};
  const auto set = evaluate_quantities(params, 25.4);
  ASSERT_EQ(set.size(), params.size());
  // Evaluation starts at a, which reads b, which reads a again, so the cycle is found in b. Its
  // error passes unchanged to a, and b repeats it instead of working out a cycle of its own
  // starting at b.
  EXPECT_EQ(set.at("a").error(), "parameter b: cycle: a -> b -> a");
  EXPECT_EQ(set.at("b").error(), "parameter b: cycle: a -> b -> a");
  EXPECT_EQ(set.at("self").error(), "parameter self: cycle: self -> self");
  EXPECT_EQ(set.at("bad").error(), "parameter bad: unexpected end of expression");
  // The error keeps the name of the parameter that failed; a parameter that reads it adds no
  // prefix of its own.
  EXPECT_EQ(set.at("uses_bad").error(), "parameter bad: unexpected end of expression");
  EXPECT_EQ(set.at("f").error(),
            "parameter f: #3.depth is a feature's value; use it in a feature's expression, not in a parameter");
  EXPECT_EQ(set.at("g").error(), "parameter g: unknown parameter zz");
  // Exact as well: the factor 1 / 25.4 is formed first and then multiplied by 20.
  EXPECT_EQ(set.at("w"), (Quantity{20 * (1 / 25.4), LEN}));
  ASSERT_TRUE(set.at("k"));
  // h is 20 / 25.4 / 2 plus one inch, which is 1 in this unit, and k doubles it to about 2.787.
  EXPECT_NEAR(set.at("k")->value, 2 * (20 / 25.4 / 2 + 1), 1e-14);
  EXPECT_EQ(set.at("k")->dim, LEN);

  // b alone: the cycle is found inside a.
  const Params only_b_first = {{"b", "a * 2"}, {"a", "b + 1"}};
  Quantities memo;
  std::vector<std::string> stack;
  EXPECT_EQ(value("b", only_b_first, memo, stack, 1).error(), "parameter a: cycle: b -> a -> b");
  // The stack comes back empty even after a failure, so the caller can pass the same one to the
  // next evaluation.
  EXPECT_TRUE(stack.empty());

  // Gives bare numbers without dimensions, while errors are kept for each parameter as before.
  const auto numbers = evaluate(params, 1);
  EXPECT_EQ(numbers.at("w"), 20.0);
  EXPECT_EQ(numbers.at("g").error(), "parameter g: unknown parameter zz");

  // A failed parameter among the others does no harm until an expression names it, as the next
  // check does with g.
  EXPECT_EQ(eval_with_units("w + 1", numbers), 21.0);
  EXPECT_EQ(eval_with_units("g + 1", numbers).error(), "parameter g: unknown parameter zz");
  EXPECT_EQ(eval_with_units("nope", numbers).error(), "unknown parameter nope");
  EXPECT_EQ(eval_with_units("w + 1 mm", numbers), 21.0);  // names are free numbers here
  const auto quantities = evaluate_quantities(params, 1);
  // With the dimensions kept, w is a length and cannot be added to an angle. In the bare numbers
  // above it would simply have taken on the angle.
  EXPECT_EQ(eval_quantity_with("w + 1 deg", quantities).error(),
            "cannot add a length and an angle; give both the same unit");
  EXPECT_EQ(eval_quantity_with("nope", quantities).error(), "unknown parameter nope");
}

TEST(Params, EachParameterIsEvaluatedOnce) {
  // A diamond ladder: without the memo the reads double at each step.
  Params params;
  params["p000"] = "1";
  for (int i = 1; i < 60; ++i) {
    const auto name = [](int k) {
      std::string s = std::to_string(k);
      // Padded to three digits so that the order of the names is the order of the numbers;
      // unpadded, p10 would sort before p2.
      return "p" + std::string(3 - s.size(), '0') + s;
    };
    // Of the form x + x - x, so the value stays 1 all the way up and the last step can be compared
    // exactly.
    params[name(i)] = name(i - 1) + " + " + name(i - 1) + " - " + name(i - 1);
  }
  // Reverse map order forces the deepest recursion first.
  const auto set = evaluate_quantities(params, 1);
  EXPECT_EQ(set.at("p059"), (Quantity{1, FREE}));
}

TEST(Params, LongParameterChains) {
  const auto name = [](int k) {
    std::string s = std::to_string(k);
    return "p" + std::string(6 - s.size(), '0') + s;
  };
  // p_i reads p_(i+1): evaluating p_0 first would recurse through the whole chain.
  Params params;
  const int n = 100000;
  for (int i = 0; i < n; ++i) params[name(i)] = i + 1 < n ? name(i + 1) + " + 1" : "0";
  const auto set = evaluate_quantities(params, 1);
  ASSERT_EQ(set.size(), static_cast<std::size_t>(n));
  // p000000 is the first level and p000999 the thousandth, so reading p001000 from there would be
  // one too many. The error therefore names p000999, and p000000 receives it through the whole
  // chain.
  EXPECT_EQ(set.at(name(0)).error(), "parameter " + name(999) + ": parameters nest more than 1000 deep");
  // The failure at the head does not spoil the tail: the last parameter reads no other and still
  // has its value.
  EXPECT_EQ(set.at(name(n - 1)), (Quantity{0, FREE}));

  // A chain of 1000 evaluates.
  Params short_chain;
  for (int i = 0; i < 1000; ++i) short_chain[name(i)] = i + 1 < 1000 ? name(i + 1) + " + 1" : "0";
  // Exactly at the limit. The last parameter is 0 and each of the 999 before it adds 1.
  EXPECT_EQ(evaluate_quantities(short_chain, 1).at(name(0)), (Quantity{999, FREE}));

  // Read in map order a long chain is shallow.
  Params forward;
  for (int i = 0; i < 5000; ++i) forward[name(i)] = i == 0 ? "1 mm" : name(i - 1) + " + 1 mm";
  // Each parameter reads the one before it, which is already in the memo by then, so the depth
  // stays small although the chain is five times the limit.
  EXPECT_EQ(evaluate_quantities(forward, 1).at(name(4999)), (Quantity{5000, LEN}));
}

TEST(Params, NamesAndRename) {
  // Lists names in the order read, with repeats, and leaves out functions and feature values. A
  // text that breaks off still yields its names, but a character that cannot be read empties the
  // whole list.
  EXPECT_EQ(names("a + b*a + sin(c) + #3.depth"), (std::vector<std::string>{"a", "b", "a", "c"}));
  EXPECT_EQ(names("a +"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(names("a $ b"), (std::vector<std::string>{}));
  // The first mm stands where a value is expected and so counts as a name; the second follows a
  // number and is a unit.
  EXPECT_EQ(names("mm + 2 mm + pi + x(1)"), (std::vector<std::string>{"mm"}));
  EXPECT_EQ(names("MM + Pi"), (std::vector<std::string>{"MM", "Pi"}));

  // Only whole names are replaced: neither the a inside ab nor the field of #4.a changes.
  EXPECT_EQ(rename("ab + a*2 + #4.a", "a", "z"), "ab + z*2 + #4.a");
  // The e5 in 2e5 belongs to the number, and the double space shows that the rest of the text is
  // copied as it was.
  EXPECT_EQ(rename("2e5 + e5 +  e5e", "e5", "q"), "2e5 + q +  e5e");
  // Works even on a text with an unreadable character, for which names would list nothing.
  EXPECT_EQ(rename("a\t+ $a", "a", "bb"), "bb\t+ $bb");

  // Renaming and then listing agrees with listing and then renaming.
  std::mt19937 rng(7);
  const std::string_view pieces[] = {"a", "b", "ab", "a_1", "2", "2e5", "mm", "#4.a", "sin(", ")", "+", "*", " "};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Joined without separators, so pieces run together into new words: "a" and "b" become the
    // name ab, which must not be renamed.
    for (int i = 0; i < 12; ++i) text += pieces[rng() % std::size(pieces)];
    auto expected = names(text);
    for (auto& n : expected)
      if (n == "a") n = "zz";
    EXPECT_EQ(names(rename(text, "a", "zz")), expected) << text;
  }
}

TEST(Params, WordsAndReferences) {
  for (const auto* yes : {"_x", "a", "A9_", "MM"}) EXPECT_TRUE(is_name(yes)) << yes;
  for (const auto* no : {"", "2x", "a-b", "\u00e9", "a b"}) EXPECT_FALSE(is_name(no)) << no;
  // A unit word has the form of a name; whether it may be used as one is a separate question that
  // reserved answers.
  EXPECT_TRUE(is_name("mm"));
  for (const auto* r : {"mm", "pi", "ceil", "rad", "ft", "max"}) EXPECT_TRUE(reserved(r)) << r;
  for (const auto* r : {"MM", "Pi", "x", "e"}) EXPECT_FALSE(reserved(r)) << r;

  EXPECT_EQ(feature_ref("#12.distance"), (std::pair<std::uint64_t, std::string>{12, "distance"}));
  EXPECT_EQ(feature_ref("#+7.a"), (std::pair<std::uint64_t, std::string>{7, "a"}));
  // The largest id that fits in 64 bits. One more, in the list below, is refused and does not wrap
  // round to 0.
  EXPECT_EQ(feature_ref("#18446744073709551615.a")->first, 18446744073709551615u);
  // A reference needs the #, an unsigned or plus-signed whole number, and exactly one field that
  // is not empty.
  for (const auto* no : {"#12", "#x.y", "#12.a.b", "#-1.a", "#.a", "12.a", "#12.", "#18446744073709551616.a"})
    EXPECT_EQ(feature_ref(no), std::nullopt) << no;

  // Both kinds of number without a unit read the same in messages, although only the free one can
  // take on a unit.
  EXPECT_EQ(dim_name(FREE), "a plain number");
  EXPECT_EQ(dim_name(PLAIN), "a plain number");
  EXPECT_EQ(dim_name(Dim{3, 0}), "a volume");
  EXPECT_EQ(dim_name(Dim{-1, 0}), "length^-1\u00b7angle^0");
  EXPECT_EQ(dim_name(Dim{1, 1}), "length^1\u00b7angle^1");

  // Returns the text of the number at the start. The sign after e is taken only when a digit
  // follows, and "1.2.3" is kept whole so that the error can quote all of it.
  EXPECT_EQ(number("2e+5x"), "2e+5");
  EXPECT_EQ(number("2e+x"), "2e");
  EXPECT_EQ(number("1.2.3 4"), "1.2.3");
  // A NaN argument is passed over and the other one wins. The call is qualified because the
  // std::vector argument would also bring std::apply into the lookup.
  EXPECT_EQ(params::apply("min", std::vector<double>{NAN, 2}), 2);
  EXPECT_EQ(params::apply("max", std::vector<double>{1, NAN}), 1);
}

// The unit words mean what the general expression language means by them: its millimetres per length word,
// and a degree as its degree in radians.
TEST(Params, UnitWordsAgreeWithTheExpressionLanguage) {
  // Refuses every name, so a unit word mistaken for a parameter would give an error and no value.
  const auto none = [](std::string_view n) -> QuantityResult { return std::unexpected(std::string(n)); };
  for (const char* word : {"mm", "cm", "m", "in", "ft"}) {
    const auto theirs = ombric_expr::quantity::unit(word);
    ASSERT_TRUE(theirs) << word;
    // With a unit of 1 the value of "1 in" is its number of millimetres, which must equal the
    // other library's factor to the last bit.
    EXPECT_EQ(eval_quantity(std::string("1 ") + word, none, 1)->value, theirs->factor) << word;
  }
  EXPECT_EQ(eval_quantity("1 deg", none, 1)->value, ombric_expr::quantity::RADIANS_PER_DEGREE);
  EXPECT_EQ(eval_quantity("180 deg", none, 1)->value, PI);
  EXPECT_EQ(eval_quantity("1 rad", none, 1)->value, 1.0);
}

// A character no token starts with is quoted whole; a byte that starts no well-formed character alone.
TEST(Params, UnexpectedCharactersAreQuotedWhole) {
  const auto none = [](std::string_view n) -> QuantityResult { return std::unexpected(std::string(n)); };
  EXPECT_EQ(eval_quantity("1 \u00b0", none, 1).error(), "unexpected \u2018\u00b0\u2019");
  EXPECT_EQ(eval_quantity("2 \U0001F600", none, 1).error(), "unexpected \u2018\U0001F600\u2019");
  // \xc3 opens a character of two bytes, but the bracket after it cannot be its second byte, so
  // \xc3 is quoted alone. In the next check the character is cut off after two of its three bytes,
  // and again only the first is quoted.
  EXPECT_EQ(eval_quantity("2 \xc3(", none, 1).error(), "unexpected \u2018\xc3\u2019");
  EXPECT_EQ(eval_quantity("\xe2\x80", none, 1).error(), "unexpected \u2018\xe2\u2019");
}

TEST(Params, CheckReadsEveryNameAsOne) {
  // With a read as 1 the divisor is 1 - 1 = 0 and the result is not finite.
  EXPECT_EQ(check("1/(a-1)"), "\u20181/(a-1)\u2019 is not finite");
  EXPECT_EQ(check("w / 2 + 3 mm"), std::nullopt);
  EXPECT_EQ(check("#3.depth * 2"), std::nullopt);
  // x is read as a free 1, so the mm after its bracket makes it a length, which sin refuses. Units
  // are thus checked without any parameter values at hand.
  EXPECT_EQ(check("sin((x) mm)"), "sin takes an angle, not a length");
}

}  // namespace
}  // namespace ombric_part::params
