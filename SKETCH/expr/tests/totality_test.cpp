// Parsing and evaluation are total: any byte string gives a value or one of the language's errors, never
// a crash or a hang; and properties checked against answers computed independently of the parser.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_expr/eval.hpp"
#include "ombric_expr/lex.hpp"
#include "ombric_expr/parse.hpp"

namespace {

using namespace ombric_expr;
using quantity::Expect;
using quantity::Options;

// Feeds the evaluator random bytes, shuffled tokens, deep nesting and generated formulas, and
// checks that each outcome is either a finite value or a well-formed error. The first three
// sources go through check_total, which evaluates an entry twice per expected kind and can send
// its canonical text back through the evaluator. The last two tests instead compute the answer on
// their own and compare it exactly. Generators have fixed seeds, so a failing entry comes up again
// on the next run.
bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE2
    // >> 4 is 14, so three. A continuation byte such as 0x80 in lead position matches none and
    // gets 0, which is refused below. Without that refusal, i would not advance.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// One variable per dimension, plus width at zero, so that a division by a named length can have a
// zero divisor.
eval::MapScope fuzz_scope() {
  eval::MapScope s;
  s.values["a"] = {2, quantity::LENGTH};
  s.values["n"] = {3, quantity::PLAIN};
  s.values["t"] = {30, quantity::ANGLE};
  s.values["width"] = {0, quantity::LENGTH};
  return s;
}

// Evaluates one entry in every expected kind and checks the outcome is well formed; with `canonical` set,
// an accepted entry's canonical text must read back to the same value without further assumptions.
// Returns how many kinds accepted the entry.
int check_total(const std::string& text, const eval::Scope& scope, const Options& options, bool canonical) {
  int accepted = 0;
  for (int k = 0; k < 5; ++k) {
    const auto expect = static_cast<Expect>(k);
    auto r = eval::evaluate(text, scope, expect, options);
    // The second run catches results that depend on state left by the first.
    auto again = eval::evaluate(text, scope, expect, options);
    EXPECT_EQ(r.has_value(), again.has_value()) << text;
    // The code below reads both results as errors or both as values, so a mismatch has to stop
    // here.
    if (r.has_value() != again.has_value()) continue;
    if (!r) {
      const auto& e = r.error();
      // The error's range must lie inside the entry, because it marks the part of the text at
      // fault; an empty range is allowed.
      EXPECT_LE(e.start, e.end) << text;
      EXPECT_LE(e.end, text.size()) << text;
      const std::string message = e.display();
      EXPECT_FALSE(message.empty());
      EXPECT_TRUE(valid_utf8(message)) << text;
      EXPECT_EQ(e, again.error());
      continue;
    }
    ++accepted;
    EXPECT_TRUE(std::isfinite(r->value.value)) << text;
    EXPECT_EQ(r->value, again->value);
    const std::string c = r->canonical();
    EXPECT_TRUE(valid_utf8(c)) << text;
    if (!canonical) continue;
    auto back = eval::evaluate(c, scope, expect, options);
    if (!back) {
      // Written-out units may push an entry past the length or nesting limit, or into a name check.
      const auto idx = back.error().kind.index();
      // The numbers are positions among the error kinds, so reordering those kinds means updating
      // them here and in the generated-tree test.
      EXPECT_TRUE(idx == 18 || idx == 19) << text << " -> " << c << ": " << back.error().display();
      continue;
    }
    EXPECT_EQ(back->value.dim, r->value.dim) << text << " -> " << c;
    EXPECT_EQ(back->value.value, r->value.value) << text << " -> " << c;
    // Only these two kinds are held to having no assumptions, since canonical text writes their
    // units out.
    if (expect == Expect::Length || expect == Expect::Angle) {
      EXPECT_TRUE(back->assumptions.empty()) << c;
    }
  }
  return accepted;
}

TEST(Totality, RandomBytes) {
  const auto scope = fuzz_scope();
  std::mt19937_64 rng(20261216);
  std::uniform_int_distribution<int> len(0, 140), byte(0, 255), ascii(32, 126), mode(0, 2);
  for (int i = 0; i < 3000; ++i) {
    std::string s(len(rng), '\0');
    const int m = mode(rng);
    // About a third of the entries are raw bytes, mostly broken UTF-8; the rest are printable
    // ASCII, which gets further into the parser.
    for (auto& ch : s) ch = static_cast<char>(m == 0 ? byte(rng) : ascii(rng));
    check_total(s, scope, Options{i % 2 == 0, static_cast<std::uint8_t>(i % 5)}, false);
  }
}

TEST(Totality, TokenSoup) {
  // Besides valid tokens, the list holds lookalike signs, wrong case, a misspelt width and broken
  // UTF-8: a lone 0xFF and a three-byte sequence cut after two.
  const char* pieces[] = {
      "1",  "2",     "0",   "3.5", ".5",  "1e3", "1e999", "1,5", "12", "\u202f345", " ",  " ",    "\u00a0",
      "mm", "in",    "m",   "cm",  "ft",  "°",   "'",     "\"",  "′",  "″",         "µm", "μm",   "µ",
      "+",  "-",     "−",   "*",   "×",   "/",   "÷",     "^",   "(",  ")",         ",",  ";",    "=",
      "#",  "==",    "!=",  "≠",   "<",   "<=",  "≤",     ">",   "≥",  "!",         "≈",  "a",    "n",
      "t",  "width", "wdth", "pi", "yes", "sin(", "sqrt(", "if(", "max(", "atan2(",  "1/2", "x",   "rad",
      "\xff", "\xe2\x80", "é", "MM", "Sin(", "e",  "E5",   "_",
  };
  const auto scope = fuzz_scope();
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 30);
  // Operands and operators in turn, so that many entries are accepted and their canonical text is checked.
  const char* operands[] = {"1", "2.5", "3 mm", "1/2\"", "5' 3\"", "30°", "a", "n", "t", "pi", "(1 + a)",
                            "sqrt(4)", "max(1, a)", "if(a > 1, 2, 3)", "-4", "1,5", "(n)", "min(t, 2)", "1\u202f000"};
  const char* operators[] = {"+", "-", " * ", "/", "^", " + ", " × ", " − "};
  std::uniform_int_distribution<std::size_t> operand(0, std::size(operands) - 1), op(0, std::size(operators) - 1);
  int accepted = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string s;
    if (i % 2 == 0) {
      for (int k = count(rng); k > 0; --k) s += pieces[pick(rng)];
    } else {
      s = operands[operand(rng)];
      // The count runs from 0 to 30, so dividing by 8 adds 0 to 3 further operands and keeps these
      // entries short.
      for (int k = count(rng) / 8; k > 0; --k) s += std::string(operators[op(rng)]) + operands[operand(rng)];
    }
    // The comparison is made before the addition, so an entry counts once however many kinds
    // accept it.
    accepted += check_total(s, scope, Options{i % 3 == 0, static_cast<std::uint8_t>(i % 5)}, true) > 0;
  }
  // Guards against the canonical check passing only because hardly any entry was accepted.
  EXPECT_GT(accepted, 1000);
}

TEST(Totality, DeepAndLongInputs) {
  const auto scope = fuzz_scope();
  const Options o{};
  for (const std::string unit : {"(", "-", "+", "sin(", "2^", "if(1<", "max(1,", "((", "−", "≈"}) {
    // The counts sit just below, on and just above 16 and 128, with 5000 far beyond both.
    for (int n : {15, 16, 17, 40, 127, 128, 129, 5000}) {
      std::string s;
      for (int k = 0; k < n; ++k) s += unit;
      s += "1";
      check_total(s, scope, o, false);
      // The closers balance openers such as sin( but are too many after a sign and too few after
      // ((, so unbalanced input is covered in both directions.
      check_total(s + std::string(static_cast<std::size_t>(n), ')'), scope, o, false);
    }
  }
  // The lexer alone copes with long input, including long numbers and names.
  const std::string digits(100000, '9');
  // A hundred thousand nines exceed the largest double, so the lexer must fail, and the message
  // quotes the number in full.
  auto t = lex::lex(digits, o);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().display(), "‘" + digits + "’ can’t go in a formula.");
  EXPECT_TRUE(lex::lex(std::string(100000, 'x'), o));
  // This value is far too small for a double, yet unlike the overflow above it is accepted.
  EXPECT_TRUE(lex::lex("0." + std::string(100000, '0') + "1", o));
}

// A random plain expression tree, printed with as few parentheses as the grammar allows and evaluated by
// the generator itself in the same order of operations.
struct Gen {
  std::mt19937_64 rng;
  bool failed = false;  // division by zero or a value that is not finite somewhere

  struct Out {
    std::string text;
    double value;
    int prec;  // 1 sum, 2 product, 3 power, 4 unary or atom
  };

  int roll(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  Out atom() {
    switch (roll(4)) {
      // The value 3 must match the n that the test puts into its scope.
      case 0: return {"n", 3, 4};
      case 1: {
        const double v = roll(1000) / 100.0;
        return {base::display(v), v, 4};
      }
      default: {
        const int v = roll(10);
        return {std::to_string(v), static_cast<double>(v), 4};
      }
    }
  }

  static std::string wrap(const Out& o, bool parens) { return parens ? "(" + o.text + ")" : o.text; }

  Out expr(int depth) {
    if (depth <= 0) return atom();
    switch (roll(8)) {
      case 0: return atom();
      case 1: {
        Out c = expr(depth - 1);
        // Anything looser than a unary is wrapped, so the sign covers the whole operand: -(1 + 2),
        // but --3 without parentheses.
        return {"-" + wrap(c, c.prec < 4), -c.value, 4};
      }
      case 2: {
        Out c = expr(depth - 1);
        const bool max = roll(2) == 0;
        Out d = expr(depth - 1);
        const double v = max ? (d.value > c.value ? d.value : c.value) : (d.value < c.value ? d.value : c.value);
        return {(max ? "max(" : "min(") + c.text + ", " + d.text + ")", v, 4};
      }
      case 3: {
        Out c = expr(depth - 1);
        return {"abs(" + c.text + ")", std::fabs(c.value), 4};
      }
      case 4: {
        Out base = expr(depth - 1);
        // Exponents run from -1 to 2; a zero base with -1 gives infinity and marks the tree as
        // failed.
        const int e = roll(4) - 1;
        const double v = std::pow(base.value, static_cast<double>(e));
        if (!std::isfinite(v)) failed = true;
        const std::string exponent = e < 0 ? "-" + std::to_string(-e) : std::to_string(e);
        // A power used as a base is wrapped, so (2^2)^2 does not depend on associativity. A
        // negated base stays bare: -3^2 is expected to be 9, which requires the sign to bind
        // tighter than the power.
        return {wrap(base, base.prec < 4) + "^" + exponent, v, 3};
      }
      default: {
        Out l = expr(depth - 1), r = expr(depth - 1);
        const int op = roll(4);
        const int prec = op < 2 ? 1 : 2;
        double v = 0;
        switch (op) {
          case 0: v = l.value + r.value; break;
          case 1: v = l.value - r.value; break;
          case 2: v = l.value * r.value; break;
          case 3:
            // The flag is kept apart from the final value because an infinity can vanish again
            // higher up: 1 / (1 / 0) ends as 0.
            if (r.value == 0) failed = true;
            v = l.value / r.value;
            break;
        }
        if (!std::isfinite(v)) failed = true;
        const char* ops[] = {" + ", " - ", " * ", " / "};
        // Operators group to the left, so only the right side is wrapped at equal precedence: 5 -
        // 2 - 1 stays bare, while 5 - (2 - 1) keeps its parentheses.
        return {wrap(l, l.prec < prec) + ops[op] + wrap(r, r.prec <= prec), v, prec};
      }
    }
  }
};

TEST(Totality, PrecedenceAgainstGeneratedTrees) {
  eval::MapScope scope;
  scope.values["n"] = {3, quantity::PLAIN};
  Gen gen{std::mt19937_64(99)};
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    // The flag is only ever set while a tree is built, so it must be cleared before each one.
    gen.failed = false;
    const auto out = gen.expr(4);
    if (out.text.size() > 128) continue;
    auto r = eval::evaluate(out.text, scope, Expect::Plain, {});
    if (gen.failed || !std::isfinite(out.value)) {
      // A result that is not finite must be refused. If only an inner step failed and the result
      // is finite, either outcome is allowed.
      EXPECT_FALSE(r && !std::isfinite(out.value)) << out.text;
      continue;
    }
    if (!r && r.error().kind.index() == 19) continue;  // nested past the limit
    ASSERT_TRUE(r) << out.text << ": " << r.error().display();
    // Exact equality holds only if the evaluator performs the same operations in the same order,
    // since regrouping could change the rounding.
    EXPECT_EQ(r->value.value, out.value) << out.text;
    ++checked;
  }
  EXPECT_GT(checked, 1500);
}

// Feet, inches and fractions read as the formula says.
TEST(Totality, FeetAndInchesAgainstFormula) {
  const eval::MapScope scope;
  std::mt19937 rng(5);
  for (int i = 0; i < 1000; ++i) {
    const int feet = static_cast<int>(rng() % 20), inches = static_cast<int>(rng() % 12);
    // Denominators are powers of two from 2 to 32 and numerators stay below them, so each fraction
    // is proper and exact in binary, though not always reduced.
    const int den = 1 << (1 + rng() % 5), num = 1 + static_cast<int>(rng() % static_cast<unsigned>(den - 1));
    const std::string text = std::to_string(feet) + "' " + std::to_string(inches) + " " + std::to_string(num) + "/" +
                             std::to_string(den) + (i % 2 ? "\"" : "″");
    // For 5' 3 1/2" this is 5 × 304.8 + 3.5 × 25.4 = 1612.9 mm. The fraction joins the inches
    // before scaling, and the exact comparison below depends on that order.
    const double want = 0 + feet * 304.8 + (inches + static_cast<double>(num) / den) * 25.4;
    auto r = eval::evaluate(text, scope, Expect::Length, {});
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->value.value, want) << text;
    EXPECT_TRUE(r->assumptions.empty());
  }
}

}  // namespace
